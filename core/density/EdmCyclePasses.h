// The per-reflection passes of the EDM/DEDM cycles that work on the
// difference coefficients: the centric snap of the cycles, the normal
// deviates that jitter the difference phases, the set-up pass over the
// difference phases, and the phase mixing with the amplitude-consistency
// rule that follows every map inversion of the pass loops.
#pragma once

#include <cstdint>

#include "core/density/EdmCycleState.h"
#include "core/util/Array.h"

namespace vek {

// Nearest allowed phase (degrees, 0..359) of restriction code c for psi:
// phi0 = ((c - 1) mod 12) * 15 or phi0 + 180, a tie going to phi0 + 180.
// Code 1 (general reflection) keeps psi, reduced into [0, 360).
float CycleCentricSnap(int32_t c, float psi);

// Reduces an angle in degrees into [0, 360) (|psi| < 3600).
float ReducePhase(float psi);

// Standard normal deviates by the polar Box-Muller method on RANDU
// deviates; every second request returns the deviate the first kept.
// ResetCycleDeviates(seed) starts a new seed; the kept deviate persists.
void ResetCycleDeviates(int32_t seed);
float CycleNormalDeviate();

// Per-reflection inputs of the passes (1-based, n entries each).
struct CyclePassData {
    const Array1<float>* Fobs = nullptr;
    const Array1<float>* dWeight = nullptr;  // weight D of Fcalc in m Fobs - D Fcalc
    const Array1<int32_t>* centric = nullptr; // 1 general, else the restriction code
    int32_t n = 0;
};

// The set-up pass over the difference phases (seed 67543): general
// reflections with a positive cycle weight and a non-positive difference
// coefficient of small scaled error move towards the model phase by a
// random share of the largest shift the amplitudes allow (no shift when
// D Fcalc is 0); centric reflections take the model phase side their
// amplitudes point to.
void DifferencePhaseSetupPass(EdmCycleArraysSet& a, const CyclePassData& d);

// After a map inversion: DiffPhase mixed with the new phases (weight w on
// DiffPhase), then moved back onto the circle the amplitudes allow
// (|m Fobs| >= |D Fcalc sin(dphi)|) where it left it; Q = 3 keeps 0.3 of
// m Fobs for that.
void MixDifferencePhases(EdmCycleArraysSet& a, const CyclePassData& d, const Array1<int32_t>& phaseNew, float w,
                         int32_t quality);

} // namespace vek
