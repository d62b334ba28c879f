// The run toolbar, the busy state and the toolbar switch as the core's
// computations drive them.
#include "core/gui_bridge/RunStatus.h"

#include "core/gui_bridge/ProjectActions.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

#include <string>

namespace vek {

RunStatusServicesBlock RunStatusServices;

namespace {
void Toolbar(int32_t mode, const std::string& text) {
    // The GUI receives the text NUL-terminated in a buffer of 780 characters.
    std::string buffer = text.substr(0, 779);
    if (RunStatusServices.RunToolbar) RunStatusServices.RunToolbar(mode, buffer.c_str());
}
} // namespace

void RunStatusGate(int32_t code, const char* text) {
    auto& S = ProjectSession;
    if (S.RunToolbarMode <= 0 || S.RunToolbarMode == 3) return;
    if (S.ViewMode != 0) {
        S.RunToolbarUp = 0;
        Toolbar(2, " ");
        return;
    }
    switch (code) {
    case 0:
        S.RunToolbarUp = 1;
        Toolbar(1, " ");
        return;
    case -1:
        S.RunToolbarUp = 0;
        Toolbar(2, "");
        return;
    case 1:
        Toolbar(3, std::string(Trimmed(text ? std::string_view(text) : std::string_view())));
        return;
    default:
        return;
    }
}

void SetGuiBusy(int32_t state) {
    if (ProjectSession.RunToolbarMode <= 0) return;
    if (RunStatusServices.SetBusy) RunStatusServices.SetBusy(state == 1 ? 1 : 0);
    PumpGuiEvents();
    RefreshPlot();
}

void ShowToolbarByCode(std::string_view code) {
    // The toolbar's name has no blanks: a code shorter than 4 characters
    // is passed without its padding.
    const std::string name(Trimmed(code.substr(0, std::min<std::size_t>(4, code.size()))));
    if (RunStatusServices.ShowMainToolbar) RunStatusServices.ShowMainToolbar(name.c_str());
}

void SyncMainModelToCore(const AtomArray& atoms, const BondArray& bonds, int32_t viewerSlot) {
    if (viewerSlot == 1) SyncMainModelToCore(atoms, bonds);
}

void ShowFailureStatus() {
    if (RunStatusServices.ShowFailureStatus) RunStatusServices.ShowFailureStatus();
}

void RequestAnnealingDialog() {
    if (RunStatusServices.RequestAnnealingDialog) RunStatusServices.RequestAnnealingDialog();
}

void RestoreRunIndicator() {
    if (RunStatusServices.RestoreRunIndicator) RunStatusServices.RestoreRunIndicator();
}

} // namespace vek
