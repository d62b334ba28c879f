// Absolute scale K and overall temperature factor B of macromolecular data
// from the expected variance of the electron density of a crystal of
// protein and solvent: ln(<F^2 / (eps M)> / <E>) fitted against 1/d^2 over
// fixed resolution shells, <E> per shell from the density contrast of
// protein at that resolution. Amplitudes on the absolute scale:
// Fabs = F sqrt(K) exp(B s^2), s^2 = (sin theta / lambda)^2.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Array.h"

namespace vek {

inline constexpr int kScaleShellCount = 18;

struct AbsoluteScaleBlock {
    // Input and output. Scale <= 0 asks for a fit: 0 fits K and B, a
    // negative value fits K and keeps B. Scale > 0: K and B are used as
    // they stand.
    float Scale = 0;
    float B = 0;
    // Rescaled amplitudes of reflections 1..nrefl (the last call).
    Array1<float> AbsoluteAmplitudes;
    // 1: list the shell table after the fit.
    int32_t ShellTableWanted = 0;

    // Work tables of the accepted shells (1..ShellCount), overwritten by
    // every call.
    int32_t ShellCount = 0;
    std::array<float, kScaleShellCount> Limit{};      // high-resolution limit D (Å)
    std::array<float, kScaleShellCount> Contrast{};   // density contrast t of protein
    std::array<float, kScaleShellCount> Count{};      // observed reflections
    std::array<float, kScaleShellCount> Sum4s2{};     // sum of 4 s^2 = 1/d^2
    std::array<float, kScaleShellCount> SumF2{};      // sum of F^2 / (eps M)
    std::array<float, kScaleShellCount> SumFabs2{};   // the same for Fabs
    std::array<float, kScaleShellCount> Possible{};   // unique reflections of the shell
    std::array<float, kScaleShellCount> Expected{};   // expected intensity of the shell

    void Reset() { *this = AbsoluteScaleBlock{}; }
};
extern AbsoluteScaleBlock AbsoluteScale;

// Fits (or applies) K and B for the working reflections of Riflessi
// (ReflectionCounts.nrefl, fObs, sinTheta2, epsilon) with the protein
// fraction of CellAnalysis (its solvent fraction is set to 1 - p). A fit
// that gives a negative B, or that has fewer than two usable shells, takes
// the Wilson-plot K and B of ReflectionCounts; when those are not usable
// either (K <= 0) the amplitudes are left unscaled (K 1, B 0) and the
// listing says so. Data that do not reach 6 Å when a fit is needed stop the
// program (FatalStop) after "Calc. Sc & Bt - insufficent resolution:".
void WilsonScaleAndB();

// Number of unique reflections (Friedel mates once, systematic absences
// left out) of the current space group with s^2 <= s2Limit[j], for every
// limit, within the index limits of ReflectionCounts.HklMax.
void CountUniqueReflections(const float* s2Limits, int nLimits, int64_t* counts);

} // namespace vek
