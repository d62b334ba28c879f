// What a map computation and a peak search need from the current crystal
// data: the expected atom counts, the number of peaks to keep, the
// symmetry tables as real matrices, the metric and the distance at which
// two peaks are one.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Matrix3.h"

namespace vek {

struct FourierSetupBlock {
    int32_t IndexStride1 = 0, IndexStride2 = 0; // 2 Kmax + 1 and (2 Hmax + 1)(2 Kmax + 1)
    std::array<float, 6> CellRadians{};         // a, b, c (Å), alpha, beta, gamma (radians)
    std::array<float, 6> DistanceCoefficients{}; // a², b², c², 2ab cos γ, 2ac cos β, 2bc cos α
    float AtomsPerAsymUnit = 0;                 // atoms of the cell content per asymmetric unit
    int32_t ExpectedAtoms = 0;
    std::array<float, 4> PeakCountTable{};      // entry 1 (index 0): 0.6 x ExpectedAtoms
    float AtomMatchDistance = 0.6f;             // Å: a new peak this close to an old atom is that atom
    int32_t RequestedPeaks = 0;                 // peaks a procedure asked for (0 none)
    // Peaks the list is to hold after a search. The set-up writes it from
    // the request (or from the model's atom count), so the model's own
    // count is never used as the request.
    int32_t PeaksWanted = 0;
    int32_t PeaksToSearch = 0;                  // working length of the peak list
    float MergeDistance = 0.85f;                // Å
    float MergeDistance2 = 0, MergeDistance2Copy = 0;
    Vec3f MergeLimits{0, 0, 0};                 // f a*, f b*, f c* (fractions)
    Mat3f MetricTensor;                         // G (Å²)
    int32_t OperatorCount = 0;                  // Nops: (1 + centro) x centring vectors x nsym
    int32_t TranslationSearchFlag = 0;          // -1 centric; 1 for A, C, I, F lattices; else 0 or from a 2-fold
    int32_t KeepSetup = 0;                      // non-zero: the cell and grid of the last set-up stay
    void Reset() { *this = FourierSetupBlock{}; }
};
extern FourierSetupBlock FourierSetup;

// Fills FourierSetup for the current cell, content and space group. A
// negative control word stops after the start values, before the grid is
// chosen; otherwise ChooseFftGrid chooses the grid (MapGridMode 0 only)
// and the peak counts and symmetry tables are set.
void SetUpFourier(int32_t& control);

// Only the peak-search tables of the current cell: GridStep = d / 3, the
// metric tensor, the merge limits for 0.85 Å and PeakStencil;
// mergeDistance2 receives 0.7225.
void SetUpPeakSearch_Fixed(float& mergeDistance2);

} // namespace vek
