#include "core/gui_bridge/PickEntries.h"

#include "core/run/RunMessages.h"

#include <string>

namespace vek {

PickOperationServices PickOperations;

namespace {
int Missing(const char* name) {
    ShowRunMessage("Info", (std::string(name) + ": not available in this build.").c_str(), 1);
    return -1;
}
} // namespace

int SetPickOperation(int operation) {
    return PickOperations.SetPickOperation ? PickOperations.SetPickOperation(operation) : Missing("SetPickOperation");
}

int StartPolygonSelection(int mode) {
    return PickOperations.StartPolygonSelection ? PickOperations.StartPolygonSelection(mode)
                                                : Missing("StartPolygonSelection");
}

int PickAtom(int x, int y) { return PickOperations.PickAtom ? PickOperations.PickAtom(x, y) : -1; }

int ApplyPickOperation() {
    return PickOperations.ApplyPickOperation ? PickOperations.ApplyPickOperation() : Missing("ApplyPickOperation");
}

int ClosePolygonSelection() {
    return PickOperations.ClosePolygonSelection ? PickOperations.ClosePolygonSelection()
                                                : Missing("ClosePolygonSelection");
}

void ClearSelectionMode2D() {
    if (PickOperations.ClearSelectionMode2D) PickOperations.ClearSelectionMode2D();
}

int CountMovableLabels(int& hidden) {
    hidden = 0;
    return PickOperations.CountMovableLabels ? PickOperations.CountMovableLabels(hidden)
                                             : Missing("CountMovableLabels");
}

int CanAddHydrogens() {
    if (PickOperations.CanAddHydrogens) return PickOperations.CanAddHydrogens();
    Missing("CanAddHydrogens");
    return 0;
}

int FindAtom2D(const char* text, int length) {
    return PickOperations.FindAtom2D ? PickOperations.FindAtom2D(text, length) : Missing("FindAtom2D");
}

int RenameAtom2D(int number, const char* text, int length) {
    return PickOperations.RenameAtom2D ? PickOperations.RenameAtom2D(number, text, length) : Missing("RenameAtom2D");
}

int NewPeaksNotLabelled(int mode) {
    // Without the peak search there are no new peaks to ask about.
    return PickOperations.NewPeaksNotLabelled ? PickOperations.NewPeaksNotLabelled(mode) : 0;
}

int TranslationHandle(int& x, int& y) {
    x = y = 0;
    return PickOperations.TranslationHandle ? PickOperations.TranslationHandle(x, y) : 0;
}

void ContinueHydrogenDialog() {
    if (PickOperations.ContinueHydrogenDialog) PickOperations.ContinueHydrogenDialog();
    else Missing("ContinueHydrogenDialog");
}

std::string LabelTableText(int index) {
    return PickOperations.LabelTableText ? PickOperations.LabelTableText(index) : std::string();
}

} // namespace vek
