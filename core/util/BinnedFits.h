// Equal-count binned fits: a set of values is given a prescribed
// distribution by quantile matching. The values are sorted and cut into
// bins of equal count; the matching edges of the target distribution (the
// distribution of a second set, or an analytic density integrated by
// Simpson's rule) are found, and each value is mapped linearly from its bin
// onto the target bin. Cubic splines and their integration serve a
// spline-defined target.
#pragma once

#include "core/util/Array.h"

#include <functional>
#include <span>
#include <vector>

namespace vek {

// State of the fits, kept between EqualCountBinFit and TargetQuantileEdges.
struct BinnedFitBlock {
    // The bin count b after the minimum-count rule, and the fit mode:
    // 1 the distribution of y; 3 0.4 (x + 0.3)^2 exp(-3x) on [0, 1];
    // 4 2x exp(-x^2) on [0, 4.5]; 31 4 (x + 0.2)^2 exp(-1.5x) on [0, 1];
    // 0 a natural cubic spline through KnotX/KnotY on [-2, 2].
    int BinCount = 0;
    int FitMode = 0;
    Array1<float> XEdges;      // E(1..b+1): edges of the bins of x
    Array1<float> TargetEdges; // T(1..b+1)
    Array1<float> Slopes;      // per bin 1..b
    Array1<float> Intercepts;
    // Work table of the taken pairs, 4 reals a row: x, y, position of the
    // pair (1-based, as a real), fitted value. RowData points at the table
    // in use: Rows, or the one the installed table provider handed out.
    std::vector<float> Rows;
    float* RowData = nullptr;
    int RowCount = 0;
    // Knots of the mode-0 spline target and their second derivatives.
    std::vector<float> KnotX, KnotY, KnotY2;
    // Parameters a and b of BesselDensity.
    float BesselA = 0, BesselB = 0;
    void Reset() { *this = BinnedFitBlock{}; }
};
extern BinnedFitBlock BinnedFit;

// Where the fit keeps its work table: a provider makes a table of at least
// `rows` rows of 4 reals available, cleared, and returns its first element
// (the shared data layer hands out its HistoMatc rows this way). Without a
// provider the fit grows and clears BinnedFit.Rows.
using FitTableProvider = std::function<float*(int rows)>;
void SetFitTableProvider(FitTableProvider provider);

// Fits x(1..n) in place: each taken x (x > 1e-10; |x| < 9000 in mode 0)
// receives its fitted value; y, n and binCount are not changed.
void EqualCountBinFit(std::span<float> x, std::span<const float> y, int n, int binCount, int minPerBin, int mode);

// T(1..b+1): equal-area edges of the current mode's density on [lower, upper].
void TargetQuantileEdges(float lower, float upper);

// Steps 6 and 7 of the fit: per-bin linear maps from the edges, and their
// application to the sorted work table, written back into x.
void ComputeBinMaps();
void ApplyBinMaps(std::span<float> x);

// Densities at one point. TargetDensity follows FitMode; the OrZero form
// counts negative values as 0.
float TargetDensity(float x);
float TargetDensityOrZero(float x);
float AcentricDensity(float x); // 2x exp(-x^2)
// 4b x (x + a) exp(-(2x^2 + b x^2 + 2ax + a^2)) I0(2x(x + a)), a and b from
// BinnedFit.BesselA/BesselB.
float BesselDensity(float x);

// One level of the trapezoidal refinement of the integral of the target
// density over [a, b] (level 1 is the plain trapezoid).
void DensityTrapezoidStep(float a, float b, float& s, int level);

// Cubic-spline second derivatives (the usual tridiagonal recurrence); an
// end slope above 0.99e30 gives a natural end.
void SplineSecondDerivatives(std::span<const float> xa, std::span<const float> ya, int n, float yp1, float ypn,
                             std::span<float> y2);
// Spline value at x. Two knots with the same abscissa stop the run ("Bad XA
// in SPLINT").
float SPLINT(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x);
void SPLINT(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y);
// One trapezoid level of the integral of the spline (negative values count
// as 0).
void SplineTrapezoidStep(float a, float b, float& s, int level, std::span<const float> xa, std::span<const float> ya,
                         std::span<const float> y2a, int n);
// Simpson integral of the BinnedFit knot spline (natural ends) over [a, b];
// stops the run ("Too mny steps in QSIMP") without convergence in 10 levels.
float QSIMP(float a, float b);

} // namespace vek
