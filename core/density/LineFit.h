// Least-squares straight line, the clamped linear interpolation and the LU
// back-substitution of the sigmaA and density-modification routines.
#pragma once

#include "core/util/Array.h"

namespace vek {

// y = a + b x through the points (x(1..n), y(1..n)). weighted = 0: unweighted
// (sig not read), chi2 the sum of squared residuals, the uncertainties scaled
// by sqrt(chi2/(n - 2)), q = 1. Otherwise weights 1/sig^2 and q the
// incomplete-gamma probability of chi2. Returns false (a = mean of y, b = 0,
// uncertainties 0) when fewer than three points leave no degrees of freedom
// for the uncertainties; callers then print them as "n.a.".
bool FitStraightLine(const float* x, const float* y, int n, const float* sig, int weighted, float& a, float& b,
                     float& sigA, float& sigB, float& chi2, float& q);

// y at x on the line through (x1, y1) and (x2, y2), clamped between y1 and
// y2; y1 when |x - x1| < 0.001.
void LinearInterpClamped(float x, float x1, float x2, float& y, float y1, float y2);

// Solves a x = b with a (np x np, column-major, 1-based) holding the LU
// factors of an n x n matrix and indx its row interchanges; b holds the
// right-hand side on entry and the solution on return. Leading zeros of b
// are skipped in the forward substitution.
void LuBackSubstitution(const Array2<float>& a, int n, int np, const Array1<int>& indx, Array1<float>& b);

} // namespace vek
