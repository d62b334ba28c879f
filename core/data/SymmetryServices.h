// Two services over the space-group tables of SymmetryData: applying one
// operator to a fractional position while recording the images of one
// position (special positions), and rebuilding the centring list, the real
// rotation matrices and the total operator count from the coded operators.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Matrix3.h"

namespace vek {

// Images of the position last passed with operator 1, one entry per
// operator number (1..192).
struct OperatorImagesBlock {
    std::array<float, 192> x{}, y{}, z{};
    void Reset() { *this = OperatorImagesBlock{}; }
};
extern OperatorImagesBlock OperatorImages;

// image = R(n) position + t(n), without reduction into the cell. With
// match -1 on entry only the image is formed and match becomes 0;
// otherwise the image is recorded as entry n and match is 1 when it lies
// within 0.0001 in every coordinate of the image of an earlier operator.
void ApplyOperator(int32_t n, const Vec3f& position, Vec3f& image, int32_t& match);

// Centring list from the lattice type, real rotation matrices from the
// operator codes, and the total operator count (C + 1) x centrings x N.
void SetCentringAndRotations();

} // namespace vek
