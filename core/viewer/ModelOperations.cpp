#include "core/viewer/ModelOperations.h"

#include "core/model/Connectivity.h"
#include "core/model/ImportServices.h"
#include "core/model/RingCompletion.h"
#include "core/model/StructureFiles.h"
#include "core/viewer/AtomEdits.h"
#include "core/viewer/ModelActions.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerHydrogens.h"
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
// packed images when the model is shown packed. A packed position without
// an image is dropped: its number names no atom of the slot.
std::vector<int32_t> MapAtomList(const std::vector<int32_t>& list, int model) {
    if (!IsModelExpanded(model)) return list;
    const auto& images = DisplayModelSlot(model).Images;
    std::vector<int32_t> out;
    for (int32_t i : list)
        if (i >= 1 && static_cast<std::size_t>(i) <= images.size()) out.push_back(images[static_cast<std::size_t>(i - 1)].AtomNumber);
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
    const std::size_t atomsBefore = slot.Atoms.size(), bondsBefore = slot.Bonds.size();
    TrimExtendedImage(slot.Atoms, slot.Bonds, dropAtoms, dropBonds);
    const bool changed = slot.Atoms.size() != atomsBefore || slot.Bonds.size() != bondsBefore;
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
    case 4:
    case 5: {
        if (slot.Atoms.size() < 2) return 1;
        const BondArray before = slot.Bonds;
        const auto& p = BondSearchParameters;
        if (code == 4) {
            FindBondsArgs args;
            args.AngleCheck = p.MinAngle > 0;
            args.TolMin = p.TolMin;
            args.TolMax = p.TolMax;
            args.AngleLimit = p.MinAngle;
            FindBonds(slot.Atoms, &slot.Bonds, CurrentCellRecord(), args);
        } else {
            RegroupFragments(slot.Atoms, slot.Bonds, CurrentCellRecord(), p.MinAngle > 0, p.TolMin, p.TolMax, p.MinAngle);
        }
        UpdateViewerModel(model);
        if (SameBonds(before, slot.Bonds)) result = 1;
        break;
    }
    case 9:
        CompleteSixRing(slot.Atoms, MapAtomList(atomList, model), static_cast<float>(parameter) / 1000.0f, &slot.Bonds);
        UpdateViewerModel(model);
        break;
    case 10:
        RegularizeRing(slot.Atoms, MapAtomList(atomList, model), static_cast<float>(parameter) / 1000.0f, slot.Bonds, result);
        if (result == 0) UpdateViewerModel(model);
        break;
    case 12:
        AddHydrogensAutomatic(model, atomList, result);
        break;
    case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
        static constexpr int kKinds[8] = {3, 2, 1, 5, 7, 6, 11, 4};
        AddHydrogensOfType(model, atomList, kKinds[code - 13], result);
        break;
    }
    case 22:
        AppendStructureFile(std::string(Trimmed(text)), slot.Atoms, slot.Bonds, result);
        if (result != 0) return result;
        UpdateViewerModel(model);
        break;
    case 24: {
        const std::vector<int32_t> mapped = MapAtomList(atomList, model);
        if (mapped.empty()) {
            result = 1;
        } else {
            const std::vector<int32_t> moved(mapped.begin(), mapped.end() - 1);
            MoveFragmentsToTarget(slot.Atoms, slot.Bonds, moved, mapped.back(), result);
        }
        UpdateViewerModel(model);
        break;
    }
    case 32:
        AddAtomToSelection(model, atomList, extra, parameter, result);
        break;
    case 3:
        result = ChangeSpecies(model, extra, atomList);
        break;
    case 6:
        RenameAtoms(model, atomList, std::string(Trimmed(text)));
        break;
    case 7:
        SortAtomsBySpecies(slot.Atoms, slot.Bonds);
        UpdateViewerModel(model);
        break;
    case 8:
        RenumberAtoms(model, atomList, std::string(Trimmed(text)), extra);
        break;
    case 11:
        if (!InvertModel(model)) result = 1;
        break;
    case 29: {
        if (slot.Atoms.empty()) return 1;
        const std::vector<int32_t> mapped = MapAtomList(atomList, model);
        // A selection that names no slot atom duplicates nothing (an empty
        // list would mean every atom).
        if (!atomList.empty() && mapped.empty()) return 1;
        DuplicateAtoms(slot.Atoms, mapped);
        UpdateViewerModel(model);
        break;
    }
    case 31: {
        const std::vector<int32_t> drop = FindDuplicateAtoms(slot.Atoms, threshold);
        if (drop.empty()) return 1;
        TrimExtendedImage(slot.Atoms, slot.Bonds, std::set<int32_t>(drop.begin(), drop.end()));
        SetViewerStatusText(std::to_string(drop.size()) + " atoms deleted");
        UpdateViewerModel(model);
        break;
    }
    default:
        return 1;
    }
    if (result == 0) {
        RecordUndoState(code, 1, model);
        if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
    }
    return result;
}

} // namespace vek
