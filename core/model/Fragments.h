// Small ideal atom groups (tetrahedron, octahedron, square plane, the
// first three atoms of a Z-matrix) and the appending of one atom array to
// another.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Options of the group builders: the matrix M and shift s applied to every
// position (x <- M x + s), and the ligand mode (only the vertices, bonded to
// the model's atom CentreAtom) when CentreAtom is given and WithCentre false.
struct FragmentPlacement {
    std::optional<Mat3f> M;
    std::optional<Vec3f> Shift;
    std::optional<int32_t> CentreAtom;
    std::optional<bool> WithCentre;
};

// connectivity (when given): the bond count, then (atom, atom, 1) per
// vertex. The tetrahedron also gives its bonds when asked.
void BuildTetrahedron(AtomArray& atoms, float d, std::vector<int32_t>* connectivity = nullptr, BondArray* bonds = nullptr,
                      const FragmentPlacement& placement = {});
void BuildOctahedron(AtomArray& atoms, float d, std::vector<int32_t>* connectivity = nullptr,
                     const FragmentPlacement& placement = {});
void BuildSquarePlane(AtomArray& atoms, float d, std::vector<int32_t>* connectivity = nullptr,
                      const FragmentPlacement& placement = {});
// Atom 1 at the origin, atom 2 at d along x, atom 3 at d and angle theta
// (degrees) in the xy plane; bonds (1, 2) and (1, 3); then M and s.
void PlaceFirstZMatrixAtoms(AtomArray& atoms, float d, float theta, const Mat3f& m, const Vec3f& s, BondArray& bonds);
// Appends more (and its bonds, their atoms raised by the old count);
// returns the new atom count.
int AppendAtoms(AtomArray& atoms, const AtomArray& more, BondArray* bonds = nullptr, const BondArray* moreBonds = nullptr);

} // namespace vek
