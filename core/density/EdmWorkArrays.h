// The per-reflection work arrays the EDM procedures share (the low-resolution
// VLD EDM, the EDM cycles, the sigmaA estimation, the final EDM recycling
// with its perturbation and gamma correction, Free Lunch and the
// phantom-derivative procedure). One set, every array at the store
// capacity. The free-R observed amplitudes and the free flags of the final
// EDM live in FreeSetColumns and Riflessi (core/density/FreeSet.h).
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

struct EdmWorkArraysSet {
    AllocArray1<int32_t> StartPhases;      // initial phases of the sigmaA combination (degrees)
    AllocArray1<float> StartWeights;       // their figures of merit (<= 0: no initial phase)
    AllocArray1<int32_t> EdmPhaseCopy;     // previous-cycle phases of the EDM cycles
    AllocArray1<float> EoUsed;             // normalised amplitudes the sigmaA estimation used
    AllocArray1<float> EcUsed;
    AllocArray1<float> SavedWeights;       // weights kept before the perturbation map
    AllocArray1<int32_t> SavedPhases;
    AllocArray1<float> VldObsTerm;         // VLD coefficient terms
    AllocArray1<float> VldModelTerm;
    AllocArray1<float> DedmRealWork;       // previous-cycle weights of the EDM cycles
    AllocArray1<float> EdmWork2;
    AllocArray1<float> StartWeightsCopy;   // start copies of the final EDM
    AllocArray1<int32_t> StartPhasesCopy;
    AllocArray1<float> Spare1;
    AllocArray1<int32_t> PerturbPhases;    // phase of the perturbed coefficients
    AllocArray1<float> PerturbRealWork;    // perturbation amplitude
    AllocArray1<int32_t> PerturbIntWork;   // perturbation phase
    AllocArray1<float> PTerm;              // P concentration of the P + Q combination
    AllocArray1<float> Spare2;
    AllocArray1<int32_t> QPhases;          // VLD difference coefficients
    AllocArray1<float> QAmplitudes;
    AllocArray1<float> UnitWeights;        // weights of the phase-error statistics
    AllocArray1<float> CompareWeights;
    AllocArray1<float> PWeights;           // model figures of merit of the VLD step
    AllocArray1<int32_t> PPhases;
    AllocArray1<float> FinalEdmRealWork;   // amplitude of the perturbed coefficients
    AllocArray1<float> WorkingAmplitudes;  // F' of the final EDM map coefficients
    AllocArray1<float> SigmaAVariance;     // wvar, fom and dl of the sigmaA estimation
    AllocArray1<float> SigmaAFom;
    AllocArray1<float> SigmaAShellFactor;
};
extern EdmWorkArraysSet EdmWork;

// Sizes of the EDM work beside EdmControl, set by the EDM/DEDM set-up:
// the width and count of the sphere terms (twice the index triples inside
// the resolution sphere) and the FFT box nx ny (nz + 2).
struct EdmWorkSizesBlock {
    int32_t SphereTermWidth = 0;
    int64_t SphereTermCount = 0;
    int64_t FftBoxSize = 0;
    void Reset() { *this = EdmWorkSizesBlock{}; }
};
extern EdmWorkSizesBlock EdmWorkSizes;

// Mode 1 allocates what is not allocated yet, at the store capacity
// (ReflectionStoreSize.nreflDim, 0 when negative), and clears every array;
// a failed allocation takes the allocation-failure path
// ("SaveReflectionArrays Allocation error"). Any other mode releases them
// in order and returns the status of the first release that fails (an
// array that is not allocated is skipped), else 0.
int32_t SaveReflectionArrays(int32_t mode);

} // namespace vek
