// Free Lunch on sucrose: the true phases of the reflections to 1.1 A
// extended to the generated reflections to 0.8 A.
#include "SucroseExtension.h"

#include "core/density/ExpandProcedure.h"
#include "core/density/ExtendedPhaseErrors.h"
#include "core/density/FreeLunch.h"
#include "core/util/FortranFormat.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/phasing/PhaseError.h"

namespace densitytest {
namespace {

class FreeLunchRun : public SucroseRun {
protected:
    Array1<float> Spacings(const SucroseExtension& set) {
        Array1<float> d(set.d.size());
        for (std::size_t i = 1; i <= set.d.size(); ++i) d(i) = set.d[i - 1];
        return d;
    }
};

TEST_F(FreeLunchRun, SucroseExtendedFrom1p1To0p8Angstrom) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const int nobs = set.nobs, ntot = set.ntot;
    auto& R = Riflessi;
    std::array<float, 10> results{};
    FreeLunch(nobs, 1.1f, 0.8f, Spacings(set), results);
    EXPECT_EQ(PhaseImprovementInputs.ResolutionClass, 1);
    EXPECT_EQ(PhaseImprovementInputs.CyclesRun, 6);
    int weighted = 0;
    for (int i = nobs + 1; i <= ntot; ++i) {
        weighted += R.phaseWeight(i) > 0 ? 1 : 0;
        ASSERT_TRUE(std::isfinite(R.phaseWeight(i)) && R.phaseWeight(i) <= 1.0f) << i;
        ASSERT_EQ(R.eObs(i), R.fCalc(i)) << i; // the generated amplitudes are the inverted ones
    }
    EXPECT_GT(weighted, (ntot - nobs) / 3);
    PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs, &R.phaseWeight(1), 0);
    EXPECT_GT(PhaseErrorResult.ComparedReflections, 0);
    EXPECT_LE(PhaseErrorResult.WeightedPhaseError, 60.0f);
    EXPECT_GE(WeightedErrorAtFixedOrigin(nobs, ntot), 0.0);
    EXPECT_LE(WeightedErrorAtFixedOrigin(nobs, ntot), 60.0);
    // Test mode: the cycle rows, the closing line and its phase error.
    const std::string out = Listing();
    EXPECT_NE(out.find("  RESOL_MEDIA ="), std::string::npos);
    EXPECT_NE(out.find("  PRIMA CANALIZZAZIONE"), std::string::npos);
    EXPECT_NE(out.find("  SECONDA CANALIZZAZIONE"), std::string::npos);
    EXPECT_NE(out.find("MACRO 1"), std::string::npos);
    EXPECT_GT(results[3], 0.0f);
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    // The weights of the data became the reference of the later matching.
    EXPECT_EQ(WeightReference.stored, 1);
}

// The phantom-derivative start: the starting conditions with the phase
// errors of the true phases, ten cycles, the extended set marked expanded.
TEST_F(FreeLunchRun, StartOfThePhantomDerivativeProcedure) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    PhaseImprovementInputs.PhantomDerivativeCode = 1;
    ExpandState.Reset();
    std::array<float, 10> results{};
    FreeLunchStart(results, 0.0f);
    EXPECT_EQ(ExpandState.expandDone, 1);
    EXPECT_EQ(PhaseImprovementInputs.CyclesRun, 10);
    const std::string out = Listing();
    EXPECT_NE(out.find("MACRO 0  0.00 (  0.00)"), std::string::npos);
    EXPECT_NE(out.find("   Phased reflections    = " + FormatI(set.nobs, 8) + "    0.00 (  0.00 )"), std::string::npos) << out.substr(0, 2000);
    EXPECT_NE(out.find(" NewExpand"), std::string::npos);
    EXPECT_GT(results[3], 0.0f);
    ExpandState.Reset();
}

// The phase errors of the generated reflections by resolution: the lower
// half of the bins runs from the smallest generated d to the smallest
// measured d; true phases give no error.
TEST_F(FreeLunchRun, PhaseErrorsOfTheExtendedSetByResolution) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    auto& R = Riflessi;
    Array1<float> d = Spacings(set);
    for (int i = set.nobs + 1; i <= set.ntot; ++i) R.phaseCurrent(i) = R.phase2(i), R.phaseWeight(i) = 1.0f;
    int32_t flag = 0;
    PherrDisNewExt("Expa. Resol", d, R.hkl, R.phaseCode, set.ntot, set.nobs, R.phase2, R.phaseCurrent, R.phaseWeight, 10,
                   0.0f, flag);
    EXPECT_EQ(flag, 0);
    const std::string out = Listing();
    EXPECT_NE(out.find("           Expa. Resol       HIS  <err> <w-err> |     CUM  <err> <w-err>"), std::string::npos) << out;
    float c = 99.0f, dObs = 99.0f;
    for (int i = set.nobs + 1; i <= set.ntot; ++i) c = std::min(c, d(i));
    for (int i = 1; i <= set.nobs; ++i) dObs = std::min(dObs, d(i));
    EXPECT_NE(out.find(FormatF(c, 10, 4) + "  - " + FormatF(c + (dObs - c) / 5.0f, 10, 4)), std::string::npos) << out;
    EXPECT_NE(out.find(FormatI(set.ntot - set.nobs, 8) + "   0.00   0.00"), std::string::npos) << out;
    // A single reflection of positive weight gives no table.
    for (int i = set.nobs + 2; i <= set.ntot; ++i) R.phaseWeight(i) = 0.0f;
    flag = 1;
    PherrDisNewExt("Expa. Resol", d, R.hkl, R.phaseCode, set.ntot, set.nobs, R.phase2, R.phaseCurrent, R.phaseWeight, 10,
                   0.0f, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_NE(Listing().find(" rmax = rmin "), std::string::npos);
}

TEST_F(FreeLunchRun, CyclesAndClassesFollowTheDataResolution) {
    struct Case {
        float dObs;
        int phantom, cls, cycles;
    };
    for (const Case& k : {Case{1.1f, 1, 1, 10}, Case{1.6f, 0, 1, 6}, Case{2.0f, 0, 2, 6}, Case{2.05f, 0, 3, 6}}) {
        SCOPED_TRACE(k.dObs);
        SucroseExtension set;
        ASSERT_TRUE(LoadSucroseExtension(k.dObs, set));
        ReflectionCounts.PhasesPresent = 0; // outside test mode
        PhaseImprovementInputs.PhantomDerivativeCode = k.phantom;
        std::array<float, 10> results{};
        FreeLunch(set.nobs, k.dObs, 0.8f, Spacings(set), results);
        EXPECT_EQ(PhaseImprovementInputs.ResolutionClass, k.cls);
        EXPECT_EQ(PhaseImprovementInputs.CyclesRun, k.cycles);
        EXPECT_EQ(results[3], 0.0f);
        for (int i = 1; i <= set.ntot; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(i))) << i;
        AllocHistoStuff(2);
        AllocRiflessi(2);
        WeightReference.Reset();
    }
}

} // namespace
} // namespace densitytest
