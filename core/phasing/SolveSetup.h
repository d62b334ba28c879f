// The quantities the ab-initio solve computes before a pass: the permitted
// origins with the centring translations added, the Matthews coefficient
// and the solvent fraction, the share of negative scatterers of neutron
// data, and the strong-reflection sort of a derivative's data.
#pragma once

#include <cstdint>

namespace vek {

struct SolveSetupBlock {
    float MatthewsConstant = 1.34f;  // the solve sets 1.23 before the solvent content
    int32_t SolventSwitch = 1;       // 0: the density modification uses no solvent
    int32_t NegativeScatterers = 0;  // 1: neutron data with negative scattering lengths
    float NegativeFraction = 0;      // their share of the atoms in the cell
    int32_t Trace = 0;               // with the test mode: the origin tables to the listing
    float EffectiveResolutionLimit = 1.59f;  // Å: worse effective resolution takes DSR variant -1
    void Reset() { *this = SolveSetupBlock{}; }
};
extern SolveSetupBlock SolveSetup;

// Adds every centring translation of the lattice to each permitted origin
// of SymmetryData.originTranslations, dropping duplicates (components equal
// within 0.01 modulo 1); free components (127 or more) stay as they are.
// A table that would exceed 32 entries keeps its first 32 with a warning.
void ExpandOriginTable();

// The Matthews coefficient, the molecule's and the solvent fraction of the
// cell (EdmControl) by size class; a solvent fraction of 0.1 or less turns
// the solvent switch off. A cell content without species of atomic number
// 2 to 16 at size class 4 or more is reported, the molecule's fraction
// stays 1 and status becomes -1.
void SetSolventContent(int32_t& status);

// Neutron data: the flag and share of atoms with a negative scattering
// length; 0 for other radiation.
void CountNegativeScatterers();

struct HeavyAtomsBlock;

// The DSR variant the driver sets once the FFT grid is chosen, from the
// data resolution dLim and the effective resolution dEff (dLim over the
// cube root of the completeness): 0 when dEff exceeds dLim by more than
// 10 %; otherwise 2 for low-resolution data whose last species is lighter
// than calcium, -1 for crowded small cells without heavy species (or size
// class 7 at low resolution) and for dEff beyond the effective limit.
int32_t DriverDsrVariant(const HeavyAtomsBlock& h, float dLim, float dEff);

// The stored invariants of the first two reflections of the phasing list
// (triplets, then quartets), one listing line per relation: the
// reflection, its partners, the value and the last integer of the record.
void DumpInvariantCodes();

// A derivative's reflections in decreasing |E|, those with |E| <= 0
// dropped; sets the reflection count, the reflections to phase (70 %) and
// the resolution limit from the largest s² kept. No positive |E|: a
// message, the counts 0 and status -1.
void SortMir(int32_t& status);

} // namespace vek
