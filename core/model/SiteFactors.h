// Site factors from the space group's symmetry, volumes per atom, the
// crystal density, the metal test and the change of cell of coordinates.
#pragma once

#include <string>
#include <vector>

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// Every atom's site factor 1 / (1 + Σ (tol - d)) over the images of it
// (and of atoms of its species code) closer than tol, under every general
// position of the group.
void SiteFactorsFromSymmetry(AtomArray& atoms, float tol);
void SiteFactorsFromSymmetry_Selected(AtomArray& atoms, float tol, const std::vector<int32_t>& list);
// Site factor = distinct equivalent positions (within tol) / positions;
// one line "OCC.<label> <factor>" per atom on the console.
void SiteFactorsByCounting(AtomArray& atoms, float tol);
float VolumePerAtom(const AtomArray& atoms, int nops, float volume);
float VolumePerContentAtom(const std::vector<std::string>& symbols, const std::vector<int>& counts, float volume);
inline float CrystalDensity(float molarMass, float volume, int z) {
    return static_cast<float>(z) * 1.6605438f * molarMass / volume;
}
// True unless the species' atomic number is one of the 16 non-metals (an
// atom without species counts as a metal).
bool IsMetalAtom(const AtomRecord& atom);
// p x sum_e w(e) v(e) / sum_e w(e) over the elements e of the atoms (each
// mapped to the element table by its species symbol, "Q" without
// species): w(e) = sum of occupancy x site factor over the atoms whose
// Element is e, times the first number of e's block in the element
// configuration file (its atomic number); v(e) the third number of the
// block's second line (the X-ray coefficient a2). 0 for no elements or no
// weight.
float OccupancyWeightedElementMean(const AtomArray& atoms, float p);
// Coordinates of cell A re-expressed in cell B (x along a* for both).
void TransformAtomsToCell(AtomArray& atoms, const CellRecord& a, const CellRecord& b);

} // namespace vek
