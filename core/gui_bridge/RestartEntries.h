// The core side of Solve > Develop new trials: what the restart dialog
// shows of the loaded data and the current plan, and the phasing run with
// the strategy the user chose there.
#pragma once

#include "core/gui_bridge/TrialEntries.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// The record the restart dialog starts from (position k at [k], from 0):
// 0 the phasing reflection count, 1 the number of |E| not below 1.2 taken,
// 2 the smallest and 3 the largest of them, 4 the size class, 5 the number
// of phasing blocks, 6 the most blocks the dialog offers (10), 7 the
// relaxation mode (-1 never, 0 automatic, 1 always), 8 the strategy weight
// (2 small structure, 0 fixed strategy, else 1), 9 the residual threshold
// in percent (-1 for electron data: the dialog hides it).
using RestartStrategyRecord = std::array<float, 10>;
inline constexpr int MaxRestartEValues = 4000;
inline constexpr int RestartBlockMaximum = 10;

// Fills the |E| values (the strongest first, while not below 1.2, at most
// 4000), the record and the block plan (trials generated, trials kept per
// block). 0; -1 with "No reflections supplied !!!" when no reflections are
// loaded; or the reflection loader's negative status.
int GetRestartStrategyData(std::vector<float>& eValues, RestartStrategyRecord& record, TrialBlockPairs& blocks);

// The nine choices of the restart dialog (value k at [k - 1]): 1 method
// (1 automatic, 2 MDM, 3 tangent formula, 4 Patterson, 5 VLD, 6 simulated
// annealing, 0 none), 2 number of blocks given (0: the defaults), 3 the
// relaxation choice, 4 the residual threshold (percent), 5 the size class,
// 9 the reset toggle (1 set).
using RestartChoices = std::array<float, 9>;

// Turns the choices into the plan of the next solve (DialogSolvePlan) and
// the run's switches. VLD takes the first pair of blocks as its trials and
// cycles; with no blocks given that pair becomes the default (20 trials, 5
// with electron data; 300 cycles), written back into blocks. The residual
// threshold becomes the R% at which the trials' least squares stop the run
// and at which the best kept trial is taken back.
void ApplyRestartChoices(const RestartChoices& choices, TrialBlockPairs& blocks);

// The phasing run of the restart dialog: the choices applied, the current
// model cleared, the run toolbar and step list shown, the solve in its
// dialog mode, the final model files for a structure of size class 3 or
// more, then the step list and the run toolbar taken down. The solve
// reports its own errors.
void RunPhaseFromDialog(const RestartChoices& choices, TrialBlockPairs& blocks);

// The solve of a dialog in the run's display: run status, step list and
// picture window up, the solve in its dialog mode, the final model files
// (always, or for a structure of size class 3 or more), then the step list
// and the run status down. Answers the solve's status.
int RunDialogSolve(bool alwaysFinalFiles);

// Installed by tests in place of the solve (null: the run driver's solve
// in its dialog mode).
struct RestartRunServices {
    void (*Solve)(int& status) = nullptr;
    void (*FinalModelFiles)(int& status) = nullptr;
};
extern RestartRunServices RestartRunHooks;

} // namespace vek
