#include "core/gui_bridge/RestartEntries.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/BestTrialRecovery.h"
#include "core/plot/Charts.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/StoredList.h"
#include "core/run/RunDriver.h"
#include "core/util/RunFlags.h"
#include "core/run/StatusLine.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>

namespace vek {

RestartRunServices RestartRunHooks;

namespace {

int Rounded(float v) { return static_cast<int>(std::lround(v)); }

// Atoms of the declared cell content per asymmetric unit.
double AtomsPerAsymmetricUnit() {
    double atoms = 0;
    for (int32_t t = 1; t <= CrystalData.nSpecies; ++t)
        atoms += CrystalData.speciesInCell(static_cast<std::size_t>(t));
    return atoms / std::max(SymmetryData.generalPositionCount, 1);
}

} // namespace

int GetRestartStrategyData(std::vector<float>& eValues, RestartStrategyRecord& record, TrialBlockPairs& blocks) {
    record.fill(0.0f);
    record[0] = -999.0f;
    eValues.clear();
    blocks.clear();
    auto& C = ReflectionCounts;
    if (ReflectionStoreSize.nreflDim < 1) {
        ShowMessage("ERROR", "No reflections supplied !!!", 8);
        return -1;
    }
    if (ReflectionDataState != 2) {
        AllocRiflessi(1);
        int status = 0;
        LoadReflectionArrays(status, 3);
        if (status < 0) return status;
        ReflectionDataState = 2;
    }
    const auto& e = Riflessi.eObs;
    const int n = std::min<int>(C.nrefl, static_cast<int>(e.size()));
    for (int i = 1; i <= n && static_cast<int>(eValues.size()) < MaxRestartEValues; ++i) {
        const float v = e(static_cast<std::size_t>(i));
        if (v < 1.2f) break;
        eValues.push_back(v);
    }
    // The default plan of the data's size class.
    int size = C.SizeClass;
    if (size < 1) size = SizeClassOf(AtomsPerAsymmetricUnit(), C.RadiationKind == 2);
    SolvePlan.SizeClass = size;
    DefaultTrialBlocks();
    const bool small = size <= 3;
    const float weight = small ? 2.0f : (SolvePlan.ProcedureGiven == 1 ? 0.0f : 1.0f);
    record[0] = static_cast<float>(C.NPhasing);
    record[1] = static_cast<float>(eValues.size());
    record[2] = eValues.empty() ? 0.0f : eValues.back();
    record[3] = eValues.empty() ? 0.0f : eValues.front();
    record[4] = static_cast<float>(size);
    record[5] = static_cast<float>(SolvePlan.BlockCount);
    record[6] = static_cast<float>(RestartBlockMaximum);
    record[7] = static_cast<float>(DialogSolvePlan.RelaxMode);
    record[8] = weight;
    const float threshold = DialogSolvePlan.ResidualThreshold;
    record[9] = C.RadiationKind == 2 ? -1.0f : (threshold < 0.0f ? 25.0f : threshold);
    for (int b = 0; b < SolvePlan.BlockCount; ++b)
        blocks.push_back({SolvePlan.Trials[static_cast<std::size_t>(b)], SolvePlan.Explored[static_cast<std::size_t>(b)]});
    return 0;
}

void ApplyRestartChoices(const RestartChoices& v, TrialBlockPairs& blocks) {
    auto& D = DialogSolvePlan;
    auto& O = SolveOptions;
    // No route chosen: the data decide.
    D.Route = -1;
    O.MdmRoute = 0;
    O.PattersonRoute = 0;
    bool patterson = false;
    bool takeBlocks = true;
    switch (Rounded(v[0])) {
    case 1: break; // the solve chooses the route from the data (never VLD)
    case 2:
        D.Route = 1;
        O.MdmRoute = 1;
        break;
    case 3: D.Route = 0; break;
    case 4:
        D.Route = 2;
        O.PattersonRoute = 1;
        patterson = true;
        break;
    case 5: {
        D.Route = 3;
        // VLD runs one block: the first pair (trials, cycles), the default
        // one when none was given; the other pairs and the block plan of
        // the other routes are left alone.
        if (v[1] < 0.5f) {
            const std::array<int32_t, 2> pair{ReflectionCounts.RadiationKind == 2 ? 5 : 20, 300};
            if (blocks.empty()) blocks.push_back(pair);
            else blocks[0] = pair;
        }
        D.VldTrials = D.VldCycles = 0;
        if (!blocks.empty()) {
            D.VldTrials = blocks[0][0];
            D.VldCycles = blocks[0][1];
        }
        takeBlocks = false;
        break;
    }
    default: break; // simulated annealing or none: no route switch
    }
    if (takeBlocks) {
        if (v[1] > 0.5f) {
            const int n = std::min({Rounded(v[1]), static_cast<int>(blocks.size()), MaxDirectiveBlocks});
            D.BlockCount = n;
            for (int b = 0; b < n; ++b) {
                D.Trials[static_cast<std::size_t>(b)] = blocks[static_cast<std::size_t>(b)][0];
                D.Explored[static_cast<std::size_t>(b)] = blocks[static_cast<std::size_t>(b)][1];
            }
        } else {
            D.BlockCount = -1;
        }
    }
    D.ResidualThreshold = v[3];
    BestTrialRecovery.RThresholdPercent = v[3];
    // The trials' least squares stop the run at this R%.
    if (v[3] >= 0.0f) LsqCycleState.ExpectedR = v[3];
    D.SizeClass = std::clamp(Rounded(v[4]), 0, 7);
    if (D.SizeClass >= 1) ReflectionCounts.SizeClass = D.SizeClass;
    D.ResetStartingTrial = patterson ? 0 : 1 - Rounded(v[8]);
}

void RunPhaseFromDialog(const RestartChoices& choices, TrialBlockPairs& blocks) {
    ApplyRestartChoices(choices, blocks);
    // The new trials start without a model.
    AtomCounts.AtomCount = 0;
    ClearStatusFlag(FlagModelAtoms);
    ClearStatusFlag(FlagCurrentModel);
    (void)RunDialogSolve(false);
}

int RunDialogSolve(bool alwaysFinalFiles) {
    RunStatusGate(0, nullptr);
    ShowRunSteps();
    ChooseFftGrid();
    if (RunFlags.GuiUp) ShowImageWindow(5);
    int status = 0;
    if (RestartRunHooks.Solve) RestartRunHooks.Solve(status);
    else RunSolveFromDialog(status);
    if (alwaysFinalFiles || SolvePlan.SizeClass >= 3) {
        int st = status < 0 ? status : 0;
        if (RestartRunHooks.FinalModelFiles) RestartRunHooks.FinalModelFiles(st);
        else WriteRunFinalModelFiles(st);
    }
    if (RunProgressHooks.UpdateTrialProgress) RunProgressHooks.UpdateTrialProgress(-1, 0, 0, 0, 0, " ");
    RunStatusGate(-1, nullptr);
    return status;
}

} // namespace vek
