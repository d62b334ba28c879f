// A second chance for the phase sets a block has kept: each set, best
// first, is perturbed three times at random (about 30 % of its weighted
// phases turned by 180 degrees), each perturbed set refined by rounds of
// tangent cycles with the best-weighted quarter held, and the perturbed
// set with the highest figure of merit takes the place of the kept one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/phasing/TrialTangent.h"

namespace vek {

// Rounds of tangent cycles, each holding the reflections whose weight
// exceeds the weight at rank int(n / 4) of the sorted weights; with
// reweighting the weights are re-derived from alpha after each round.
void NewTangentCycles(int32_t rounds, TrialPhaseArrays& set, const RelationListView& lists, int32_t scheme,
                      int32_t reweighting);

// One random perturbation of the set in phasing order (seed advanced one
// step per reflection moved). Mode 1: a weighted phase turns by 180
// degrees when u >= 0.7, an unweighted one (weight <= 1e-5) gets phase and
// weight 0. Mode 2: only phases of weight below 0.5 move, by
// nint(20u - 10) degrees (restricted phases by 180 when u >= 0.85).
void PerturbPhaseSet(int32_t mode, int32_t& seed, TrialPhaseArrays& set);

// What the perturbation needs of the solve: the figure of merit by which
// the perturbations are compared (the map figure of the current phases of
// the store), the closing of a set as a trial (figures, filing into its
// kept slot, trial table), and the stop poll.
struct PerturbationServicesBlock {
    std::function<float()> TrialFigure;
    std::function<void(int32_t set, int32_t trial, int32_t slot)> CloseSet;
    std::function<int32_t()> UserStopCode;
    void Reset() { *this = PerturbationServicesBlock{}; }
};
extern PerturbationServicesBlock PerturbationServices;

// The perturbation of one loaded set of trial `trial` (seed from the
// trial's own start of nStart draws): three perturbations refined by five
// rounds of tangent cycles; the best by the trial figure replaces the set
// (a tie to the later one); returns the number of the perturbation kept (0:
// the set was restored). Restores TrialTangentState.PerturbationInProgress.
int32_t PerturbOneSet(int32_t trial, int32_t nStart, TrialPhaseArrays& set, const RelationListView& lists,
                      int32_t scheme, int32_t reweighting);

// The block's perturbation: the kept sets of the block's trial phase store
// (ranked best first by the last figure table) loaded in turn, perturbed,
// closed as trials and written back to their slots. status -1 or a stop
// ends it; stopped is set on a user stop.
void PerturbTrialPhases(int32_t block, int32_t nPhased, int32_t nStart, const RelationListView& lists,
                        int32_t scheme, int32_t reweighting, int32_t& stopped);

} // namespace vek
