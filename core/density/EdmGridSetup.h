// The effective resolution of a data set (its resolution limit worsened by
// its incompleteness) and the set-up of the EDM switches, the index limits
// and the FFT grid with the EDM work sizes before density modification.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct ResolutionStateBlock {
    int64_t expectedCount = 0;          // reciprocal-lattice points inside the resolution sphere
    int64_t observedCount = 0;          // measured reflections expanded to the whole sphere
    float effectiveResolution = 0;      // A: dmin / completeness^0.3333
    float resolutionThreshold = 1.59f;  // A
    float completeness = 0;             // min(observed / expected, 1)
    // The index limits before GRIDRES replaced them, and a switch that
    // leaves s2Max and the limits as they are.
    std::array<int32_t, 3> savedIndexLimits{};
    int32_t keepIndexLimits = 0;
    int32_t firstUse = 0;               // calls of PrepareEdmGrid so far
    int32_t trialReflections = 0;       // reflections of the phase set after SetUpPerturbationGrid
    void Reset() { *this = ResolutionStateBlock{}; }
};
extern ResolutionStateBlock ResolutionState;

// Completeness and effective resolution of the measured reflections
// (ReflectionCounts.nrefl, ResolutionLimit), the EDM cycle counts (one
// macro-cycle of 50), the histogram library on the first call, then
// GRIDRES. Returns 0, or -1 after a message when there are no reflections
// or no lattice point lies inside the resolution sphere (no resolution).
int32_t PrepareEdmGrid(int32_t unused);

// The EDM switches of the data set, the index limits of the measured data
// (extended to the resolution limit for combined data with generated
// reflections), the FFT grid by step, the test maps and the EDM work sizes.
void GRIDRES();

// The current map of Mappa re-made for the grid of the measured data: s2Max
// and the index limits of the measured reflections, the grid by step, the
// EDM work sizes, and the phase set cut to 70 % of the measured
// reflections (trialReflections). Returns 0, or -1 without measured
// reflections (nothing changed).
int32_t SetUpPerturbationGrid();

} // namespace vek
