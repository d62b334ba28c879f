// Resolution shells of the sigmaA estimates and the shell table that the
// sigmaA procedures share (shell count, shell of every reflection, shell
// limits and per-shell sigmaA values).
#pragma once

#include <array>

#include "core/util/Array.h"

namespace vek {

struct SigmaAShellsBlock {
    static constexpr int MaxShells = 100;
    int ShellCount = 0;   // shells in use; lowered by SigmaAByShell
    float MeanSigmaA = 0; // mean over shells 1..ShellCount of sqrt(SigmaAL2)
    // Per-shell values, 1-based through Shell(): index 0 is unused.
    std::array<float, MaxShells + 1> SigmaA2{};         // from the Eo^2/Ec^2 correlation
    std::array<float, MaxShells + 1> SigmaAL2{};        // damped by resolution; what the weights use
    std::array<float, MaxShells + 1> Eo2{}, Eo4{};      // shell moments over the mean square
    std::array<float, MaxShells + 1> Ec2{}, Ec4{};
    std::array<float, MaxShells + 1> MeanEo{}, MeanEc{}, ShellNormaliser{};
    Array1<int> ShellOf;      // shell 1..ShellCount of every reflection
    Array1<float> ShellLimit; // upper sin(theta)/lambda of every shell
    bool Held = false;        // the shells of the working set are set up
    void Reset();
};
extern SigmaAShellsBlock SigmaAShells;

// The shell count every sigmaA caller asks for n reflections:
// trunc(8 log10(0.05 max(n, 100) + 0.5)), 5 up to 100 reflections, 29 at 100,000.
int SigmaAShellCountFor(int n);

// Divides the reflections with resolution variable s(1..n) (sin theta/lambda)
// into N shells. Mode 2: equal-count shells; any other mode: equal-width bins
// in s^2 merged into two-bin windows, each shell bounded by the r.m.s. s of
// its window, windows without reflections dropped (N returns lowered).
// windowLimits(k, 1..2) receive the lower/upper s of window k, shellLimit(j)
// the upper s of shell j, shellOf(i) the shell of reflection i. The arrays are
// sized here (N x 2, N and n). Two equal neighbouring limits leave the upper
// shell empty: callers reading per-shell means must allow for that.
void SigmaAByShell(Array2<float>& windowLimits, Array1<float>& shellLimit, Array1<int>& shellOf,
                   const Array1<float>& s, int n, int& N, int mode);

} // namespace vek
