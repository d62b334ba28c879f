// The Cheshire cell of the current space group (the region of distinct
// origin positions), the linear conditions that keep a translation search
// inside one asymmetric region of it, and the region tests of one
// translation. The translation searches of the solve (RELAX) and of the
// molecular replacement read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/util/Matrix3.h"

namespace vek {

// The Cheshire set-up of the current cell and space group.
struct CheshireDataBlock {
    std::array<float, 3> Cell{};          // the cell edges used (Å)
    Mat3f Transform;                      // cell to Cheshire cell, printed row by row
    std::array<float, 3> CheshireCell{};  // edges (Å) of the region of distinct origins
    std::array<float, 3> Grid{};          // search step as a fraction of the Cheshire edge
    std::array<int32_t, 3> GridPoints{3, 3, 3};
    std::array<float, 3> EulerLimits{};   // upper limits (radians) of the Euler angles
    std::string Symbol = std::string(16, ' ');
    // The map resolution of the molecular-replacement set-up: the search
    // step is a third of it when the set-up mode is not 1.
    float MapResolution = 0;
    void Reset() { *this = CheshireDataBlock{}; }
};
extern CheshireDataBlock CheshireData;

// Conditions on a fractional translation t: condition k (1..4) of axis i
// (1 x, 2 y, 3 z) and side j (1 lower, 2 upper) reads
// t_i >= (CondCoefX x + CondCoefY y + CondCoefZ z + CondConst) CondScale
// (lower) or t_i <= ... (upper); a side with CondCount 0 imposes nothing.
// CondAllMustHold 0: a side holds when its first condition holds or, with
// two or more, its second; 1: for x and y every condition of the side must
// hold (z keeps the first-or-second rule). Entries: axis fastest, then
// side, then k.
struct CheshireConditionsBlock {
    std::array<int32_t, 6> CondCountTable{};
    std::array<float, 24> CondCoefX{}, CondCoefY{}, CondCoefZ{}, CondConst{}, CondScale{};
    int32_t CondAllMustHold = 0;

    static constexpr std::size_t Slot(int axis, int side) { return static_cast<std::size_t>((axis - 1) + 3 * (side - 1)); }
    static constexpr std::size_t Slot(int axis, int side, int k) { return Slot(axis, side) + 6 * static_cast<std::size_t>(k - 1); }
    int32_t& CondCount(int axis, int side) { return CondCountTable[Slot(axis, side)]; }
    int32_t CondCount(int axis, int side) const { return CondCountTable[Slot(axis, side)]; }
    // The bound value of condition k of (axis, side) at t.
    float Bound(int axis, int side, int k, const std::array<float, 3>& t) const;
    // Stores condition k of (axis, side).
    void Set(int axis, int side, int k, float a, float b, float c, float d, float m);
    void Reset() { *this = CheshireConditionsBlock{}; }
};
extern CheshireConditionsBlock CheshireConditions;

// Fills CheshireData from the cell and the space group. mode 1: search
// step 1/3 Å; 3: every axis searched, over the whole edge along a polar
// axis; other modes: step MapResolution / 3. A polar axis (origin free
// along it) is not searched outside mode 3. The Euler-angle limits keep
// their defaults (2 pi, pi, 2 pi).
void CheshireSetup(int32_t mode);

// Prints CheshireData and the conditions on the listing.
void ShowCheshireSetup();

// The conditions of CheshireConditions from CheshireData.Transform
// (only its exactly-zero pattern and its diagonal are read); every call
// rewrites them all.
void SetTranslationSearchAxes();

// 1 when t (fractions) lies in the region: each component is first
// snapped, on a copy, to 0, 0.333333, 0.5, 0.666666 (1.0 to 0) when within
// 0.05, and every bound is met within 0.01; else 0.
int32_t CheckTranslationInRegion(const std::array<float, 3>& t);

// The same walk without snapping and with strict comparisons: a
// translation on a bound fails.
int32_t CheckTranslationStrictlyInRegion(const std::array<float, 3>& t);

// 1 when t lies within the half-cell limit of the lattice centring.
int32_t CheckTranslationCentringLimit(const std::array<float, 3>& t);

// " Conditions on Cheshire cell :" and one line per condition; nothing
// when no side has a condition or when CondAllMustHold is set.
void PrintCheshireConditions();

// Nearest integers (halves away from zero) of v, all signs flipped when the
// first non-zero one is negative.
void NormaliseIndexSign(const std::array<float, 3>& v, std::array<int32_t, 3>& h);

} // namespace vek
