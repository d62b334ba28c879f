// One tangent-formula trial on the phasing set of the reflection store: the
// random start with its first tangent refinement, the weighted cycles of a
// later refinement, the return to the phases before the refinement when it
// leaves fewer than five weighted reflections, and the renormalisation of
// the weights from the reliabilities alpha the cycles leave behind.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TrialTangent.h"

namespace vek {

// Random starting phases of trial `trial` and its first tangent
// refinement on a phase set: phases and weights of 1..n cleared, the
// first min(nStart, n) reflections of the phasing order given random
// phases (weight 1) from the trial's seed, then the weighted cycles over
// n reflections with weight scheme `scheme`, which clear and refill the
// alpha² column of the set. The seed is the state after (trial - 1) x
// nStart draws from 67543; it is returned.
int32_t RandomStartTangentOn(TrialPhaseArrays& set, const RelationListView& lists, int32_t trial, int32_t n,
                             int32_t nStart, int32_t scheme);

// The test-mode line of a random tangent start ("FASI RANDOM INIZIALI",
// when the reference phases are known).
void AnnounceRandomTangentStart();

// The same on the working phases and weights of the store with the
// relation lists of AlphaServices, the phasing order and alpha² of
// AlphaTables and the tangent weight scheme of the run; the random start
// covers TrialTangentState.StartingSetSize reflections (all n when 0).
// In the test mode the listing gets "FASI RANDOM INIZIALI". Without
// relation lists nothing changes and the listing says so.
void RandomStartTangent(int32_t trial, int32_t n);

// The weights of reflections 1..n of the store from the alpha² column of
// AlphaTables: alpha scaled so that the mean of the m smallest positive
// alphas maps to the x with I1(x)/I0(x) = value; a reflection whose alpha²
// is at most 1e-5 gets weight 0. Nothing changes when no more than n / 20
// alphas are positive.
void RenormaliseWeights(int32_t n, int32_t m, float value);

// A tangent refinement of reflections 1..nstr of the store with its
// recovery: the weights after nstr cleared, the phases and weights of
// 1..nstr packed (10000 x phase + 1000 x weight) before `refine` runs;
// afterwards fewer than 5 weights above 1e-5 bring the packed values back
// (the phase whole, the weight to a thousandth); otherwise, with
// `renormalise` 1, the alpha² of reflections with a weight below 1e-6 is
// cleared and the weights are renormalised (nstr, int(0.1 nstr), 0.3).
// Returns true when the phases were brought back.
bool TangentRefinementWithRecovery(int32_t nstr, const std::function<void()>& refine, int32_t renormalise);

// The packed form of phases and weights 1..n and its unpacking (phase =
// nearest whole number of (p - p mod 10000) / 10000, weight = (p mod
// 10000) / 1000).
std::vector<float> PackPhasesAndWeights(const int32_t* phases, const float* weights, int32_t n);
void UnpackPhasesAndWeights(const std::vector<float>& packed, int32_t* phases, float* weights);

// One tangent trial of the VLD family on the current trial
// (FomInputs.CurrentTrial) and the phasing set (ReflectionCounts.NPhasing):
// start 1 the random start, any other value the weighted cycles, both with
// the recovery above (the renormalisation under SolvePlan.Reweighting);
// with VldControl.IfExamin the comparison with the reference phases and
// its " Trial #" line (seed is only printed there); the trial figure of
// merit filed with RecordTrialFom (the mean phase error 0 without the
// comparison) and, when it beats the trial's best FinalFom2, the phase set
// kept as the best. The verbose switch of the figures is 1 during the step.
void TangentTrialStep(int32_t& seed, int32_t& start);

} // namespace vek
