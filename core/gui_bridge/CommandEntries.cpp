#include "core/gui_bridge/CommandEntries.h"

#include "core/run/RunMessages.h"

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
    if (!CommandEntries.RunConsoleSession) return NotAvailable("RunConsoleSession");
    CommandEntries.RunConsoleSession();
    return 0;
}

} // namespace vek
