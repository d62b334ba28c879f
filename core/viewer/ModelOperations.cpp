#include "core/viewer/ModelOperations.h"

#include "core/model/ImportServices.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/util/Text.h"
#include "core/viewer/ViewerServices.h"

#include <algorithm>
#include <set>

namespace vek {

BondSearchParametersBlock BondSearchParameters;

namespace {

bool SameBonds(const BondArray& a, const BondArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Atom1 != b[i].Atom1 || a[i].Atom2 != b[i].Atom2 || a[i].Flag != b[i].Flag) return false;
    return true;
}

// Positions of the viewer's list turned into slot atom numbers: through the
// packed images when the model is shown packed.
std::vector<int32_t> MapAtomList(const std::vector<int32_t>& list, int model) {
    if (!IsModelExpanded(model)) return list;
    const auto& images = DisplayModelSlot(model).Images;
    std::vector<int32_t> out;
    for (int32_t i : list)
        out.push_back(i >= 1 && static_cast<std::size_t>(i) <= images.size()
                          ? images[static_cast<std::size_t>(i - 1)].AtomNumber
                          : i);
    return out;
}

// Deletes the listed atoms (with their bonds) and the listed bonds of a
// plainly shown model.
int DeleteSelection(int model, const std::vector<int32_t>& atoms, const std::vector<int32_t>& bonds) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    const std::vector<int32_t> mapped = MapAtomList(atoms, model);
    std::set<int32_t> dropAtoms(mapped.begin(), mapped.end());
    std::set<int32_t> dropBonds(bonds.begin(), bonds.end());
    if (IsModelExpanded(model)) dropBonds.clear(); // packed bond positions name no slot bond
    std::vector<int32_t> newIndex(slot.Atoms.size() + 1, 0);
    AtomArray keptAtoms;
    for (std::size_t i = 1; i <= slot.Atoms.size(); ++i) {
        if (dropAtoms.count(static_cast<int32_t>(i))) continue;
        keptAtoms.push_back(slot.Atoms[i - 1]);
        newIndex[i] = static_cast<int32_t>(keptAtoms.size());
    }
    BondArray keptBonds;
    for (std::size_t b = 1; b <= slot.Bonds.size(); ++b) {
        if (dropBonds.count(static_cast<int32_t>(b))) continue;
        BondRecord r = slot.Bonds[b - 1];
        auto valid = [&](int32_t a) { return a >= 1 && static_cast<std::size_t>(a) < newIndex.size(); };
        if (!valid(r.Atom1) || !valid(r.Atom2)) continue;
        r.Atom1 = newIndex[static_cast<std::size_t>(r.Atom1)];
        r.Atom2 = newIndex[static_cast<std::size_t>(r.Atom2)];
        if (r.Atom1 == 0 || r.Atom2 == 0) continue;
        keptBonds.push_back(r);
    }
    const bool changed = keptAtoms.size() != slot.Atoms.size() || keptBonds.size() != slot.Bonds.size();
    slot.Atoms = std::move(keptAtoms);
    slot.Bonds = std::move(keptBonds);
    UpdateViewerModel(model);
    return changed ? 0 : 1;
}

// Bonds between consecutive listed atoms that are not bonded yet.
int AddSelectedBonds(int model, const std::vector<int32_t>& atoms) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    const std::vector<int32_t> mapped = MapAtomList(atoms, model);
    const auto n = static_cast<int32_t>(slot.Atoms.size());
    int added = 0;
    for (std::size_t k = 1; k < mapped.size(); ++k) {
        const int32_t a = mapped[k - 1], b = mapped[k];
        if (a < 1 || b < 1 || a > n || b > n || a == b) continue;
        const bool present = std::any_of(slot.Bonds.begin(), slot.Bonds.end(), [&](const BondRecord& r) {
            return (r.Atom1 == a && r.Atom2 == b) || (r.Atom1 == b && r.Atom2 == a);
        });
        if (present) continue;
        slot.Bonds.push_back(MakeBond(a, b, 0.0f, 1));
        ++added;
    }
    UpdateViewerModel(model);
    return added > 0 ? 0 : 1;
}

} // namespace

int DoModelOperation(const std::vector<int32_t>& atomList, const std::vector<int32_t>& bondList, int parameter,
                     int code, float threshold, int model, int extra, const std::string& text) {
    (void)parameter;
    (void)threshold;
    (void)extra;
    (void)text;
    if (code < 1 || code > 32) return 1;
    if (model < 1 || model > 5) return 1;
    int result = 0;
    switch (code) {
    case 21: case 23: case 25: case 26: case 27: case 28: case 30: return 1;
    default: break;
    }
    RecordUndoState(code, 0, model);
    CoreModelSlot& slot = ViewerModelSlots(model);
    switch (code) {
    case 1:
        if (atomList.empty() && bondList.empty()) return 1;
        result = DeleteSelection(model, atomList, bondList);
        break;
    case 2:
        result = AddSelectedBonds(model, atomList);
        break;
    case 4: {
        if (slot.Atoms.size() < 2) return 1;
        const BondArray before = slot.Bonds;
        FindBonds(slot.Atoms, slot.Bonds);
        UpdateViewerModel(model);
        if (SameBonds(before, slot.Bonds)) result = 1;
        break;
    }
    default:
        SetViewerStatusText(" " + std::string(Trimmed(OperationName(code))) + ": not available in this build.");
        return 1;
    }
    if (result == 0) {
        RecordUndoState(code, 1, model);
        if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
    }
    return result;
}

} // namespace vek
