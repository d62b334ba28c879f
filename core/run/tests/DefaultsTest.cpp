// Program defaults of the shared data that the crystal, data and
// reflection libraries keep.
#include "RunTestSupport.h"

#include "core/crystal/CrystalPhases.h"
#include "core/data/EdmControl.h"
#include "core/data/ModelCounts.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/refine/BestTrials.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/SgDetTables.h"
#include "core/refine/RefineState.h"
#include "core/run/Defaults.h"
#include "core/run/ProjectFile.h"

namespace vek::testing {
namespace {

void Disturb() {
    AnomalousSource = 2;
    SpeciesMap.fill(7);
    ReflectionCounts.DerivativeKind = 2;
    ProjectExtras.LoadedModelCount = 4;
    ProjectExtras.RunSwitch2 = 1;
    AtomCounts.AtomCapacity = 900;
}

TEST(DefaultsOfSharedData, StartAndResetGiveTheSameRunSettings) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Disturb();
        if (mode == 0) SetProgramDefaults();
        else ResetProgramDefaults(mode);
        EXPECT_EQ(AnomalousSource, -1);
        EXPECT_EQ(SpeciesMap[17], 0);
        EXPECT_EQ(ReflectionCounts.DerivativeKind, 0);
        EXPECT_EQ(ProjectExtras.LoadedModelCount, 0);
        EXPECT_EQ(ProjectExtras.RunSwitch2, 0);
        EXPECT_EQ(AtomCounts.AtomCapacity, 0);
    }
}

TEST(DefaultsOfSharedData, StartFillsTheReflectionConditionTables) {
    ReflectionConditionTables.filled = false;
    SetProgramDefaults();
    EXPECT_TRUE(ReflectionConditionTables.filled);
    EXPECT_NE(LastNonBlank(ReflectionConditionTables.LaueClassName(1)), 0);
}

// A second project in the same process starts from the stated refinement
// state, not from the last project's.
TEST(DefaultsOfSharedData, StartClearsTheRefinementStateOfTheLastProject) {
    Weighting.nWeight = 5;
    RefinementLists.DirectiveCount = 3;
    DataLimits.LimitsInitialised = 1;
    SetProgramDefaults();
    EXPECT_EQ(Weighting.nWeight, -100);
    EXPECT_EQ(RefinementLists.DirectiveCount, -1);
    EXPECT_EQ(DataLimits.LimitsInitialised, 0);
}

// Neither a run's start nor a new project keeps the last run's kept
// trials or its random-phase reference figure (a later solve would report
// the old trials and compare its maps with another structure's reference);
// a run also starts its density-modification switches from zero.
TEST(DefaultsOfSharedData, StartAndResetDropTheLastRunsTrialsAndReferences) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        BestTrials.TrialList.resize(2);
        BestTrials.TrialCount = 2;
        BestTrials.LastStoredTrial = 7;
        FomState.Old(1) = 0.6f;
        EdmControl.WeightOption = 9;
        if (mode == 0) SetProgramDefaults();
        else ResetProgramDefaults(mode);
        EXPECT_TRUE(BestTrials.TrialList.empty());
        EXPECT_EQ(BestTrials.TrialCount, 0);
        EXPECT_EQ(BestTrials.LastStoredTrial, 0);
        EXPECT_EQ(FomState.Old(1), 0.0f);
        if (mode == 0) EXPECT_EQ(EdmControl.WeightOption, 0);
    }
    EdmControl.Reset();
}

} // namespace
} // namespace vek::testing
