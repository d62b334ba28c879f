// Bond arrays and the other forms of a structure's connectivity: search
// and editing of bond arrays, the connectivity table of per-atom neighbour
// lists, the flat ICONN table of atom triples and adjacency matrices.
//
// ICONN: element 1 (index 0 here) the number of triples nb; triple k at
// elements 3k - 1, 3k, 3k + 1: atom i, atom j, mark (negative: skipped).
// Distances are metric distances between the stored fractional positions
// through the current cell (no lattice translation, no symmetry).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/model/ModelRecords.h"
#include "core/util/Array.h"
#include "core/util/Matrix3.h"

namespace vek {

using IconnTable = IntArray;
using ConnectivityTable = NeighbourListArray;
using AdjacencyMatrix = Array2<int32_t>; // n x n, indices from 1

// ---- bond-array search and editing ----
// Position (from 1) of the first bond joining a and b in either order; 0 none.
int FindBond(const BondArray& bonds, int32_t a, int32_t b);
// Appends the source; an offset of 1 or more is added to both atoms. With
// skipExisting a source bond already among the target's bonds before the
// call (either order, atoms as stored in the source) is skipped.
void AppendBonds(BondArray& target, const BondArray& source, int32_t offset = 0, bool skipExisting = false);
void DeleteBond(BondArray& bonds, int k);
void DeleteBondBetween(BondArray& bonds, int32_t a, int32_t b);
// Drops the listed positions and every bond whose first atom is 0.
void DeleteBonds(BondArray& bonds, const std::vector<int32_t>* positions = nullptr);
void CompactBondsByMask(BondArray& bonds, const std::vector<int32_t>& mask);
void DropBondsByValue(BondArray& bonds, const std::vector<int32_t>& values, int32_t v);
// Drops the bonds of the deleted atoms; with renumber every atom x becomes
// x minus the number of deleted atoms below it.
void PruneBonds(BondArray& bonds, const std::vector<int32_t>& deleted, bool renumber = false);
// map[old] = new atom (index 0 unused; 0 = gone); bonds that lose an atom
// are dropped. Atoms outside the map count as gone.
void RemapBondAtoms(BondArray& bonds, const std::vector<int32_t>& map);
void ShiftBondAtomsAbove(BondArray& bonds, int32_t s, int32_t t);
// 0 when both hold the same atom pairs (any order); |na - nb| for other
// counts; 1 when a bond of A is missing from B.
int BondArraysDiffer(const BondArray& a, const BondArray& b);
bool SameBondMapped(const BondRecord& a, const BondRecord& b, const std::vector<int32_t>& map);

// ---- bond sets of selections and images ----
// The bonds joining two listed atoms, numbered by list position (p < q, in
// the order of the pairs); an empty result is released.
void BondsAmongAtoms(const BondArray& bonds, const std::vector<int32_t>& list, BondArray& result);
// Drops every bond joining a selected atom to an unselected one of 1..n.
void DropBondsCrossingSelection(int n, BondArray& bonds, const std::vector<int32_t>& selection);
// A bond (first, second, metric distance, 0.3, 0) for every listed pair not
// bonded before the call.
void AddBondsFromPairs(BondArray& bonds, const AtomArray& atoms, const std::vector<int32_t>& first,
                       const std::vector<int32_t>& second);
// Deletes the listed bonds of A (positions from 1) with every bond of A
// between the same pair of source atoms (map[atom] = source atom, index 0
// unused), and the source bond of B.
void DeleteEquivalentBonds(BondArray& a, BondArray& b, const std::vector<int32_t>& map, const std::vector<int32_t>& list);

// ---- connectivity table and bond lists ----
// One entry per atom, each list in bond-array order; a bond (m, m) puts m
// once in its own list; atoms outside 1..n are left out.
void ConnectivityFromBonds(int n, const BondArray& bonds, ConnectivityTable& table);
void ConnectivityFromTriples(int n, const IconnTable& iconn, ConnectivityTable& table);
void AppendNeighbours(NeighbourList& entry, int k, const int32_t* atoms);
// One bond (i, j, metric distance, 0.3, 0) per triple with mark >= 0.
void BuildBondArray(const IconnTable& iconn, BondArray& bonds, const AtomArray& atoms);
// One bond (k, g, distance, 0.03) per bonded pair of the table, k the atom
// visited first. capacity < 0: half the sum of the counts, the array kept
// at that size; else the array is cut to nb. byName sorts the bonds by the
// joined trimmed labels (lower label first in each bond). Pairs beyond the
// array's size are not written; nb counts the pairs written.
void BuildNamedBondList(const ConnectivityTable& table, const AtomArray& atoms, BondArray& bonds, int& nb,
                        bool byName = false, int capacity = -1);
void NeighboursOfAtom(const BondArray& bonds, int32_t a, IntArray& list, int& count);
void NeighboursOfAtomWithValue(const BondArray& bonds, int32_t a, const std::vector<int32_t>& v, int32_t w,
                               IntArray& list, int& count);
// Positions (from 1) of the bonds of a; the list is left alone when a has none.
void BondsOfAtom(const BondArray& bonds, int32_t a, IntArray& list, int& count);
int BondCountOfAtom(const BondArray& bonds, int32_t a);
bool AtomHasBond(const BondArray& bonds, int32_t a);

// ---- connectivity forms ----
inline int32_t IconnCount(const IconnTable& t) { return t.empty() ? 0 : t[0]; }
// ICONN of all the bonds; the table grows to hold them (3 nb + 1 elements).
void IconnFromBonds(const BondArray& bonds, IconnTable& iconn);
// One triple (b, a, 1) per pair a < b with matrix(b, a) exactly 1, after
// the existing triples with append; the table grows as needed.
void IconnFromAdjacency(const AdjacencyMatrix& m, IconnTable& iconn, bool append);
void AdjacencyFromIconn(AdjacencyMatrix& m, const IconnTable& iconn);
// Drops the triples of deleted atoms and renumbers the rest.
void PruneIconn(const std::vector<int32_t>& deleted, IconnTable& iconn);
// One bond (a, b, distance, tolerance, 0) per non-zero matrix(a, b), a < b.
void BondsFromAdjacency(const AdjacencyMatrix& m, const std::vector<Vec3f>& positions, float tolerance,
                        BondArray& bonds);
void NeighbourListsFromMatrix(const AdjacencyMatrix& m, ConnectivityTable& table);
// Position of the bond joining a and b (the later one for a repeated pair),
// 0 for none; kept as a set of pairs, not as an n x n matrix.
class BondIndexMatrix {
public:
    BondIndexMatrix() = default;
    explicit BondIndexMatrix(const BondArray& bonds);
    int32_t operator()(int32_t a, int32_t b) const;

private:
    std::unordered_map<uint64_t, int32_t> index_;
};
void DropAtomsFromNeighbourLists(ConnectivityTable& table, const std::vector<int32_t>& deleted);

} // namespace vek
