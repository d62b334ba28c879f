// The per-reflection passes of the EDM/DEDM cycles that work on the
// difference coefficients: the centric snap of the cycles, the normal
// deviates that jitter the difference phases, the set-up pass over the
// difference phases, and the phase mixing with the amplitude-consistency
// rule that follows every map inversion of the pass loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/density/EdmCycleState.h"
#include "core/util/Array.h"

namespace vek {

// Nearest allowed phase (degrees, 0..359) of restriction code c for psi:
// phi0 = ((c - 1) mod 12) * 15 or phi0 + 180, a tie going to phi0 + 180.
// Code 1 (general reflection) keeps psi, reduced into [0, 360).
float CycleCentricSnap(int32_t c, float psi);

// Reduces an angle in degrees into [0, 360) (|psi| < 3600).
float ReducePhase(float psi);

// Standard normal deviates by the polar Box-Muller method on RANDU
// deviates; every second request returns the deviate the first kept.
// ResetCycleDeviates(seed) starts a new seed; the kept deviate persists.
void ResetCycleDeviates(int32_t seed);
float CycleNormalDeviate();

// Smooths the amplitudes in v to the Wilson shape (equal-count bins) and
// keeps their mean; negative fitted values become 0. False, v unchanged,
// when there is nothing to fit or no positive fitted mean.
bool SmoothToMean(std::vector<float>& v);

// Per-reflection inputs of the passes (1-based, n entries each).
struct CyclePassData {
    const Array1<float>* Fobs = nullptr;
    const Array1<float>* dWeight = nullptr;  // weight D of Fcalc in m Fobs - D Fcalc
    const Array1<int32_t>* centric = nullptr; // 1 general, else the restriction code
    int32_t n = 0;
};

// The set-up pass over the difference phases (seed 67543): general
// reflections with a positive cycle weight and a non-positive difference
// coefficient of small scaled error move towards the model phase by a
// random share of the largest shift the amplitudes allow (no shift when
// D Fcalc is 0); centric reflections take the model phase side their
// amplitudes point to.
void DifferencePhaseSetupPass(EdmCycleArraysSet& a, const CyclePassData& d);

// After a map inversion: DiffPhase mixed with the new phases (weight w on
// DiffPhase), then moved back onto the circle the amplitudes allow
// (|m Fobs| >= |D Fcalc sin(dphi)|) where it left it; Q = 3 keeps 0.3 of
// m Fobs for that.
void MixDifferencePhases(EdmCycleArraysSet& a, const CyclePassData& d, const Array1<int32_t>& phaseNew, float w,
                         int32_t quality);

} // namespace vek

namespace vek {

// The lines the cycles write on their second output (the pass lines of
// "cycle DEDM" without the text), kept here and written on unit 46 when it
// is connected (the cycle driver connects it to "<structure>_46.txt").
extern std::vector<std::string> EdmCycleSecondOutput;

// Closes a pass: Fcalc and phaseCur of the store become the difference
// coefficient plus the weighted model coefficient (Q >= 1 smooths the
// general reflections' difference amplitudes to the Wilson shape and keeps
// their mean), the phase-shift measure and the pass and rejection rules
// run, and "cycle DEDM" is written. Returns the stop-pass flag. it: the
// step counter of the cycle; pass: the calling loop's pass (0 set-up).
int32_t SelezionaPesi(EdmCycleArraysSet& a, const CyclePassData& d, int32_t quality, int32_t it, int32_t pass);

} // namespace vek

namespace vek {

// One pass p of the pass loops A and B: the map of DiffAmp^(1/p) with the
// difference phases (no F000), squared keeping signs when asked, cut to the
// fraction of highest points inside the envelope mask of Mappa.MapThird,
// inverted into Fcalc/phaseCur (FcalcPass the copy), mixed into DiffPhase
// with weight w, closed by SelezionaPesi. Returns its stop-pass flag.
int32_t DifferenceMapPass(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t pass,
                          float fraction, bool squaring, float w, int32_t quality, int32_t it);

// One pass of loop C: the map of Fobs with the difference phases, every
// point below twice the spread of the positive densities set to 0, the
// inversion, and general reflections whose new amplitude exceeds twice the
// model's take the new phase.
int32_t ObservedThresholdPass(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t quality,
                              int32_t it, int32_t pass);

} // namespace vek

namespace vek {

// The coefficient of one sign (sign < 0: the strictly negative ones, else
// the strictly positive ones) at the given fraction of their magnitudes in
// descending order (position trunc(count * fraction), at least 1), with
// its sign; 0 when there is none.
float SignedFractionThreshold(const Array1<float>& coef, int32_t n, int32_t sign, float fraction);

// The difference phase turned to the side opposite the calculated phase
// where no difference amplitude reaches A = m Fobs against B = D Fcalc:
// 180 degrees from it, or arcsin(0.3 A / B) short of that in quality 3;
// whole degrees in 0..360.
int32_t PhaseAtTriangleLimit(float A, float B, int32_t phaseCalc, int32_t diffPhase, int32_t quality);

// The opening step of a cycle: up to five passes of difference map, cut-off
// of the 10 % extreme points each side, flattening (size classes 1-3 from
// the second cycle or with sigPsigN > 1), signed squaring and inversion;
// coefficients inside a band around 0 that widens from pass to pass take
// the map phase, large positive ones of small error lean 30 % towards it.
// it grows by one per pass; stops early on SelezionaPesi's stop-pass flag.
void DifferenceMapPasses(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it,
                         int32_t quality);

} // namespace vek

namespace vek {

// New difference amplitudes from the difference phases (general
// reflections): the X with |X e^(i dphi) + D Fcalc| = m Fobs (the positive
// root, the smaller of two), or the phase turned where none exists; mixed
// 80:20 with the old amplitude. override 0 lets a strong Fobs over a weak
// model take Fobs as the estimate. it grows by one.
void ReestimateDiffAmp(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality, int32_t override);

// K passes of difference map (amplitudes to the power 1/j for Q > 0),
// density cut-offs in cycle 1 or below 1.2 Å, inversion and mixing of the
// map phases into the difference phases. Ends early on the stop-pass flag.
void DiffMapMixPasses(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it, int32_t passes,
                      int32_t quality, float sigPsigN);

// The difference-phase rules between the map steps of a cycle: centric
// phases from the sign of Fobs - Fcalc; general phases with the largest 5 %
// error terms reset to the phase of m Fobs - D Fcalc, those outside the
// allowed cone scattered back into it, and in cycle 1 well-determined ones
// pushed further out. it grows by one.
void ModifyDiffPhases(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality);

} // namespace vek

namespace vek {

// The map step of a cycle: the map of m Fcalc at the model phases plus
// 1.2 (0.8 on strong model density with sigPsigN < 0.8) times the positive
// part of the difference map, inverted; the new phases move half-way from
// the old ones. Logs "FOM differenza " (the positive share of the
// difference map) and, at output level > 0, the statistics of the maps.
void FourierSumMaps(EdmCycleArraysSet& a, const CyclePassData& d);

} // namespace vek

namespace vek {

// Five EDM passes on the map of m Fobs at the current phases: a growing
// share of the protein region kept, the inversion rescaled and smoothed,
// the new phases combined 0.3 with the phases held on entry (0.7; kept
// outright where the difference coefficient is negative), and the
// difference phases of m Fobs - D Fcalc derived from them.
void ObservedMapPasses(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality);

} // namespace vek

namespace vek {

// Lines of the sign-flip diagnostics (suspect and plain centric
// reflections of the last pass). They are written to the diagnostic files
// "<structure>_88.txt" (suspect) and "<structure>_89.txt" (plain) beside
// the project, which start empty at each last pass.
extern std::vector<std::string> FlipDiagnosticsSuspect, FlipDiagnosticsPlain;
void WriteFlipDiagnostics();

// Small centrosymmetric structures: one power-modified difference map,
// inverted and normalised; centric reflections whose E-scaled difference
// exceeds the inverted E by the widest margins take the other sign. Logs
// "uffa" with the flip counts.
void FlipCentricSignsE(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality);
// passes passes of the same with F-scaled amplitudes and a threshold that
// loosens from pass to pass; each pass decides afresh from the entry
// coefficients.
void FlipCentricSignsF(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it,
                       int32_t quality, int32_t passes);

} // namespace vek
