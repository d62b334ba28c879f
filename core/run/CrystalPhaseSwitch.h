// Switch of the current crystal phase, and the cell and resolution set-up
// that the simulated annealing starts from.
#pragma once

#include <cstdint>

#include "core/crystal/UnitCell.h" // OrthMatrix_AstarX, the other convention of the pair
#include "core/util/Matrix3.h"

namespace vek {

// The two orthogonalisation matrices of the current cell kept for the
// annealing: fractional coordinates times Orth give Cartesian ångström.
struct AnnealingCellBlock {
    Mat3f AstarX = Mat3f::Identity(); // x along a*, z along c
    Mat3f Alt = Mat3f::Identity();    // x along a, z along c*
    void Reset() { *this = AnnealingCellBlock{}; }
};
extern AnnealingCellBlock AnnealingCell;

// The alternative convention to the crystal library's OrthMatrix_AstarX:
// x along a, z along c*.
Mat3f OrthMatrix_Alt(const std::array<float, 6>& cell);

// Stores the current crystal data into crystal-phase record `phase` (0 to
// 5), reorders that phase's species and bond limits and loads the current
// phase. A phase outside 0..5 changes nothing.
void SelectCrystalPhase(int& phase);

} // namespace vek
