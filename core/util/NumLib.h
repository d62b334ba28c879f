// General routines of the numerical library (after Numerical Recipes in
// Fortran 90, Press et al. 1996): LU and Cholesky decomposition, solution
// and inversion, least squares through the normal equations, inversion on
// an augmented matrix, Chebyshev approximation, Ridders' numerical
// derivative and small vector routines. Matrices are Array2 (1-based,
// column-major). Numerical failures come back as an integer status; broken
// preconditions (size mismatches, a zero step) stop the run through the
// checks of NumericalAssert.h.
#pragma once

#include "core/util/Array.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vek {

// ---- linear algebra (double precision unless named _sp) ---------------------

// LU decomposition with implicit partial pivoting, in place; indx(j) is the
// pivot row of column j, d the sign of the row permutation. status 0, or -1
// for a row of zeros (a unchanged). An exactly zero pivot becomes 1e-20.
void ludcmp(Array2<double>& a, Array1<std::int32_t>& indx, double& d, int& status);
// Solves A x = b with the factors of ludcmp; b is replaced by x.
void lubksb(const Array2<double>& a, const Array1<std::int32_t>& indx, Array1<double>& b);
// Inverse of the n x n matrix formed by the first n rows of a (n = its
// column count); a is unchanged. status -1 for a row of zeros (inverse not
// written).
void lu_inverse(const Array2<double>& a, Array2<double>& inverse, int& status);

// Cholesky A = L L^T of the symmetric a (upper triangle read): L below the
// diagonal of a, its diagonal in p. status = 1 when A is not positive
// definite; the status is not cleared on success (the caller sets it).
void choldc(Array2<double>& a, Array1<double>& p, int& status);
// Solves A x = b from the factor of choldc.
void cholsl(const Array2<double>& a, const Array1<double>& p, const Array1<double>& b, Array1<double>& x);
// L^-1 (lower triangular) from the factor of choldc.
Array2<double> chol_factor_inverse(int n, const Array2<double>& a, const Array1<double>& p);
// Least squares min |A x - b| through A^T A x = A^T b. status 1 when A^T A is
// not positive definite (x not written).
void normal_eq_lsq(const Array2<double>& a, const Array1<double>& b, Array1<double>& x, int& status);
// Gauss-Jordan inversion of the n x n a without row exchanges; a zero pivot
// is repaired by adding the next row. Failure: "Matrix is non - invertible"
// on standard output, zero inverse, status -1.
void augmented_inverse_sp(const Array2<float>& a, Array2<float>& inverse, int n, int& status);

// ---- Chebyshev approximation and derivative ---------------------------------

// Clenshaw evaluation of sum c(j) T_{j-1}(y) - c(1)/2 at y = (2x - a - b)/(b - a).
float cheb_eval(float a, float b, std::span<const float> c, float x);
// n coefficients of the function on [a, b]; f maps a vector of abscissae to
// their values and is called once.
std::vector<float> cheb_fit(float a, float b, int n,
                            const std::function<std::vector<float>(std::span<const float>)>& f);
// Coefficients of the derivative of the series c on [a, b].
std::vector<float> cheb_deriv(float a, float b, std::span<const float> c);
// Derivative of f at x by Ridders' extrapolation from the initial step h;
// err receives the error estimate. h = 0 stops ("dfridr arg").
float dfridr(const std::function<float(float)>& f, float x, float h, float& err);

// ---- small vector routines ------------------------------------------------------

int first_min_index_sp(std::span<const float> v); // 1-based; 1 for an empty vector
int first_max_index_dp(std::span<const double> v);
std::vector<float> geometric_series_sp(float first, float q, int n);
std::vector<float> arith_series_sp(float first, float d, int n);
std::vector<double> arith_series_dp(double first, double d, int n);
std::vector<std::int32_t> arith_series_int(std::int32_t first, std::int32_t d, int n);
std::vector<std::int32_t> running_sum_int(std::span<const std::int32_t> v, std::optional<std::int32_t> start = {});
std::vector<float> running_sum_sp(std::span<const float> v, std::optional<float> start = {});
Array2<double> outer_product_dp(std::span<const double> a, std::span<const double> b);
void exchange_int(std::int32_t& a, std::int32_t& b);
void exchange_sp(float& a, float& b);
// Contents of two vectors of equal length (a mismatch stops, tag "swap").
void exchange_vec4(std::span<std::uint32_t> a, std::span<std::uint32_t> b);
void exchange_vec8(std::span<std::uint64_t> a, std::span<std::uint64_t> b);

} // namespace vek
