// The Patterson map of the current data: the resolution weighting, the
// synthesis with the Patterson symmetry (optionally after three inversion
// cycles), the origin damping and background step, then the Harker stage.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonRoute.h"
#include "core/reflections/Normalisation.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

struct Curve {
    std::array<float, 4> a{}, b{};
    float c = 0;
    float At(float s2) const {
        float f = c;
        for (std::size_t k = 0; k < 4; ++k) f += a[k] * std::exp(-b[k] * s2);
        return f;
    }
};

Curve SpeciesCurve(int32_t s) {
    const auto& D = CrystalData;
    return Curve{D.speciesA(s), D.speciesB(s), D.speciesC(s)};
}

} // namespace

// Weighting mode of the Patterson coefficients: 1 scattering factors, 0
// empirical function, -1 none; sets the small-structure flag.
int32_t PattersonWeightingMode() {
    const auto& S = PattersonSettings;
    auto& D = PattersonData;
    const int32_t nsp = CrystalData.nSpecies;
    const int32_t zHeavy = nsp >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
    const int32_t jsys = SymmetryData.crystalSystem;
    D.SmallStructureFlag = (S.SizeClass == 4 && S.Iwei == 0 && jsys <= 3) ? 1 : 0;
    int32_t mode = (S.LowRes == 0 || zHeavy > 16) ? 1 : (D.SmallStructureFlag == 1 ? -1 : 0);
    if (S.SizeClass <= 3) mode = -1;
    else if (S.LowRes == 1 && zHeavy <= 20 && S.EquivalentAtomCount < 3000) mode = -1;
    if (S.Substructure == 1 || S.SmallStructure == 1) {
        D.SmallStructureFlag = 1;
        mode = -1;
    }
    if (S.NoWeight == 1) mode = -1;
    return mode;
}

// Weights w(s²) of reflections 1..n in the chosen mode.
std::vector<float> PattersonWeights(int32_t mode, int32_t n) {
    const auto& S = PattersonSettings;
    const auto& R = Riflessi;
    std::vector<float> w(static_cast<std::size_t>(std::max(n, 0)) + 1, 1.0f);
    if (mode == -1) {
        if (S.TestMode == 1) WriteListing(" Patterson not weighted");
        return w;
    }
    if (mode == 1) {
        if (S.TestMode == 1) WriteListing(" Patterson weighted using scattering factors");
        const int32_t nsp = CrystalData.nSpecies;
        float s2max = -3.4028235e38f;
        for (int32_t i = 1; i <= ReflectionCounts.nrefl; ++i) s2max = std::max(s2max, R.sinTheta2(static_cast<std::size_t>(i)));
        Curve heavy;
        if (nsp >= 1 && CrystalData.speciesZ(HeaviestSpecies()) > 16) heavy = SpeciesCurve(HeaviestSpecies());
        else heavy = Curve{{6.9053f, 5.2034f, 1.4379f, 1.5863f}, {1.4679f, 22.2151f, 0.2536f, 56.172f}, 0.8669f};
        int32_t carbon = 0;
        for (int32_t s = 1; s <= nsp; ++s)
            if (CrystalData.speciesZ(s) == 6) carbon = s;
        const Curve light = SpeciesCurve(carbon > 0 ? carbon : 1);
        const float r0 = heavy.At(0) / light.At(0);
        const float r1 = heavy.At(s2max) / light.At(s2max) - r0;
        // Heavy and light curves that coincide leave no contrast: unweighted.
        if (!(std::fabs(r1) > 1e-6f) || !std::isfinite(r1)) return w;
        for (int32_t i = 1; i <= n; ++i) {
            const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
            const float d = s2 > 0 ? 0.5f / std::sqrt(s2) : 1e9f;
            w[static_cast<std::size_t>(i)] = d > 5.0f ? 0.0f : (heavy.At(s2) / light.At(s2) - r0) / r1;
        }
        return w;
    }
    if (S.CurrentBlock == 1) WriteListing(" Patterson weighted with empiric function");
    const int32_t limit = static_cast<int32_t>(0.025f * static_cast<float>(n));
    std::vector<float> d(static_cast<std::size_t>(std::max(n, 0)));
    for (int32_t i = 1; i <= n; ++i) {
        const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
        d[static_cast<std::size_t>(i - 1)] = s2 > 0 ? 0.5f / std::sqrt(s2) : 1e9f;
    }
    std::sort(d.begin(), d.end(), std::greater<float>());
    float d0 = 4.5f;
    for (;;) {
        d0 += 0.5f;
        int32_t count = 0;
        for (float v : d)
            if (v > d0) ++count;
        if (count <= limit) break;
    }
    const float s2cut = (0.5f / d0) * (0.5f / d0);
    float s2min = 999.0f, s2max = -999.0f;
    for (int32_t i = 1; i <= n; ++i) {
        const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
        s2min = std::min(s2min, s2);
        s2max = std::max(s2max, s2);
    }
    const float span = s2max - s2min;
    if (!(span > 0)) return w;
    const float tc = (s2cut - s2min) / span;
    // A cut at or below the lowest s² leaves no ramp: unweighted.
    if (!(tc > 0)) return w;
    const float twoPi = 6.28318530717959f;
    for (int32_t i = 1; i <= n; ++i) {
        const float tau = (R.sinTheta2(static_cast<std::size_t>(i)) - s2min) / span;
        const float v = (1.0f + std::tanh(twoPi * (tau / tc - 1.0f))) / 2.0f;
        w[static_cast<std::size_t>(i)] = v * v;
    }
    return w;
}

void PattersonSynthesis(const Array1<float>& coefficients, int32_t n) {
    SpaceGroupSnapshot restore;
    SetPattersonSymmetry(1);
    static Array1<int32_t> zero;
    if (zero.size() < coefficients.size()) zero.assign(coefficients.size(), 0);
    FillFftBox(coefficients, zero, n, 1, Mappa.MapCurrent, MapFftPlans.Main);
}

int64_t OriginFreeMapStatistics(float& minimum, float& maximum, float& mean, float& rms) {
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    const int32_t nc = std::max(1, SymmetryMatrices.cenCount);
    std::vector<Vec3f> origins;
    for (int32_t c = 1; c <= nc; ++c) origins.push_back(ApplySymmetry(Vec3f(0, 0, 0), 1, 1.0f, c));
    int64_t count = 0;
    float sum = 0, sum2 = 0;
    minimum = 1e25f;
    maximum = -1e25f;
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const Vec3f p(static_cast<float>(i) / static_cast<float>(nx), static_cast<float>(j) / static_cast<float>(ny),
                              static_cast<float>(k) / static_cast<float>(nz));
                bool away = true;
                for (const auto& o : origins) {
                    Vec3f diff;
                    if (ShortestDistance(p, o, diff) < 5.0f) away = false;
                }
                if (!away) continue;
                const float v = Mappa.MapCurrent(i, j, k);
                ++count;
                sum += v;
                sum2 += v * v;
                minimum = std::min(minimum, v);
                maximum = std::max(maximum, v);
            }
    mean = 0;
    rms = 0;
    if (count > 0) {
        mean = sum / static_cast<float>(count);
        const float var = sum2 / static_cast<float>(count) - mean * mean;
        rms = var > 0 ? std::sqrt(var) : 0.0f;
    }
    return count;
}

void ComputePattersonMap(int32_t& harkerKind, int32_t& status) {
    const auto& S = PattersonSettings;
    auto& D = PattersonData;
    auto& R = Riflessi;
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    if (S.Verbose > 0) {
        WriteListing(ListWrite({"Grid sampling:", nx, ny, nz}));
        const auto& O = SymmetryData.originTranslations;
        for (int32_t i = 1; i <= O.count; ++i)
            WriteListing(FortranWrite("(A,I4,3F8.3)", {"origini permesse", i, O.x(i), O.y(i), O.z(i)}));
    }
    harkerKind = 0;
    D.MixedKinds = 0;
    Mappa.MapCurrent.fill(0.0f);
    D.HarkerCount = 0;
    D.ClassReportLevel = 0;
    const int32_t N = SymmetryData.opCount * (SymmetryData.centro + 1);
    D.HarkerClasses.clear();
    if (N == 1 && S.TestMode == 1) {
        WriteListing("");
        WriteListing("");
        WriteListing(" * Warning *  No seminvariants are estimated when the space group is P 1");
        WriteListing("");
    } else {
        BuildInverseTable(status);
        if (status < 0) return;
        ResetListingUnit();
        ClassifyHarkerMatrices(status);
        if (status < 0) return;
    }
    const int32_t n = ReflectionCounts.nrefl;
    if (S.Verbose > 0) {
        WriteListing("Structure main parameters:");
        WriteListing("ksize=" + FormatI(S.SizeClass, 2) + " iwei=" + FormatI(S.Iwei, 2) + " LowRes=" + FormatI(S.LowRes, 2) +
                     " jsys=" + FormatI(SymmetryData.crystalSystem, 2));
    }
    const int32_t mode = PattersonWeightingMode();
    const std::vector<float> w = PattersonWeights(mode, n);
    const int32_t nsp = CrystalData.nSpecies;
    const int32_t zHeavy = nsp >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
    const int32_t capacity = static_cast<int32_t>(R.Capacity());
    Array1<float> coef(static_cast<std::size_t>(std::max(capacity, 1)), 0.0f), W(coef.size(), 0.0f);
    Array1<int32_t> zero(coef.size(), 0);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        W(ii) = (S.Completeness < 0.9f && S.LowRes == 0 && S.SizeClass < 7) ? 1.0f : w[ii];
        const float e = R.eObs(ii);
        const float c = S.AmplitudeOffset;
        coef(ii) = (S.SizeClass >= 7 && c < 1.0f && zHeavy >= 20) ? e * e - c * c : e * e;
    }
    {
        SpaceGroupSnapshot restore;
        SetPattersonSymmetry(1);
        const int32_t generated = ReflectionCounts.numbgen;
        if (S.InversionSwitch == 0 || generated == 0) {
            for (int32_t i = 1; i <= n; ++i) coef(static_cast<std::size_t>(i)) *= W(static_cast<std::size_t>(i));
            restore.Now();
            PattersonSynthesis(coef, n);
        } else {
            for (int32_t i = 1; i <= n; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                coef(ii) = R.eObs(ii) * R.eObs(ii) * W(ii);
            }
            FillFftBox(coef, zero, n, 1, Mappa.MapCurrent, MapFftPlans.Main);
            const int32_t h = static_cast<int32_t>(0.5f * static_cast<float>(n));
            const int32_t m = std::min(capacity, ReflectionCounts.nrefl + h);
            Array1<float> amp(coef.size(), 0.0f);
            Array1<int32_t> ph(coef.size(), 0);
            const auto dOf = [&](int32_t i) {
                const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
                return s2 > 0 ? 0.5f / std::sqrt(s2) : 0.0f;
            };
            for (int32_t c = 1; c <= 3; ++c) {
                MapModification.MapModificationType = 1;
                MapModification.PercMap = 0.2f;
                if (c == 1 && S.PoweringSwitch == 1) {
                    Esalta_Patt();
                    MapModification.PercMap = 0.3f;
                }
                if (ModifyMapAndInvert(ph, amp, m) < 0) {
                    status = -3;
                    return;
                }
                const float dlo = dOf(ReflectionCounts.nrefl), dm = dOf(m);
                std::vector<float> s2(static_cast<std::size_t>(m) + 1, 0.0f), e(static_cast<std::size_t>(m) + 1, 0.0f);
                for (int32_t i = 1; i <= m; ++i) {
                    e[static_cast<std::size_t>(i)] = std::sqrt(std::max(0.0f, amp(static_cast<std::size_t>(i))));
                    s2[static_cast<std::size_t>(i)] = R.sinTheta2(static_cast<std::size_t>(i));
                }
                RenormalizeByShells(1, m, s2, e, S.SizeClass);
                const float e1 = R.eObs(1);
                for (int32_t i = 1; i <= m; ++i) {
                    float v = e[static_cast<std::size_t>(i)];
                    if (v > e1) v = 0.9f * e1;
                    amp(static_cast<std::size_t>(i)) = v * v;
                }
                const float wf = S.LowRes != 0 ? 0.2f : 0.3f;
                WriteListing(FortranWrite("(A,I4,3(I9,F7.3),2F7.3)", {"INVERSIONE PATTERSON", c, ReflectionCounts.nrefl, dlo, m, dm, h,
                                                                       MapModification.PercMap, wf}));
                for (int32_t i = ReflectionCounts.nrefl + 1; i <= m; ++i) {
                    const auto ii = static_cast<std::size_t>(i);
                    W(ii) = wf;
                    coef(ii) = amp(ii) * wf;
                }
                FillFftBox(coef, zero, m, 1, Mappa.MapCurrent, MapFftPlans.Main);
            }
        }
    }
    DampOriginPeaksKeepCentre();
    if (S.SizeClass >= 3) {
        if (S.SnipSwitch == 1) {
            SnipMap(Mappa.MapCurrent, 2);
        } else {
            MapModification.MapModificationType = 10;
            float mn = 0, mx = 0, mean = 0, sigma = 0;
            OriginFreeMapStatistics(mn, mx, mean, sigma);
            float t = mean + sigma;
            if (D.SmallStructureFlag == 1) t = mean + 0.66f * sigma;
            if (S.SmallStructure == 1) t = mean + 0.5f * sigma;
            const MapStatisticsValues all = GridStatistics(Mappa.MapCurrent, 0);
            const int64_t cleared = ThresholdMapByType(t, all.minimum);
            if (S.Verbose > 0) {
                const float G = static_cast<float>(Mappa.MapCurrent.size());
                WriteListing(FortranWrite("(A,4F15.2,F8.3,A)", {"change Patterson  first", mx, mean, sigma, t,
                                                                100.0f * (G - static_cast<float>(cleared)) / G, "%"}));
            }
        }
    }
    std::copy(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size(), MapPatterson.Map1.data());
    HarkerSectionStage(harkerKind, status);
    PumpGuiEvents();
    std::copy(MapPatterson.Map1.data(), MapPatterson.Map1.data() + MapPatterson.Map1.size(), MapPatterson.Map2.data());
}

} // namespace vek
