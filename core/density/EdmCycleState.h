// The state the EDM/DEDM cycles share: the program-wide cycle state and
// the per-reflection cycle arrays that one call of the cycle driver owns
// and hands to every step, always in the order of this set.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

struct EdmCycleStateBlock {
    int32_t edmCycle = 0;         // current cycle, 1-based; 0 outside the cycles
    int32_t edmCycleCount = 0;    // cycles of the run
    int32_t weightScheme = 0;     // 0: weights by the during/after steps, else by the before step
    int32_t userCycleCount = 0;   // asked for by the user, 0 default
    int32_t userWeightScheme = 0; // scheme + 1 asked for by the user, 0 automatic
    float sigPsigN = 0;           // share of the scattering the model explains
    int32_t lastCycle = 0;        // 1 while the last cycle runs
    int32_t likelihoodSwitch = 0; // 1: the sigmaA likelihood cycles run in mode 5
    float startMeanSigmaA = 0;    // mean shell sigmaA when the cycles started
    int32_t finalEdmRuns = 1;     // final EDM recycling runs so far + 1
    float lastDphi = 0;           // dphi of the last test-mode cycle (read by the phantom derivative)
    void Reset() { *this = EdmCycleStateBlock{}; }
};
extern EdmCycleStateBlock EdmCycleState;

struct EdmCycleArraysSet {
    AllocArray1<float> TrueDiffAmp;
    AllocArray1<float> DiffCoef;
    AllocArray1<float> FobsStart;
    AllocArray1<float> Ecalc;
    AllocArray1<float> ErrScaled;
    AllocArray1<int32_t> TrueDiffPhase;
    AllocArray1<int32_t> DiffPhase;
    AllocArray1<float> SelWeight;
    AllocArray1<float> FomCycle;
    AllocArray1<float> FcalcScaled;
    AllocArray1<int32_t> PhaseCalc;
    AllocArray1<float> DiffAmp;
    // The driver's own arrays.
    AllocArray1<int32_t> PhaseCurCopy;
    AllocArray1<int32_t> PhaseKeep;
    AllocArray1<float> FcalcKeep2;
    AllocArray1<float> FomKeep;
};

// Mode 1 allocates every array for n reflections, cleared; any other mode
// frees them. A failed allocation takes the allocation-failure path
// ("EdmCycleArrays Allocation Error").
void AllocEdmCycleArrays(EdmCycleArraysSet& a, int32_t mode, int64_t n);

} // namespace vek
