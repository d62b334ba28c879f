// Agreement tables of the extrapolated amplitudes.
#include "DensityTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/AgreementTables.h"

namespace densitytest {
namespace {

class Agreement : public DensityTest {
protected:
    void Make(int nobs, int ngen) {
        ReflectionStoreSize.nreflDim = nobs + ngen;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = nobs;
        ReflectionCounts.numbgen = ngen;
        eo_ = Array1<float>(static_cast<std::size_t>(nobs + ngen));
        eref_ = Array1<float>(static_cast<std::size_t>(nobs + ngen));
        for (int i = 1; i <= nobs + ngen; ++i) Riflessi.phaseWeight(i) = 1.0f, Riflessi.sinTheta2(i) = 0.01f * static_cast<float>(i % 7 + 1);
    }
    void TearDown() override {
        AllocRiflessi(2);
        AgreementCounts.Reset();
        DensityTest::TearDown();
    }
    Array1<float> eo_, eref_;
};

TEST_F(Agreement, FirstBinOfTheAmplitudeTable) {
    // 40 generated reflections between 0 and 0.35 (R 12.5 %), one at 3.5,
    // one of weight 0 and one measured that do not count.
    Make(1, 43);
    eo_(1) = 1, eref_(1) = 100;
    for (int i = 2; i <= 41; ++i) eo_(i) = 0.2f, eref_(i) = 0.2f / 0.875f;
    eo_(42) = 3.5f, eref_(42) = 3.5f;
    eo_(43) = 9.0f, eref_(43) = 0.0f, Riflessi.phaseWeight(43) = 0;
    eo_(44) = 0.0f, eref_(44) = 0.0f;
    ExtrapolationAgreementTables(eo_, eref_);
    const std::string out = Listing();
    EXPECT_NE(out.find("     Emin      Emax      |R_E|      R_E cum.    NR    NR cum."), std::string::npos) << out;
    // Reflection 44 (Eo 0) joins the first bin at 0: 41 reflections, the
    // sums of the forty.
    EXPECT_NE(out.find("     0.000     0.350    12.500    12.500        41        41"), std::string::npos) << out;
}

TEST_F(Agreement, EqualAmplitudesFillEveryBin) {
    Make(0, 5);
    for (int i = 1; i <= 5; ++i) eo_(i) = 1.5f, eref_(i) = 2.0f;
    ExtrapolationAgreementTables(eo_, eref_);
    const std::string out = Listing();
    int lines = 0;
    for (std::size_t at = out.find("    25.000    25.000         5"); at != std::string::npos;
         at = out.find("    25.000    25.000         5", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10) << out; // the amplitude table; the resolution table bins by s
    EXPECT_EQ(AgreementCounts.extrapolated[9], 5); // the resolution table's running count
    // The observed amplitudes scaled to the reference before the R.
    FobsAgreementTables(eo_, eref_);
    // k = 2 / 1.5 brings every Fo onto its reference: R 0.
    EXPECT_NE(Listing().find("     1.500     1.500     0.000     0.000         5         5"), std::string::npos) << Listing();
    EXPECT_NE(Listing().find("     Fmin      Fmax      |R_F|      R_F cum."), std::string::npos);
}

} // namespace
} // namespace densitytest
