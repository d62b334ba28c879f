// The stored reflection list built from the work file, and the loader that
// refills the working set from it.
//
// Columns (stored list RiflessiNew / working set Riflessi):
//   Hkl        RnIndices   / hkl          Fobs      RnFObs     / fObs
//   Iobs       RnValue2    / aux29        SigF      RnSigmaF   / sigmaF
//   SigI       RnSigma2    / aux30        Enorm     RnEObs     / eObs
//   S2         RnS2        / sinTheta2    Fcalc     RnFCalc    / fCalc
//   Weight     RnWeight    / phaseWeight  Phase     RnPhase2   / phase2
//   PhaseCalc  RnPhase     / phaseCurrent PhaseCode RnPhaseCode/ phaseCode
//   OmitFlag   RnReflTag   / reflTag      Epsilon, Multiplicity: working set only
#pragma once

#include <cstdint>

namespace vek {

// Results of the last load beside the counts.
struct LoaderResultsBlock {
    int32_t NSelected = 0;
    int32_t NSelectedCopy = 0;
    int32_t NStrong = 0;
    float ESelect = 1.2f;
    int32_t NESelect = 0;
    void Reset() { *this = LoaderResultsBlock{}; }
};
extern LoaderResultsBlock LoaderResults;

// Builds RiflessiNew from the work file: every entry whose F is not
// negative, in work-file order. npq is the number of measured reflections
// the caller expects; a different count is an internal inconsistency,
// reported in the listing with status -1 (the program stays up).
void AddGeneratedReflections(int npq, int& status);

// Refills the working set. Modes: 1 plain copy; 4 copy scaled by
// sqrt(WilsonK); 5 copy; 3 the strong reflections first (no P1 expansion).
// status -1 with "No reflections supplied !!!" when nothing was read.
void LoadReflectionArrays(int& status, int mode);

} // namespace vek
