// LU factors of a square real matrix in place (Crout's method with
// implicit, scaled partial pivoting), the singular least-squares matrix
// reported.
#pragma once

#include <cstdint>

namespace vek {

// a: n x n stored by columns with leading dimension lda (a[i + j lda],
// 0-based); on return the unit lower factor below the diagonal and the
// upper one on and above it of the row-permuted matrix. pivot[j] (0-based)
// receives the row exchanged with row j; parity +1 or -1 after an even or
// odd number of exchanges. status -1 after " Singular least squares
// matrix " for a row of zeros (nothing changed); a zero pivot becomes 1e-20.
void LuDecomposition(float* a, int32_t n, int32_t lda, int32_t* pivot, float& parity, int32_t& status);

} // namespace vek
