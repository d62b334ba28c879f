// The stores a project file is written from and read into, released and
// reset, so that nothing an earlier test or run left behind is written into
// a file or taken for what a file held.
#pragma once

#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/ZubiModel.h"
#include "core/refine/BestTrials.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunState.h"

namespace vek::testing {

inline void ReleaseProjectStores() {
    PlotPanels.Reset();
    AllocRiflessiNew(2);
    AllocRiflessi(2);
    AllocTestModel(2);
    AllocFinalPhases(2, 0, 0);
    AllocZubiModel(2);
    AllocConnectivity(99);
    AllocAtomi(2);
    ModelCopyCount.Reset();
    CurrentModel = 1;
    KeptModel.Reset();
    CurrentModelState.Reset();
    AtomCounts.Reset();
    ImportState.Reset();
    ReflectionStoreSize.Reset();
    ResetReflectionBlocks();
    ResetCrystalPhases();
    ProjectExtras.Reset();
    FinalPhases.Reset();
    SolveOptions.Reset();
    Weighting.Reset();
    RefinementLists.Reset();
    DataLimits.Reset();
    BestTrials.Reset();
    LsqSectionStore.Reset();
    RestraintList.Reset();
}

} // namespace vek::testing
