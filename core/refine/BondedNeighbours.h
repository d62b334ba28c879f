// The bonded neighbours of one atom in the current model's bond list, and
// the displacement rule of the hydrogen atoms that follows the bonds.
#pragma once

#include "core/refine/SfEngine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// The number q of bonds of the bond list (Atomi.AtBondList: a count, then
// one triple first atom, second atom, bond code per bond; triples with an
// atom number below 1 are marked deleted and skipped) that hold atom
// (from 1). When q is 1 to 4 the four slots receive, in list order, the
// other atom, its distance in the cell metric (Å) and the bond code;
// with any other q they are left as they were.
int BondedNeighbours(int atom, std::array<int32_t, 4>& neighbours, std::array<float, 4>& distances,
                     std::array<int32_t, 4>& flags);

// Each bond of the bond list in list order, with atoms i and j: when i is
// a hydrogen (atomic number 1) its B becomes 1.3 x B(j), otherwise when j
// is one B(j) becomes 1.3 x B(i). B of an anisotropic partner is its
// equivalent B (equivalentB). Nothing happens for neutron data (radiation
// kind 1). Returns the number of B values set.
int ApplyHydrogenDisplacement(std::vector<SfAtom>& atoms, const std::vector<SfSpecies>& species, int radiationKind,
                              double (*equivalentB)(const SfAtom&));

} // namespace vek
