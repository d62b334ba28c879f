#include "core/gui_bridge/CommandEntries.h"

#include "core/data/ModelCounts.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/model/AtomDeletion.h"
#include "core/model/AtomPickList.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/viewer/ViewerInterface.h"

#include <algorithm>

namespace vek {

CommandServices CommandEntries;

namespace {

// A main window is driven (not a batch run).
bool WindowDriven() { return ProjectSession.RunToolbarMode > 0 || RunFlags.GuiUp == 1; }

// The shared model after an edit: with atoms left it becomes the current
// model (arrays, model record, 2D display); an empty model empties the
// arrays and the display.
void StoreEditedModel(const AtomArray& atoms, const BondArray& bonds) {
    if (atoms.empty()) {
        UnpackAtomsToShared(atoms, &bonds);
        Display2D.SelectionList.clear();
        Display2D.SelectionCount = 0;
        ResetModelDisplay2D(Display2D.CurrentStyle, 0);
    } else {
        SyncMainModelToCore(atoms, bonds);
    }
}

int DeleteAtomsAboveThreshold(int mode) {
    if (!WindowDriven()) return 0;
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    if (atoms.empty()) return -1;
    double sum = 0;
    for (const AtomRecord& a : atoms) sum += a.Biso;
    const float threshold = static_cast<float>(2.0 * sum / static_cast<double>(atoms.size()));
    if (mode != 0) {
        if (ProjectSession.ProgramStateCode == 2) return 0;
        const bool any = std::any_of(atoms.begin(), atoms.end(),
                                     [threshold](const AtomRecord& a) { return a.Biso > threshold && a.Occupancy > 0; });
        if (!any) return 0;
    }
    AtomDiscard.Threshold = threshold;
    const std::string text = "Select to discard the listed atoms with \ntoo big thermal factors\n( Threshold = " +
                             FormatF(threshold, 6, 1) + " )";
    MessageText = text;
    MessageText.resize(MessageTextLength, ' ');
    std::vector<int32_t> chosen;
    int count = 0, button = 3;
    AtomPickList("Select atoms to delete", 6, chosen, static_cast<int>(atoms.size()), count, button, 0);
    int deleted = 0;
    if (button < 3 && count > 0) {
        chosen.resize(static_cast<std::size_t>(count));
        const std::size_t before = atoms.size();
        DeleteListedAtoms(atoms, bonds, chosen);
        deleted = static_cast<int>(before - atoms.size());
        StoreEditedModel(atoms, bonds);
    }
    if (mode != 2) RefreshViewerStructure();
    return deleted;
}

int OpenModelInViewer() {
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    if (atoms.empty()) return -1;
    if (!ViewerIsVisible()) OpenViewerWindow();
    if (!ViewerIsVisible()) return -1;
    ShowStructureInViewer(atoms, &bonds);
    return 0;
}

} // namespace

int DiscardHighBAtoms(int mode) {
    return CommandEntries.DiscardHighBAtoms ? CommandEntries.DiscardHighBAtoms(mode) : DeleteAtomsAboveThreshold(mode);
}

int ShowModelInViewer() { return CommandEntries.ShowModelInViewer ? CommandEntries.ShowModelInViewer() : OpenModelInViewer(); }

void RefreshViewerStructure() {
    if (!ViewerIsVisible()) return;
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    ShowStructureInViewer(atoms, &bonds, nullptr, 1, false);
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
