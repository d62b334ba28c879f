// The final R statistic of the current model from its structure factors
// and the interpretation of the current peaks, on thpp (the model and its
// data to 0.90 A, with cctbx's R of the model).
#include "core/refine/FinalRStatistics.h"
#include "core/refine/ScatteringLsq.h"
#include "core/refine/tests/ListingCapture.h"

#include "core/data/CurrentModel.h"

#include "core/data/ColumnCopies.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/tests/TrialLsqFixture.h"
#include "core/util/Listing.h"

#include <cstdio>
#include <functional>
#include <iterator>

namespace vek {
namespace {

using Z = std::size_t;

class RStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLsqCoreBlocks(); }
    void TearDown() override {
        AllocRiflessiNew(2);
        ResetLsqCoreBlocks();
        LsqCoreHooks.Reset();
    }
};

int compared = 0;

// thpp's atoms as the current model; code(i, species) gives the species
// code of atom i.
void PutThppAtoms(const TrialLsqFile& file, const std::function<int32_t(int, int)>& code) {
    const int na = static_cast<int>(file.atoms.size());
    AtomCounts.AtomCount = na;
    AllocAtomi(-1);
    AtomCounts.AtomCount = na;
    for (int i = 1; i <= na; ++i) {
        const Z ii = static_cast<Z>(i);
        for (Z j = 1; j <= 3; ++j) Atomi.AtPosition(j, ii) = file.atoms[ii - 1][j - 1];
        Atomi.AtPosition(5, ii) = file.occupancy[ii - 1];
        Atomi.AtBiso(ii) = file.atoms[ii - 1][3];
        Atomi.AtCode(ii) = code(i, file.species[ii - 1]);
        Atomi.AtThermalKind(ii) = 2;
    }
}

// All stored reflections get structure factors; the tables show R% for
// all of them within 0.5 of cctbx's R of the model; the species codes of
// the atoms and the selection list come back; the stored list keeps the
// calculated amplitudes; the reference comparison is asked for.
TEST_F(RStatisticsTest, ThppModelAgreesWithTheReference) {
    const TrialLsqFile file = ReadTrialLsqFile("lsq_thpp.txt");
    PutThppAtoms(file, [](int i, int species) { return species * 10000 + i; });
    const int n = static_cast<int>(file.reflections.size());
    ReflectionStoreSize.nreflDim = n;
    ReflectionCounts.NStored = n;
    ReflectionCounts.nrefl = n;
    ReflectionCounts.SizeClass = 2;
    ReflectionCounts.ResolutionLimit = 0.9f;
    AllocRiflessiNew(1);
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const auto& r = file.reflections[ii - 1];
        RiflessiNew.RnIndices(1, ii) = r.h;
        RiflessiNew.RnIndices(2, ii) = r.k;
        RiflessiNew.RnIndices(3, ii) = r.l;
        RiflessiNew.RnFObs(ii) = r.fo;
        RiflessiNew.RnSigmaF(ii) = 0.02f * r.fo + 0.1f;
        RiflessiNew.RnS2(ii) = r.s2;
    }
    ReflectionDataState = 1;
    SaveReflectionCounts();
    compared = 0;
    LsqCoreHooks.CompareWithReferenceStructure = [](int mode, int) { compared = mode; };
    const std::string out = ListingOf([] { RStatistics(1, 0); });
    ASSERT_NE(out.find("Final R% statistic"), std::string::npos) << out;
    const auto at = out.find(" R%     ");
    ASSERT_NE(at, std::string::npos) << out;
    const double all = std::stod(out.substr(at + 8 + 5 * 8, 8));
    EXPECT_NEAR(all, 100.0 * file.r, 0.5) << out;
    EXPECT_NE(out.find(" Number "), std::string::npos);
    EXPECT_EQ(Atomi.AtCode(1), file.species[0] * 10000 + 1);
    EXPECT_GT(RiflessiNew.RnFCalc(1), 0.0f);
    EXPECT_EQ(compared, 1);
    ReflectionDataState = 0;
}

// Plain species numbers become species codes (a code of 10000 and more
// stays), the peaks keep their species through the interpretation, and
// the model's R is the current R.
TEST_F(RStatisticsTest, PeakInterpretationTurnsSpeciesNumbersIntoCodes) {
    const TrialLsqFile file = ReadTrialLsqFile("lsq_thpp.txt");
    PutThppAtoms(file, [](int i, int species) { return i == 1 ? species * 10000 + 7 : (i % 2 == 0 ? -species : species); });
    LsqCycleState.RFactor = 0.2345f;
    InterpretModelPeaks();
    EXPECT_EQ(AtomCounts.AtomCount, static_cast<int>(file.atoms.size()));
    int fluorine = 0, expected = 0;
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(std::abs(Atomi.AtCode(static_cast<Z>(i))), 10000);
        fluorine += std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000 == 4;
    }
    for (int s : file.species) expected += s == 4;
    EXPECT_EQ(fluorine, expected);
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, 0.2345f);
    CurrentModelState.Reset();
}

} // namespace
} // namespace vek
