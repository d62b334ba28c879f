#include "core/viewer/ModelActions.h"

#include "core/crystal/SymmetryData.h"
#include "core/viewer/FragmentGrowth.h"
#include "core/viewer/ModelTransfer.h"

#include <algorithm>

namespace vek {

bool InvertModel(int n) {
    if (SymmetryData.centro == 1) return false;
    auto invert = [](AtomArray& atoms) {
        for (AtomRecord& a : atoms) {
            a.X = 1.0f - a.X;
            a.Y = 1.0f - a.Y;
            a.Z = 1.0f - a.Z;
        }
    };
    CoreModelSlot& slot = ViewerModelSlots(n);
    invert(slot.Atoms);
    auto& st = ModelTransferState;
    if (IsModelExpanded(n)) {
        CoreModelSlot& packed = DisplayModelSlot(n);
        invert(packed.Atoms);
        SendModelToViewer(packed.Atoms, packed.Bonds, static_cast<int>(slot.Atoms.size()),
                          static_cast<int>(slot.Bonds.size()), packed.Images, n, st.ViewerModelCount, 2);
    } else {
        InitSymmetryAtomList(slot.Images, static_cast<int>(slot.Atoms.size()));
        SendModelToViewer(slot.Atoms, slot.Bonds, static_cast<int>(slot.Atoms.size()),
                          static_cast<int>(slot.Bonds.size()), slot.Images, n, st.ViewerModelCount, 2);
    }
    return true;
}

int ExpandContacts(int atom, int n, int mode) {
    if (n < 1 || n > ModelSlotTable::kSlots) return 1;
    PackingStateRecord& ps = ModelTransferState.ModelPackingState[static_cast<std::size_t>(n - 1)];
    ps.Mode = mode;
    if (mode == 1) ps.SeedAtom = atom;
    ++ps.Steps;
    UpdateViewerModel(n, 0);
    if (DisplayModelSlot(n).Atoms.size() == ViewerModelSlots(n).Atoms.size()) {
        ps.Mode = 0;
        ps.SeedAtom = 0;
    }
    return 0;
}

void ClearModelExpansion(int n) {
    for (auto& ps : ModelTransferState.ModelPackingState) ps = PackingStateRecord{};
    if (n >= 1 && n <= ModelSlotTable::kSlots) {
        ModelTransferState.ModelPackedFlag[static_cast<std::size_t>(n - 1)] = 0;
        UpdateViewerModel(n);
    }
}

void ExpandAtomListToMolecules(std::vector<int32_t>& atoms, int n) {
    const CoreModelSlot& slot = ViewerModelSlots(n);
    const bool expanded = IsModelExpanded(n);
    const auto& images = DisplayModelSlot(n).Images;
    const std::vector<int32_t> handed = atoms;
    std::vector<int32_t> selected;
    for (int32_t a : handed) {
        int32_t s = a;
        if (expanded) {
            if (a < 1 || static_cast<std::size_t>(a) > images.size()) continue;
            s = images[static_cast<std::size_t>(a - 1)].AtomNumber;
        }
        if (s >= 1 && static_cast<std::size_t>(s) <= slot.Atoms.size()) selected.push_back(s);
    }
    std::vector<int32_t> out;
    for (const auto& group : ModelFragments(static_cast<int>(slot.Atoms.size()), slot.Bonds))
        if (std::any_of(group.begin(), group.end(),
                        [&](int32_t a) { return std::find(selected.begin(), selected.end(), a) != selected.end(); }))
            out.insert(out.end(), group.begin(), group.end());
    if (expanded) {
        // Images sharing the symmetry code of a selected image, in packed order.
        std::vector<int32_t> candidates;
        for (int32_t a : handed) {
            if (a < 1 || static_cast<std::size_t>(a) > images.size()) continue;
            const int32_t code = images[static_cast<std::size_t>(a - 1)].SymCode;
            for (std::size_t p = 0; p < images.size(); ++p)
                if (images[p].SymCode == code) candidates.push_back(static_cast<int32_t>(p + 1));
        }
        std::vector<int32_t> packed;
        for (int32_t s : out) {
            const auto it = std::find_if(candidates.begin(), candidates.end(), [&](int32_t p) {
                return images[static_cast<std::size_t>(p - 1)].AtomNumber == s;
            });
            if (it != candidates.end()) packed.push_back(*it);
        }
        out = std::move(packed);
    }
    atoms = std::move(out);
}

} // namespace vek
