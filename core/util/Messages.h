// Messages of the core: the one message routine, the message kinds and
// the fatal stop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vek {

struct MessageKindsBlock {
    int MsgInfo = 1, MsgOkCancel = 2, MsgOkCancel2 = 3, MsgYesNo = 4, MsgYesNo2 = 5;
    int MsgWarning = 7, MsgError = 8, MsgFatal = 9;
    void Reset() { *this = MessageKindsBlock{}; }
};
extern MessageKindsBlock MessageKinds;

// Never returns: prints "Program Stopped.", the text and "\nCheck Output
// File.\n" on the console and ends the process with status -1 (255), or
// calls the handler a test installed.
[[noreturn]] void FatalStop(std::string_view text);

// Thrown by the test handler installed with ThrowOnFatalStop().
struct FatalStopCalled {
    std::string text;
};

using FatalStopHandler = std::function<void(std::string_view text)>;
// Installs a handler (it must not return; FatalStop aborts if it does).
// An empty handler restores the production behaviour.
void SetFatalStopHandler(FatalStopHandler handler);
// Test helper: FatalStop throws FatalStopCalled.
void ThrowOnFatalStop();

} // namespace vek
