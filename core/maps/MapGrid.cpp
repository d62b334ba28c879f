// Choice of the map grid and the small grid, fraction and phase helpers.
#include "core/maps/MapGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/Summary.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

MapModuleBlock MapModule;
MapGridInputsBlock MapGridInputs;
PeakStencilBlock PeakStencil;

namespace {

// Grid sizes beyond this many points per axis are never wanted; the cap
// only keeps a zero or absurd step from overflowing the integer count.
constexpr double kMaxAxisPoints = 1.0e6;

bool OnlyFactors235(int32_t n) {
    if (n <= 1) return false;
    for (int p : {2, 3, 5})
        while (n % p == 0) n /= p;
    return n == 1;
}

// Divisions of one axis of edge e (Å) for step s and largest index m:
// at least 2m + 1 points, even on c, prime factors 2, 3 and 5 only. A step
// of 0 or less (no resolution known) leaves the count to the indices.
int32_t AxisDivisions(float e, float s, int32_t m, bool cAxis) {
    int32_t n = 0;
    if (s > 0.0f) {
        const double q = std::floor(static_cast<double>(e / s) + 0.5);
        n = static_cast<int32_t>(std::clamp(q, 0.0, kMaxAxisPoints));
    }
    if (n <= 2 * m) n = 2 * m + 1;
    if (cAxis && n % 2 != 0) ++n;
    while (!OnlyFactors235(n)) n += cAxis ? 2 : 1;
    return n;
}

void GridFromStep(float s) {
    const auto& cell = CrystalData.cell;
    auto& g = MapGrids.MapGrid;
    for (int axis = 0; axis < 3; ++axis)
        g[static_cast<std::size_t>(axis)] = AxisDivisions(cell(axis + 1), s, ReflectionCounts.HklMax[axis], axis == 2);
}

float MeanGridSpacing() {
    const auto& cell = CrystalData.cell;
    const auto& g = MapGrids.MapGrid;
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t n = g[static_cast<std::size_t>(axis)];
        if (n > 0) sum += cell(axis + 1) / static_cast<float>(n);
    }
    return sum / 3.0f;
}

// d (Å) of the largest s^2 of the stored reflections.
float ResolutionOfData() {
    const float s2 = ReflLimits.MaxS2;
    return s2 > 0.0f ? 0.5f / std::sqrt(s2) : 0.0f;
}

// Step candidate of the automatic rule (before the 1 Å cap).
float AutomaticStep(float d) {
    const auto& in = MapGridInputs;
    float s = 1.0f / 3.0f;
    if (in.LowResolutionFlag != 0 && in.KeepFineStep <= 0) {
        s = ReflectionCounts.SizeClass >= 4 ? d / 3.0f : 1.0f / 3.0f;
    } else if (ResolutionStatistics.effectiveResolution > in.EffectiveResolutionLimit &&
               ResolutionStatistics.completenessFraction > 0.8f) {
        s = 0.25f;
    }
    // Keep the grid near 320 points per edge or fewer. The caller caps the
    // step at 1 Å, so the search ends there: a huge (or infinite) cell must
    // not keep it going.
    const auto& cell = CrystalData.cell;
    const float abc = cell(1) * cell(2) * cell(3);
    if (s > 0.0f)
        while (s <= 1.0f && (320.0f * s) * (320.0f * s) * (320.0f * s) < abc) s += 0.03f;
    return s;
}

} // namespace

void FillPeakStencil() { PeakStencil.Offsets = PeakStencilOffsets; }

void ChooseFftGrid() {
    auto& C = ReflectionCounts;
    auto& M = MapModule;
    float d = C.ResolutionLimit;
    float s = 0.0f;
    if (M.GridStep < 0.0f) {
        s = -M.GridStep;
    } else {
        switch (M.MapGridMode) {
        case 1: s = d / 3.0f; break;
        case 2: s = 0.5f; break;
        case 3: s = d / 2.0f; break;
        default: s = AutomaticStep(d); break;
        }
        s = std::min(s, 1.0f);
    }
    // Differences of a substructure: the step follows the data's own
    // resolution, whatever was asked.
    if (C.DerivativeKind != 0) {
        const float dData = ResolutionOfData();
        if (dData > 0.0f) {
            d = dData;
            C.ResolutionLimit = d;
        }
        s = C.DerivativeKind == 1 ? 0.9f : d / 3.0f;
    }
    GridFromStep(s);
    // A step of 0 or less (no resolution known) must not become a step
    // fixed by the caller: the mean spacing of the grid stands for it.
    M.GridStep = s > 0.0f ? s : MeanGridSpacing();
    if (C.DerivativeKind == 2) {
        FitGridToSymmetry(d);
        M.GridStep = MeanGridSpacing();
    }
}

void ChooseFftGridByStep() {
    auto& M = MapModule;
    if (M.GridFitMode == 1) {
        float d = ResolutionOfData();
        FitGridToSymmetry(d);
        M.GridStep = MeanGridSpacing();
    } else {
        GridFromStep(std::fabs(M.GridStep));
        while (MapGrids.MapGrid[0] > 300) {
            // Coarsen the step; a fixed (negative) step keeps its sign.
            M.GridStep += M.GridStep < 0.0f ? -0.02f : 0.02f;
            GridFromStep(std::fabs(M.GridStep));
        }
        if (M.GridFitMode == 0) {
            float d = ResolutionOfData();
            FitGridToSymmetry(d);
        }
    }
    FillPeakStencil();
}

FftSizeChoice FftFriendlyMultiple(int32_t n, int32_t m) {
    FftSizeChoice best;
    if (m <= 0) return best;
    const int64_t first = static_cast<int64_t>(m) * ((std::max<int64_t>(n, 0) + m - 1) / m);
    for (int64_t candidate = first; candidate <= 2 * first; candidate += m) {
        if (candidate <= 0) continue;
        int64_t rest = candidate, sum = 0;
        for (int p : {2, 3, 5, 7, 11}) {
            while (rest % p == 0) {
                rest /= p;
                sum += p;
            }
        }
        if (rest != 1) continue;
        const int64_t cost = candidate * sum;
        if (cost < best.Cost) {
            best.Cost = cost;
            best.Size = static_cast<int32_t>(candidate);
        }
    }
    if (best.Size == 0) best.Cost = 1000000;
    return best;
}

void FitGridToSymmetry(float& d) {
    const auto& cell = CrystalData.cell;
    const auto& S = SymmetryData;
    auto& g = MapGrids.MapGrid;
    const int perElement = MapModule.FineGridFlag >= 1 ? 3 : 2;
    std::array<int32_t, 3> divisor{};
    for (int axis = 1; axis <= 3; ++axis) {
        const double q = d > 0.0f ? std::trunc(static_cast<double>(cell(axis) / d)) : kMaxAxisPoints;
        const int32_t n0 = perElement * static_cast<int32_t>(std::clamp(q, 0.0, kMaxAxisPoints)) + 1;
        // Each screw, glide or centring translation p/q along the axis
        // needs a multiple of q points; odd multiples are doubled.
        int32_t m = 2;
        auto need = [&m](float t) {
            const int n24 = TranslationIn24(static_cast<double>(t));
            if (n24 != 0) m = std::lcm(m, 24 / std::gcd(n24, 24));
        };
        for (int j = 1; j <= S.opCount; ++j) need(S.trans(j)(axis));
        for (int c = 1; c <= LatticeCentringCount(latticeType); ++c) need(LatticeCentringVector(latticeType, c)(axis));
        if (m % 2 != 0) m *= 2;
        divisor[static_cast<std::size_t>(axis - 1)] = m;
        g[static_cast<std::size_t>(axis - 1)] = FftFriendlyMultiple(n0, m).Size;
    }
    // An axis without a size, or with one the translations do not divide.
    int32_t misfit = 0;
    for (std::size_t i = 0; i < 3; ++i) misfit += (g[i] < 1 || g[i] % divisor[i] != 0) ? 1 : 0;
    if (misfit != 0) WriteListing(" GRID does not fit symmetry restrictions");
}

std::complex<float> CosSinOfNonZero(float phi) { return {std::cos(phi), std::sin(phi)}; }

float PhaseOfComplex(float a, float b) {
    if (std::sqrt(a * a + b * b) <= 1.0e-7f) return 0.0f;
    return std::atan2(b, a);
}

float SnapCentricPhase(int32_t p, float& phase) {
    const int32_t base = ((std::abs(p) - 1) % 12) * 15;
    const int32_t x = static_cast<int32_t>(std::lround(phase)) - base;
    // Circular distance to 0 of an angle in whole degrees, for any sign and size.
    auto distance = [](int32_t a) {
        const int32_t r = ((a % 360) + 360) % 360;
        return std::min(r, 360 - r);
    };
    float result = static_cast<float>(distance(x - 180) < distance(x) ? base + 180 : base);
    if (result <= 0.01f) result += 360.0f;
    phase = result;
    return result;
}

bool InStoredHalf(int32_t i1, int32_t i2, int32_t i3) {
    if (i3 > 0) return i1 >= 0;
    if (i3 < 0) return i1 > 0;
    return i1 > 0 || (i1 == 0 && i2 > 0);
}

float FractionalPart(float x) {
    float f = x - std::trunc(x);
    if (f < 0.0f) f += 1.0f;
    return f;
}

float SiteWeight(const Vec3f& x, int mode) {
    const auto& S = SymmetryData;
    if ((1 + S.centro) * S.opCount * LatticeCentringCount(latticeType) == 1) return 1.0f;
    SiteSymmetryList list;
    std::array<float, 11> in{}, out{};
    std::array<int, 10> codes{};
    in[0] = x(1);
    in[1] = x(2);
    in[2] = x(3);
    SpecialPositionConstraints(list, in, out, codes, std::string(), 0, 0, mode);
    return out[10] > 0 ? out[10] : 1.0f;
}

float MetricDot(const Vec3f& x, const Vec3f& y, const Mat3f& g) {
    float sum = 0.0f;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) sum += x(i) * g(i, j) * y(j);
    return sum;
}

void NearestLatticeImage(Vec3f& x, const Vec3f& reference) {
    Vec3f best = x;
    float bestLength = 0.0f;
    bool first = true;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = -2; k <= 2; ++k) {
                const Vec3f image{x(1) + static_cast<float>(i), x(2) + static_cast<float>(j), x(3) + static_cast<float>(k)};
                const Vec3f diff{image(1) - reference(1), image(2) - reference(2), image(3) - reference(3)};
                float q = 0.0f;
                const float length = MetricLength(CrystalData.metricG, diff, q);
                if (first || length < bestLength) {
                    first = false;
                    bestLength = length;
                    best = image;
                }
            }
    x = best;
}

} // namespace vek
