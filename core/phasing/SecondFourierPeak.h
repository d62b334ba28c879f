// The second atom of a Patterson solution among the peaks of the current
// Fourier map: each candidate is scored by the Patterson values at the
// vectors it would make with the atoms found so far and with the first
// atom under every permitted origin shift and hand.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// The atoms of the Patterson procedure found so far (fractional x, y, z).
struct PattersonAtomListBlock {
    std::vector<Vec3f> Atoms;
    void Reset() { *this = PattersonAtomListBlock{}; }
};
extern PattersonAtomListBlock PattersonAtomList;

// The sum over the atoms x so far of the smallest Patterson value (first
// map of MapPatterson, NeighbourhoodMaximum in `mode`) at t - R_b frac(x +
// t) over the operators b; 0 without atoms, the largest float for an atom
// when there is no operator.
float SymmetryMinimumScore(const Vec3f& t, int32_t mode);
// The largest over the permitted origin shifts c and signs s of the sum
// over the operators b of the Patterson value at x - R_b frac(s t + c); 0
// without shifts or when every sum is negative.
float SymmetrySumMaximum(const Vec3f& x, const Vec3f& t, int32_t mode);
// Among the 100 highest peaks of the current map, the one with the largest
// SymmetryMinimumScore x SymmetrySumMaximum that lies at least 3 Å from
// every equivalent of the first position (x, y, z) and not on a special
// position (the axis numbered `mode` is not tested); it replaces (x, y, z),
// index and score receive its number and score ("Fourier peak 2"), and the
// smallest Patterson value over the operators at each grid point minus its
// images goes to Mappa.MapSecond. Without one: "Second peak not found",
// index 0 and the position unchanged.
void FindSecondFourierPeak(float& x, float& y, float& z, int32_t mode, int32_t& index, float& score);

// The earlier form: no special-position test, the score the symmetry
// minimum alone, "Fourier peak 2" only with the trace level.
void FindSecondFourierPeakEarlier(float& x, float& y, float& z, int32_t mode, int32_t& index, float& score);

} // namespace vek
