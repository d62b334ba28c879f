// The correction map of the Fourier truncation ripples: the ripple pattern
// around a point atom (or one atom, or the current map) measured once and
// tabulated as a radial correction function for the resolution-bias
// correction of the maps.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

inline constexpr int kRippleEntries = 2000;

struct RippleCorrectionBlock {
    int32_t EntryCount = 0;
    std::array<std::array<float, 2>, kRippleEntries> Entries{}; // (distance, correction), distance rising
    int32_t FirstEntry = 0;            // first entry with a value not zero; 0 if none
    int32_t LastEntry = 0;             // last entry within Radius
    float FirstNegativeDistance = 0;   // origin peak to the nearest negative peak (Å)
    float Sigma1 = 0;                  // half width of the central peak (theoretical mode)
    float HalfWidth = 0;               // half width of the latest computation
    float Radius = 0;                  // correction radius
    float RadiusKept = 0;              // copy for the map correction
    float NegativeLobeEdge = 0;        // first negative profile distance beyond the first positive ripple
    float PositiveLobeEdge = 0;        // first positive profile distance beyond the first negative ripple
    std::array<float, 3> GridStep{};   // 1/nx, 1/ny, 1/nz
    std::array<float, 3> GridPerAngstrom{}; // set by the map corrections
    std::array<float, 3> CellCosines{};
    std::vector<std::array<float, 2>> ExtendedEntries; // the Patterson correction function
    int32_t ExtendedLastEntry = 0;
    // The ripple distances of the last computation (Å; 1e10 when none):
    // first and second positive ripple, first and second negative ripple
    // beyond the first negative peak.
    float FirstPositiveRipple = 0, SecondPositiveRipple = 0, FirstNegativeRipple = 0, SecondNegativeRipple = 0;
    void Reset() { *this = RippleCorrectionBlock{}; }
};
extern RippleCorrectionBlock RippleCorrection;

// mode < 0: the theoretical ripple map (every measured reflection with
// coefficient 1 and phase 0, the operators without their translations);
// mode > 0: the map of the structure factors of atom `mode` of the
// correction-map atom list (CorrectionAtoms; status -1 and a listing line
// when there is no such atom), whose width row receives the half width and
// the first negative distance; 0: the current map as it stands. count receives the reflection count. status: not 0
// when a peak search found no peaks (the table is then not built). The
// operator translations are put back on every exit.
void CreaMappaCorrezione(int32_t mode, int32_t& count, int32_t& status);

// The largest value of a grid (x slowest, z fastest in the scan, the first
// point kept on ties) and its grid indices.
float GridMaximum(const float* map, int32_t nx, int32_t ny, int32_t nz, std::array<int32_t, 3>& at);

// Distance (Å) from p to the nearest symmetry equivalent of q (centrings,
// both hands in a centrosymmetric group, every operator).
float EquivalentDistance(const std::array<float, 3>& p, const std::array<float, 3>& q);

// The distance of every grid point (i/nx, j/ny, k/nz) from the nearest
// equivalent of centre, in storage order (x fastest), computed in parallel
// over the planes; the largest distance goes to distmax.
void RadialDistances(int32_t nx, int32_t ny, int32_t nz, const std::array<float, 3>& centre, std::vector<float>& d,
                     float& distmax);

// The weights of reflections 1..n below the k-th largest (0 when k > n)
// set to 0; equal ones kept.
void KeepLargestWeights(int32_t n, int32_t k);

// The grid point of MappaCorrezione.CorrectionMap2 (the working map) next
// to position: within 3 grid steps the positive point nearest to it, then
// the highest within one step of that; position becomes it (fractions),
// grid its indices (from 0), height its value. False, nothing changed,
// when no positive point lies within 3 steps.
bool MoveToLocalMaximum(std::array<float, 3>& position, std::array<int32_t, 3>& grid, float& height);

// visit(storage index, distance) for every grid point (MapGrid) within
// radius A of every symmetry image of position (centrings, both hands in a
// centrosymmetric group, every operator), with the grid constants of
// RippleCorrection (GridPerAngstrom, GridStep); images in the scan order
// of the operators, z slowest within a box.
void ForEachGridPointNearImages(const std::array<float, 3>& position, float radius,
                                const std::function<void(std::size_t index, float distance)>& visit);

// The correction table of RippleCorrection added around every symmetry
// equivalent of the peak (moved to the local maximum of the working map,
// height its value) to the working map: height x table value x scale at
// each grid point within Radius.
void AddPeakRippleCorrection(std::array<float, 3>& position, float& height, float scale);

} // namespace vek
