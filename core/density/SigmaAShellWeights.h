// Figure-of-merit weights from the sigmaA of resolution shells: the
// correlation of Eo^2 and Ec^2 in every shell (with the shell table and its
// report) and the weights again from the sigmaA values kept in the shell
// table. Eo is Riflessi.eObs, Ec the calculated normalised amplitudes of
// Riflessi.fCalc.
#pragma once

#include <cstdint>

namespace vek {

// Shells of reflections 1..n (SigmaAShells: count, shell of every
// reflection, limits), per-shell sigmaA^2 = max(CC(Eo^2, Ec^2), 0.0001)^p
// with p = <Ec^4>'/2 and its resolution-damped value (times
// 0.8 / (1 + s^0.75)), both kept within 0.001..0.999; the weights of the
// current phases (I1/I0 acentric, tanh(X/2) centric; X in the sigmaA
// argument column), the phase-error reports under "weight" and the shell
// table. In test mode the phases are compared at the origin of the
// reference phases and put back.
void SigmaAShellStatistics(int32_t n);

// The weights of reflections 1..n again from the damped sigmaA^2 kept in
// SigmaAShells: mode 1 first resets every value to the square of the
// stored mean sigmaA, mode 2 scales them by the square of
// EdmControl.SigmaAScaleFactor, any other mode keeps them. A shell
// normaliser of 0 or less counts as 1.
void SigmaAWeightsFromShells(int32_t n, int32_t mode);

} // namespace vek
