#include "core/model/DisplacementParameters.h"

namespace vek {

Tensor6 UijToBeta(const Tensor6& u, const Mat3f& gStar, const std::array<float, 6>& r) {
    return {(u[0] * kTwoPiSquared) * gStar(1, 1),   (u[1] * kTwoPiSquared) * gStar(2, 2),
            (u[2] * kTwoPiSquared) * gStar(3, 3),   ((u[3] * kTwoPiSquared) * r[0]) * r[1],
            ((u[4] * kTwoPiSquared) * r[0]) * r[2], ((u[5] * kTwoPiSquared) * r[1]) * r[2]};
}

Tensor6 BetaToUij(const Tensor6& b, const Mat3f& gStar, const std::array<float, 6>& r) {
    return {b[0] / (gStar(1, 1) * kTwoPiSquared), b[1] / (gStar(2, 2) * kTwoPiSquared),
            b[2] / (gStar(3, 3) * kTwoPiSquared), b[3] / (r[1] * r[0] * kTwoPiSquared),
            b[4] / (r[0] * kTwoPiSquared * r[2]), b[5] / (r[1] * kTwoPiSquared * r[2])};
}

float BetaToBeq(const Tensor6& b, const Mat3f& g) {
    return (b[0] * g(1, 1) + b[1] * g(2, 2) + b[2] * g(3, 3) + 2 * b[3] * g(1, 2) + 2 * b[4] * g(1, 3) +
            2 * b[5] * g(2, 3)) *
           1.3333334f;
}

float UisoToBiso(float u) { return kEightPiSquared * u; }
float BisoToUiso(float b) { return kInverseEightPiSquared * b; }

bool BetaPositiveDefinite(const Tensor6& b) {
    const float b11 = b[0], b22 = b[1], b33 = b[2], b12 = b[3], b13 = b[4], b23 = b[5];
    if (!(b11 > 0 && b22 > 0 && b33 > 0)) return false;
    if (!(b11 * b22 - b12 * b12 > 0) || !(b11 * b33 - b13 * b13 > 0) || !(b22 * b33 - b23 * b23 > 0)) return false;
    const float det = b11 * (b22 * b33 - b23 * b23) - b12 * (b12 * b33 - b23 * b13) + b13 * (b12 * b23 - b22 * b13);
    return det > 0;
}

Tensor6 UijToBetaOfCell(const Tensor6& u, const CellParams& cell) {
    return UijToBeta(u, ReciprocalMetricTensor(cell), ReciprocalCell(cell));
}

Tensor6 BetaToUijOfCell(const Tensor6& beta, const CellParams& cell) {
    return BetaToUij(beta, ReciprocalMetricTensor(cell), ReciprocalCell(cell));
}

float BetaToBeqOfCell(const Tensor6& beta, const CellParams& cell) { return BetaToBeq(beta, CellMetricTensor(cell)); }

} // namespace vek
