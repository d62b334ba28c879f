// Set-up routines of the phase development that no driver calls yet: the
// restart file of the DSR iterations and the trial-figure table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/phasing/FiguresOfMerit.h"

namespace vek {

struct DsrRestartBlock {
    // -1 no restart; 0 write the state of the last iteration; k > 0 read
    // the state of iteration k - 1 ("ripa").
    int32_t RestartIteration = -1;
    // Work-file name with the extension ".bin" (the restart file is named
    // from it).
    std::string BinFileName;
    void Reset() { *this = DsrRestartBlock{}; }
};
extern DsrRestartBlock DsrRestart;

// Name of the restart file of iteration k: "<stem>_Iter<k>.pha".
std::string DsrRestartFileName(int32_t iteration);

// Writes or reads the restart file (phases, weights, the current map and
// the figure-of-merit state). A file that cannot be opened or does not
// belong to the current grid and reflection set is reported and the run
// goes on without it: status -1.
void DsrRestartFile(int32_t& status);

// Sizes, allocates and initialises the trial-figure table from the trial
// settings; status -1 with a message when no strategy gives its size.
void Init_RfacMatrix(int32_t& status);

// Services of the trial set-up that other steps provide: the invariants
// section (status, mode) when the invariants are not there yet, the
// reference of the map figures of the MDM strategy, and the columns of the
// figure-of-merit kernel for the random reference.
struct TrialSetupServicesBlock {
    std::function<void(int32_t& status, int32_t mode)> InvariantsSection;
    std::function<void()> InitialFomReference;
    std::function<FomKernelColumns*()> KernelColumns;
    void Reset() { *this = TrialSetupServicesBlock{}; }
};
extern TrialSetupServicesBlock TrialSetupServices;

struct TrialSetupInputsBlock {
    int32_t InvariantsDone = 0;
    int32_t FreeSeed = 1;  // 0 with "test": the trials start from the fixed seed
    void Reset() { *this = TrialSetupInputsBlock{}; }
};
extern TrialSetupInputsBlock TrialSetupInputs;

// The set-up of the phasing trials: invariants when missing, the passes of
// the estimated alphas, the observed E² bins and the reference figures of
// merit; status negative when a step fails.
void PreparePhasingTrials(int32_t& status);

// Trial settings of the table.
struct TrialTableInputsBlock {
    int32_t VldTrialCount = 0, VldFirstTrial = 1;
    int32_t TrialEntryCount = 0;
    int32_t LargestTrialsRequested = 0;
    int32_t DirectMethodsSwitch = 0;
    int32_t TrialTableMode = 0;
    int32_t ReportTrialCount = 0, SecondReportCount = 0;
    void Reset() { *this = TrialTableInputsBlock{}; }
};
extern TrialTableInputsBlock TrialTableInputs;

} // namespace vek
