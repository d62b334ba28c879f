// Test mode: the current phases moved to the origin and hand of the
// reference phases, and the map of the current phases correlated with the
// map of the reference phases (the work file written by Scrivi_Mappa_Vera
// or the test map held in memory).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Array.h"

namespace vek {

// Inputs of the comparisons that belong to blocks not carrying them yet:
// the trace level of the reflection counts (lines are listed from 1 on)
// and the listing level of the run (the Fourier procedure lists its peaks
// against the reference structure above 2).
struct ReferenceComparisonInputsBlock {
    int32_t TraceLevel = 0;
    int32_t ListingLevel = 0;
    // 2: the peak matching takes the one trial position below in place of
    // the peaks (set by the phasing directives and the Patterson procedure).
    int32_t SinglePositionMode = 0;
    std::array<float, 3> TrialPosition{};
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

// Calcola_CC_Mappa (print 1, kind 2) on the map of reflections 1..n with
// the given phases and weights (weights[i - 1]) in place of the store's;
// the store's phases and weights are left as they were. -99.9 when
// skipped.
float ReferenceMapCorrelationWith(const Array1<int32_t>& phases, const std::vector<float>& weights, int32_t n);

// Gives the phasing routines the origin shift of the sigmaA weighting and
// the map correlation of the RAT figures, and the trial least squares the
// map correlation of its passes.
void InstallReferenceComparisonServices();

// Final report of the ab-initio driver: the map of the current phases at
// the reference origin against the map of the reference phases (kind 0
// the amplitudes, other kinds the second amplitude set), "CORREL. FINALE
// = " into EdmControl.TestMapCC; with heavy atoms in the cell content also
// with the density around the heaviest peaks cleared ("CORREL. FINALE No
// HA = "). Phases, weights and the origin shift are left as they were.
void Calcola_CC_Mappa_Finale(int32_t kind);

// Final report of the post-DSR refinement: the correlation with the map of
// the reference phases over the observed reflections ("CORREL. FINALE OBS.
// = ") and, with weighted extrapolated reflections under the extension
// switch, over the whole store ("CORREL. FINALE EXT. = "); cc of the last
// pass (-99.9 when skipped). The extrapolated amplitudes converted from the
// second amplitude set stay.
void FinalMapCorrelationObsExt(int32_t kind, float& cc, int32_t print);

// The current map cleared within radius (5 Å) of the heaviest peaks when
// the cell content holds heavy atoms.
void Modifica_MappaXEnvelope(float& radius);
// The envelope mask (Mappa.MapThird) set to 100 within radius (5 Å) of the
// atoms of AtomTable.
void MarkEnvelopeAroundAtoms(float& radius);
// The envelope of the current phases in Mappa.MapThird, and in test mode
// its correlation with the envelope of the reference phases
// (EdmControl.MaskTestCC); the envelope radius at most 10 Å.
void CompareEnvelopeWithReference();

// Test mode: the model of AtomTable moved to the origin and hand of the
// reference, each matched atom put on its image nearest the published
// atom, then interpreted afresh (Maincl mode 5).
void AlignModelWithReference();

// The test map (Maptest.MaptestRef) from the reference phases with unit
// weights over the working reflections, whatever the switches.
void ComputeTestMap();

// The map of the current phases at the reference origin correlated with
// the test map; cc -99.9 when skipped.
void CorrelateWithTestMap(float& cc, int32_t print);

// The map of the reference phases with unit weights: mode 1 observed
// amplitudes, -1 normalised ones, 2 the calculated amplitudes of the
// reference model; its peaks in the listing against the map's r.m.s. and
// matched with the reference structure. The current phases and weights
// are left as the reference phases and 1.
void Calcola_Fourier_Vera(int32_t mode);

// The solvent envelope of the reference phases kept as the test map
// (Maptest.MaptestRef); phases and weights are left as they were.
void EnvelopeFromReferencePhases();

// The triple with its first non-zero index positive; returns its h.
int32_t PositiveFirstIndex(const std::array<int32_t, 3>& in, std::array<int32_t, 3>& out);

// Per model peak after MatchPeaksWithFragmentFile: the published atom it
// lies on (0 none) and the distance to it (Å).
struct PublishedMatchBlock {
    std::vector<int32_t> Matched;
    std::vector<float> Distance;
    void Reset() { *this = PublishedMatchBlock{}; }
};
extern PublishedMatchBlock PublishedMatch;

// Test mode: which peaks of AtomTable lie within 0.99 Å (1.99 Å for the one
// trial position) of a published atom of the reference fragment file, over
// the symmetry equivalents of the peak and the permitted origin shifts;
// axis 1..3 leaves that coordinate (a free, polar one) out. Lists the
// matched peaks. Light published atoms (atomic number below 16) are left
// out when a heavier one is present. Nothing in a triclinic group.
void MatchPeaksWithFragmentFile(int32_t axis);

} // namespace vek
