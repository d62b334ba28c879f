// Diagonal least-squares cycles on structure factors: the coordinates and
// isotropic B of the current atoms (Atomi) refined against the observed
// amplitudes of the listed reflections (Riflessi) with one diagonal
// normal-equation element per parameter and a 2 x 2 system for the overall
// scale and temperature factor. The last cycle computes structure
// factors, R and phases only; map coefficients 2kFo - Fc and Sim weights
// are left in the reflection columns (core/reflections/AtomContribution.h
// names them).
//
// While these routines run, the species-code column of Atomi holds the
// plain species index (0: no atom); the caller packs it before and after.
#pragma once

#include <cstdint>

namespace vek {

// mode: 1 B only, 2 x y z, 3 x y z and B; 0 or below on entry also selects
// the equal-atom model. The caller's variable is 0 after a full run.
// pollSwitch: 1 restarts the overall scale from 1; above 1 the stop code is
// polled. scale: sum Fc / sum Fo of the last cycle. stopCode: 0 on entry
// enables the poll; 1 from it ends the routine at once.
void IsotropicLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                        float& scale, int32_t& stopCode);

// The electron-data member: Fc and map coefficients are not cleared at
// entry, the scale restarts only without a fixed scale, a B below -3 moves
// the atom to the next heavier species with B 0.1, no R-ratio test, and
// the map coefficients come from the Fo backup column.
void ElectronLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                       float& scale, int32_t& stopCode);

// The ligand member: every reflection 1..reflectionCount (no list), the
// atoms whose peak height (fourth word of the record) is negative are not
// refined in modes 1 and 3 but still scatter, nothing is cleared at entry,
// the scale restarts only without a fixed scale, and map coefficients and
// Sim weights are left for every reflection.
void LigandLsqCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles, int32_t reflectionCount,
                     float& scale, int32_t& stopCode);

// The B of the first SubstructureAtomCount atoms of a heavy-atom
// substructure against the fixed contribution of the other atoms: every
// cycle runs, |F| goes to the map-coefficient column, a runaway B demotes
// the atom to a lighter substructure species (B x 0.333), and the Sim
// weights follow.
void SubstructureBFactorCycles(int32_t& mode, int32_t pollSwitch, int32_t cycles,
                               int32_t reflectionCount, float& scale, int32_t& stopCode);

// Hydrogen atoms (species 1) take the B of the nearest atom of another
// species within 1.2 Å over every symmetry image, else the mean B of the
// model weighted by atomic number.
void HydrogenBFromNeighbours();

// Threads of the reflection pass (0: the hardware's count). The sums are
// joined in a fixed chunk order, so results do not depend on it.
void SetDiagonalLsqThreads(int threads);

} // namespace vek
