#include "core/viewer/ViewerInterface.h"

#include "core/model/BondDistanceTable.h"
#include "core/util/Text.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerServices.h"

namespace vek {

void ResetBondDistanceTable() { InitBondDistanceTable(); }

void OpenViewerWindow(const std::optional<std::string>& name) {
    CreateViewer();
    ResetUndoHistory();
    if (name) {
        const std::string trimmed(Trimmed(*name));
        SetViewerTitle(trimmed);
        SetModelFileName(trimmed, 1);
    }
}

void CloseViewer() { CloseViewerService(); }

bool ViewerIsVisible() { return ViewerWindowShown() == 1; }

void SetViewerMode(int state) { SetViewerModeService(state); }

BondArray BuildBondArray(const std::vector<BondTriple>& triples) {
    BondArray bonds;
    for (const BondTriple& t : triples)
        if (t.Value >= 0) bonds.push_back(MakeBond(t.Atom1, t.Atom2, 0.0f, 1));
    return bonds;
}

void ShowStructureInViewer(const AtomArray& atoms, const BondArray* bonds, const std::vector<BondTriple>* triples,
                           int n, bool orient) {
    const int mode = orient ? 1 : 0;
    if (ViewerWindowShown() != 1) return;
    if (n < 1 || n > 5) return;
    CoreModelSlot& slot = ViewerModelSlots(n);
    if (bonds) {
        slot.Atoms = atoms;
        slot.Bonds = *bonds;
    }
    if (triples) {
        slot.Atoms = atoms;
        slot.Bonds = BuildBondArray(*triples);
    }
    UpdateViewerModel(n, mode);
}

void SetCellEdgesShown(int on) {
    if (Viewer().SetCellEdgesShown) Viewer().SetCellEdgesShown(on);
}
void SetModelPacking(int on, float level, int model) {
    if (Viewer().SetModelPacking) Viewer().SetModelPacking(on, level, model);
}
void SetNewModelStyle(int style, int model) { SetNewModelStyleService(style, model); }

int GetViewerStateItem(int item, int model) {
    if (item < 1 || item > 9) return 0;
    return GetViewerState(model)(item);
}
bool IsPolyhedraShown(int model) { return GetViewerStateItem(6, model) == 1; }
bool IsGrowFragmentOn(int model) { return GetViewerStateItem(7, model) == 1; }
bool IsSymmetryShown(int model) { return GetViewerStateItem(2, model) == 1; }
bool IsHydrogenBondsOn(int model) { return GetViewerStateItem(8, model) == 1; }
bool IsShortContactsOn(int model) { return GetViewerStateItem(9, model) == 1; }

} // namespace vek
