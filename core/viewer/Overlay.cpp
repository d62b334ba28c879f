#include "core/viewer/Overlay.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/BondArrays.h"
#include "core/model/Connectivity.h"
#include "core/model/DofGroups.h"
#include "core/model/FragmentKind.h"
#include "core/model/ImportServices.h"
#include "core/model/StructureFiles.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/viewer/ModelComparison.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"

#include <cfloat>
#include <cmath>

namespace vek {

namespace {

Mat3f DirectMetric() {
    CellParams c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return CellMetricTensor(c);
}

// Sum over the atoms of the distance to the nearest model-1 atom (any
// lattice image).
float Misfit(const AtomArray& atoms, const AtomArray& reference, const Mat3f& g) {
    float sum = 0;
    for (const AtomRecord& a : atoms) {
        float best = FLT_MAX;
        for (const AtomRecord& r : reference) {
            float d = 0;
            Vec3f v;
            MinimumImageDistance(PositionOf(r), PositionOf(a), g, d, v);
            best = std::min(best, d);
        }
        sum += best;
    }
    return sum;
}

} // namespace

void PlaceOverlayFragments(const AtomArray& atoms1, AtomArray& atoms2, BondArray& bonds2, int split) {
    if (atoms1.empty() || atoms2.empty()) return;
    int count = 0;
    DofGroupList groups;
    SetupFragmentDofs(atoms2, bonds2, count, groups);
    // An extended fragment is placed atom by atom: its bonds go, each atom
    // becomes a group of its own, and the bonds are found again afterwards.
    bool anySplit = false;
    if (split % 2 != 0) {
        const std::size_t original = groups.size();
        for (std::size_t gi = 0; gi < original; ++gi) {
            const std::vector<int32_t> members = groups[gi].atomIndex;
            if (members.size() <= 1) continue;
            AtomArray fragment;
            for (int32_t i : members) fragment.push_back(atoms2[static_cast<std::size_t>(i - 1)]);
            if (FragmentIsMolecular(fragment) != 0) continue;
            PruneBonds(bonds2, members);
            for (int32_t i : members) AddDofGroup(groups, atoms2, {i});
            groups[gi].atomIndex.clear();
            groups[gi].atomCount = 0;
            anySplit = true;
        }
    }
    const Mat3f g = DirectMetric();
    const int ops = std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
    for (const DofGroup& group : groups) {
        if (group.atomIndex.empty()) continue;
        AtomArray original;
        for (int32_t i : group.atomIndex) original.push_back(atoms2[static_cast<std::size_t>(i - 1)]);
        AtomArray best = original;
        float bestMisfit = FLT_MAX;
        for (int op = 1; op <= ops; ++op) {
            AtomArray moved = original;
            if (SymmetryData.generalPositionCount >= 1) ApplySymmetryToAtoms(op, moved);
            // The lattice translation that puts the group's first atom on
            // its nearest model-1 atom.
            float nearest = FLT_MAX;
            Vec3f shift(0, 0, 0);
            const Vec3f x0 = PositionOf(moved[0]);
            for (const AtomRecord& r : atoms1) {
                float d = 0;
                Vec3f v;
                MinimumImageDistance(x0, PositionOf(r), g, d, v);
                if (d < nearest) {
                    nearest = d;
                    const Vec3f t = PositionOf(r) - v - x0;
                    shift = Vec3f(std::round(t(1)), std::round(t(2)), std::round(t(3)));
                }
            }
            for (AtomRecord& a : moved) SetPosition(a, PositionOf(a) + shift);
            const float misfit = Misfit(moved, atoms1, g);
            if (misfit < bestMisfit) {
                bestMisfit = misfit;
                best = moved;
            }
        }
        for (std::size_t k = 0; k < group.atomIndex.size(); ++k) atoms2[static_cast<std::size_t>(group.atomIndex[k] - 1)] = best[k];
    }
    if (anySplit) {
        bonds2.clear();
        FindBonds(atoms2, &bonds2, CurrentCellRecord());
    }
}

void FitOverlayModel(const AtomArray& atoms1, const BondArray& bonds1, AtomArray& atoms2, BondArray& bonds2) {
    (void)bonds1;
    std::array<float, 3> shift{};
    float hand = 1, error = 0;
    int32_t reflections = 0;
    // Model 2 onto model 1: x1 = h (x2 + s).
    PhaseAlignment(atoms2, atoms1, shift, hand, error, reflections);
    const Vec3f s(shift[0], shift[1], shift[2]);
    for (AtomRecord& a : atoms2) SetPosition(a, (PositionOf(a) + s) * hand);
    PlaceOverlayFragments(atoms1, atoms2, bonds2);
}

int OverlayStructureFile(const std::string& nameIn) {
    const std::string name(Trimmed(nameIn));
    int& count = ModelTransferState.ViewerModelCount;
    if (count >= ModelSlotTable::kSlots) {
        ShowMessage("Overlay Structures", "Sorry. All five model slots are in use: delete a model before overlaying another.", 1);
        return 1;
    }
    // The read may replace the cell content: the models keep their elements.
    std::vector<std::vector<int>> elements(static_cast<std::size_t>(count));
    for (int m = 1; m <= count; ++m)
        for (const AtomRecord& a : ViewerModelSlots(m).Atoms) elements[static_cast<std::size_t>(m - 1)].push_back(AtomElementNumber(a));
    const int n = count + 1;
    CoreModelSlot& slot = ViewerModelSlots(n);
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(name, 0, atoms, bonds, true, status);
    for (int m = 1; m < n; ++m) AssignSpeciesCodes(ViewerModelSlots(m).Atoms, elements[static_cast<std::size_t>(m - 1)], CellContent);
    if (status != 0) return 1;
    count = n;
    slot.Atoms = std::move(atoms);
    slot.Bonds = std::move(bonds);
    FitOverlayModel(ViewerModelSlots(1).Atoms, ViewerModelSlots(1).Bonds, slot.Atoms, slot.Bonds);
    UpdateViewerModel(n);
    const auto slash = name.find_last_of('/');
    SetModelFileName(slash == std::string::npos || slash + 1 >= name.size() ? std::string(" ") : name.substr(slash + 1), n);
    return 0;
}

} // namespace vek
