// Free Lunch phase extension: the phases of the measured reflections
// (Riflessi 1..nrefl) extended to the generated reflections that follow
// them (stored by decreasing d) by cycles of envelope, map modification
// and inversion, with weights from the calculated amplitudes channelled
// onto the histogram of the observed weights.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/util/Array.h"

namespace vek {

// Switches and services of the phase improvement that the Free Lunch
// procedures read (the molecular-replacement and phantom-derivative
// callers set them).
struct PhaseImprovementInputsBlock {
    int32_t PhantomDerivativeCode = 0; // non-zero: 5 + 5 cycles, no plain start block
    int32_t ExtraTables = 0;           // > 0: the phase-error tables by weight and resolution
    int32_t FreeLunchSwitch = 0;       // 1: Free Lunch after the low-resolution VLD EDM
    int32_t VldSkip = 0;               // 1: no low-resolution VLD EDM
    int32_t StructureKind = 1;         // 1: macromolecule (the main body of the driver runs)
    int32_t HistogramOption = 0;       // bit 0 clear: histogram matching in the VLD EDM
    int32_t HistogramLibrary = 0;      // 1: the driver reads the density-histogram library
    int32_t SigPSigNForced = 0;        // 1: sigPsigN is taken as 1
    int32_t MrStageCode = 0;           // 7: one pass of the VLD EDM
    int32_t PhaseErrorReport = 0;      // > 0: the phase-set comparison tables of test mode
    int32_t OutsideRoute = 0;          // 1, 2: an outside density-modification program in place of the final EDM
    int32_t ResolutionClass = 0;       // 1..3, written by FreeLunch
    int32_t TrialCount = 0;            // reflection count of the trial comparisons
    float EnvelopeRadiusStart = 0;     // Å
    float EnvelopeRadius = 0;          // Å
    int32_t EnvelopeBuilt = 0;
    int32_t CyclesRun = 0;             // cycles of the last FreeLunch
    std::function<void(std::string_view, int, int)> ShowStatusProgress;
    void Reset() { *this = PhaseImprovementInputsBlock{}; }
};
extern PhaseImprovementInputsBlock PhaseImprovementInputs;

// The PherrDisNew table (10 classes) of reflections first+1..last binned
// by key, with the current weights; nothing for an empty range.
void PhaseErrorTable(const std::string& label, const Array1<float>& key, int32_t last, int32_t first);

// The tables of the generated weights: "GenTot Wt. " over all generated
// reflections and "GenInt Wt. " with those of d < dres weighted 0 for the
// table only.
void GeneratedWeightTables(int32_t nobs, int32_t ntot, const Array1<float>& d, float dres);

// "Osservati: <E> = ..." with the mean Eo and weight of the weighted
// measured reflections (1..nobs), their number, and the same of the
// weighted generated ones (nobs+1..ntot); a group without weights counts 1.
void ListGroupMeans(int32_t nobs, int32_t ntot);

// nCompare: reflections of the whole-set comparisons of test mode;
// resObs, resMax: d (Å) of the data and of the extended set; d(i): the
// d-spacing of every reflection of the list (nrefl + numbgen); results(4)
// receives the mean phase error of the last cycle in test mode. Works on
// eObs (the generated amplitudes on exit), fCalc, fObs, phaseWeight and
// phaseCurrent of Riflessi, the Mappa maps and EdmControl.ProteinFraction.
void FreeLunch(int32_t nCompare, float resObs, float resMax, const Array1<float>& d, std::array<float, 10>& results);

// The largest sin²θ/λ² of reflections 1..last of the store.
float LargestS2(int32_t last);
// The weight-distribution table (label) of the phase weights of
// reflections 1..n against the reference phases.
void WeightTable(const std::string& label, int32_t n);

// Free Lunch over the measured (1..nrefl) and generated reflections of the
// store: the resolution of each, the observed and extended limits, the
// starting conditions in the listing (with the phase errors of the start
// in test mode), the Wilson shells, then FreeLunch with nCompare.
// tableSwitch > 0 adds the "Obs.  Wt.  " table of the measured weights;
// spacedParenthesis closes the weighted error of the box with " )".
void RunFreeLunchFromStart(std::array<float, 10>& results, int32_t nCompare, int32_t tableSwitch, bool spacedParenthesis);

// The start of the phantom-derivative procedure: the extended set marked
// expanded, then RunFreeLunchFromStart with the trial count of
// PhaseImprovementInputs (nrefl when 0) and the phase-error report switch
// as the table switch. word2 is passed on and not read.
void FreeLunchStart(std::array<float, 10>& results, float word2);

} // namespace vek
