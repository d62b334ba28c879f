// Tangent cycles with a model term: the phases of the strong reflections
// refined and extended by a tangent formula that combines the Sim term of
// a partial structure (the strongest points of the current map, weighted
// with sigmaA) with sigmaA-modified triplet relations, in the visiting
// order of the estimated alphas, under a threshold on alpha² that falls
// from cycle to cycle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/phasing/TangentAlphas.h"
#include "core/util/Array.h"

namespace vek {

// The columns of one call, reflections 1..nrefl.
struct TangentColumns {
    int32_t nrefl = 0;
    Array1<float> NormAmplitude, PhaseWeight, SigmaA;
    Array1<int32_t> PhaseDeg, PhaseCode;  // PhaseCode may be empty (all general)
    // The model of the truncated map: amplitudes Ep and phases.
    Array1<float> ModelE;
    Array1<int32_t> ModelPhase;
};

struct TangentSettingsBlock {
    int32_t TangentWeightScheme = 1;
    int32_t CompareWithReference = 0;
    int32_t AlphaRescaleOn = 0;
    float AlphaRescaleFactor = 0;
    int32_t StatPrintLevel = 0;
    void Reset() { *this = TangentSettingsBlock{}; }
};
extern TangentSettingsBlock TangentSettings;

// The model of the truncated map: the strongest 2.5 % of the current map
// (Mappa.MapCurrent, its envelope in MapThird) inverted into the phases and
// calculated amplitudes of the store, the amplitudes fitted by equal-count
// bins (size classes 1 and 2 against themselves, mode 4; others against
// |E|, mode 1); c.PhaseDeg and c.ModelPhase take the phases, c.ModelE and
// the store's calculated amplitudes the fitted values, reflections
// 1..c.nrefl; so do the partial-structure columns of the VLD work set
// (VldArrays.Rp, PhiP) when they are held. False, with a listing line,
// without a map or reflections.
bool PrepareTruncatedMapModel(TangentColumns& c);

// The map step at the start of each call: the strongest points of the
// current map inverted into PhaseDeg, the fitted amplitudes and phases of
// the model into ModelE and ModelPhase (the model of the truncated map
// unless replaced). Unset: the call reports that it is not available and
// changes nothing.
struct TangentServicesBlock {
    std::function<bool(TangentColumns&)> PrepareModel = PrepareTruncatedMapModel;
    void Reset() { *this = TangentServicesBlock{}; }
};
extern TangentServicesBlock TangentServices;

// Weight of a phase from its alpha and expected alpha by the weight scheme.
float TangentWeight(float alpha, float alphaExpected, int32_t scheme);

// The cycles over the first n reflections of PhasingOrder; trial is the
// current trial. False when the model cannot be prepared.
bool ModelTangentCycles(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t n);

// Weighted tangent cycles over triplets and negative quartets without a
// model term: the same visiting order, threshold, weights and stop as the
// model cycles, relations skipped when a partner's weight is below 0.1,
// concentrations capped at 6. The tangent moduli of the reflections given
// a weight go to AlphaSqWeighted.
void WeightedTangentCycles(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t n);

// One sweep of the weighted tangent formula over the psi-E reflections
// first + 1 .. last, of which the half with the larger weights keeps its
// weight; and one sweep over reflections 1 .. last that are not phased
// strong reflections. Reflections beyond the pass tables (12000) are not
// visited.
void PsiETangentPass(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t first, int32_t last);
void ExtensionTangentPass(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t last);
inline constexpr int32_t TangentPassCapacity = 12000;

// Alpha² of the reflections the weighted cycles gave a weight (by number).
extern std::array<float, MaxStrongReflections> AlphaSqWeighted;

} // namespace vek
