// The grid of the current map: its divisions (MapGrids.MapGrid of
// core/data/Maps.h), the grid step and the rules that choose both, plus the
// small index, fraction and phase routines used on grids and reflections.
//
// Grid point (i, j, k), counted from 0, lies at (i/nx, j/ny, k/nz). Grid
// sizes have small prime factors only: 2, 3 and 5 from the step rules, also
// 7 and 11 when the grid is fitted to the translations of the space group.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "core/util/Matrix3.h"

namespace vek {

// Settings of the map module.
struct MapModuleBlock {
    // Grid spacing (Å). A negative value is a step fixed by the caller (its
    // absolute value is used once by ChooseFftGrid).
    float GridStep = 0.0f;
    // Step rule of ChooseFftGrid: 0 automatic, 1 d/3, 2 0.5 Å, 3 d/2.
    int32_t MapGridMode = 0;
    // Rule of ChooseFftGridByStep: 1 fit to resolution and symmetry only,
    // 0 grid from the step then fitted to the symmetry, other values keep
    // the grid from the step.
    int32_t GridFitMode = 0;
    // At least 1: the symmetry fit samples each axis three times per
    // resolution element instead of twice.
    int32_t FineGridFlag = 0;
    void Reset() { *this = MapModuleBlock{}; }
};
extern MapModuleBlock MapModule;

// Values of the phasing, density-modification and data-quality state that
// the grid and box routines read. They stand here until the blocks of the
// procedures that own them exist; those procedures set them before they
// choose a grid.
struct MapGridInputsBlock {
    int32_t KeepFineStep = 0;            // > 0 keeps the fine automatic step at low resolution
    int32_t LowResolutionFlag = 0;       // 1 when d is 1.25 Å or worse
    float EffectiveResolutionLimit = 0;  // Å; 0 until a procedure sets one
    int32_t PattersonRouteFlag = 0;      // inverted maps weight every reflection 1
    void Reset() { *this = MapGridInputsBlock{}; }
};
extern MapGridInputsBlock MapGridInputs;

// The 19 grid offsets visited by the peak search around a point: the point
// and its neighbours sharing a face or an edge, in the peak search's order.
// The table holds them from the start (and after Reset()): a search on a
// grid chosen without FillPeakStencil must not see every point as a peak.
inline constexpr std::array<std::array<int32_t, 3>, 19> PeakStencilOffsets{{
    {-1, 0, -1}, {0, -1, -1}, {0, 0, -1}, {0, 1, -1}, {1, 0, -1},
    {-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0},
    {-1, 0, 1}, {0, -1, 1}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1},
}};
struct PeakStencilBlock {
    std::array<std::array<int32_t, 3>, 19> Offsets = PeakStencilOffsets;
    void Reset() { *this = PeakStencilBlock{}; }
};
extern PeakStencilBlock PeakStencil;
void FillPeakStencil();

// Chooses MapGrid and GridStep for the cell, the resolution and the
// largest indices of the data (and DataResolution for difference data).
void ChooseFftGrid();
// Chooses MapGrid from GridStep (or from the resolution), by GridFitMode;
// fills PeakStencil.
void ChooseFftGridByStep();
// The cheapest FFT sizes of at least two (three with FineGridFlag) points
// per resolution element d (Å) that are multiples of what the space
// group's translations need. Writes " GRID does not fit symmetry
// restrictions" to the listing when an axis cannot have one.
void FitGridToSymmetry(float& d);

// The cheapest multiple of m in [m ceil(n/m), 2 m ceil(n/m)] whose prime
// factors are 2, 3, 5, 7 and 11; cost = size x sum of its prime factors.
// {0, 1000000} when none qualifies.
struct FftSizeChoice {
    int32_t Size = 0;
    int64_t Cost = 1000000;
};
FftSizeChoice FftFriendlyMultiple(int32_t n, int32_t m);

// (cos phi, sin phi). A phase of zero (an operator without translation)
// gives (1, phi) without the library call: cos and sin of +-0 are 1 and
// +-0 exactly.
std::complex<float> CosSinOfNonZero(float phi);
inline std::complex<float> CosSin(float phi) {
    if (phi == 0.0f) return {1.0f, phi};
    return CosSinOfNonZero(phi);
}
// atan2(b, a) in radians; 0 when sqrt(a^2 + b^2) <= 1e-7.
float PhaseOfComplex(float a, float b);
// The allowed centric phase (degrees) of restriction code p nearest to
// phase; also stored back. Allowed: b = ((|p| - 1) mod 12) * 15 and b + 180;
// a result <= 0.01 is returned plus 360.
float SnapCentricPhase(int32_t p, float& phase);
// True when the triple lies in the half space the FFT box stores (first
// argument the halved index).
bool InStoredHalf(int32_t i1, int32_t i2, int32_t i3);
// i into 0 .. n-1 for a grid of n points (inline: the grid passes call
// them for every point).
inline int32_t WrapGridIndex(int32_t i, int32_t n) {
    if (i >= 0) return i < n ? i : i % n;
    return (i + 1) % n + n - 1;
}
inline int32_t PositiveModulo(int32_t i, int32_t n) {
    const int32_t r = i % n;
    return r < 0 ? r + n : r;
}
// x - trunc(x), plus 1 when negative.
float FractionalPart(float x);
// 1/m, m the multiplicity of the site x in the current group (1 when the
// group has a single position); mode as SpecialPositionConstraints.
float SiteWeight(const Vec3f& x, int mode = 1);
// x^T G y.
float MetricDot(const Vec3f& x, const Vec3f& y, const Mat3f& g);
// Replaces x by its lattice image x + (i, j, k), i, j, k in -2..2, nearest
// to the reference in the metric of the current cell.
void NearestLatticeImage(Vec3f& x, const Vec3f& reference);

} // namespace vek
