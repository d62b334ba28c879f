// The resolution-truncation ripple around an atom and its secondary maxima,
// and the trimming of the weights of extrapolated reflections.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// 3 (sin a - a cos a) / a^3 with a = 2 pi r / D, D the effective resolution
// (DensityInputs); 0 when a <= 0.01.
float TruncationRipple(float r);

// The first three positive ripple maxima (Å) on a grid of 1000 points over
// 0..10 Å; printed as "Massimi secondari: " when the first two lie within
// 8 Å. A maximum not found leaves its output as it was.
void MassimiSecondari(float& max1, float& max2, float& max3);

// Weights w(nobs+1..ntot) of the extrapolated reflections: strong ones
// (E > threshold) below the 75 % cut and weak ones below the cut at
// fraction of all are cleared, those with E > 3 boosted by the
// low-resolution factor min(dlow, 20) 0.023 + 0.93 (at most 1). Cut
// positions are kept within the sorted list.
void FilterExtrapolatedWeights(float fraction, float threshold, const Array1<float>& E, Array1<float>& w,
                               const Array1<float>& s2, int32_t nobs, int32_t ntot);

// The 4 x 4 forms of the cell's orthogonalisation and fractionalisation
// matrices (X along a, Z along c*) and the quadratic-form coefficients of
// the direct metric (from the columns of the first) and of the reciprocal
// metric (from the rows of the second), in CrystalData. Unlike
// SetOrthogonalisationMatrices, which computes the same from the cell
// parameters, element (4, 4) of both forms stays 0.
void MetricFormsFromMatrices();

} // namespace vek
