// Message kinds and the fatal stop.
#include "core/util/Messages.h"

#include "core/util/RunFlags.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vek {

MessageKindsBlock MessageKinds;
RunFlagsBlock RunFlags;

namespace {
FatalStopHandler& Handler() {
    static FatalStopHandler h;
    return h;
}
} // namespace

void SetFatalStopHandler(FatalStopHandler handler) { Handler() = std::move(handler); }

void ThrowOnFatalStop() {
    SetFatalStopHandler([](std::string_view text) { throw FatalStopCalled{std::string(text)}; });
}

[[noreturn]] void FatalStop(std::string_view text) {
    if (Handler()) {
        Handler()(text);
        std::abort();
    }
    std::fflush(stdout);
    std::string box = "Program Stopped.\n";
    box.append(text);
    box += "\nCheck Output File.\n";
    // Waiting for Return only makes sense for a person at a terminal.
    const bool wait = RunFlags.HiddenRun == 0 && isatty(STDIN_FILENO);
    if (wait) box += "Press <Return> to close.\n";
    std::fputs(box.c_str(), stderr);
    std::fflush(stderr);
    if (wait) (void)std::getchar();
    std::exit(255);
}

} // namespace vek
