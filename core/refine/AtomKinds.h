// Scattering species of the strongest peaks of the current model from the
// expected cell content, before a structure-factor or least-squares step.
#pragma once

#include "core/crystal/AtomicNumberOrder.h"
// The labels that follow the species set-up (AssignAtomLabels).
#include "core/model/AtomLabelMaking.h"

#include <cstdint>
#include <vector>

namespace vek {

// Atoms 1..n in list order (highest peak first) take the heaviest species
// that still has room in the cell while their height is above
// 0.4 h1 P(k) / P1 (P the scattering power); the first peak that fails ends
// the assignment. The label codes (PeakLabelCode, core/peaks) receive the
// species record counted from the heaviest species. With
// LsqCycleState.SignedPeaks set, every atom with a negative height becomes
// species 1.
void SetUpAtomSpecies(int32_t& n);

// The scattering-factor indices of atoms 1..n for the least-squares
// structure factors: PeakLabelCode receives each atom's species record
// counted from the heaviest species (0 for an atom without species).
void SetLsqScatteringIndices(int32_t n);

// The species of lowest atomic number that the step model counts: hydrogen
// is passed over for X-ray and neutron data (radiation below 2). 0 when
// there is none.
int LightestCountedSpecies(int radiation);


} // namespace vek
