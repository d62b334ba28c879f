#include "core/density/SolventEnvelope.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/maps/Ccp4Maps.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

EnvelopeHistogramBlock EnvelopeHistogram;
int32_t EnvelopeUniqueCount = 0;

namespace {

constexpr int32_t kLevelBins = 500;

void CheckGrid(const char* routine, const Grid3& map, int32_t nx, int32_t ny, int32_t nz) {
    if (nx < 1 || ny < 1 || nz < 1 || map.extent(1) != nx || map.extent(2) != ny || map.extent(3) != nz)
        VEK_PROGRAMMING_ERROR(routine);
}

// Signed frequency of box index i on an axis of n points.
int32_t SignedIndex(int32_t i, int32_t n) { return i <= n / 2 ? i : i - n; }

} // namespace

float SphereWeightTransform(float radius, float s) {
    const float x = 2.0f * static_cast<float>(M_PI) * (2.0f * s) * radius;
    if (x <= 0.01f) return 1.0f;
    const float sx = std::sin(x), cx = std::cos(x);
    const float x2 = x * x, x3 = x2 * x, x5 = x3 * x2;
    return 2.5f * (3.0f * (sx - x * cx) / x3 - 3.0f * ((3.0f * x2 - 6.0f) * sx - (x3 - 6.0f * x) * cx) / x5);
}

int32_t GenerateUniqueReflections(float d) {
    if (!(d > 0.0f)) return 0;
    const float s2lim = 1.0f / (4.0f * d * d);
    const auto& c = CrystalData.cell;
    const int32_t hm = static_cast<int32_t>(c(1) / d) + 1, km = static_cast<int32_t>(c(2) / d) + 1,
                  lm = static_cast<int32_t>(c(3) / d) + 1;
    int32_t count = 0;
    for (int32_t h = -hm; h <= hm; ++h)
        for (int32_t k = -km; k <= km; ++k)
            for (int32_t l = -lm; l <= lm; ++l) {
                if (ReflectionS2Of(h, k, l) > s2lim || SystematicAbsenceTest(h, k, l) != 0) continue;
                int hh = h, kk = k, ll = l, shift = 0, code = 0, sign = 0, same = 0, outside = 0;
                float s2 = 0.0f;
                ReflectionSymmetryInfo(0, hh, kk, ll, shift, code, sign, same, s2, outside);
                if (outside == 0 && same == 1) ++count;
            }
    return count;
}

float EnvelopeRadius(int32_t pattersonFlag) {
    const float s2max = ReflLimits.MaxS2;
    if (!(s2max > 0.0f)) {
        WriteListing(" Envelope radius: no reflections, no resolution");
        return 0.0f;
    }
    const float d = 0.5f / std::sqrt(s2max);
    EnvelopeUniqueCount = GenerateUniqueReflections(d);
    float S = 0.0f;
    for (int32_t i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const float m = Riflessi.phaseWeight(static_cast<std::size_t>(i));
        S += m * m;
    }
    const int32_t sizeClass = ReflectionCounts.SizeClass;
    const auto& C = CrystalData;
    const int32_t lastZ = C.nSpecies > 0 ? C.speciesZ(HeaviestSpecies()) : 0;
    const float f = EdmControl.ProteinFraction;
    if (!(S > 0.0f)) {
        WriteListing(" Envelope radius: no reflection carries a weight; radius from the resolution alone");
        return sizeClass <= 3 ? 2.0f * d : 10.0f;
    }
    float R = 2.0f * d * std::pow((static_cast<float>(EnvelopeUniqueCount) + 100.0f) / S, 0.33f);
    if (pattersonFlag == 0 && sizeClass > 4 && MapGridInputs.LowResolutionFlag == 0 && lastZ <= 20 && f < 0.59f) {
        R = 2.0f * d * std::pow(static_cast<float>(DensityInputs.PhaseSetCount) / S, 0.33f);
    } else if (sizeClass <= 3) {
        return std::min(2.0f * d, R);
    }
    R = std::min(10.0f, R);
    if (DensityInputs.SolutionQuality >= 0.8f) R += 1.0f;
    return R;
}

int32_t CountReflectionsInSphere() {
    const float s2max = ReflLimits.MaxS2;
    if (!(s2max > 0.0f)) return 0;
    return CountReflectionsInSphere(std::sqrt(0.5f / s2max));
}

int32_t CountReflectionsInSphere(float t) {
    const float s2max = ReflLimits.MaxS2;
    if (!(s2max > 0.0f) || !(t > 0.0f)) return 0;
    const auto& c = CrystalData.cell;
    const int32_t ha = static_cast<int32_t>(c(1) / t), kb = static_cast<int32_t>(c(2) / t),
                  lc = static_cast<int32_t>(c(3) / t);
    int32_t count = 0;
    for (int32_t h = -ha; h <= ha; ++h)
        for (int32_t k = -kb; k <= kb; ++k)
            for (int32_t l = -lc; l <= lc; ++l) {
                if (l == 0 && (h < 0 || (h == 0 && k <= 0))) continue;
                if (ReflectionS2Of(h, k, l) <= s2max) ++count;
            }
    return count;
}

void TruncateEnvelopeMap(Grid3& map, int32_t mode) {
    MapLevels.PointsAboveLevel = 0;
    if (mode == 4) MarkEnvelopePoints(map, map, 0.0f, 4, 0);
    if (mode != 2) return;
    const int32_t nz = static_cast<int32_t>(map.extent(3));
    const std::size_t plane = static_cast<std::size_t>(map.extent(1)) * static_cast<std::size_t>(map.extent(2));
    std::vector<int64_t> zeroed(static_cast<std::size_t>(std::max(nz, 0)), 0);
    float* m = map.data();
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        int64_t c = 0;
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p)
            if (m[p] <= 0.0f) {
                m[p] = 0.0f;
                ++c;
            }
        zeroed[zz] = c;
    });
    int64_t total = 0;
    for (int64_t c : zeroed) total += c;
    MapLevels.PointsZeroed = static_cast<int32_t>(total);
    MapLevels.PointsAboveLevel = static_cast<int32_t>(static_cast<int64_t>(plane) * std::max(nz, 0) - total);
}

void SmoothEnvelopeMap(int32_t nx, int32_t ny, int32_t nz, float limit, float radius, Grid3& map, FftPlanPair& plans) {
    CheckGrid("SmoothEnvelopeMap", map, nx, ny, nz);
    const auto& g = MapGrids.MapGrid;
    if (g[0] != nx || g[1] != ny || g[2] != nz) VEK_PROGRAMMING_ERROR("SmoothEnvelopeMap");
    EnsureMapPlans(map, plans);
    ExecuteFftPlanInOut(nx, ny, nz, plans.RealToComplex, map.data(), Mappa.MapTransform.data());
    const int32_t hx = nx / 2 + 1;
    const float inv = 1.0f / (static_cast<float>(nx) * static_cast<float>(ny) * static_cast<float>(nz));
    const auto& lim = ReflectionCounts.HklMax;
    std::complex<float>* box = Mappa.MapTransform.data();
    ForEachPlane(nz, static_cast<int64_t>(hx) * ny, [&](int32_t lz) {
        const int32_t l = SignedIndex(lz, nz);
        for (int32_t kz = 0; kz < ny; ++kz) {
            const int32_t k = SignedIndex(kz, ny);
            std::complex<float>* row = box + static_cast<std::size_t>(hx) * (static_cast<std::size_t>(kz) +
                                                                             static_cast<std::size_t>(ny) * lz);
            if (std::abs(k) > lim[1] || std::abs(l) > lim[2]) {
                std::fill(row, row + hx, std::complex<float>{0.0f, 0.0f});
                continue;
            }
            for (int32_t h = 0; h < hx; ++h) {
                const float s2 = ReflectionS2Of(h, k, l);
                if (h > lim[0] || std::abs(k) > lim[1] || std::abs(l) > lim[2] || 4.0f * s2 > limit) {
                    row[h] = {0.0f, 0.0f};
                    continue;
                }
                row[h] *= SphereWeightTransform(radius, std::sqrt(s2)) * inv;
            }
        }
    });
    box[0] = {EdmControl.FZero, 0.0f};
    ExecuteFftPlan(nx, ny, nz, plans.ComplexToReal);
}

void EnvelopeMaskLevel(const Grid3& map, int64_t w) {
    auto& L = MapLevels;
    const int32_t nx = static_cast<int32_t>(map.extent(1)), ny = static_cast<int32_t>(map.extent(2)),
                  nz = static_cast<int32_t>(map.extent(3));
    const std::size_t plane = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
    const std::size_t planes = static_cast<std::size_t>(std::max(nz, 0));
    const float* m = const_cast<Grid3&>(map).data();
    std::vector<float> lo(planes, 1.0e25f), hi(planes, -1.0e25f);
    std::vector<double> sum(planes, 0.0), sum2(planes, 0.0);
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        // Accumulate in locals: through the vectors every point would store
        // and reload the plane's figures (the map may alias them as floats).
        float pl = lo[zz], ph = hi[zz];
        double ps = sum[zz], ps2 = sum2[zz];
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) {
            const float v = m[p];
            pl = std::min(pl, v);
            ph = std::max(ph, v);
            ps += v;
            ps2 += static_cast<double>(v) * v;
        }
        lo[zz] = pl;
        hi[zz] = ph;
        sum[zz] = ps;
        sum2[zz] = ps2;
    });
    float vmin = 1.0e25f, vmax = -1.0e25f;
    double s = 0.0, s2 = 0.0;
    for (std::size_t z = 0; z < planes; ++z) {
        vmin = std::min(vmin, lo[z]);
        vmax = std::max(vmax, hi[z]);
        s += sum[z];
        s2 += sum2[z];
    }
    const double n = static_cast<double>(plane) * static_cast<double>(planes);
    L.MapMinimum = vmin;
    L.MapMaximum = vmax;
    L.MapMean = n > 0 ? static_cast<float>(s / n) : 0.0f;
    const double var = n > 0 ? s2 / n - (s / n) * (s / n) : 0.0;
    L.MapSigma = var > 0.0 ? static_cast<float>(std::sqrt(var)) : 0.0f;
    const float b = (vmax - vmin) / static_cast<float>(kLevelBins);
    L.HistogramBins = kLevelBins;
    for (int32_t i = 0; i <= kLevelBins; ++i) L.HistogramEdges[static_cast<std::size_t>(i)] = vmin + static_cast<float>(i) * b;
    std::vector<std::array<int64_t, kLevelBins + 1>> perPlane(planes);
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        auto& h = perPlane[zz];
        h.fill(0);
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) {
            const int32_t bin = b > 0.0f ? static_cast<int32_t>((m[p] - vmin) / b) + 1 : 1;
            ++h[static_cast<std::size_t>(std::clamp(bin, 1, kLevelBins))];
        }
    });
    auto& H = EnvelopeHistogram.Counts;
    H.fill(0);
    for (const auto& h : perPlane)
        for (std::size_t i = 1; i < h.size(); ++i) H[i] += h[i];
    auto levelFor = [&](int64_t wanted, float& level) {
        int64_t acc = 0;
        for (int32_t j = kLevelBins; j >= 1; --j) {
            acc += H[static_cast<std::size_t>(j)];
            if (acc >= wanted) {
                level = vmin + (static_cast<float>(j) - 0.5f) * b;
                return;
            }
        }
    };
    levelFor(w, L.DensityLevelPos);
    levelFor(0, L.DensityLevelNeg);
}

int64_t ThresholdEnvelope(Grid3& map, float level, float solventCode) {
    const int32_t nz = static_cast<int32_t>(map.extent(3));
    const std::size_t plane = static_cast<std::size_t>(map.extent(1)) * static_cast<std::size_t>(map.extent(2));
    std::vector<int64_t> count(static_cast<std::size_t>(std::max(nz, 0)), 0);
    float* m = map.data();
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        int64_t c = 0;
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) {
            const bool protein = m[p] > level;
            c += protein;
            m[p] = protein ? 100.0f : solventCode;
        }
        count[zz] = c;
    });
    int64_t total = 0;
    for (int64_t c : count) total += c;
    return total;
}

namespace {

void EnvelopeBanner(const char* title) {
    WriteListing("");
    WriteListing("      **********************************");
    WriteListing(title);
    WriteListing("      **********************************");
}

} // namespace

void WriteEnvelopeTable(float radius, float fraction, float resolution, float level, int64_t count) {
    const float V = CrystalData.volume;
    WriteListing("");
    WriteListing("   Radius (A) ................ " + FormatF(radius, 6, 2));
    WriteListing("   Volume (%) ................ " + FormatF(100.0f * fraction, 6, 2));
    WriteListing("   Resolution (A) ............ " + FormatF(resolution, 6, 2));
    WriteListing("   F000 ...................... " + FormatF(EdmControl.FZero / V, 8, 4));
    WriteListing("   Mask Level ................ " + FormatF(level / V, 7, 3));
    WriteListing("   Envelope grid point ....... " + FormatI(count, 8));
    WriteListing("");
}

void BuildPattersonEnvelope(float radius) {
    const float s2max = ReflLimits.MaxS2;
    const auto& g = MapGrids.MapGrid;
    const float f = EdmControl.ProteinFraction;
    EdmControl.EnvelopeSphereRadius = radius;
    Grid3& env = Mappa.MapThird;
    Grid3& patterson = Mappa.MapCurrent;
    CheckGrid("BuildPattersonEnvelope", env, g[0], g[1], g[2]);
    CheckGrid("BuildPattersonEnvelope", patterson, g[0], g[1], g[2]);
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    std::copy(patterson.data(), patterson.data() + points, env.data());
    ArrayStatistics3D(g[0], g[1], g[2], env.data());
    if (DensityInputs.OutputLevel > 0) EnvelopeBanner("      *  PATT. ENVELOPE SECTION        *");
    TruncateEnvelopeMap(env, 2);
    SmoothEnvelopeMap(g[0], g[1], g[2], 4.0f * s2max, radius, env, MapFftPlans.Third);
    ArrayStatistics3D(g[0], g[1], g[2], env.data());
    WriteNumberedMap(env.data(), 33);
    WriteListing("");
    WriteListing("   Radius (A) ................ " + FormatF(radius, 6, 2));
    WriteListing("   Volume (%) ................ " + FormatF(100.0f * f, 6, 2));
    WriteListing("   Resolution (A) ............ " + FormatF(0.5f / std::sqrt(s2max), 6, 2));
    WriteListing("   Map      grid points ...... " + FormatI(points, 8));
    WriteListing("   Proteins grid points ...... " +
                 FormatI(static_cast<int64_t>(static_cast<double>(points) * static_cast<double>(f)), 8));
}

void BuildSolventEnvelope(int32_t n, int32_t pattersonFlag, float radius) {
    const float s2max = ReflLimits.MaxS2;
    const auto& g = MapGrids.MapGrid;
    const float V = CrystalData.volume;
    if (!(s2max > 0.0f) || !(V > 0.0f)) {
        WriteListing(" Envelope section: no reflections or no cell; no envelope built");
        return;
    }
    if (pattersonFlag != 0) {
        BuildPattersonEnvelope(radius);
        return;
    }
    EdmControl.EnvelopeSphereRadius = radius;
    const float savedFZero = EdmControl.FZero;
    const float f = EdmControl.ProteinFraction;
    EdmControl.FZero = EdmFZeroEstimate(f, V);
    Grid3& env = Mappa.MapThird;
    auto& R = Riflessi;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        R.fCalcWork(ii) = R.fObs(ii) * R.phaseWeight(ii);
    }
    FillFftBox(R.fCalcWork, R.phaseCurrent, n, 0, env, MapFftPlans.Third);
    if (DensityInputs.OutputLevel > 0) EnvelopeBanner("      *        ENVELOPE SECTION        *");
    TruncateEnvelopeMap(env, 4);
    SmoothEnvelopeMap(g[0], g[1], g[2], 4.0f * s2max, radius, env, MapFftPlans.Third);
    const int64_t w = static_cast<int64_t>(static_cast<double>(g[0]) * g[1] * g[2] * f);
    EnvelopeMaskLevel(env, w);
    const auto& C = CrystalData;
    const int32_t lastZ = C.nSpecies > 0 ? C.speciesZ(HeaviestSpecies()) : 0;
    float solvent = MapGridInputs.LowResolutionFlag != 0 ? 50.0f : 0.0f;
    if (ReflectionCounts.SizeClass <= 4 && lastZ < 20) solvent = -100.0f;
    const int64_t count = ThresholdEnvelope(env, MapLevels.DensityLevelPos, solvent);
    if (DensityInputs.OutputLevel > 0)
        WriteEnvelopeTable(radius, f, 0.5f / std::sqrt(s2max), MapLevels.DensityLevelPos, count);
    EdmControl.FZero = savedFZero;
    EdmControl.ProteinFraction = f;
}

} // namespace vek
