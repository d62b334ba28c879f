// Conversions between observed, calculated and normalised amplitudes of
// the extended reflection set (generated reflections at nobs+1..ntot of
// Riflessi, ntot = nrefl + numbgen), with the mean-intensity curve, the
// Wilson scale K and B of ReflectionCounts and the lattice points L. The
// callers hand over the arrays they hold the amplitudes in; s^2, epsilon
// and the multiplicity come from Riflessi.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// Sets to 0 the values of ec(first..last) below a tenth of their mean;
// returns that threshold (0 for an empty range, nothing changed).
float ZeroWeakCalculatedE(Array1<float>& ec, int32_t first, int32_t last);

// eref(i) = sqrt(ec(i)^2 / L / (Sigma(s) eps) K exp(2 B s^2)) for the
// generated reflections: ec holds calculated amplitudes on the observed
// scale.
void ReferenceEOfGenerated(const Array1<float>& ec, Array1<float>& eref);

// fo(i) = sqrt(ec(i)^2 L eps Sigma(s) / (exp(2 B s^2) K)) for the generated
// reflections: the inverse of the above.
void DenormaliseWithCurve(const Array1<float>& ec, Array1<float>& fo);

// The calculated normalised amplitudes ec(1..n) made amplitudes on the
// observed scale in place (as DenormaliseWithCurve) and scaled so that
// they sum to the scaled observed amplitudes fScaled of the same
// reflections; n <= 0, or converted amplitudes that sum to 0, leave the
// scaling out.
void DenormaliseCalculatedE(int32_t n, Array1<float>& ec, const Array1<float>& fScaled);

// Scales the calculated amplitudes fc to the observed fo (sum fo / sqrt(K)
// over sum fc of the measured reflections), keeps them in fsave and gives
// every reflection its normalised amplitude eref; the generated ones are
// brought to a multiplicity-weighted mean square of 1 over all. Nothing
// changes when the calculated sum is below 1e-7 (or no multiplicity is
// positive for the last step).
void ScaleFcalcToFobs(const Array1<float>& fo, const Array1<float>& fc, Array1<float>& fsave, Array1<float>& eref);

} // namespace vek
