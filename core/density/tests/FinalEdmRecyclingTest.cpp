#include "FinalEdmFixture.h"

#include <cmath>
#include <random>

#include "core/data/EdmControl.h"
#include "core/density/EdmCycleState.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/FreeSet.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace densitytest {
namespace {

TEST_F(FinalEdmTest, SolventFlatteningLowersThePhaseError) {
    Prepare(50.0, 7);
    const double before = MeanPhaseError();
    int32_t counter = 0;
    FinalEdmRecycling(counter, 4);
    const double after = MeanPhaseError();
    EXPECT_LT(after, before - 5.0) << before << " -> " << after;
    const std::string out = Listing();
    EXPECT_NE(out.find("      Cycle:  1/ 6 Rt="), std::string::npos);
    EXPECT_NE(out.find(" dphi="), std::string::npos);
    EXPECT_LE(EdmControl.EnvelopeSphereRadius, 10.0f);
    EXPECT_EQ(EdmCycleState.finalEdmRuns, 2);
    // The final phases and weights become the starting set of the next run.
    EXPECT_EQ(EdmWork.StartPhases(1), Riflessi.phaseCurrent(1));
    EXPECT_EQ(EdmWork.StartWeights(3), Riflessi.phaseWeight(3));
}

TEST_F(FinalEdmTest, PerturbationAndGammaCorrectionInTheFirstMacrocycle) {
    Prepare(50.0, 7);
    EdmControl.RecyclingOption = 1;
    EdmControl.MacrocycleCount = 2;
    EdmControl.MacrocycleCycles[2] = 2;
    EdmControl.MacrocycleFraction[2] = 0.6f;
    const double before = MeanPhaseError();
    int32_t counter = 0;
    FinalEdmRecycling(counter, 1);
    const double after = MeanPhaseError();
    EXPECT_LT(after, before) << before << " -> " << after;
    for (int i = 1; i <= n_; ++i) {
        ASSERT_FALSE(std::isnan(Riflessi.fCalc(static_cast<size_t>(i))));
        ASSERT_GE(Riflessi.phaseCurrent(static_cast<size_t>(i)), 0);
        ASSERT_LE(Riflessi.phaseCurrent(static_cast<size_t>(i)), 360);
    }
    EXPECT_EQ(Listing().find("nan"), std::string::npos);
}

TEST_F(FinalEdmTest, StopStrategiesAndFreeSetRotation) {
    Prepare(30.0, 3);
    // Strategy 4 without the heavy-atom route stops before any modification.
    EdmControl.RecyclingStage = 4;
    const std::vector<int32_t> start(Riflessi.phaseCurrent.vec());
    int32_t counter = 19;
    FinalEdmRecycling(counter, 0);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), start);
    EXPECT_EQ(Listing().find("Cycle:"), std::string::npos); // message group 0: no cycle line

    // Free R on: the counter is raised once per cycle (19 -> set 20, 20 -> set 1).
    EdmControl.RecyclingStage = 0;
    EdmControl.FreeRMode = 1;
    EdmControl.MacrocycleCycles[1] = 2;
    for (int i = 1; i <= n_; ++i) Riflessi.freeFlag(static_cast<size_t>(i)) = static_cast<float>(i % 20 + 1);
    FinalEdmRecycling(counter, 1);
    EXPECT_EQ(counter, 21);
    EXPECT_NE(Listing().find(" Rfree ="), std::string::npos);
}

} // namespace
} // namespace densitytest
