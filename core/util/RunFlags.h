// Run flags shared by the core and the GUI side: 32-bit integers, 0 or 1
// unless noted. Set by the directive reader, the start-up and the window code.
#pragma once

#include <cstdint>

namespace vek {

enum class ProgramKind { Korvan, Pelkar, Ovix, Qandor };

struct RunFlagsBlock {
    int32_t GraphicsWanted = 1; // the run uses the GUI; 0 after %nowindow or without a display
    int32_t GuiUp = 0;          // the main window is open
    int32_t ConsoleOpen = 0;
    int32_t ShelxInput = 0;
    int32_t RecoverRun = 0;
    int32_t HiddenRun = 0;      // %hidden: no waits, no dialogs
    int32_t AutomaticRun = 0;   // %automatic and %hidden: self-closing notices
    int32_t AnomalousMode = 0;
    int32_t SubstructureCount = 0;
    int32_t RunStage = 0;       // written by the procedures; 2 at the end of the run
    ProgramKind Program = ProgramKind::Korvan;
    void Reset() { *this = RunFlagsBlock{}; }
};
extern RunFlagsBlock RunFlags;

} // namespace vek
