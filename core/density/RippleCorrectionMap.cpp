#include "core/density/RippleCorrectionMap.h"

#include "core/density/MapCorrection.h"
#include "core/reflections/ModelStructureFactors.h"

#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/DensityInputs.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/RadialDistribution.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>

namespace vek {

RippleCorrectionBlock RippleCorrection;

namespace {

constexpr float kNone = 1.0e10f;

// The operator translations, zeroed for the theoretical map and put back
// on every way out.
class TranslationsOff {
public:
    TranslationsOff() {
        auto& S = SymmetryData;
        for (int i = 1; i <= kMaxGeneralPositions; ++i) trans_[static_cast<std::size_t>(i - 1)] = S.trans(i), S.trans(i) = Vec3f(0, 0, 0);
        for (int i = 1; i <= kMaxIndependentOps; ++i)
            triples_[static_cast<std::size_t>(i - 1)] = S.transTriples(i), S.transTriples(i) = Vec3f(0, 0, 0);
    }
    ~TranslationsOff() {
        auto& S = SymmetryData;
        for (int i = 1; i <= kMaxGeneralPositions; ++i) S.trans(i) = trans_[static_cast<std::size_t>(i - 1)];
        for (int i = 1; i <= kMaxIndependentOps; ++i) S.transTriples(i) = triples_[static_cast<std::size_t>(i - 1)];
    }
    TranslationsOff(const TranslationsOff&) = delete;
    TranslationsOff& operator=(const TranslationsOff&) = delete;

private:
    std::array<Vec3f, kMaxGeneralPositions> trans_{};
    std::array<Vec3f, kMaxIndependentOps> triples_{};
};

std::array<float, 3> Fractional(float x, float y, float z) { return {FractionalPart(x), FractionalPart(y), FractionalPart(z)}; }

// Peaks of the current map into table (positions), at most 100; status of the search.
void Peaks(int32_t& count, int32_t& status, std::vector<std::array<float, 5>>& table, bool clamp) {
    FourierSetup.PeakCountTable[0] = 100.0f;
    PeakSearchSettings.RecycleCycle = 0;
    status = 0;
    SearchMapPeaks(-1, 0, count, status);
    if (status != 0) return;
    int32_t n = AtomCounts.AtomCount;
    if (clamp) n = std::min(n, 100);
    AtomCounts.AtomCount = clamp ? n : AtomCounts.AtomCount;
    table.clear();
    for (int32_t e = 1; e <= n; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        table.push_back({Atomi.AtPosition(1, ee), Atomi.AtPosition(2, ee), Atomi.AtPosition(3, ee), Atomi.AtPosition(4, ee),
                         Atomi.AtPosition(5, ee)});
    }
}

// The distance from p to the nearest equivalent of q, and that equivalent.
float NearestEquivalent(const std::array<float, 3>& p, const std::array<float, 3>& q, Vec3f& last) {
    const auto& S = SymmetryData;
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    const Vec3f pv(p[0], p[1], p[2]), qv(q[0], q[1], q[2]);
    float best = 1.0e10f;
    Vec3f diff;
    for (int m = 1; m <= centrings; ++m)
        for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
            for (int o = 1; o <= ops; ++o) {
                const Vec3f e = ApplySymmetry(qv, o, h == 0 ? 1.0f : -1.0f, m);
                last = e;
                best = std::min(best, ShortestDistance(pv, e, diff));
            }
    return best;
}

} // namespace

float EquivalentDistance(const std::array<float, 3>& p, const std::array<float, 3>& q) {
    Vec3f last;
    return NearestEquivalent(p, q, last);
}

float GridMaximum(const float* map, int32_t nx, int32_t ny, int32_t nz, std::array<int32_t, 3>& at) {
    float best = -std::numeric_limits<float>::infinity();
    at = {0, 0, 0};
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k) {
                const float v = map[static_cast<std::size_t>(i) + static_cast<std::size_t>(nx) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(ny) * static_cast<std::size_t>(k))];
                if (v > best) best = v, at = {i, j, k};
            }
    return best;
}

void RadialDistances(int32_t nx, int32_t ny, int32_t nz, const std::array<float, 3>& centre, std::vector<float>& d,
                     float& distmax) {
    const int64_t plane = static_cast<int64_t>(nx) * ny;
    d.assign(static_cast<std::size_t>(plane * nz), 0.0f);
    std::vector<float> planeMax(static_cast<std::size_t>(std::max(nz, 1)), -1.0e10f);
    // The work of a plane in point visits: every equivalent of the centre
    // and its eight nearest lattice images.
    const auto& S = SymmetryData;
    const int64_t images = int64_t{8} * std::max(1, LatticeCentringCount(latticeType)) * (S.centro == 1 ? 2 : 1) * std::max(1, S.opCount);
    ForEachPlane(nz, plane * images, [&](int32_t k) {
        float top = -1.0e10f;
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const std::array<float, 3> p{static_cast<float>(i) / static_cast<float>(nx), static_cast<float>(j) / static_cast<float>(ny),
                                             static_cast<float>(k) / static_cast<float>(nz)};
                const float v = EquivalentDistance(p, centre);
                d[static_cast<std::size_t>(i + static_cast<int64_t>(nx) * j + plane * k)] = v;
                top = std::max(top, v);
            }
        planeMax[static_cast<std::size_t>(k)] = top;
    });
    distmax = -1.0e10f;
    for (float v : planeMax) distmax = std::max(distmax, v);
}

void KeepLargestWeights(int32_t n, int32_t k) {
    auto& w = Riflessi.phaseWeight;
    if (n < 1) return;
    std::vector<float> sorted(w.data(), w.data() + n);
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    const float t = k >= 1 && k <= n ? sorted[static_cast<std::size_t>(k - 1)] : 0.0f;
    for (int32_t i = 1; i <= n; ++i)
        if (w(i) < t) w(i) = 0.0f;
}

bool MoveToLocalMaximum(std::array<float, 3>& position, std::array<int32_t, 3>& grid, float& height) {
    const auto& g = MapGrids.MapGrid;
    Grid3& map = MappaCorrezione.CorrectionMap2;
    if (!map.allocated() || g[0] < 1 || g[1] < 1 || g[2] < 1) return false;
    auto value = [&](int32_t i, int32_t j, int32_t k) {
        return map.data()[static_cast<std::size_t>(PositiveModulo(i, g[0])) +
                          static_cast<std::size_t>(g[0]) * (static_cast<std::size_t>(PositiveModulo(j, g[1])) +
                                                            static_cast<std::size_t>(g[1]) * static_cast<std::size_t>(PositiveModulo(k, g[2])))];
    };
    std::array<int32_t, 3> c{};
    for (int a = 0; a < 3; ++a)
        c[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::lround(FractionalPart(position[static_cast<std::size_t>(a)]) * static_cast<float>(g[static_cast<std::size_t>(a)])));
    // The nearest positive point within three steps.
    float best = std::numeric_limits<float>::max();
    std::array<int32_t, 3> near{};
    bool found = false;
    Vec3f diff;
    const Vec3f p(FractionalPart(position[0]), FractionalPart(position[1]), FractionalPart(position[2]));
    for (int32_t dk = -3; dk <= 3; ++dk)
        for (int32_t dj = -3; dj <= 3; ++dj)
            for (int32_t di = -3; di <= 3; ++di) {
                const int32_t i = c[0] + di, j = c[1] + dj, k = c[2] + dk;
                if (!(value(i, j, k) > 0.0f)) continue;
                const Vec3f q(static_cast<float>(i) / static_cast<float>(g[0]), static_cast<float>(j) / static_cast<float>(g[1]),
                              static_cast<float>(k) / static_cast<float>(g[2]));
                const float d = ShortestDistance(p, q, diff);
                if (d < best) best = d, near = {i, j, k}, found = true;
            }
    if (!found) return false;
    // The highest within one step of it.
    std::array<int32_t, 3> top = near;
    float h = value(near[0], near[1], near[2]);
    for (int32_t dk = -1; dk <= 1; ++dk)
        for (int32_t dj = -1; dj <= 1; ++dj)
            for (int32_t di = -1; di <= 1; ++di) {
                const float v = value(near[0] + di, near[1] + dj, near[2] + dk);
                if (v > h) h = v, top = {near[0] + di, near[1] + dj, near[2] + dk};
            }
    for (int a = 0; a < 3; ++a) {
        const auto aa = static_cast<std::size_t>(a);
        grid[aa] = PositiveModulo(top[aa], g[aa]);
        position[aa] = static_cast<float>(grid[aa]) / static_cast<float>(g[aa]);
    }
    height = h;
    return true;
}

void ForEachGridPointNearImages(const std::array<float, 3>& position, float radius,
                                const std::function<void(std::size_t index, float distance)>& visit) {
    const auto& T = RippleCorrection;
    const auto& S = SymmetryData;
    const auto& g = MapGrids.MapGrid;
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    const Vec3f pv(position[0], position[1], position[2]);
    Vec3f diff;
    for (int m = 1; m <= centrings; ++m)
        for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
            for (int o = 1; o <= ops; ++o) {
                const Vec3f raw = ApplySymmetry(pv, o, h == 0 ? 1.0f : -1.0f, m);
                const Vec3f e(FractionalPart(raw(1)), FractionalPart(raw(2)), FractionalPart(raw(3)));
                std::array<int32_t, 3> lo{}, hi{};
                for (int ax = 0; ax < 3; ++ax) {
                    const auto aa = static_cast<std::size_t>(ax);
                    const float centre = static_cast<float>(g[aa]) * e(ax + 1);
                    const float reach = T.GridPerAngstrom[aa] * radius;
                    lo[aa] = static_cast<int32_t>(std::lround(centre - reach));
                    hi[aa] = static_cast<int32_t>(std::lround(centre + reach));
                }
                for (int32_t k = lo[2]; k <= hi[2]; ++k)
                    for (int32_t j = lo[1]; j <= hi[1]; ++j)
                        for (int32_t i = lo[0]; i <= hi[0]; ++i) {
                            const int32_t wi = PositiveModulo(i, g[0]), wj = PositiveModulo(j, g[1]), wk = PositiveModulo(k, g[2]);
                            const Vec3f q(static_cast<float>(wi) * T.GridStep[0], static_cast<float>(wj) * T.GridStep[1],
                                          static_cast<float>(wk) * T.GridStep[2]);
                            const float v = ShortestDistance(e, q, diff);
                            if (v > radius) continue;
                            visit(static_cast<std::size_t>(wi) +
                                      static_cast<std::size_t>(g[0]) *
                                          (static_cast<std::size_t>(wj) + static_cast<std::size_t>(g[1]) * static_cast<std::size_t>(wk)),
                                  v);
                        }
            }
}

void AddPeakRippleCorrection(std::array<float, 3>& position, float& height, float scale) {
    const auto& T = RippleCorrection;
    Grid3& map = MappaCorrezione.CorrectionMap2;
    std::array<int32_t, 3> at{};
    height = 0;
    if (!MoveToLocalMaximum(position, at, height)) return;
    if (!(height > 1.0e-10f) || T.FirstEntry > T.LastEntry) return;
    ForEachGridPointNearImages(position, T.Radius, [&](std::size_t index, float v) {
        // The first entry whose interval holds v.
        for (int w = std::max(T.FirstEntry, 1); w <= T.LastEntry; ++w) {
            const float upper = T.Entries[static_cast<std::size_t>(w - 1)][0];
            const float lower = w == 1 ? -std::numeric_limits<float>::max() : T.Entries[static_cast<std::size_t>(w - 2)][0];
            if (v >= lower && v < upper) {
                map.data()[index] += height * T.Entries[static_cast<std::size_t>(w - 1)][1] * scale;
                break;
            }
        }
    });
}

void CreaMappaCorrezione(int32_t mode, int32_t& count, int32_t& status) {
    auto& T = RippleCorrection;
    auto& R = Riflessi;
    const bool trace = ReflectionCounts.PhasesPresent == 1;
    status = 0;
    T.Radius = 4.0f;
    T.RadiusKept = 4.0f;
    count = ReflectionCounts.nrefl;
    const int32_t n = count;
    T.EntryCount = 0, T.FirstEntry = 0, T.LastEntry = 0;
    for (auto& e : T.Entries) e = {0.0f, 0.0f};
    if (trace) WriteListing(" Crea Mappa Correzione");
    std::unique_ptr<TranslationsOff> off;
    const float f000 = EdmControl.FZero;
    if (mode > 0) {
        // The map of the structure factors of one atom of the correction-map
        // atom list.
        const auto& list = CorrectionAtoms.atoms;
        if (static_cast<std::size_t>(mode) > list.size() || !Atomi.Exists() || !Atomi.AtBiso.allocated()) {
            WriteListing(" Correction map from atom " + std::to_string(mode) + ": no such atom in the correction-map atom list.");
            status = -1;
            return;
        }
        if (trace) WriteListing(ListWrite({" F.ne  correzione calcolata da atomo", mode}));
        const CorrectionAtom& a = list[static_cast<std::size_t>(mode - 1)];
        for (std::size_t c = 0; c < 5; ++c) Atomi.AtPosition(c + 1, 1) = a.row[c];
        Atomi.AtCode(1) = std::abs(a.code) / 10000;
        Atomi.AtBiso(1) = a.b;
        FourierSetup.PeakCountTable[0] = 1.0f;
        AtomCounts.AtomCount = 1;
        if (trace)
            WriteListing(FortranWrite("(A6,4F10.5,I4,F8.3)", {std::string("XXX"), a.row[0], a.row[1], a.row[2], a.row[4],
                                                               Atomi.AtCode(1), a.b}));
        float scale = 0;
        int32_t stop = 0;
        StructureFactorsAndMapCoefficients(0, 1, n, scale, stop, 0);
        Array1<float> coef(static_cast<std::size_t>(std::max(n, 1)));
        for (int32_t i = 1; i <= n; ++i) {
            R.phaseWeight(i) = 1.0f;
            coef(i) = R.fCalc(i) * R.phaseWeight(i);
        }
        FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    }
    if (mode < 0) {
        if (trace) WriteListing(" F.ne correzione teorica: coef=1 e iphaz=0");
        AllocCorrMod(1);
        for (std::size_t i = 1; i <= R.phaseWeight.size(); ++i) R.phaseWeight(i) = 0.0f;
        Array1<float> coef(static_cast<std::size_t>(std::max(n, 1)));
        for (int32_t i = 1; i <= n; ++i) {
            R.phaseWeight(i) = 1.0f;
            R.phaseCurrent(i) = 0;
            coef(i) = 1.0f;
        }
        off = std::make_unique<TranslationsOff>();
        // The image of a point atom: the measured reflections only.
        EdmControl.FZero = 0.0f;
        FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
        EdmControl.FZero = f000;
    }
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    Grid3& map = Mappa.MapCurrent;
    auto finish = [&] {
        if (mode < 0) AllocCorrMod(2);
    };

    // Positive peaks and the radial distribution around the highest.
    std::vector<std::array<float, 5>> positive, negative, scratch;
    Peaks(count, status, positive, true);
    if (status != 0) return;
    const std::array<float, 3> p0 = Fractional(positive[0][0], positive[0][1], positive[0][2]);
    {
        DiagnosticStream s99(99);
        Radial_Distr(p0[0], p0[1], p0[2], 99, T.Radius, {1, 1, 1});
    }
    float dpos1 = kNone;
    std::vector<float> dp, dn;
    {
        DiagnosticStream s80(80);
        for (const auto& pk : positive) {
            const auto pi = Fractional(pk[0], pk[1], pk[2]);
            Vec3f last;
            const float d = NearestEquivalent(pi, p0, last);
            dp.push_back(d);
            if (d > 0.5f) dpos1 = std::min(dpos1, d);
            WriteRecord(80, FortranWrite("(6F10.5,F15.2,F10.5)", {last(1), last(2), last(3), pi[0], pi[1], pi[2], pk[4], d}));
        }
    }
    if (trace) WriteListing(ListWrite({"distanza primo ripple positivo", dpos1}));
    // Negative peaks.
    for (std::size_t i = 0; i < map.size(); ++i) map.data()[i] = -map.data()[i];
    Peaks(count, status, negative, true);
    if (status != 0) return;
    T.FirstNegativeDistance = kNone;
    {
        DiagnosticStream s90(90);
        for (const auto& pk : negative) {
            const auto pj = Fractional(pk[0], pk[1], pk[2]);
            Vec3f last;
            const float e = NearestEquivalent(pj, p0, last);
            dn.push_back(e);
            T.FirstNegativeDistance = std::min(T.FirstNegativeDistance, e);
            WriteRecord(90, FortranWrite("(6F10.5,F15.2,F10.5)", {last(1), last(2), last(3), pj[0], pj[1], pj[2], pk[4], e}));
        }
    }
    if (trace) WriteListing(ListWrite({"distanza primo picco negativo", T.FirstNegativeDistance}));
    auto smallestAbove = [](const std::vector<float>& v, float limit) {
        float best = kNone;
        for (float x : v)
            if (x > limit) best = std::min(best, x);
        return best;
    };
    const float dneg2 = smallestAbove(dn, std::max(T.FirstNegativeDistance, dpos1));
    const float dpos2 = smallestAbove(dp, dneg2);
    const float dneg3 = smallestAbove(dn, dpos2);
    if (trace) {
        WriteListing(ListWrite({"distanza primo ripple negativo", dneg2}));
        WriteListing(ListWrite({"distanza secondo ripple positivo", dpos2}));
        WriteListing(ListWrite({"distanza secondo ripple negativo", dneg3}));
    }
    T.FirstPositiveRipple = dpos1, T.FirstNegativeRipple = dneg2, T.SecondPositiveRipple = dpos2, T.SecondNegativeRipple = dneg3;
    for (std::size_t i = 0; i < map.size(); ++i) map.data()[i] = -map.data()[i];
    Peaks(count, status, scratch, false);
    if (status != 0) return;

    // The radial samples around the maximum of the map, by rising distance.
    T.GridStep = {1.0f / static_cast<float>(nx), 1.0f / static_cast<float>(ny), 1.0f / static_cast<float>(nz)};
    std::array<int32_t, 3> at{};
    const float rhoMax = GridMaximum(map.data(), nx, ny, nz, at);
    const std::array<float, 3> pmax{static_cast<float>(at[0]) / static_cast<float>(nx), static_cast<float>(at[1]) / static_cast<float>(ny),
                                    static_cast<float>(at[2]) / static_cast<float>(nz)};
    std::vector<float> dist;
    float distmax = -1.0e10f;
    RadialDistances(nx, ny, nz, pmax, dist, distmax);
    std::vector<std::pair<float, float>> samples(dist.size());
    for (std::size_t i = 0; i < dist.size(); ++i) samples[i] = {dist[i], map.data()[i]};
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (CorrMod.GridValues1.allocated() && CorrMod.GridValues1.size() == samples.size())
        for (std::size_t i = 0; i < samples.size(); ++i) CorrMod.GridValues1(i + 1) = samples[i].first, CorrMod.GridValues2(i + 1) = samples[i].second;

    // Half width of the central peak.
    float sigma = T.HalfWidth;
    bool found = false;
    for (const auto& [d, r] : samples)
        if (r > 0.5f * rhoMax && d < T.FirstNegativeDistance) sigma = found ? std::max(sigma, d) : d, found = true;
    if (sigma < 1.0e-5f)
        for (const auto& [d, r] : samples)
            if (d > 1.0e-5f) {
                sigma = 0.5f * d;
                break;
            }
    T.HalfWidth = sigma;
    if (trace) WriteListing(ListWrite({"distmax", distmax, "  sigma1", sigma, "  resolution", ReflectionCounts.ResolutionLimit}));
    if (mode < 0) T.Sigma1 = sigma;
    if (mode > 0) CorrectionAtoms.atoms[static_cast<std::size_t>(mode - 1)].width = {sigma, T.FirstNegativeDistance};

    // The profile: 2000 bins of the radial samples, the maximum of each.
    const float rmin = samples.empty() ? 0.0f : samples.front().first;
    const float step = (distmax - rmin) / 1999.0f;
    std::array<float, kRippleEntries + 1> lower{}, upper{};
    lower[1] = 0.0f, upper[1] = rmin;
    for (int j = 2; j <= kRippleEntries - 1; ++j)
        lower[static_cast<std::size_t>(j)] = rmin + static_cast<float>(j - 1) * step, upper[static_cast<std::size_t>(j)] = rmin + static_cast<float>(j) * step;
    lower[kRippleEntries] = rmin + 1999.0f * step, upper[kRippleEntries] = rmin + 2001.0f * step;
    std::array<int32_t, kRippleEntries + 1> binCount{};
    std::array<float, kRippleEntries + 1> edge{}, maxima{}, profile{};
    maxima.fill(-1.0e10f);
    for (const auto& [d, r] : samples) {
        // The first bin holding d: bin 1 below rmin, else the last of the
        // rising lower edges not above d, when d is below its upper edge.
        int j = 0;
        if (d >= lower[1] && d < upper[1]) {
            j = 1;
        } else {
            const auto it = std::upper_bound(lower.begin() + 2, lower.end(), d);
            const auto k = static_cast<int>(it - lower.begin()) - 1;
            if (k >= 2 && d < upper[static_cast<std::size_t>(k)]) j = k;
        }
        if (j == 0) continue;
        const auto jj = static_cast<std::size_t>(j);
        ++binCount[jj];
        edge[jj] = upper[jj];
        maxima[jj] = std::max(maxima[jj], r);
    }
    for (int j = 1; j <= kRippleEntries; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        profile[jj] = binCount[jj] != 0 ? maxima[jj] : 0.0f;
        if (binCount[jj] == 0) edge[jj] = 0.0f;
    }
    int jstart = 0;
    for (int j = 1; j <= kRippleEntries && jstart == 0; ++j)
        if (profile[static_cast<std::size_t>(j)] < 0.0f) jstart = j;
    if (jstart == 0) {
        for (int j = 2; j <= kRippleEntries && jstart == 0; ++j) {
            const float e = edge[static_cast<std::size_t>(j)];
            if (e > 0.8f && e < dpos1) jstart = j;
        }
        if (jstart != 0 && T.FirstNegativeDistance > 1000.0f) T.FirstNegativeDistance = edge[static_cast<std::size_t>(jstart)];
    }
    // The first profile edge beyond a distance with the sign asked for; the
    // field keeps its value when none is found.
    auto lobeEdge = [&](float beyond, float sign, float& field) {
        for (int j = 1; j <= kRippleEntries; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            if (edge[jj] > beyond && sign * profile[jj] > 0.0f) {
                field = edge[jj];
                return;
            }
        }
    };
    lobeEdge(dpos1, -1.0f, T.NegativeLobeEdge);
    lobeEdge(dneg2, 1.0f, T.PositiveLobeEdge);
    T.Radius = std::max(T.NegativeLobeEdge, T.PositiveLobeEdge);
    for (int j = 1; j <= kRippleEntries; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        profile[jj] = j >= std::max(jstart, 1) ? (rhoMax != 0.0f ? -profile[jj] / rhoMax : 0.0f) : 0.0f;
        if (edge[jj] > T.Radius) profile[jj] = 0.0f;
    }
    // The table of the non-empty bins.
    for (int j = 1; j <= kRippleEntries; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (binCount[jj] == 0) continue;
        T.Entries[static_cast<std::size_t>(T.EntryCount)] = {edge[jj], profile[jj]};
        ++T.EntryCount;
    }
    for (int e = 1; e <= T.EntryCount && T.FirstEntry == 0; ++e)
        if (T.Entries[static_cast<std::size_t>(e - 1)][1] != 0.0f) T.FirstEntry = e;
    T.LastEntry = 0;
    for (int e = 1; e <= T.EntryCount; ++e)
        if (T.Entries[static_cast<std::size_t>(e - 1)][0] > T.Radius) {
            T.LastEntry = e - 1;
            break;
        }
    if (T.LastEntry == 0) T.LastEntry = T.EntryCount;
    {
        DiagnosticStream s66(66);
        for (int e = 1; e <= T.EntryCount; ++e)
            WriteRecord(66, FortranWrite("(2F15.5)", {T.Entries[static_cast<std::size_t>(e - 1)][0], T.Entries[static_cast<std::size_t>(e - 1)][1]}));
    }
    T.RadiusKept = T.Radius;
    finish();
}

} // namespace vek
