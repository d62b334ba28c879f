// The perturbation test of density modification: a random vector of known
// size added to every acentric coefficient, and the gamma correction that
// subtracts the share of the input coefficients that density modification
// carries into its output.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

struct PerturbationArrays {
    const Array1<int32_t>* Code = nullptr; // 1 acentric
    const Array1<float>* S2 = nullptr;     // (sin theta/lambda)^2
    const Array1<float>* Eps = nullptr;
    const Array1<float>* F = nullptr;      // working amplitude F'
    const Array1<float>* W = nullptr;      // phase weight
    Array1<int32_t>* Phase = nullptr;      // current phase; the corrected phase on return
    Array1<float>* Fc = nullptr;           // modified-map amplitude; corrected on return
    Array1<float>* Ap = nullptr;           // perturbation amplitude
    Array1<int32_t>* PhiP = nullptr;       // perturbation phase
    Array1<float>* Fx = nullptr;           // perturbed coefficients
    Array1<int32_t>* PhiX = nullptr;
    const Array1<float>* Ws = nullptr;     // weights and phases when the perturbation was built
    const Array1<int32_t>* PhiS = nullptr;
    int32_t n = 0;
};

// a_p = 0.1 sqrt(<F'^2/eps> eps) with a random phase (the same generator
// sequence at every call) for acentric reflections; F_x, phi_x the sum with
// w F' at phi.
void PerturbAmplitudes(const PerturbationArrays& a);

// gamma = sum D.P / sum |P|^2 by shells or overall; every reflection's
// (F_c, phi) becomes F_c e^{i phi} - gamma w_s F' e^{i phi_s}. A shell without
// acentric reflections has no gamma: its reflections are left uncorrected.
// Returns the overall gamma (0 when it has no value).
float GammaCorrection(const PerturbationArrays& a, bool byShells);

} // namespace vek
