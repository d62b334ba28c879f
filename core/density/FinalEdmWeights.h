// Measures one cycle of the final EDM recycling: mean phase change against
// the previous cycle, reciprocal R and low-resolution amplitude correlation
// of the inverted map, and the quality indices of the normalised
// amplitudes among the strong and the weak reflections.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

struct FinalEdmCycleArrays {
    const Array1<float>* P = nullptr;       // amplitude source (observed F or E)
    const Array1<float>* E = nullptr;       // normalised amplitudes of the data
    const Array1<float>* Fc = nullptr;
    const Array1<int32_t>* Phase = nullptr;
    const Array1<int32_t>* PhasePrev = nullptr;
    const Array1<float>* W = nullptr;
    const Array1<float>* WPrev = nullptr;
    const Array1<float>* S2 = nullptr;
    const Array1<float>* EoUsed = nullptr;
    const Array1<float>* EcUsed = nullptr;
    int32_t n = 0;
};

// Results into EdmControl (PhaseShiftMean = dphi, PhaseShiftCount, Rt,
// CCAmp, QualityRatio, QualityIndex, QualityProduct; the first-cycle values
// when EdmControl.EdmCycleIndex is 1). Empty quotients give 0.
void FinalEdmWeightsStep(const FinalEdmCycleArrays& a);

// The store form: source 0 takes the observed amplitudes, any other value
// the normalised ones; previous-cycle phases and weights and the
// normalised amplitudes used come from the EDM work arrays.
void FinalEdmWeightsStep(int32_t source);

// Test routine: lists the current map grid, reads "<structure>_mr.map"
// (the structure name of DensityInputs, "struct" when blank) into the Maps
// arrays and lists their grid. Returns the reader's status (0, or -1 after
// its message when the file cannot be read); the run goes on either way.
int32_t ReadMrMap();

} // namespace vek
