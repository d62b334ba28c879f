// The sigmaA engine of the density-modification procedures: shell sigmaA
// from six estimators with likelihood cycles, damping and a straight-line
// fit; figures of merit, phases combined with initial phases, variance
// terms and shell factors for the observed and the unobserved reflections.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// Reflections 1..no are observed, no+1..nt unobserved (extrapolated
// amplitudes). mode <= 0: Eo and Fc hold normalised amplitudes; |mode| is
// the estimator (1 <Eo2Ec2> with likelihood cycles, 2 R-based, 3 <Eo-Ec>,
// 4 unobserved by the fitted line, 5 with the second model-factor rule,
// 6 shell factors as weights). wvar, fom and dl hold n entries. Returns 0,
// or -1 when every shell sigmaA summed to zero (" !!!!! errore sum(sigmaA)=0 "
// is printed and every shell gets the floor 0.05).
int32_t SigmaAEstimation(float& meanSigmaA, int32_t mode, Array1<float>& Fo, const Array1<float>& sigF,
                         const Array1<float>& Eo, const Array1<int32_t>& code, const Array1<float>& s2,
                         const Array1<float>& eps, Array1<float>& Fc, const Array1<int32_t>& phiRef,
                         Array1<int32_t>& phiCalc, Array1<float>& w, const Array1<int32_t>& phiInit,
                         const Array1<float>& mInit, Array1<float>& wvar, Array1<float>& fom, Array1<float>& dl,
                         Array1<float>& eoOut, Array1<float>& ecOut, int32_t n, int32_t no, int32_t nt, int32_t combine,
                         float wInit, float wModel, int32_t report);

} // namespace vek
