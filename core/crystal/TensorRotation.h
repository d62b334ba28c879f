// Rotation of a symmetric tensor (displacement parameters) by a matrix.
#pragma once

#include <array>

#include "core/util/Matrix3.h"

namespace vek {

// result = R U R^T for the symmetric tensor U given as U11, U12, U13, U22,
// U23, U33; the result in the same order. result may be u itself.
void RotateSymmetricTensor(const Mat3f& r, const std::array<float, 6>& u,
                           std::array<float, 6>& result);

} // namespace vek
