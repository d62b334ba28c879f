// The torsion list.
#include "core/model/Torsions.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/BondArrays.h"
#include "core/model/CrystalGeometry.h"

namespace vek {

void ResizeTorsionArray(TorsionArray& torsions, int n, bool keep) {
    if (n == 0) {
        TorsionArray().swap(torsions);
        return;
    }
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    // The same size is left as it is, with or without keep.
    if (torsions.Allocated() && torsions.size() == m && n > 0) return;
    if (keep || !torsions.Allocated()) torsions.resize(m);
    else TorsionArray(m).swap(torsions);
    torsions.SetAllocated(true);
}

void BuildTorsionList(const BondArray& bonds, const AtomArray& atoms, TorsionArray& torsions) {
    if (bonds.empty()) return;
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f m = OrthMatrix_AstarX(cell);
    std::vector<Vec3f> xyz;
    xyz.reserve(atoms.size());
    for (const AtomRecord& a : atoms) xyz.push_back(m * PositionOf(a));
    auto at = [&](int32_t i) { return i >= 1 && static_cast<std::size_t>(i) <= xyz.size() ? xyz[static_cast<std::size_t>(i - 1)] : Vec3f(); };
    ConnectivityTable table;
    ConnectivityFromBonds(static_cast<int>(atoms.size()), bonds, table);
    auto entry = [&](int32_t i) -> const NeighbourList* {
        return i >= 1 && static_cast<std::size_t>(i) <= table.size() ? &table[static_cast<std::size_t>(i - 1)] : nullptr;
    };
    std::vector<Torsion> made;
    for (const BondRecord& b : bonds) {
        const int32_t f = b.Atom1, e = b.Atom2;
        const NeighbourList* nf = entry(f);
        const NeighbourList* ne = entry(e);
        if (!nf || !ne || nf->Count == 1 || nf->Count <= 0 || ne->Count == 1) continue;
        for (int32_t t : nf->Neighbours) {
            if (t == e) continue;
            for (int32_t v : ne->Neighbours) {
                if (v == f) continue;
                made.push_back({t, f, e, v, TorsionAngle(at(t), at(f), at(e), at(v))});
            }
        }
    }
    ResizeTorsionArray(torsions, 0);
    ResizeTorsionArray(torsions, static_cast<int>(made.size()), false);
    std::copy(made.begin(), made.end(), torsions.begin());
}

} // namespace vek
