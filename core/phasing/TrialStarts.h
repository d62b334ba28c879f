// The part of a tangent-formula trial that depends on nothing but the
// trial: its seed, the random starting phases and the weighted tangent
// cycles (with the psi-zero terms) in the trial's own work arrays, run for
// many trials at once on worker threads. The results depend only on the
// trial number, never on the number of threads.
#pragma once

#include <cstdint>
#include <vector>

#include "core/phasing/TangentAlphas.h"

namespace vek {

struct TrialStartInputs {
    int32_t nPhased = 0;
    int32_t nStart = 0;             // reflections given random phases
    const int32_t* codes = nullptr; // restriction codes of 1..nPhased
    const float* amplitudes = nullptr; // |E| of 1..nPhased
    int32_t scheme = 5;             // tangent weighting scheme
    int32_t reweighting = 1;        // weights re-derived from alpha
    int32_t weakCount = 0;          // weak reflections of the psi-zero terms
};

// One trial's phases and weights of 1..nPhased after its cycles, with its
// seed and alpha² of each reflection.
struct TrialStart {
    int32_t Trial = 0;
    int32_t Seed = 0;
    std::vector<int32_t> Phases;
    std::vector<float> Weights;
    std::vector<float> AlphaSq;
};

// Trial `trial`: seed, random start, cycles; a trial left with fewer than
// 5 weighted reflections returns to its starting set; otherwise, with
// reweighting, the weights are re-derived from alpha.
TrialStart ComputeTrialStart(int32_t trial, const TrialStartInputs& in, const RelationListView& lists);

// Random weights of reflections 1..nPhased (all `count` weights cleared
// first), one draw each from `seed` in store order; the seed itself is not
// advanced. In the test mode the listing gets " Pesi Random".
void RandomWeights(int32_t seed, float* weights, int32_t count, int32_t nPhased, int32_t testMode);

// Trials first .. first + count - 1 on `threads` workers (0: up to 16 by
// the machine), in trial order.
std::vector<TrialStart> ComputeTrialStarts(int32_t first, int32_t count, const TrialStartInputs& in,
                                           const RelationListView& lists, int32_t threads);

} // namespace vek
