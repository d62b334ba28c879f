// Small numerical helpers of the core: 3x3 and general matrix products and
// inverses, the symmetric 3x3 eigenproblem, metric lengths, form factors,
// the Bessel-function ratio I1/I0 and its inverse, phase-probability
// coefficients from a figure of merit, the RANDU step, packed indices and a
// few scalar functions. Reals are single precision; general matrices are
// stored by columns, element (i, j) of an n-row matrix at i + n (j - 1).
#pragma once

#include "core/util/Matrix3.h"

#include <cstdint>
#include <span>

namespace vek {

// ---- matrices and vectors -------------------------------------------------

void MatVec3(const Mat3f& m, const Vec3f& v, Vec3f& w);  // w = M v
void MatTVec3(const Mat3f& m, const Vec3f& v, Vec3f& w); // w = M^T v
void MatMul3(const Mat3f& a, const Mat3f& b, Mat3f& c);  // C = A B
void Transpose3(const Mat3f& a, Mat3f& b);               // B = A^T

// General column-major products. Sums start from zero and run in index
// order in single precision.
// C (n x l) = A (n x m) B (m x l); C = 0 when m <= 0; nothing when n or l <= 0.
// The extents n, m, l are remembered for MatMulStrided.
void MatMul(std::span<const float> a, std::span<const float> b, std::span<float> c, int n, int m, int l);
// C = A B with the extents n, m, l of the last MatMul call (nothing before
// the first one). Arrays too short for those extents are a programming
// error.
void MatMulStrided(std::span<const float> a, std::span<const float> b, std::span<float> c);
// C (n x l) = A (n x m) B^T with B given as l x m.
void MatMulABt(std::span<const float> a, std::span<const float> b, std::span<float> c, int n, int m, int l);
// C (k x l) = A^T B with A given as n x k and B as n x l.
void MatMulAtB(std::span<const float> a, std::span<const float> b, std::span<float> c, int k, int n, int l);
// C (k x l) = A^T B^T with A given as n x k and B as l x n.
void MatMulAtBt(std::span<const float> a, std::span<const float> b, std::span<float> c, int k, int n, int l);

// det = |A|; Ainv = adjugate / det. When det is 0 the matrix and its
// cofactors are written to the listing and Ainv is set to zero; the caller
// tests det.
void Invert3(const Mat3f& a, float& det, Mat3f& ainv);
// The same for an integer matrix; each element of Minv is the adjugate
// element divided by det, truncating (exact for det = +-1).
void IntegerInverse3(const Mat3i& m, int& det, Mat3i& minv);

// Length of the fractional vector v in the metric G: q = v^T G v, returns
// sqrt(q). Only the lower triangle and diagonal of G are read.
float MetricLength(const Mat3f& g, const Vec3f& v, float& q);

// Eigenvalues d and eigenvectors (columns of V) of the symmetric A by cyclic
// Jacobi rotations; A is overwritten (it ends nearly diagonal). ok = 1 when
// converged, 0 after 50 sweeps or for an all-zero diagonal.
void JacobiEigen3(Mat3f& a, Vec3f& d, Mat3f& v, int& ok);

// For a symmetric positive-definite n x n matrix packed by rows of its upper
// triangle ((1,1), (1,2) ... (1,n), (2,2) ...): the Cholesky factor
// U^T U = A in place, the solution of A x = b (b is replaced by x), then
// A^-1 in place, packed the same way. status -1 at a pivot <= 0, else 0.
void CholeskySolveInvert(std::span<double> packed, int n, std::span<double> b, int& status);

// |a(i) - b(i)| < 1e-5 for every element of a; b is at least as long.
bool RealArraysEqual(std::span<const float> a, std::span<const float> b);

// ---- scattering --------------------------------------------------------------

// Four-Gaussian X-ray form factor of one species (International Tables
// Vol. C, Table 6.1.1.4), its electron flag and atomic number.
struct FormFactorCoefficients {
    float a[4] = {0, 0, 0, 0};
    float b[4] = {0, 0, 0, 0};
    float c = 0;
    int electron = 0; // > 0: electron-diffraction data
    int z = 0;
};

// f(s2) at s2 = (sin theta / lambda)^2. With the electron flag set, the
// Mott-Bethe conversion 0.023934 (Z - f) / s2 (in Angstrom); at s2 = 0 the
// limit of that expression for a neutral atom, 0.023934 sum a_k b_k.
float ScatteringFactor(const FormFactorCoefficients& sp, float s2);

// ---- Bessel ratio and phase probabilities ----------------------------------

float BesselRatio(float x);                // piecewise fit to I1(x)/I0(x), odd in x
float BesselRatioExtended(float x);        // the same with a line above 99
float InverseBesselRatio(float m);         // x with I1(x)/I0(x) = m, piecewise fit
float InverseBesselRatioExtended(float m); // the same with a line above 0.9949
float BesselRatioPoly(float x);            // I1/I0 from the polynomials of Abramowitz & Stegun 9.8
float InverseBesselRatioPoly(float m);     // bracketing and bisection on BesselRatioPoly
// I0(x) for |x| < 3.75; sqrt|x| exp(-|x|) I0(x) above (Abramowitz & Stegun 9.8.1-2).
float BesselI0Split(float x);
// I0(x) everywhere.
float BesselI0(float x);

float ClampedAtanh(float x);
void RationalSaturation(float x, float& y);
// Pearson coefficient of the first n pairs; 0 for n < 2 or a constant set.
void CorrelationCoefficient(std::span<const float> x, std::span<const float> y, int n, float& r);

// Concentration X of a phase distribution with figure of merit m:
// acentric m = I1(X)/I0(X), centric m = tanh X.
float InverseBesselRatioBisect(float m);
float InverseTanhBisect(float m);

// Hendrickson-Lattman coefficients A = X cos phi, B = X sin phi,
// C = X cos 2 phi, D = X sin 2 phi from fom and phase (degrees). A fom
// below 0.001 is set to 0 and gives four zeros.
void HLCoefficientsFromFom(int acentric, float& fom, float phase, float& a, float& b, float& c, float& d);

// ---- integers ---------------------------------------------------------------

// m (m + 1) ... n; 1 when n < m; m = -1 is taken as 2 (so n! for n >= 2).
std::int64_t PartialProduct(int n, int m);
// n! / (k! (n - k)!) from two partial products; C(n, 0) = 1.
std::int64_t BinomialCoefficient(int n, int k);
// The RANDU multiplicative step: newSeed = seed * 65539 modulo 2^31,
// r = newSeed / 2^31.
void RanduStep(std::int32_t seed, std::int32_t& newSeed, float& r);
// min(|a - b|, 360 - |a - b|) for angles in degrees.
int AngleDifference(int a, int b);

// Packed indices: v = |code| = (a + 4096) 2^18 + (b + 4096) 32 + (c + 1).
void UnpackIndexCode(std::int32_t code, int& a, int& b, int& c);
// code = h 2^18 + (k + 256) 512 + (l + 256).
void UnpackHkl(std::int32_t code, int& h, int& k, int& l);

} // namespace vek
