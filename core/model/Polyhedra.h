// Coordination polyhedra (tetrahedra and octahedra) of a model: the record,
// the resizable array and the list operations.
#pragma once

#include <array>
#include <vector>

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

struct CoordinationPolyhedron {
    int32_t VertexCount = 0; // 4 tetrahedron, 6 octahedron
    int32_t Centre = 0;
    std::array<std::array<int32_t, 3>, 8> Faces{};
    int32_t Spare = 0;
    int FaceCount() const { return VertexCount == 6 ? 8 : 4; }
    bool operator==(const CoordinationPolyhedron&) const = default;
};
using PolyhedronArray = RecordArray<CoordinationPolyhedron>;

inline int CountPolyhedra(const PolyhedronArray& p) { return static_cast<int>(p.size()); }
void ResizePolyhedronArray(PolyhedronArray& p, int n, bool keep = true);
inline void ResizePolyhedronArrayKeep(PolyhedronArray& p, int n) { ResizePolyhedronArray(p, n, true); }
inline void FreePolyhedra(PolyhedronArray& p) { ResizePolyhedronArray(p, 0); }
void AssignPolyhedronArray(PolyhedronArray& target, const PolyhedronArray& source);
// Drops the polyhedra at the listed positions (from 1).
void DeletePolyhedra(PolyhedronArray& p, const std::vector<int32_t>& list);
// map[old] = new atom (index 0 unused, 0 deleted): the polyhedra of deleted
// atoms go, the others are renumbered.
void RemapPolyhedra(PolyhedronArray& p, const std::vector<int32_t>& map);
bool AtomInPolyhedra(const PolyhedronArray& p, int32_t a);
// The positions (ascending) of the polyhedra the atom belongs to.
std::vector<int32_t> PolyhedraOfAtom(const PolyhedronArray& p, int32_t a);
void PrintPolyhedra(int unit, const PolyhedronArray& p, const AtomArray& atoms, const AtomImageArray& images);

} // namespace vek

namespace vek {

// The lexicographic successor of a k-subset of {1..n} in a (from 1 in
// a[0..k-1]); the state of the enumeration lives in the iterator, not in
// the program. more false on entry starts with (1..k); the call giving the
// last subset returns more false.
struct KSubsetIterator {
    int m = 0, h = 0;
    void Next(int n, int k, std::vector<int>& a, bool& more);
};
// All 3-element subsets of {1..n} in lexicographic order.
std::vector<std::array<int, 3>> AllTriples(int n);
// 0 when the atom is an acceptable centre: no angle out of range for its
// neighbour count, and not a non-metal among metals only.
int CheckPolyhedronCentre(int32_t centre, const NeighbourList& entry, const AtomArray& cartesianAtoms);
// Every atom with four or six neighbours in a plausible tetrahedral or
// octahedral arrangement, with its faces; in ascending order of centres.
void FindCoordinationPolyhedra(const AtomArray& atoms, const BondArray& bonds, const CellRecord& cell, PolyhedronArray& poly);

// The displayed model (a copy of the stored one unless keep) grown by the
// bonded images of the stored atoms, its polyhedra found, and of the atoms
// added only those kept that belong to a polyhedron.
void CompleteCoordinationPolyhedra(const AtomArray& storedAtoms, const BondArray& storedBonds, const CellRecord& cell,
                                   AtomArray& atoms, BondArray& bonds, AtomImageArray& images, PolyhedronArray& poly,
                                   bool keep);

} // namespace vek
