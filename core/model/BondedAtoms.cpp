// Bonded-atom addition and X-H normalisation.
#include "core/model/BondedAtoms.h"

#include "core/crystal/CrystalData.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondOrders.h"
#include "core/model/HydrogenGeometry.h"
#include "core/util/FortranFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vek {

void AddBondedAtom(int32_t i, AtomArray& atoms, BondArray& bonds, const CellRecord& cell, const ContentList& content,
                   int species, int order, int& status) {
    status = 0;
    const int n = CountAtoms(atoms);
    if (i < 1 || i > n || species < 1 || species > static_cast<int>(content.size())) {
        status = 1;
        return;
    }
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    AssignBondOrders(atoms, bonds);
    const int code = HydrogenTypeCode(atoms, bonds, i);
    const int zNew = content[static_cast<std::size_t>(species - 1)].atomicNumber;
    float d = 0;
    int missing = 0;
    LookupBondDistance(AtomicNumberOf(atoms[static_cast<std::size_t>(i - 1)]), zNew, order, d, missing);
    std::fputs((ListWrite({"type=", code, "dist=", d}) + "\n").c_str(), stderr);
    if (missing != 0) d = 1.4f;
    NeighbourListArray lists;
    ConnectivityFromBonds(n, bonds, lists);
    AtomArray made(1);
    BondArray madeBonds(1);
    int failed = 1;
    switch (code) {
    case 1: PlaceMethylHydrogensCell(i, made, madeBonds, atoms, lists, d, cell, false, failed); break;
    case 2: PlaceMethyleneHydrogensCell(i, made, madeBonds, atoms, lists, d, cell, false, failed); break;
    case 3: PlaceTertiaryHydrogenCell(i, made[0], madeBonds[0], atoms, lists, d, cell, false, failed); break;
    case 4: PlaceLinearHydrogenCell(i, made[0], madeBonds[0], atoms, lists, d, cell, false, failed); break;
    case 5: PlacePlanarHydrogenCell(i, made[0], madeBonds[0], atoms, lists, d, cell, false, failed); break;
    default: break;
    }
    if (failed != 0 || made.empty()) {
        status = 1;
        return;
    }
    AtomRecord atom = TransformedAtom(made[0], cell.FracMatrixOfCell());
    atom.SpeciesCode = 10000 * species;
    SetDefaultBfactor(atom, zNew);
    atom.ZCode = 10000.0f * static_cast<float>(zNew);
    const BondArray newBond{MakeBond(i, n + 1, d)};
    AppendOneAtom(atoms, atom, &bonds, &newBond);
}

void NormaliseXHDistances(AtomArray& atoms, BondArray& bonds, const CellRecord& cell, int& status) {
    status = 0;
    if (CountBonds(bonds) == 0) {
        status = 1;
        return;
    }
    std::vector<int> z(atoms.size());
    for (std::size_t k = 0; k < atoms.size(); ++k) z[k] = AtomicNumberOf(atoms[k]);
    auto hydrogen = [&](int32_t a) { return a >= 1 && static_cast<std::size_t>(a) <= z.size() && z[static_cast<std::size_t>(a - 1)] == 1; };
    if (std::none_of(bonds.begin(), bonds.end(), [&](const BondRecord& b) { return hydrogen(b.Atom1) || hydrogen(b.Atom2); })) {
        status = 2;
        return;
    }
    CellParams p{};
    for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    // Back to fractional through the inverse of the same frame: the cell
    // record's own frame differs from this one in a triclinic cell.
    (void)cell;
    const Mat3f orth = OrthMatrix_AstarX(p);
    AtomArray cart;
    TransformedAtomCopy(atoms, cart, orth);
    const Mat3f frac = orth.Inverse();
    for (BondRecord& b : bonds) {
        int32_t h = 0, x = 0;
        if (hydrogen(b.Atom1)) h = b.Atom1, x = b.Atom2;
        else if (hydrogen(b.Atom2)) h = b.Atom2, x = b.Atom1;
        else continue;
        if (x < 1 || static_cast<std::size_t>(x) > atoms.size()) continue;
        const int code = HydrogenTypeCode(atoms, bonds, x);
        const float d = XHDistance(atoms[static_cast<std::size_t>(x - 1)], code, false);
        const Vec3f px = PositionOf(cart, x), ph = PositionOf(cart, h);
        const Vec3f v = ph - px;
        const float len = std::sqrt(v.dot(v));
        if (!(len > 0)) continue; // a hydrogen on its parent has no direction
        AtomRecord& record = cart[static_cast<std::size_t>(h - 1)];
        SetPosition(record, px + v * (d / len));
        atoms[static_cast<std::size_t>(h - 1)] = record;
        SetPosition(atoms[static_cast<std::size_t>(h - 1)], frac * PositionOf(record));
        b.Length = d;
    }
}

} // namespace vek
