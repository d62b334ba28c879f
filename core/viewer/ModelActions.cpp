#include "core/viewer/ModelActions.h"
#include "core/viewer/ViewerServices.h"
#include <cmath>
#include "core/model/BondArrays.h"
#include "core/viewer/UndoHistory.h"
#include "core/model/SymmetryImages.h"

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
                          static_cast<int>(slot.Bonds.size()), packed.Images, n, st.ViewerModelCount, 2, slot.Macromolecule,
                          DisplayedStructureCodes(slot, packed.Images));
    } else {
        InitSymmetryAtomList(slot.Images, static_cast<int>(slot.Atoms.size()));
        SendModelToViewer(slot.Atoms, slot.Bonds, static_cast<int>(slot.Atoms.size()),
                          static_cast<int>(slot.Bonds.size()), slot.Images, n, st.ViewerModelCount, 2, slot.Macromolecule,
                          DisplayedStructureCodes(slot, slot.Images));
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
    for (const auto& group : ModelFragments(slot.Atoms, slot.Bonds))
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

namespace {

bool transformApplied = false;

// X' = R X + t + L for one atom.
void TransformAtom(AtomRecord& a, int k, const std::array<int, 3>& shift) {
    AtomArray one{a};
    ApplySymmetryToAtoms(k, one);
    a.X = one[0].X + static_cast<float>(shift[0]);
    a.Y = one[0].Y + static_cast<float>(shift[1]);
    a.Z = one[0].Z + static_cast<float>(shift[2]);
}

} // namespace

void TransformModelBySymmetry(int operation, int k, std::array<float, 3>& translation, int n,
                              const std::vector<int32_t>& atoms) {
    if (n < 1 || n > 5) return;
    const int ops = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
    if (operation == 3) {
        transformApplied = false;
        RecordUndoState(33, 0, n);
        return;
    }
    if (operation == 4) {
        if (transformApplied) RecordUndoState(33, 1, n);
        transformApplied = false;
        return;
    }
    if ((operation != 1 && operation != 2) || k < 1 || k > ops) return;
    // The lattice shift nearest to the asked translation, halves away from 0.
    const Vec3f& t = SymmetryData.trans(k);
    std::array<int, 3> shift{};
    for (int c = 0; c < 3; ++c) {
        const float d = translation[static_cast<std::size_t>(c)] - t(c + 1);
        shift[static_cast<std::size_t>(c)] = static_cast<int>(std::lround(d));
        translation[static_cast<std::size_t>(c)] = t(c + 1) + static_cast<float>(shift[static_cast<std::size_t>(c)]);
    }
    if (k == 1 && translation == std::array<float, 3>{0, 0, 0}) return;
    const bool expanded = IsModelExpanded(n);
    CoreModelSlot& slot = ViewerModelSlots(n);
    CoreModelSlot& packed = DisplayModelSlot(n);
    if (operation == 1) {
        AtomArray& target = expanded ? packed.Atoms : slot.Atoms;
        const int count = static_cast<int>(target.size());
        if (atoms.empty()) {
            for (AtomRecord& a : target) TransformAtom(a, k, shift);
        } else {
            for (int32_t i : atoms)
                if (i >= 1 && i <= count) TransformAtom(target[static_cast<std::size_t>(i - 1)], k, shift);
        }
        transformApplied = true;
        if (expanded) UpdateViewerModel(n, 2, 0, false);
        else UpdateViewerModel(n);
        return;
    }
    // Copies: the displayed model gains the transformed atoms with the
    // bonds among them and their images.
    std::vector<int32_t> list = atoms;
    if (!expanded) {
        ModelTransferState.ModelPackedFlag[static_cast<std::size_t>(n - 1)] = 1;
        packed.Atoms = slot.Atoms;
        packed.Bonds = slot.Bonds;
        InitSymmetryAtomList(packed.Images, static_cast<int>(slot.Atoms.size()));
    } else {
        list.clear(); // every displayed atom
    }
    const int count = static_cast<int>(packed.Atoms.size());
    if (list.empty())
        for (int i = 1; i <= count; ++i) list.push_back(i);
    std::vector<int32_t> newIndex(static_cast<std::size_t>(count) + 1, 0);
    const int code = k * 1000 + (5 + shift[0]) * 100 + (5 + shift[1]) * 10 + (5 + shift[2]);
    for (int32_t i : list) {
        if (i < 1 || i > count || newIndex[static_cast<std::size_t>(i)] != 0) continue;
        AtomRecord copy = packed.Atoms[static_cast<std::size_t>(i - 1)];
        TransformAtom(copy, k, shift);
        packed.Atoms.push_back(copy);
        const AtomImage source = static_cast<std::size_t>(i - 1) < packed.Images.size() ? packed.Images[static_cast<std::size_t>(i - 1)]
                                                                                         : AtomImage{i, 1, 1555};
        packed.Images.push_back(AtomImage{source.AtomNumber, k, code});
        newIndex[static_cast<std::size_t>(i)] = static_cast<int32_t>(packed.Atoms.size());
    }
    const std::size_t bonds = packed.Bonds.size();
    for (std::size_t b = 0; b < bonds; ++b) {
        const BondRecord bond = packed.Bonds[b];
        const int i = std::abs(bond.Atom1), j = std::abs(bond.Atom2);
        if (i < 1 || j < 1 || i > count || j > count) continue;
        if (newIndex[static_cast<std::size_t>(i)] && newIndex[static_cast<std::size_t>(j)])
            packed.Bonds.push_back(MakeBond(newIndex[static_cast<std::size_t>(i)], newIndex[static_cast<std::size_t>(j)], bond.Length, bond.Flag));
    }
    transformApplied = true;
    UpdateViewerModel(n, 2, 0, false);
}

void ApplyGrowFragmentToggle(int n) { UpdateViewerModel(n); }

void ApplyPolyhedraToggle(int n) { UpdateViewerModel(n); }

void ApplyHydrogenBondsToggle(int n) {
    if (GetViewerState(n)(8) != 1) ModelTransferState.ModelPackingState = {};
    UpdateViewerModel(n, 2, 101);
}

void ApplyShortContactsToggle(int n) { UpdateViewerModel(n, 2, 101); }

} // namespace vek
