// SigmaA of the measured reflections by resolution shell, a straight line
// through it against sin(theta)/lambda, and from the line the expected
// normalised amplitude and the phase-weight denominator of every generated
// reflection (positions nobs+1..ntot of Riflessi).
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// ec: calculated normalised amplitudes, positions 1..ntot (the generated
// ones rewritten); denominator(k), k = i - nobs: sqrt(0.75 pi (1 - sigmaA^2))
// of generated reflection i (sized by the caller to at least ntot - nobs).
// SigmaALine receives the intercept, slope and mean sigmaA. Shells without
// reflections are left out of the fit; with fewer than two shells the line
// is flat at their mean; the line's sigmaA is kept within 0..0.8.
void ExtendSigmaA(Array1<float>& ec, int32_t ntot, Array1<float>& denominator);

} // namespace vek
