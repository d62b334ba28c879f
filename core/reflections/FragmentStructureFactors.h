// The structure factors of a known set of heavy atoms of the current
// derivative, read from the fragment file of the structure: the reference
// that test runs judge the heavy-atom estimates against.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The fragment file of a structure name (80 characters): the name cut
// before its first "_task" when that lies before its first ".", else cut
// before its first "." (the whole name when it has none), with ".coor".
std::string FragmentFileName(std::string_view structureName);

// For every reflection of HeavyAtomData, the normalised modulus (Ecalc) and
// the phase in whole degrees 1..360 (PhiCalc) of the heavy atoms of species
// DerivSpecies(IDeriv) listed in the fragment file. Lines whose first
// non-blank character is ">" or "!" are comments; an atom line is the
// atom's name (its first two letters, any case, are the species' symbol)
// followed by x, y, z, and optionally B and the occupancy (defaults: the
// overall B of the reflection counts, 1). Atoms on special positions take
// the occupancy 1/k of their site. A missing file, or a file without an
// atom of the species, leaves Ecalc and PhiCalc as they are (a listing
// line says why). Returns the number of atoms used.
int FhFromFragment(std::string_view structureName);

} // namespace vek
