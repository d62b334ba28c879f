// Conversions of displacement parameters at the boundary of the structure
// files: the dimensionless anisotropic coefficients beta(ij) of
// exp(-sum beta(ij) h(i) h(j)), the Uij and Uiso of the exchange formats
// (Å²) and the isotropic B (Å²). Six-component tensors are ordered 11, 22,
// 33, 12, 13, 23. (International Tables Vol. C, 8.1; Trueblood et al.,
// Acta Cryst. A52 (1996) 770.)
#pragma once

#include <array>

#include "core/crystal/UnitCell.h"

namespace vek {

using Tensor6 = std::array<float, 6>;

inline constexpr float kTwoPiSquared = 19.73921f;
inline constexpr float kEightPiSquared = 78.95684f;
inline constexpr float kInverseEightPiSquared = 0.012665147f;

// beta(ij) = 2 pi² U(ij) a(i)* a(j)*; gStar from ReciprocalMetricTensor and
// recip from ReciprocalCell of the same cell.
Tensor6 UijToBeta(const Tensor6& u, const Mat3f& gStar, const std::array<float, 6>& recip);
// The exact inverse of UijToBeta (no guard: the cell must be valid).
Tensor6 BetaToUij(const Tensor6& beta, const Mat3f& gStar, const std::array<float, 6>& recip);
// Equivalent isotropic B: 4/3 sum beta(ij) G(ij), G the direct metric tensor.
float BetaToBeq(const Tensor6& beta, const Mat3f& g);
float UisoToBiso(float u);
float BisoToUiso(float b);
// The symmetric tensor of the six values is positive definite (leading
// diagonal terms, every 2x2 principal minor and the determinant above 0).
bool BetaPositiveDefinite(const Tensor6& beta);

// The same conversions from the six cell parameters.
Tensor6 UijToBetaOfCell(const Tensor6& u, const CellParams& cell);
Tensor6 BetaToUijOfCell(const Tensor6& beta, const CellParams& cell);
float BetaToBeqOfCell(const Tensor6& beta, const CellParams& cell);

} // namespace vek
