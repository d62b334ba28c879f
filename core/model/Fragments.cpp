// Ideal atom groups and appending atoms.
#include "core/model/Fragments.h"

#include "core/model/BondArrays.h"

#include <cmath>

namespace vek {

namespace {

void BuildGroup(AtomArray& atoms, const std::vector<Vec3f>& vertices, std::vector<int32_t>* connectivity, BondArray* bonds,
                const FragmentPlacement& o) {
    const bool ligand = o.CentreAtom.has_value() && o.WithCentre.has_value() && !*o.WithCentre;
    const int offset = ligand ? 0 : 1;
    ResizeAtomArray(atoms, 0);
    ResizeAtomArray(atoms, static_cast<int>(vertices.size()) + offset);
    for (std::size_t v = 0; v < vertices.size(); ++v) SetPosition(atoms[v + static_cast<std::size_t>(offset)], vertices[v]);
    const auto count = static_cast<int32_t>(vertices.size());
    if (connectivity) {
        connectivity->assign(1, count);
        for (int32_t v = 1; v <= count; ++v) {
            connectivity->push_back(ligand ? *o.CentreAtom : 1);
            connectivity->push_back(ligand ? v : v + 1);
            connectivity->push_back(1);
        }
    }
    if (bonds) {
        ResizeBondArray(*bonds, count, false);
        for (int32_t v = 1; v <= count; ++v) {
            (*bonds)[static_cast<std::size_t>(v - 1)].Atom1 = ligand ? *o.CentreAtom : 1;
            (*bonds)[static_cast<std::size_t>(v - 1)].Atom2 = ligand ? v : v + 1;
        }
    }
    for (AtomRecord& a : atoms) {
        Vec3f x = PositionOf(a);
        if (o.M) x = *o.M * x;
        if (o.Shift) x = x + *o.Shift;
        SetPosition(a, x);
    }
}

} // namespace

void BuildTetrahedron(AtomArray& atoms, float d, std::vector<int32_t>* connectivity, BondArray* bonds,
                      const FragmentPlacement& placement) {
    BuildGroup(atoms,
               {{0.94280905f * d, 0, -0.33333334f * d},
                {-0.47140452f * d, 0.5f * 1.6329932f * d, -0.33333334f * d},
                {-0.47140452f * d, -0.5f * 1.6329932f * d, -0.33333334f * d},
                {0, 0, d}},
               connectivity, bonds, placement);
}

void BuildOctahedron(AtomArray& atoms, float d, std::vector<int32_t>* connectivity, const FragmentPlacement& placement) {
    BuildGroup(atoms, {{d, 0, 0}, {0, d, 0}, {0, 0, d}, {-d, 0, 0}, {0, -d, 0}, {0, 0, -d}}, connectivity, nullptr, placement);
}

void BuildSquarePlane(AtomArray& atoms, float d, std::vector<int32_t>* connectivity, const FragmentPlacement& placement) {
    BuildGroup(atoms, {{d, 0, 0}, {0, d, 0}, {-d, 0, 0}, {0, -d, 0}}, connectivity, nullptr, placement);
}

void PlaceFirstZMatrixAtoms(AtomArray& atoms, float d, float theta, const Mat3f& m, const Vec3f& s, BondArray& bonds) {
    ResizeAtomArray(atoms, 0);
    ResizeAtomArray(atoms, 3);
    const float t = theta * 0.017453294f;
    SetPosition(atoms[1], Vec3f(d, 0, 0));
    SetPosition(atoms[2], Vec3f(d * std::cos(t), d * std::sin(t), 0));
    for (AtomRecord& a : atoms) SetPosition(a, m * PositionOf(a) + s);
    ResizeBondArray(bonds, 0);
    bonds.push_back(MakeBond(1, 2, d));
    bonds.push_back(MakeBond(1, 3, d));
}

int AppendAtoms(AtomArray& atoms, const AtomArray& more, BondArray* bonds, const BondArray* moreBonds) {
    const int k = static_cast<int>(atoms.size());
    const AtomArray added = more; // more may be atoms itself
    ResizeAtomArray(atoms, k + static_cast<int>(added.size()));
    std::copy(added.begin(), added.end(), atoms.begin() + k);
    if (bonds && moreBonds) AppendBonds(*bonds, *moreBonds, k);
    return static_cast<int>(atoms.size());
}

} // namespace vek
