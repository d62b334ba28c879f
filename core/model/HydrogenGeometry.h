// Geometry of hydrogen placement: the hydrogen type of a parent atom from
// its element and bonds, the X-H distances, and the five constructions
// that put one, two or three hydrogens on a parent X from the positions of
// the atoms bonded to it. Lengths in Å, angles in degrees; the
// constructions compute and return Cartesian positions.
//
// Type codes: 1 methyl C, 2 methylene C, 3 tertiary C, 4 linear C,
// 5 planar C or N, 6 terminal =CH2 / amide NH2, 7 hydroxyl O, 0 none.
// The bond-order codes are read from the bonds' Flag fields as they stand
// (1, 2, 3 single to triple; 4 weighs 1, 5 weighs 2 in the valence sum).
//
// Each construction writes hydrogen records (default records with x, y, z)
// and bonds (parent, n + k, d, 0.3, 0), n the number of atoms given and k
// the hydrogen's number within the construction, so that the caller can
// append the hydrogens to its atoms in order. failed is 0 when the
// hydrogens were placed and 1 when the parent does not fit: another number
// of neighbours, a tertiary parent within 0.1 Å of its neighbours' plane,
// coincident points or a linear neighbour arrangement that leaves a
// direction undefined; the outputs then keep their defaults.
//
// Plain variants read the coordinates as Cartesian and ignore the cell;
// the Cell variants orthogonalise the atoms they read when cartesian is
// false. The plain methylene and methyl variants hold at least three
// records in their outputs (the first three reset); the Cell variants
// reset every record and place as many hydrogens (1 to 3) as both output
// arrays hold, an empty output getting one record.
#pragma once

#include <array>
#include <cstdint>

#include "core/crystal/UnitCell.h"
#include "core/model/BondArrays.h"
#include "core/model/ModelRecords.h"

namespace vek {

int HydrogenTypeCode(const AtomArray& atoms, const BondArray& bonds, int32_t i);

// The constant placement distances and the normalised ones, which the X-H
// normalisation may change (entries 1..13 at indices 0..12).
const std::array<float, 13>& XHPlacementDistances();
std::array<float, 13>& XHNormalisedDistances();
void ResetXHNormalisedDistances();
// The table entry (1..13) for a parent element and type code.
int XHDistanceEntry(int32_t atomicNumber, int code);
float XHDistance(const AtomRecord& atom, int code = 1, bool placement = true);

void PlaceLinearHydrogen(int32_t parent, AtomRecord& h, BondRecord& bond, const AtomArray& atoms,
                         const NeighbourListArray& lists, float d, const CellRecord& cell,
                         bool cartesian, int& failed);
void PlacePlanarHydrogen(int32_t parent, AtomRecord& h, BondRecord& bond, const AtomArray& atoms,
                         const NeighbourListArray& lists, float d, const CellRecord& cell,
                         bool cartesian, int& failed);
void PlaceTertiaryHydrogen(int32_t parent, AtomRecord& h, BondRecord& bond, const AtomArray& atoms,
                           const NeighbourListArray& lists, float d, const CellRecord& cell,
                           bool cartesian, int& failed);
void PlaceMethyleneHydrogens(int32_t parent, AtomArray& h, BondArray& bonds, const AtomArray& atoms,
                             const NeighbourListArray& lists, float d, const CellRecord& cell,
                             bool cartesian, int& failed);
void PlaceMethylHydrogens(int32_t parent, AtomArray& h, BondArray& bonds, const AtomArray& atoms,
                          const NeighbourListArray& lists, float d, const CellRecord& cell,
                          bool cartesian, int& failed);

void PlaceLinearHydrogenCell(int32_t parent, AtomRecord& h, BondRecord& bond,
                             const AtomArray& atoms, const NeighbourListArray& lists, float d,
                             const CellRecord& cell, bool cartesian, int& failed);
void PlacePlanarHydrogenCell(int32_t parent, AtomRecord& h, BondRecord& bond,
                             const AtomArray& atoms, const NeighbourListArray& lists, float d,
                             const CellRecord& cell, bool cartesian, int& failed);
void PlaceTertiaryHydrogenCell(int32_t parent, AtomRecord& h, BondRecord& bond,
                               const AtomArray& atoms, const NeighbourListArray& lists, float d,
                               const CellRecord& cell, bool cartesian, int& failed);
void PlaceMethyleneHydrogensCell(int32_t parent, AtomArray& h, BondArray& bonds,
                                 const AtomArray& atoms, const NeighbourListArray& lists, float d,
                                 const CellRecord& cell, bool cartesian, int& failed);
void PlaceMethylHydrogensCell(int32_t parent, AtomArray& h, BondArray& bonds,
                              const AtomArray& atoms, const NeighbourListArray& lists, float d,
                              const CellRecord& cell, bool cartesian, int& failed);

// The driver's own constructions, on Cartesian atoms; each answers false,
// placing nothing, when X has another number of neighbours (exactly one
// for the terminal methylene and the hydroxyl, four or five for the boron)
// or a direction is undefined.
// Terminal X=CH2 / amide NH2: two hydrogens at 120 degrees from the
// neighbour Y in the plane of Y's first other neighbour (or the point
// (0.5, 0.5, 0.5)), H1 cis to that atom, H2 trans.
bool PlaceTerminalMethyleneHydrogens(int32_t x, const AtomArray& cartesian,
                                     const NeighbourListArray& lists, float d, Vec3f& h1,
                                     Vec3f& h2);
// Hydroxyl O-H, tetrahedral at X: at the torsion about X-Y of the
// hydrogen-bond acceptor found for it (Cartesian; nullptr for none), or
// else where the methyl construction puts its first hydrogen.
bool PlaceHydroxylHydrogen(int32_t x, const AtomArray& cartesian, const NeighbourListArray& lists,
                           float d, const Vec3f* acceptor, Vec3f& h);
// Terminal B-H of a cage: away from the centroid of X's neighbours.
bool PlaceBoronCageHydrogen(int32_t x, const AtomArray& cartesian, const NeighbourListArray& lists,
                            float d, Vec3f& h);

} // namespace vek
