// Species of the cell content ranked by atomic number. The content keeps
// the order it was given in (C H N O ... as written), so "heaviest",
// "lightest" and "hydrogen" are read from the atomic numbers, never from
// the position of a species in the content.
#pragma once

#include <vector>

namespace vek {

// Species indices of the cell content by decreasing atomic number
// (element 0 unused; 1 = the heaviest). Equal atomic numbers keep the later
// species first.
std::vector<int> SpeciesHeaviestFirst();

// The same ranking of any list of species given by their atomic numbers
// (species k has atomicNumbers[k - 1]).
std::vector<int> SpeciesHeaviestFirst(const std::vector<int>& atomicNumbers);

// The inverse: rank of each species (element 0 unused; 1 = the heaviest).
std::vector<int> SpeciesRanks();

// The species of highest atomic number; 0 for an empty content.
int HeaviestSpecies();

// The species of lowest atomic number, hydrogen passed over when
// skipHydrogen is set; 0 when there is none.
int LightestSpecies(bool skipHydrogen);

// The hydrogen species of the content; 0 when there is none.
int HydrogenSpecies();

} // namespace vek
