// The Fo/Fc scaling that opens and closes the EDM/DEDM cycles: the sigmaA
// weights m and D of the current model and the difference coefficients
// m Fobs - D Fcalc with their phases, in the cycle arrays.
#pragma once

#include <cstdint>

#include "core/density/EdmCycleState.h"
#include "core/util/Array.h"

namespace vek {

// Store columns of the cycles that the reflection store does not carry
// yet: the weight D of Fcalc, the second weight and the error term of the
// sigmaA estimation, the amplitudes it scaled, and the phases and weights
// from before the cycles. Sized by AllocEdmCycleColumns.
struct EdmCycleColumnsSet {
    Array1<float> dWeight, fomAux, errTerm, FobsKeep, FcalcKeep, fomPrev, Fwork;
    Array1<int32_t> phasePrev;
};
extern EdmCycleColumnsSet EdmCycleColumns;
void AllocEdmCycleColumns(int64_t n);

// Scales Fcalc to Fobs through the sigmaA estimation (mode 1, or 5 for size
// classes 4-7 finer than 2.7 Å; size classes 1-3 keep their phases and take
// unit weights where Fobs > 0 and Ecalc does not exceed Eobs by 3, with the
// plain scale sum Fobs / sum Fcalc, logged "Scale(Fo,Fc)="), then fills
// DiffCoef, DiffAmp, DiffPhase, ErrScaled, FomCycle, FcalcScaled,
// PhaseCalc (and FobsStart in the set-up, edmCycle 0) and closes with a
// weight selection at quality 0. Equal error terms give ErrScaled 0.
void ScaleFoFc(EdmCycleArraysSet& a, int32_t quality);

} // namespace vek
