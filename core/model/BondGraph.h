// Searches on the bond graph of a structure (its connectivity table):
// reachability, the smallest ring through an atom, the atoms on each side
// of a bond, and the perception of a smallest set of smallest rings.
// Entries <= 0 of a neighbour list are skipped; the searches mark walked
// bonds by negating entries and restore them before they return.
#pragma once

#include <vector>

#include "core/model/BondArrays.h"

namespace vek {

// Whether t can be reached from s (t = s: whether s lies on a ring); each
// bond is walked at most once.
bool PathExists(int32_t t, int32_t s, ConnectivityTable& table);
// The shortest path of at most 11 further atoms from s back to t (t = s:
// the smallest ring through s, at most 12 atoms), as the list s, path...;
// size 1 and the list (s) when there is none.
void SmallestRing(int32_t s, int32_t t, ConnectivityTable& table, std::vector<int32_t>& ring, int& size);
// Appends, in depth-first preorder, every atom reachable from a without
// passing x that the side list does not hold yet.
void CollectSide(const ConnectivityTable& table, int32_t a, int32_t x, std::vector<int32_t>& side);
// The atoms on each side of bond k (from 1) and whether the sides meet.
void SplitAtBond(int k, const BondArray& bonds, const ConnectivityTable& table, std::vector<int32_t>& side1,
                 std::vector<int32_t>& side2, bool& inRing);

// A smallest set of smallest rings from the bonds alone; each ring its
// atoms in ring order. Returns the number found.
int PerceiveRings(int atomCount, const BondArray& bonds, NeighbourListArray& rings);
// Mean |torsion| over the ring's cyclic quadruples (Cartesian atoms).
float RingMeanTorsion(const AtomArray& atoms, const NeighbourList& ring);
// Mean torsion at most 10° (fewer than 6 atoms) or 15°.
bool RingIsPlanar(const AtomArray& atoms, const NeighbourList& ring);

} // namespace vek
