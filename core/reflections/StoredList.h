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
//   EquivTag   aux20 (working set only)   ParentIndex aux27 (working set only)
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Results of the last load beside the counts.
struct LoaderResultsBlock {
    int32_t NSelected = 0;
    int32_t NSelectedCopy = 0;
    int32_t NStrong = 0;
    float ESelect = 1.2f;
    int32_t NESelect = 0;
    int32_t NFiltered = 0; // entries of the last filtered load (modes 10-14)
    void Reset() { *this = LoaderResultsBlock{}; }
};
extern LoaderResultsBlock LoaderResults;

// One symmetry equivalent of a reflection: indices, phase (degrees
// 0..359), operator number and the sign of the inversion taken (-1 when
// the equivalent was brought to the other half).
struct Equivalent {
    int h, k, l;
    int phase;
    int op;
    int sign;
};
// The distinct equivalents of (h, k, l) under the operators of the current
// group (Friedel mates count once), first occurrence kept, with the phase
// carried along: phi(hR) = phi(h) - 360 h.t, negated for an inverted one
// when negatePhase. normalise gives them in the half whose first non-zero
// index is positive (else as the operators give them).
std::vector<Equivalent> ReflectionEquivalents(int h, int k, int l, double phase, bool normalise, bool negatePhase);

// Builds RiflessiNew from the work file: every entry whose F is not
// negative, in work-file order. npq is the number of measured reflections
// the caller expects; a different count is an internal inconsistency,
// reported in the listing with status -1 (the program stays up).
void AddGeneratedReflections(int npq, int& status);

// Refills the working set. Modes: 1 plain copy; 2 the measured reflections
// (every distinct equivalent in P1 mode); 3 every entry, the strong ones
// first (with their equivalents in P1 mode); 4 copy scaled by
// sqrt(WilsonK); 5 copy; 6 copy with 70 % in the leading block; 10-14 the
// entries whose omit flag passes (0; all; not 1; not negative; 1 only);
// 33 as 3 without expansion.
// status -1 with "No reflections supplied !!!" when nothing was read.
void LoadReflectionArrays(int& status, int mode);

} // namespace vek
