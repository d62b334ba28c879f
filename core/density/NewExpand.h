// Free Lunch in batches: a phased reflection set (measured reflections at
// 1..nobs of Riflessi) extended to its generated reflections (nobs+1..ntot)
// by cycles of map modification and inversion that weight a growing batch
// of them, with the measured weights raised to a power (data of 1.6 A or
// better) or recombined with the starting phase set (worse data).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/util/Array.h"

namespace vek {

struct NewExpandStateBlock {
    int32_t extensionMode = 0;       // 1: dres <= 1.6 A, 2: <= 2.0 A, 3: beyond
    int32_t splitListing = 0;        // 1: the generated reflections have reference phases
    float envelopeRadiusStart = 0;   // A
    float envelopeRadius = 0;        // A
    float envelopeSwitch = 0;        // above 0.5: the envelope is applied to the map
    int32_t cycles = 0;              // cycles run by the last call
    void Reset() { *this = NewExpandStateBlock{}; }
};
extern NewExpandStateBlock NewExpandState;

// cnt: reflections of the current phase set (those beyond it enter only
// the map of cycle 19 of the second step); dres, dext: resolution (A) of
// the measured and of the extended set. Works on eObs (the generated
// amplitudes), fCalc (the calculated normalised amplitudes), phaseWeight,
// phaseCurrent and, for the generated reflections, fObs and sigmaF of
// Riflessi; HistoStuff and the Wilson intervals must be set up. Returns at
// once without generated reflections.
void NewExpand(int32_t cnt, float dres, float dext);

// The start of a batch extension over the measured reflections 1..nobs
// and the generated ones to ntot: the extension mode and envelope radius
// from dres, the envelope off; with reference phases the rule, the split
// switch (the generated reflections have reference phases) and the split
// header (its two lines given) or the plain one.
void StartBatchExtension(float dres, int32_t nobs, int32_t ntot, std::string_view split1, std::string_view split2);

// The current map of w Eo with the current phases of reflections 1..n.
void MapOfWeightedAmplitudes(int32_t n);

// Correlation of the map of reflections 1..n (w Eo, current phases) with
// the map of Eo at their reference phases; the current map ends as the
// first of them.
float ReferenceMapCorrelation(int32_t n);

// Phases and weights of the measured reflections 1..nrefl recombined with
// the starting set (w0, phi0): with both weights above 0.001 the phase of
// y x0 e^{i phi0} + (1 - y) x e^{i phi} (x the inverse Bessel ratios of w0
// and of the current weight, or of w0 twice when currentWeights is false)
// and the weight w0; with only w0 above 0.001 the starting phase and w0.
void CombineWithStartingPhases(float y, const Array1<float>& w0, const Array1<int32_t>& phi0, bool currentWeights);

} // namespace vek
