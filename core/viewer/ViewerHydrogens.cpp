// The viewer's hydrogen and atom-adding operations.
#include "core/viewer/ViewerHydrogens.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondedAtoms.h"
#include "core/model/Connectivity.h"
#include "core/model/HydrogenPlacement.h"
#include "core/util/Messages.h"
#include "core/viewer/AcceptorSearch.h"
#include "core/viewer/AtomEdits.h"
#include "core/viewer/ModelTransfer.h"

#include <algorithm>
#include <cstdio>

namespace vek {

namespace {

// Positions of a packed display turned into the slot's atom numbers.
std::vector<int32_t> SlotAtoms(int n, const std::vector<int32_t>& list) {
    if (!IsModelExpanded(n)) return list;
    const auto& images = DisplayModelSlot(n).Images;
    std::vector<int32_t> out;
    // A packed position without an image names no slot atom: dropped.
    for (int32_t i : list)
        if (i >= 1 && static_cast<std::size_t>(i) <= images.size()) out.push_back(images[static_cast<std::size_t>(i - 1)].AtomNumber);
    return out;
}

} // namespace

void AddHydrogensOfType(int n, const std::vector<int32_t>& atoms, int kind, int& result) {
    InstallAcceptorSearch();
    CoreModelSlot& slot = ViewerModelSlots(n);
    const std::vector<int32_t> list = SlotAtoms(n, atoms);
    PlaceHydrogens(slot.Atoms, slot.Bonds, CurrentCellRecord(), &list, &kind, result);
    if (result >= 1)
        ShowMessage("Hydrogens procedure",
                    atoms.size() == 1 ? "This atom seems to have incorrect connectivity"
                                      : "Some atom(s) seem to have incorrect connectivity",
                    7);
    if (result < static_cast<int>(atoms.size())) result = 0;
    if (result <= 0) UpdateViewerModel(n);
}

void AddHydrogensAutomatic(int n, const std::vector<int32_t>& atoms, int& status) {
    InstallAcceptorSearch();
    CoreModelSlot& slot = ViewerModelSlots(n);
    if (!atoms.empty()) {
        const std::vector<int32_t> list = SlotAtoms(n, atoms);
        PlaceHydrogens(slot.Atoms, slot.Bonds, CurrentCellRecord(), &list, nullptr, status);
        if (status < static_cast<int>(atoms.size())) status = 0;
    } else {
        const int count = static_cast<int>(slot.Atoms.size());
        PlaceHydrogens(slot.Atoms, slot.Bonds, CurrentCellRecord(), nullptr, nullptr, status);
        if (status < count) status = 0;
    }
    if (status == 0) UpdateViewerModel(n);
}

void AddAtomToSelection(int n, const std::vector<int32_t>& atoms, int species, int order, int& result) {
    std::fputs(("ISPEC= " + std::to_string(species) + "\n").c_str(), stderr);
    result = 1;
    if (species < 0) species = AddSpeciesOfElement(-species, static_cast<float>(std::max(1, SymmetryData.generalPositionCount)));
    ContentList content;
    CellContentFromCommon(content);
    CoreModelSlot& slot = ViewerModelSlots(n);
    const std::vector<int32_t> list = SlotAtoms(n, atoms);
    if (!list.empty()) AddBondedAtom(list.front(), slot.Atoms, slot.Bonds, CurrentCellRecord(), content, species, order, result);
    UpdateViewerModel(n);
    std::fputs(("IER= " + std::to_string(result) + "\n").c_str(), stderr);
}

void SaveHydrogenRecords(const AtomArray& atoms, AtomArray& saved) {
    saved = AtomArray{};
    for (const AtomRecord& a : atoms)
        if (AtomicNumberOf(a) == 1) saved.push_back(a);
}

void RestoreHydrogenRecords(AtomArray& atoms, const AtomArray& saved) {
    if (atoms.empty() || saved.empty()) return;
    std::vector<int32_t> z;
    for (const AtomRecord& a : atoms) z.push_back(AtomicNumberOf(a));
    std::size_t k = 0;
    for (std::size_t i = 0; i < atoms.size() && k < saved.size(); ++i)
        if (z[i] == 1) atoms[i] = saved[k++];
}

} // namespace vek
