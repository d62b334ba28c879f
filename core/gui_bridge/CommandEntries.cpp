#include "core/gui_bridge/CommandEntries.h"

#include "core/run/RunMessages.h"
#include "core/util/Messages.h"

namespace vek {

CommandServices CommandEntries;

namespace {
int NotAvailable(const char* name) {
    ShowRunMessage("Info", std::string(name) + ": not available in this build.", 1);
    return -1;
}
} // namespace

int DiscardHighBAtoms(int mode) {
    return CommandEntries.DiscardHighBAtoms ? CommandEntries.DiscardHighBAtoms(mode) : NotAvailable("DiscardHighBAtoms");
}

int ShowModelInViewer() {
    return CommandEntries.ShowModelInViewer ? CommandEntries.ShowModelInViewer() : NotAvailable("ShowModelInViewer");
}

int RunConsoleSession() {
    if (CommandEntries.RunConsoleSession) {
        CommandEntries.RunConsoleSession();
        return 0;
    }
    // The console window is opened and closed again.
    ConsoleControl(1);
    ConsoleControl(2);
    return 0;
}

} // namespace vek
