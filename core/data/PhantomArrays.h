// The array set of the phantom-derivative procedure: its per-reflection
// phase sets and work arrays, one element per reflection of the data at
// allocation, and the mode switch that marks a phantom-derivative run.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

struct PhantomArraysSet {
    // 1 while the phantom-derivative procedure runs (set at its entry).
    int32_t ModeSwitch = 0;
    AllocArray1<int32_t> PhidVero;          // PhiTarget at the origin of the current ancil
    AllocArray1<float> CalcNormAmplitudes;  // work array of the ancil step
    AllocArray1<int32_t> CombinedPhases;    // after the first density modification
    AllocArray1<float> CombinedWeights;
    AllocArray1<int32_t> PhiTarget;         // reference phases of the test-mode reports
    AllocArray1<float> MapAmplitudes;       // amplitudes of the ancil maps
    AllocArray1<int32_t> AncilHits;
    AllocArray1<int32_t> NewPhases;         // starting phases, then each cycle's result
    AllocArray1<float> NewWeights;
    AllocArray1<float> SwapArea;            // save area (calculated amplitudes, sigmas)
    AllocArray1<float> CycleWork;
    AllocArray1<float> CycleWeights;        // weights of Fasi_MR; the DSR's weights after a map inversion
    AllocArray1<int32_t> Fasi_MR;           // working phases of the ancils of a cycle
    AllocArray1<float> CalcAmplitudes;
    AllocArray1<float> PhdWeights;
    AllocArray1<int32_t> PhdPhases;         // the previous result
    AllocArray1<int32_t> StartPhases;       // Fasi_MR at the hand-over to the cycles
    AllocArray1<float> StartWeights;
    AllocArray1<int32_t> IntAmplitudes;     // observed amplitudes truncated to integers
    AllocArray1<int32_t> ExtinctFlags;      // 1: the phantom amplitude vanishes
};
extern PhantomArraysSet PhantomArrays;

// Mode 1 allocates every array with the current number of reflections and
// clears the phase sets that start from zero; any other mode releases the
// set. A failure ("AllocaPhantom Allocation error", also for a set still
// allocated, or "AllocaPhantom deAllocation error") stops the program.
void AllocaPhantom(int32_t mode);

} // namespace vek
