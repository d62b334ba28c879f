// Histogram matching onto the acentric Wilson distribution of normalised
// amplitudes, P(|E|) = 2 |E| exp(-|E|^2): the range 0..4.5 cut into
// intervals of equal probability, and any set of values cut into as many
// shells of equal count and mapped shell by shell, linearly, onto them.
// Callers copy their values into HistoStuff.HistoE(1..n), call
// EqualCountShellLimits(n) and copy the matched values back.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

inline constexpr int kWilsonShellLimits = 1000;

struct WilsonShellsBlock {
    int32_t shellCount = 0;        // ns
    int32_t reflPerShell = 0;      // values per shell
    int32_t firstShellCount = 0;   // values of the first shell
    std::array<float, kWilsonShellLimits> targetLimits{}; // 0..ns: |E| limits, 0 and 4.5 at the ends
    std::array<float, kWilsonShellLimits> dataLimits{};   // the matching limits among the data
    std::array<float, 501> shellSlope{};                  // 1..500
    std::array<float, 501> shellOffset{};
    void Reset() { *this = WilsonShellsBlock{}; }
};
extern WilsonShellsBlock WilsonShells;

// n < 0: automatic, from the total reflection count and the phasing-set
// size of ReflectionCounts and the size class (at most 400 shells; at
// least one, a single shell being the whole interval 0..4.5); 1: ten
// shells, the limits left as they are; 2..9: that many shells; >= 10: n
// values, ten shells from 15 values on. Returns 0, or -1 after a message
// for n = 0 (no shell count).
int32_t SetUpResolutionShells(int32_t n);

// One level of the trapezoid rule for the integral of 2 x exp(-x^2) over
// [a, b]: level 1 the two ends; level n > 1 refines s with the saved number
// of new midpoints, which then doubles. The shell set-up's integrations
// run through it.
struct WilsonTrapezoidStateBlock {
    int32_t nextPoints = 0;
    void Reset() { *this = WilsonTrapezoidStateBlock{}; }
};
extern WilsonTrapezoidStateBlock WilsonTrapezoidState;
void WilsonTrapezoidStep(float a, float b, float& s, int32_t n);

// Matches HistoStuff.HistoE(1..n) onto the intervals of the last set-up, in
// place. n <= 0 changes nothing; n = 1 sets the value to 4.0. The values
// per shell are n div ns, the remainder going to the first shell.
void EqualCountShellLimits(int32_t n);

// The integral of max(0, 2x exp(-x^2)) from a to b by Simpson's rule on
// trapezoid doublings (relative change below 0.001, at most ten levels),
// in single precision.
float WilsonIntegral(float a, float b);

} // namespace vek
