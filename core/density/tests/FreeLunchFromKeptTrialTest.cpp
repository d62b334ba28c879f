// Free Lunch from the kept trial on sucrose: the true phases to 1.1 A kept
// as the first trial, extended to 0.8 A and stored back.
#include "SucroseExtension.h"

#include "core/data/TrialPhases.h"
#include "core/density/FreeLunch.h"
#include "core/density/FreeLunchFromKeptTrial.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"

namespace densitytest {
namespace {

class KeptTrialFreeLunch : public SucroseRun {
protected:
    void TearDown() override {
        AllocFinalPhases(2, 0, 0);
        SucroseRun::TearDown();
    }
};

TEST_F(KeptTrialFreeLunch, WithoutAKeptTrialNothingChanges) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const std::vector<int32_t> phases = Riflessi.phaseCurrent.vec();
    EXPECT_EQ(FreeLunchFromKeptTrial(), -1);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), phases);
    EXPECT_NE(Listing().find(" Free Lunch from the kept trial: no kept trial"), std::string::npos);
}

TEST_F(KeptTrialFreeLunch, TheKeptTrialIsExtendedAndStoredBack) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const int nobs = set.nobs, ntot = set.ntot;
    auto& R = Riflessi;
    AllocFinalPhases(1, ntot, 3);
    TrialFigures record{};
    KeepFinalPhases(1, 2, record); // the true phases to 1.1 A as trial 2
    Array1<float> foms(1, 0.9f);
    Array1<int32_t> slots(1, 2);
    StoreKeptList(foms, slots, 1);
    // The current set is another one: the kept trial is fetched.
    for (int i = 1; i <= ntot; ++i) R.phaseCurrent(i) = 0, R.phaseWeight(i) = 0;
    ReflectionCounts.PhasesPresent = 0;
    ASSERT_EQ(FreeLunchFromKeptTrial(), 0);
    EXPECT_EQ(PhaseImprovementInputs.FreeLunchSwitch, 1);
    const std::string out = Listing();
    EXPECT_NE(out.find("     CICLO EDM =        2        CORR = "), std::string::npos);
    EXPECT_NE(out.find(" Free Lunch: starting conditions for STRUCT, resolution range:  1.10 -  0.80"), std::string::npos);
    EXPECT_NE(out.find("     Generated reflections = " + FormatI(ntot - nobs, 8)), std::string::npos);
    // The store holds the extended phases of trial 2.
    for (int i = 1; i <= ntot; ++i) R.phaseCurrent(i) = 0, R.phaseWeight(i) = 0;
    KeepFinalPhases(2, 2, record);
    EXPECT_GE(WeightedErrorAtFixedOrigin(nobs, ntot), 0.0);
    EXPECT_LE(WeightedErrorAtFixedOrigin(nobs, ntot), 60.0);
}

} // namespace
} // namespace densitytest
