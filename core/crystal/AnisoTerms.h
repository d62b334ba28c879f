// The anisotropic displacement of an atom as the core's shared model arrays
// keep it: the beta coefficients of its temperature factor
//   exp(-(b11 h^2 + b12 hk + b13 hl + b22 k^2 + b23 kl + b33 l^2)),
// stored 11, 12, 13, 22, 23, 33 (the cross terms thus carry the factor 2),
// while atom records keep U in square angstroms, 11, 22, 33, 12, 13, 23.
// b_ij = 2 pi^2 a*_i a*_j U_ij (twice that off the diagonal), with the
// conversion factors of the current cell (CrystalData).
#pragma once

#include <array>

namespace vek {

// Beta terms of U; false (terms 0) for an isotropic atom (U11 not above 0)
// or when no cell is set up to convert with.
bool BetaTermsFromU(const std::array<float, 6>& u, std::array<float, 6>& beta);

// U of beta terms (zero without a cell).
std::array<float, 6> UFromBetaTerms(const std::array<float, 6>& beta);

} // namespace vek
