// Small services of the reflection toolkit for other procedures.
#pragma once

namespace vek {

// sin(theta)/lambda = 1/(2d) of (h, k, l) from the reciprocal metric.
float SinThetaOverLambda(int h, int k, int l);

// The index box in which the unique reflections of the current space group
// are generated, from HklMax and the crystal system.
void UniqueIndexRanges(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax);

// Raises HklMax so that every reflection with s^2 <= max(0.25, s2lim) lies
// inside: |h| <= a / d for any reflection of spacing d.
void ExtendHklLimits(float s2lim);

// Completeness and effective resolution for n independent reflections at
// the resolution limit of the counts; kept in ResolutionStatistics.
void EffectiveResolutionFromCount(int n);

} // namespace vek
