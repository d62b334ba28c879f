// Status line, progress bar and trial-progress panel: the core's side of
// what the main window shows while a run goes on.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// The trial-progress panel of the main window (the list of run steps with
// the current one marked). The GUI side installs the hook at start-up;
// without it the steps are not shown.
struct RunProgressHooksBlock {
    // step k of total, three further numbers, the step's word.
    void (*UpdateTrialProgress)(int32_t k, int32_t total, int32_t a, int32_t b, int32_t c, const char* text) = nullptr;
    // The splash picture of the main window.
    void (*ShowSplash)() = nullptr;
    void Reset() { *this = RunProgressHooksBlock{}; }
};
extern RunProgressHooksBlock RunProgressHooks;

// Figures of the current least-squares cycle as the refinement procedures
// leave them, and the texts of the status line.
struct LsqCycleStateBlock {
    int32_t CycleNumber = 0;       // cycle of the current refinement
    float RCurrent = 0;            // R of this cycle (fraction)
    float RPrevious = 0;           // R of the previous cycle (fraction)
    float VldBestR = 9999.0f;      // best R of the VLD procedure (fraction)
    int32_t CumulativeCycles = 0;  // cycles of a VLD run so far
    int32_t TrialOffset = 0;       // added to the trial number in a VLD run
    float FinalFom = 0;            // final FOM of the current trial
    int32_t FomSwitch = 0;         // not 0: the final FOM is not shown
    int32_t SecondVldSwitch = 0;   // 1: VLD run shown as an ordinary one
    int32_t VldProgressCurrent = 0, VldProgressTotal = 0; // progress pair of the VLD trials
    int32_t ChartRedraw = 0;       // 1: redraw the R chart after each point
    std::string LastCycleText = std::string(120, ' ');
    std::string TrialTag = std::string(20, ' ');
    std::string TrialNumberText = std::string(20, ' ');
    std::string EndLine = std::string(60, ' ');
    std::string RunStepTitle = std::string(80, ' ');
    std::string StartStatusText = std::string(128, ' ');
    void Reset() { *this = LsqCycleStateBlock{}; }
};
extern LsqCycleStateBlock LsqCycleState;

// The status line of one least-squares cycle (nothing after cycle 100 or
// without graphics). model goes to the 2D model redraw; noText not 0 keeps
// the status line as it is.
void ShowLsqCycleStatus(int model, int noText);

} // namespace vek
