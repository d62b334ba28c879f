// The C-map synthesis and the neighbourhood maximum of a map point.
#include "core/phasing/CmapSynthesis.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <span>
#include <vector>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/BinnedFits.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Sorting.h"

namespace vek {

CmapServicesBlock CmapServices;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The point itself, its 6 face and 12 edge neighbours; no corner.
constexpr std::array<std::array<int32_t, 3>, 19> NeighbourOffsets{{{-1, 0, -1}, {0, -1, -1}, {0, 0, -1}, {0, 1, -1},
                                                                   {1, 0, -1},  {-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0},
                                                                   {0, -1, 0},  {0, 0, 0},   {0, 1, 0},  {1, -1, 0},
                                                                   {1, 0, 0},   {1, 1, 0},   {-1, 0, 1}, {0, -1, 1},
                                                                   {0, 0, 1},   {0, 1, 1},   {1, 0, 1}}};

} // namespace

float NeighbourhoodMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t mode) {
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    if (mode >= 4 || nx < 1 || ny < 1 || nz < 1) return 0.0f;
    const float* m = const_cast<Grid3&>(map).data();
    auto at = [&](int32_t a, int32_t b, int32_t c) {
        return m[static_cast<std::size_t>(a) +
                 static_cast<std::size_t>(nx) * (static_cast<std::size_t>(b) + static_cast<std::size_t>(ny) * c)];
    };
    if (mode >= 1) {
        float best = at(i, j, k);
        for (int32_t s = -1; s <= 1; s += 2)
            for (int32_t t = -1; t <= 1; t += 2) {
                float v;
                if (mode == 1) v = at(i, PositiveModulo(j + s, ny), PositiveModulo(k + t, nz));
                else if (mode == 2) v = at(PositiveModulo(i + s, nx), j, PositiveModulo(k + t, nz));
                else v = at(PositiveModulo(i + s, nx), PositiveModulo(j + t, ny), k);
                best = std::max(best, v);
            }
        return best;
    }
    float best = 0.0f;
    for (const auto& o : NeighbourOffsets)
        best = std::max(best, at(PositiveModulo(i + o[0], nx), PositiveModulo(j + o[1], ny), PositiveModulo(k + o[2], nz)));
    return best;
}

void CmapBinning(int32_t n, int32_t g, int32_t& binSize, int32_t& binCount) {
    // Fewer than ten strong reflections would give a bin size of 0: one
    // reflection a bin at least.
    binSize = std::max((g - 1) / 10, 1);
    binCount = std::min(std::max(n, 0) / binSize, 498);
}

void ComputeCmap() {
    auto& R = Riflessi;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    int32_t g = n + 1;
    for (int32_t i = 1; i <= n; ++i)
        if (R.eObs(U(i)) < 1.2f) {
            g = i;
            break;
        }
    if (n < 1) g = 1;
    int32_t m = 1, b = 0;
    CmapBinning(n, g, m, b);
    // Recalibration of the calculated amplitudes onto the distribution of
    // the observed |E|, order kept.
    if (n > 0 && b > 0) {
        std::vector<float> x(R.fCalc.data(), R.fCalc.data() + n);
        std::vector<float> y(R.eObs.data(), R.eObs.data() + n);
        EqualCountBinFit(std::span<float>(x), std::span<const float>(y), n, b, m, 1);
        std::copy(x.begin(), x.end(), R.fCalc.data());
    }
    if (ReflectionCounts.SizeClass > 3) {
        R.phaseWeight.fill(1.0f);
        // The sigmaA cycles leave their weights in the weight column.
        ComputeSigmaAWeights(-2, 0);
    } else {
        for (int32_t i = 1; i <= n; ++i) R.phaseWeight(U(i)) = BesselRatio(0.5f * R.eObs(U(i)) * R.fCalc(U(i)));
    }
    // The zero-phase synthesis in P -1; the group comes back whole.
    const SymmetryDataBlock savedSymmetry = SymmetryData;
    const SymmetryMatricesBlock savedMatrices = SymmetryMatrices;
    SymmetryData.SetSymbol("p -1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
    R.phaseCurrent.fill(0);
    Array1<float> coefficient(U(n));
    Array1<int32_t> phase(U(n), 0);
    for (int32_t i = 1; i <= n; ++i) coefficient(U(i)) = R.phaseWeight(U(i)) * R.eObs(U(i)) * R.fCalc(U(i));
    if (status == 0) FillFftBox(coefficient, phase, n, 1, Mappa.MapCurrent, MapFftPlans.Main);
    SymmetryData = savedSymmetry;
    SymmetryMatrices = savedMatrices;
    if (status != 0) {
        WriteListing(" C-map: the centrosymmetric triclinic group could not be set up");
        return;
    }
    if (CmapServices.DampOriginPeaks) CmapServices.DampOriginPeaks(1);
    else WriteListing(" Origin-peak damping of the C-map: not available in this build");
    if (CmapServices.SnipMap) CmapServices.SnipMap(Mappa.MapCurrent, 2);
    else WriteListing(" Background filter of the C-map: not available in this build");
}

void RankLevels(int32_t n, float* A, float* B) {
    std::vector<float> keys;
    std::vector<int32_t> where;
    for (int32_t i = 0; i < n; ++i) {
        if (A[i] < 1e-6f) {
            A[i] = 0.0f;
            B[i] = 0.0f;
        } else {
            keys.push_back(B[i]);
            where.push_back(i);
        }
    }
    const auto N = static_cast<int32_t>(keys.size());
    if (N == 0) return;
    SortRealsWithInts(-1, std::span<float>(keys), 1, N, std::span<int32_t>(where));
    auto rank = [&](double f) {
        const auto r = static_cast<int32_t>(std::lround(f * N));
        return keys[U(std::clamp(r, 1, N) - 1)];
    };
    std::array<float, 21> threshold{};
    double f1 = 1.0 / 60.0;
    while (std::lround(f1 * N) < 1) f1 += 1.0 / 600.0;
    threshold[1] = rank(f1);
    double f = std::min(f1 + 1.0 / 600.0 + 0.01, 1.0);
    threshold[2] = rank(f);
    for (int32_t k = 3; k <= 19; ++k) {
        f = std::min(f + 0.005 * k, 1.0);
        threshold[U(k)] = rank(f);
    }
    threshold[20] = keys[U(N - 1)];
    int32_t k = 1;
    for (int32_t j = 0; j < N; ++j) {
        while (k < 20 && !(keys[U(j)] > threshold[U(k)] - 1e-6f)) ++k;
        A[where[U(j)]] = 1.0f - 0.05f * static_cast<float>(k - 1);
    }
}

} // namespace vek
