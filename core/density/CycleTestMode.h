// Test mode of the EDM/DEDM cycles (reference phases known): the weight
// selections and the comparisons with the reference phases and the two
// test maps (Maptest.MaptestRef, the map of the reference phases, and
// Maptest.MaptestMap4, the map of the difference coefficients against the
// reference phases) with which SelezionaPesi closes a pass.
#pragma once

#include <cstdint>

#include "core/density/EdmCyclePasses.h"

namespace vek {

// Selection mode 9: " SelezionaPesi FOMs", the current phases against the
// reference phases weighted by FomCycle, then every FomCycle below the one
// at position trunc(0.7 n) of their descending order set to 0, and the
// comparison again.
void KeepBestCycleWeights(EdmCycleArraysSet& a, int32_t n);

// SelWeight 1 where DiffCoef exceeds the positive coefficient at position
// trunc(0.7 count) of their descending order (0 when there is none), else 0.
void SelectStrongDifferences(EdmCycleArraysSet& a, int32_t n);

// The test map of the difference coefficients against the reference phases
// (TrueDiffAmp, TrueDiffPhase, no F(000)) into Maptest.MaptestMap4,
// allocated on the map grid when it is not.
void TestDifferenceMap(const EdmCycleArraysSet& a, int32_t n);

// Test maps while fqTestMode is below 10: the map of coef with the current
// phases (into the current map) correlated with the reference map (c1) and
// the test difference map (c2); 0 otherwise or without the map.
void CorrelateWithTestMaps(const Array1<float>& coef, int32_t n, float& c1, float& c2);

// Phases against reference phases under weights, reflections 1..n: mean
// and weighted mean error; the count goes to PhaseErrCount.
void PhaseErrorsAgainst(const Array1<int32_t>& phases, const Array1<int32_t>& reference,
                        const Array1<float>& weights, int32_t n, float& mean, float& weighted);

// The current phases against the reference phases weighted by weights:
// mean and weighted mean error; the count goes to PhaseErrCount.
void CurrentPhaseErrors(const Array1<float>& weights, int32_t n, float& mean, float& weighted);

// Clears the statistics fields of EdmControl that the "FOMs" line leaves 0
// and writes the line: label1, label2, PhaseErrCount, then the values.
void WriteFomsLine(int32_t label1, int32_t label2, float c1, float c2, float e1, float e2);

// The test-mode close of a pass: map correlations with the test maps
// (while fqTestMode is below 10; 0 otherwise), SelWeight, the phase errors
// of the current and the difference phases, the "cycle DEDM" line with
// them (and on the second output) and the "FOMs" statistics line.
void SelezionaPesiTestLines(EdmCycleArraysSet& a, const CyclePassData& d, int32_t it, int32_t pass,
                            float cc, float measure);

} // namespace vek
