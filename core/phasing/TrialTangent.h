// The tangent refinement of one random-start trial: cycles over the
// reflections to phase in phasing order whose acceptance threshold starts
// at the 30th largest alpha² of a survey cycle and is lowered by a tenth
// while too few reflections pass; the rescaling of the weights from alpha
// and the random weights.
#pragma once

#include <array>
#include <cstdint>

#include "core/phasing/Psi0Terms.h"
#include "core/phasing/TangentAlphas.h"

namespace vek {

// Flags of the trial cycles (index h - 1): fixed flags 1 (always held) and
// 2 (held in the first cycle), cleared by the callers; the perturbation-in-
// progress switch; the floor of the threshold follows the Patterson route.
struct TrialTangentStateBlock {
    std::array<int32_t, MaxStrongReflections> FixedFlags{};
    int32_t PerturbationInProgress = 0;
    int32_t UsePatterson = 0;
    int32_t SubstructureMode = 0;
    int32_t LastCycleCount = 0;  // cycles run by the latest call
    // Reflections of the phasing order given random phases by the random
    // tangent start of the store (0: all of them); the MDM route sets the
    // starting set of its solve.
    int32_t StartingSetSize = 0;
    void Reset() { *this = TrialTangentStateBlock{}; }
};
extern TrialTangentStateBlock TrialTangentState;

// One trial's phase set: reflections 1..nPhased, phases in degrees (0 not
// determined), weights 0..1, restriction codes (may be null: all general),
// and the phasing order (entries 1..nPhased at order[k - 1]).
struct TrialPhaseArrays {
    int32_t nPhased = 0;
    int32_t* phases = nullptr;
    float* weights = nullptr;
    const int32_t* codes = nullptr;
    const int32_t* order = nullptr;
    // The psi-zero estimates of the trial and |E| of 1..nPhased: with both
    // set and the psi-zero terms ready, the cycles over all nPhased
    // reflections take the psi-zero corrections.
    Psi0Estimates* psi0 = nullptr;
    const float* amplitudes = nullptr;
    // A trial's own work arrays (MaxStrongReflections entries each): alpha²,
    // the determined flags and the fixed flags; null: the program-wide ones
    // of AlphaTables and TrialTangentState.
    float* alphaSq = nullptr;
    int32_t* phasedFlags = nullptr;
    int32_t* fixedFlags = nullptr;
};

// The tangent estimate of reflection r from its triplets and quartets
// whose partners all have a weight of at least 0.1 (with the psi-zero
// correction when psi0 is given; theta is the acceptance threshold it is
// measured against), projected on the allowed direction of a restricted
// phase: alpha², the phase (1..360) and the expected reliability. False
// when no relation was used or the sums vanish.
bool TangentEstimate(const TrialPhaseArrays& set, const RelationListView& lists, int32_t r, const Psi0PhaseView* psi0,
                     float theta, float& alphaSq, int32_t& phase, float& expected);

// The acceptance threshold after the first cycle: the u-th largest of the
// alpha² of 1..nPhased (u = 30, or n / 2 below 30 reflections), or the
// smallest of the u largest above 0.01 when it is below 0.01.
float FirstCycleThreshold(const float* alphaSq, int32_t nPhased, int32_t n, float theta);

// The weighted tangent cycles of a trial over the first n entries of the
// phasing order, with weight scheme `scheme` (1..7). The alpha² of each
// reflection goes to AlphaTables.AlphaSq, the determined flags to
// AlphaTables.PhasedFlags; reflections never accepted end at phase 0 and
// weight 0.
void WeightedTangentCyclesOn(TrialPhaseArrays& set, const RelationListView& lists, int32_t n, int32_t scheme);

// The same on the reflection store's working phases and weights, with the
// relation lists of AlphaServices and the phasing order of AlphaTables.
void WeightedTangentCycles(int32_t trial, int32_t n, int32_t scheme);

// Weights from alpha: alpha scaled so that the mean of the nTop smallest
// positive alphas maps to the x with I1(x)/I0(x) = ratio; reflections with
// alpha² at most 1e-5 get weight 0. Nothing changes when no more than
// nPhased / 20 alphas are positive; nTop below 1 is taken as 1.
void RescaleWeightsFromAlpha(float* weights, const float* alphaSq, int32_t n, int32_t nPhased, int32_t nTop,
                             float ratio);

} // namespace vek
