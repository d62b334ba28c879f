// Test mode: the current phases moved to the origin and hand of the
// reference phases, and the map of the current phases correlated with the
// map of the reference phases (the work file written by Scrivi_Mappa_Vera
// or the test map held in memory).
#pragma once

#include <cstdint>

namespace vek {

// Inputs of the comparisons that belong to blocks not carrying them yet:
// the trace level of the reflection counts (lines are listed from 1 on)
// and the listing level of the run (the Fourier procedure lists its peaks
// against the reference structure above 2).
struct ReferenceComparisonInputsBlock {
    int32_t TraceLevel = 0;
    int32_t ListingLevel = 0;
    void Reset() { *this = ReferenceComparisonInputsBlock{}; }
};
extern ReferenceComparisonInputsBlock ReferenceComparisonInputs;

// Moves the current phases of reflections 1..n to the origin and hand of
// the reference phases that the phase comparison finds; the shift and
// hand stay in PhaseErrorResult, its best-trial bookkeeping is left as it
// was. Nothing happens outside test mode (no reference phases), with the
// data expanded to P 1 or under the timing switch.
void ShiftPhasesToReferenceOrigin(int32_t n);

// Correlation of the map of reflections 1..n (amplitude x weight, current
// phases at the reference origin) with the reference map file of the kind
// (1 ".pat", other ".mpt"). cc is -99.9 when the comparison is skipped or
// fails; print 1 lists the "CORRELAZIONE = " line. Phases, weights and
// the origin shift are left as they were. Returns 0, or -1 after
// "Errore in Calcola_CC_Mappa" when the file cannot be read whole.
int32_t Calcola_CC_Mappa(int32_t n, float& cc, int32_t print, int32_t kind);

// The test map (Maptest.MaptestRef) from the reference phases with unit
// weights over the working reflections, whatever the switches.
void ComputeTestMap();

// The map of the current phases at the reference origin correlated with
// the test map; cc -99.9 when skipped.
void CorrelateWithTestMap(float& cc, int32_t print);

} // namespace vek
