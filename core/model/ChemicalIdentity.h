// Questions about the chemical identity of atoms: counts by atomic number
// or species symbol, the atoms of an element, hydrogens, and species codes
// from atomic numbers. Symbols compare without case and blanks.
#pragma once

#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

int CountAtomsOfAtomicNumber(const AtomArray& atoms, int z);
int CountAtomsWithSymbol(const AtomArray& atoms, const std::string& symbol);
// Indices (from 1, ascending) of the atoms whose Element is e.
std::vector<int32_t> AtomsOfElement(int e, const AtomArray& atoms);
// The species symbol (8 characters, blank-padded); "Q" without species.
std::string SpeciesSymbolOfCode(int32_t code);
inline std::string SpeciesSymbolOfAtom(const AtomRecord& a) { return SpeciesSymbolOfCode(a.SpeciesCode); }
bool AtomHasSymbol(const AtomRecord& a, const std::string& symbol);
bool AtomSymbolInList(const AtomRecord& a, const std::vector<std::string>& symbols);
inline bool AtomIsAtomicNumber(const AtomRecord& a, int z) { return AtomicNumberOf(a) == z; }
bool AnyAtomOfAtomicNumbers(const AtomArray& atoms, const std::vector<int>& z);
inline bool IsHydrogen(const AtomRecord& a) { return AtomicNumberOf(a) == 1; }
inline int CountHydrogens(const AtomArray& atoms) { return CountAtomsOfAtomicNumber(atoms, 1); }
inline bool HasHydrogen(const AtomArray& atoms) { return CountHydrogens(atoms) > 0; }
inline bool HasCoordinateSigmas(const AtomRecord& a) {
    return a.SigmaXYZ[0] != 0 || a.SigmaXYZ[1] != 0 || a.SigmaXYZ[2] != 0;
}
// values[i] for the first keys[i] equal to key; 0 when none.
int32_t ValueForKey(int32_t key, const std::vector<int32_t>& keys, const std::vector<int32_t>& values);
// The code of the first species of the cell content with each atomic
// number (species x 10000), 0 when no species has it.
std::vector<int32_t> SpeciesCodesFromAtomicNumbers(const std::vector<int>& z);

} // namespace vek
