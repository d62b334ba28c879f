// Counts and settings of the current structure model that size the atom,
// model-slot and connectivity sets.
#pragma once

#include <cstdint>

namespace vek {

// Atom counts of the current model.
struct AtomCountsBlock {
    int32_t AtomCount = 0;     // 1: atoms of the current model; set by the procedures that install one
    int32_t AtomCapacity = 0;  // 2: atom capacity N of the Atomi set (0 after a release)
    int32_t BondCapacity = 0;  // bond capacity M of the Atomi set (never below 9800)
    int32_t KeptAtomCount = 0; // atoms held in the kept-model arrays
    void Reset() { *this = AtomCountsBlock{}; }
};
extern AtomCountsBlock AtomCounts;

// Import and run-kind state read by the model sets.
struct ImportStateBlock {
    float AtomsPerAsu = 0;          // atoms per asymmetric unit
    int32_t StructureKindCode = 0;  // 1 while a macromolecular procedure runs, 0 after data reading
    int32_t ModelSlotCount = 1;     // model slots K of ZubiModel and Connectivity
    int32_t MrMode = 0;             // molecular-replacement / analysis mode of the run (0 none)
    void Reset() { *this = ImportStateBlock{}; }
};
extern ImportStateBlock ImportState;

} // namespace vek
