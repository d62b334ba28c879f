#include "core/crystal/CheshireRegion.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

CheshireDataBlock CheshireData;
CheshireConditionsBlock CheshireConditions;

namespace {

constexpr float kPi = 3.14159265f;

// The special values a component snaps to, and what it becomes.
constexpr std::array<float, 5> kSnapFrom{0.0f, 0.333333f, 0.5f, 0.666666f, 1.0f};
constexpr std::array<float, 5> kSnapTo{0.0f, 0.333333f, 0.5f, 0.666666f, 0.0f};
constexpr float kSnapTolerance = 0.05f;
constexpr float kMargin = 0.01f;

// The region walk shared by the tolerant and the strict tests.
int32_t RegionTest(const std::array<float, 3>& s, bool strict) {
    const auto& C = CheshireConditions;
    for (int axis = 1; axis <= 3; ++axis) {
        for (int side = 1; side <= 2; ++side) {
            const int32_t n = C.CondCount(axis, side);
            if (n <= 0) continue;
            const float t = s[static_cast<std::size_t>(axis - 1)];
            auto holds = [&](int k) {
                const float v = C.Bound(axis, side, k, s);
                if (strict) return side == 1 ? t > v : t < v;
                return side == 1 ? t >= v - kMargin : t <= v + kMargin;
            };
            bool ok = false;
            if (C.CondAllMustHold == 1 && axis <= 2) {
                ok = true;
                for (int k = 1; k <= std::min(n, 4); ++k) ok = ok && holds(k);
            } else {
                ok = holds(1) || (n >= 2 && holds(2));
            }
            if (!ok) return 0;
        }
    }
    return 1;
}

// The text of an Euler-angle limit.
std::string LimitText(float limit) {
    switch (static_cast<int>(std::lround(10.0f * limit))) {
    case 0: return "0)";
    case 5: return "Pi/6)";
    case 10: return "Pi/3)";
    case 16: return "Pi/2)";
    case 21: return "2Pi/3)";
    case 31: return "Pi)";
    case 63: return "2Pi)";
    default: return FormatF(limit, 5, 2) + ")";
    }
}

std::string Row(const Mat3f& m, int i) { return FormatF(m(i, 1), 7, 3) + FormatF(m(i, 2), 7, 3) + FormatF(m(i, 3), 7, 3); }

} // namespace

float CheshireConditionsBlock::Bound(int axis, int side, int k, const std::array<float, 3>& t) const {
    const std::size_t i = Slot(axis, side, k);
    return (CondCoefX[i] * t[0] + CondCoefY[i] * t[1] + CondCoefZ[i] * t[2] + CondConst[i]) * CondScale[i];
}

void CheshireConditionsBlock::Set(int axis, int side, int k, float a, float b, float c, float d, float m) {
    const std::size_t i = Slot(axis, side, k);
    CondCoefX[i] = a;
    CondCoefY[i] = b;
    CondCoefZ[i] = c;
    CondConst[i] = d;
    CondScale[i] = m;
}

namespace {

// Whether the permitted origin shifts hold one with the given in-plane
// components (any z), or one of 1/2 along the axis alone.
bool HasInPlaneShift(float x, float y) {
    const auto& O = SymmetryData.originTranslations;
    for (int32_t k = 1; k <= std::min<int32_t>(O.count, kMaxOriginTranslations); ++k) {
        const auto kk = static_cast<std::size_t>(k);
        if (std::fabs(O.x(kk) - x) < 0.01f && std::fabs(O.y(kk) - y) < 0.01f) return true;
    }
    return false;
}

bool HasHalfShiftAlong(std::size_t axis) {
    const auto& O = SymmetryData.originTranslations;
    for (int32_t k = 1; k <= std::min<int32_t>(O.count, kMaxOriginTranslations); ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const std::array<float, 3> v{O.x(kk), O.y(kk), O.z(kk)};
        bool alone = std::fabs(v[axis] - 0.5f) < 0.01f;
        for (std::size_t j = 0; j < 3 && alone; ++j)
            if (j != axis && std::fabs(v[j]) >= 0.01f) alone = false;
        if (alone) return true;
    }
    return false;
}

} // namespace

void CheshireSetup(int32_t mode) {
    auto& X = CheshireData;
    const auto& S = SymmetryData;
    const float step = mode == 1 ? 1.0f / 3.0f : X.MapResolution / 3.0f;
    X.Symbol = LowerCaseCopy(Padded(S.symbol, 16));
    // Per axis: searched (flag 1) unless the origin is free along it (a
    // polar axis), and the divisor of the edge (the origins at 0 and 1/2).
    // Trigonal, hexagonal and cubic groups take the divisor 2 only along
    // an axis with an origin shift of 1/2 of its own.
    const bool fromTable = S.crystalSystem >= 5 && mode != 3;
    const int32_t polar = S.centro == 1 ? 0 : S.polarCode;
    const std::array<int32_t, 3> digit{polar / 100 % 10, polar / 10 % 10, polar % 10};
    std::array<float, 3> flag{}, divisor{};
    for (std::size_t i = 0; i < 3; ++i) {
        const bool free = digit[i] == 1;
        flag[i] = mode == 3 || !free ? 1.0f : 0.0f;
        divisor[i] = mode == 3 && free ? 1.0f : 2.0f;
        if (fromTable && !free) divisor[i] = HasHalfShiftAlong(i) ? 2.0f : 1.0f;
    }
    for (int i = 1; i <= 3; ++i) X.Cell[static_cast<std::size_t>(i - 1)] = CrystalData.cell(i);
    X.CheshireCell = X.Cell;
    X.Transform = Mat3f::Identity();
    Mat3f div = Mat3f::FromRows(1, 1, 1, 1, 1, 1, 1, 1, 1);
    for (int i = 1; i <= 3; ++i) div(i, i) = divisor[static_cast<std::size_t>(i - 1)];
    const bool tetragonal = S.crystalSystem == 4;
    // Hexagonal axes with origins at (1/3, 2/3) and (2/3, 1/3) in the
    // plane: the rhombus spanned by those two shifts, edges a / sqrt 3.
    const bool thirds = S.crystalSystem == 5 && mode != 3 && flag[0] == 1.0f && flag[1] == 1.0f &&
                        (HasInPlaneShift(1.0f / 3.0f, 2.0f / 3.0f) || HasInPlaneShift(2.0f / 3.0f, 1.0f / 3.0f));
    if (tetragonal) {
        X.Transform(1, 2) = 1.0f;
        X.Transform(2, 1) = -1.0f;
        div(1, 2) = div(2, 1) = 2.0f;
    }
    if (thirds) {
        X.Transform = Mat3f::FromRows(1.0f / 3.0f, 2.0f / 3.0f, 0, 2.0f / 3.0f, 1.0f / 3.0f, 0, 0, 0, 1);
        div = Mat3f::FromRows(1, 1, 1, 1, 1, 1, 1, 1, divisor[2]);
        divisor[0] = divisor[1] = std::sqrt(3.0f);
    }
    for (std::size_t i = 0; i < 3; ++i) X.CheshireCell[i] = flag[i] * X.CheshireCell[i] / divisor[i];
    for (std::size_t i = 0; i < 3; ++i) {
        const float edge = X.CheshireCell[i];
        if (flag[i] == 1.0f && edge > 0.0f) {
            X.GridPoints[i] = static_cast<int32_t>(edge / step) + 1;
            X.Grid[i] = step / edge;
        } else {
            X.GridPoints[i] = 1;
            X.Grid[i] = 0.0f;
        }
    }
    if (tetragonal) X.CheshireCell[0] = X.CheshireCell[1] = std::sqrt(2.0f) * X.CheshireCell[0];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) X.Transform(i, j) /= div(i, j);
    for (int i = 1; i <= 3; ++i) X.Transform(i, i) *= flag[static_cast<std::size_t>(i - 1)];
    X.EulerLimits = {2.0f * kPi, kPi, 2.0f * kPi};
}

void ShowCheshireSetup() {
    const auto& X = CheshireData;
    std::string symbol = Padded(X.Symbol, 16);
    if (!symbol.empty()) symbol[0] = UpperCaseCharOf(symbol[0]);
    auto three = [](const std::array<float, 3>& v, int d) { return FormatF(v[0], 6, d) + FormatF(v[1], 6, d) + FormatF(v[2], 6, d); };
    WriteListing("   Space Group:  " + symbol);
    WriteListing("          Cell: " + three(X.Cell, 2) + "    Transformation Matrix " + Row(X.Transform, 1));
    WriteListing(" Cheshire cell: " + three(X.CheshireCell, 2) + "          from Cell       " + Row(X.Transform, 2));
    WriteListing("          Grid: " + three(X.Grid, 3) + "      to Cheshire cell    " + Row(X.Transform, 3));
    std::string points = "   Grid points: ";
    for (int32_t n : X.GridPoints) points += FormatI(n, 3) + "   ";
    WriteListing(points);
    WriteListing("");
    std::string euler = " Conditions on Eulerian Angles :" + std::string(10, ' ');
    for (float limit : X.EulerLimits) euler += "(0," + LimitText(limit) + std::string(5, ' ');
    WriteListing(euler);
    PrintCheshireConditions();
    WriteListing(" " + std::string(78, '+'));
}

void SetTranslationSearchAxes() {
    const Mat3f& T = CheshireData.Transform;
    auto& C = CheshireConditions;
    C.Reset();
    const bool diagonal = T(1, 2) == 0 && T(1, 3) == 0 && T(2, 1) == 0 && T(2, 3) == 0 && T(3, 1) == 0 && T(3, 2) == 0;
    if (diagonal) {
        for (int i = 1; i <= 3; ++i) {
            if (T(i, i) == 0) continue;
            C.CondCount(i, 2) = 1;
            C.Set(i, 2, 1, 0, 0, 0, 1.0f, T(i, i));
        }
        return;
    }
    const int nonZeroThird = (T(3, 1) != 0) + (T(3, 2) != 0) + (T(3, 3) != 0);
    if (nonZeroThird == 1) {
        C.CondCount(3, 2) = 1;
        C.Set(3, 2, 1, 0, 0, 0, 1.0f, 0.5f);
    }
    if (T(1, 1) == 0) return;
    if (T(1, 1) > 0.4f) {
        // Between the lines y = x and y = 1 - x: either bound of a side.
        C.Set(2, 1, 1, 1.0f, 0, 0, 0, 1.0f);
        C.Set(2, 1, 2, -1.0f, 0, 0, 1.0f, 1.0f);
        C.Set(2, 2, 1, -1.0f, 0, 0, 1.0f, 1.0f);
        C.Set(2, 2, 2, 1.0f, 0, 0, 0, 1.0f);
    } else {
        // The rhombic in-plane cell: every bound of a side.
        C.CondAllMustHold = 1;
        C.Set(2, 1, 1, 0.5f, 0, 0, 0, 1.0f);
        C.Set(2, 1, 2, 2.0f, 0, 0, -1.0f, 1.0f);
        C.Set(2, 2, 1, 2.0f, 0, 0, 0, 1.0f);
        C.Set(2, 2, 2, 0.5f, 0, 0, 0.5f, 1.0f);
    }
    C.CondCount(2, 1) = C.CondCount(2, 2) = 2;
}

int32_t CheckTranslationInRegion(const std::array<float, 3>& t) {
    std::array<float, 3> s = t;
    for (float& v : s)
        for (std::size_t j = 0; j < kSnapFrom.size(); ++j)
            if (std::fabs(v - kSnapFrom[j]) < kSnapTolerance) {
                v = kSnapTo[j];
                break;
            }
    return RegionTest(s, false);
}

int32_t CheckTranslationStrictlyInRegion(const std::array<float, 3>& t) { return RegionTest(t, true); }

int32_t CheckTranslationCentringLimit(const std::array<float, 3>& t) {
    const std::string lattice = LowerCaseCopy(Padded(SymmetryData.symbol, 1));
    switch (lattice[0]) {
    case 'a': case 'b': case 'i': return t[2] <= 0.5f ? 1 : 0;
    case 'c': return t[1] <= 0.5f ? 1 : 0;
    case 'f': return t[0] <= 0.5f && t[1] <= 0.5f && t[2] <= 0.5f ? 1 : 0;
    case 'r': return t[1] <= 0.333f ? 1 : 0;
    default: return 1;
    }
}

void PrintCheshireConditions() {
    const auto& C = CheshireConditions;
    if (C.CondAllMustHold == 1) return;
    bool any = false;
    for (int32_t n : C.CondCountTable) any = any || n > 0;
    if (!any) return;
    WriteListing("");
    WriteListing(" Conditions on Cheshire cell :");
    const char letters[] = {'x', 'y', 'z'};
    for (int axis = 1; axis <= 3; ++axis) {
        for (int side = 1; side <= 2; ++side) {
            const int32_t n = C.CondCount(axis, side);
            if (n <= 0) continue;
            const std::string letter(1, letters[axis - 1]);
            const std::string bound = side == 1 ? "min)" : "max)";
            WriteListing(FormatI(n, 4) + " condition(s) on " + letter + "(" + bound);
            for (int k = 1; k <= std::min(n, 4); ++k) {
                const std::size_t i = CheshireConditionsBlock::Slot(axis, side, k);
                WriteListing(std::string(5, ' ') + letter + "(" + bound + " " + (side == 1 ? ">" : "<") + " [ (" +
                             FormatF(C.CondCoefX[i], 5, 2) + " * x ) + (" + FormatF(C.CondCoefY[i], 5, 2) + " * y ) + (" +
                             FormatF(C.CondCoefZ[i], 5, 2) + " * z ) +" + FormatF(C.CondConst[i], 5, 2) + " ] *" + FormatF(C.CondScale[i], 5, 2));
            }
        }
    }
}

void NormaliseIndexSign(const std::array<float, 3>& v, std::array<int32_t, 3>& h) {
    for (std::size_t i = 0; i < 3; ++i) h[i] = static_cast<int32_t>(v[i] > 0 ? v[i] + 0.5f : v[i] - 0.5f);
    const int32_t first = h[0] != 0 ? h[0] : h[1] != 0 ? h[1] : h[2];
    if (first < 0)
        for (int32_t& x : h) x = -x;
}

} // namespace vek
