// Map edits of the Patterson-Fourier recycling around pairs of Fourier
// peaks, and the heavy-atom peak modification.
#include "core/phasing/PattersonFourierPairs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

int32_t Nx() { return MapGrids.MapGrid[0]; }
int32_t Ny() { return MapGrids.MapGrid[1]; }
int32_t Nz() { return MapGrids.MapGrid[2]; }

} // namespace

std::vector<Vec3f> Equivalents(const Vec3f& p) {
    std::vector<Vec3f> out;
    const int32_t nc = std::max(1, SymmetryMatrices.cenCount);
    for (int32_t c = 1; c <= nc; ++c)
        for (float s : {1.0f, -1.0f}) {
            if (s < 0 && SymmetryData.centro != 1) continue;
            for (int32_t k = 1; k <= SymmetryData.opCount; ++k) out.push_back(ApplySymmetry(p, k, s, c));
        }
    return out;
}

namespace {

Vec3f Image(const Vec3f& v, const Vec3f& p) {
    return Vec3f(FractionalPart(v(1) + p(1)), FractionalPart(v(2) + p(2)), FractionalPart(v(3) + p(3)));
}

float Distance(const Vec3f& a, const Vec3f& b) {
    Vec3f diff;
    return ShortestDistance(a, b, diff);
}

bool FailsHarkerTest(const Vec3f& v) {
    const auto& S = PattersonSettings;
    if (SymmetryData.crystalSystem == 1 || S.SizeClass < 4 || S.ProjectionAxis != 0) return false;
    if (!MapPatterson.Map5.allocated()) return false;
    const auto g = GridPointOf(v);
    return MapPatterson.Map5(g[0], g[1], g[2]) > 0;
}

Vec3f PeakPosition(int32_t i) {
    const auto ii = static_cast<std::size_t>(i);
    return Vec3f(Atomi.AtPosition(1, ii), Atomi.AtPosition(2, ii), Atomi.AtPosition(3, ii));
}

// The common start of the three edits: the first peak into p1; false when
// the search found no peak (the map is then left as it came).
bool CommonStart(float wanted, bool pivotMatch, bool clearMarks, Vec3f& p1) {
    const auto& S = PattersonSettings;
    Grid3& map = Mappa.MapCurrent;
    Grid3& mark = Mappa.MapSecond;
    std::copy(map.data(), map.data() + map.size(), mark.data());
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    if (S.ProjectionAxis >= 1 && S.ProjectionAxis <= 3)
        for (int32_t k = 0; k < nz; ++k)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    const int32_t c = S.ProjectionAxis == 1 ? i : (S.ProjectionAxis == 2 ? j : k);
                    if (c >= 1) map(i, j, k) = 0.0f;
                }
    PattersonData.WantedPeaks = wanted;
    int32_t st = 0;
    SearchMapPeaks_Patterson(0, st);
    std::copy(mark.data(), mark.data() + mark.size(), map.data());
    if (clearMarks) mark.fill(0.0f);
    const int32_t count = AtomCounts.AtomCount;
    p1 = Vec3f(0, 0, 0);
    float h1 = 0;
    if (count < 1) return false;
    {
        int32_t chosen = 1;
        if (pivotMatch) {
            const auto& D = PattersonData;
            const int32_t s = D.CurrentSerial;
            if (s >= 1 && s <= static_cast<int32_t>(D.PattersonPeaks.size())) {
                const auto& pk = D.PattersonPeaks[static_cast<std::size_t>(s - 1)];
                const Vec3f pivot(pk[0], pk[1], pk[2]);
                for (int32_t i = 1; i <= count && chosen == 1; ++i) {
                    bool near = false;
                    for (const auto& e : Equivalents(PeakPosition(i)))
                        if (Distance(pivot, e) < 1.2f) near = true;
                    if (near) {
                        chosen = i;
                        break;
                    }
                }
            }
        }
        p1 = PeakPosition(chosen);
        h1 = Atomi.AtPosition(4, static_cast<std::size_t>(chosen));
    }
    if (S.Verbose > 0) WriteListing(FortranWrite("(A,3F8.3,F15.1)", {"Fourier peak 1", p1(1), p1(2), p1(3), h1}));
    if (SymmetryData.centro == 0 && S.ProjectionAxis == 0) PattFFMap(p1);
    return true;
}

// dmin over the equivalents of p1 with the component test; false when a
// component of a difference vector is below 0.001 on a non-projection axis.
bool MinimumDistance(const Vec3f& q, const Vec3f& p1, float& dmin, Vec3f& Dmin) {
    dmin = 9999.0f;
    const int32_t axis = PattersonSettings.ProjectionAxis;
    for (const auto& e : Equivalents(p1)) {
        Vec3f D;
        const float d = ShortestDistance(q, e, D);
        for (int a = 1; a <= 3; ++a)
            if (a != axis && std::fabs(D(a)) < 0.001f) return false;
        if (d < dmin) {
            dmin = d;
            Dmin = D;
        }
    }
    return true;
}

int32_t GroupSize() {
    const float f = SymmetryData.latticeMultiplicity;
    return std::clamp(static_cast<int32_t>(2.0f * static_cast<float>(SymmetryData.opCount) * f), 1, 200);
}

// Walks the cross-vector list in groups of m consecutive vectors: the image
// of each vector at p1 and its local mean density; for every group whose
// vectors all pass the Harker test, visit(images, scores, best, j) with the
// best member (a later one replaces only with a strictly larger score) and
// j the group's last vector (from 1).
void ForEachVectorGroup(const Vec3f& p1,
                        const std::function<void(const std::vector<Vec3f>&, const std::vector<float>&, int32_t, int32_t)>& visit) {
    const auto& V = PattersonData.CrossVectors;
    const int32_t m = GroupSize();
    std::vector<Vec3f> W(static_cast<std::size_t>(m));
    std::vector<float> sc(static_cast<std::size_t>(m));
    bool flag = false;
    for (std::size_t j = 1; j <= V.size(); ++j) {
        const int32_t r = static_cast<int32_t>((j - 1) % static_cast<std::size_t>(m)) + 1;
        if (r == 1) flag = false;
        if (FailsHarkerTest(V[j - 1])) flag = true;
        W[static_cast<std::size_t>(r - 1)] = Image(V[j - 1], p1);
        sc[static_cast<std::size_t>(r - 1)] = LocalMeanDensity(W[static_cast<std::size_t>(r - 1)]);
        if (r != m || flag) continue;
        int32_t rb = 0;
        for (int32_t t = 1; t < m; ++t)
            if (sc[static_cast<std::size_t>(t)] > sc[static_cast<std::size_t>(rb)]) rb = t;
        visit(W, sc, rb, static_cast<int32_t>(j));
    }
}

// Marks W and its nearest image of the second peak where they coincide.
void ProtectCoincidences(const Vec3f& p1, const Vec3f& p2, float limit, float factor) {
    const auto& V = PattersonData.CrossVectors;
    for (const auto& vj : V) {
        const Vec3f W = Image(vj, p1);
        float best = 999.0f;
        Vec3f U(0, 0, 0);
        for (const auto& vk : V) {
            const Vec3f u = Image(vk, p2);
            const float d = Distance(W, u);
            if (d < best) {
                best = d;
                U = u;
            }
        }
        if (best < limit) {
            ScaleAroundEquivalents(W, factor);
            ScaleAroundEquivalents(U, factor);
        }
    }
}

// The "Fourier peak 2" line (verbose) or "Second peak not found"; false
// when there is no second peak.
bool SecondPeakLine(bool found, const Vec3f& p2, int32_t vector, float score, const char* format) {
    if (!found) {
        WriteListing(" Second peak not found");
        return false;
    }
    if (PattersonSettings.Verbose > 0) {
        const Vec3f v = PattersonData.CrossVectors[static_cast<std::size_t>(vector - 1)];
        WriteListing(FortranWrite(format, {"Fourier peak 2", p2(1), p2(2), p2(3), vector, v(1), v(2), v(3), score}));
    }
    return true;
}

// The pair edit: both peaks and the image points they share protected (and
// scaled by |protect|), then every image point of both peaks scaled by
// factor.
void EditPair(const Vec3f& p1, const Vec3f& p2, float protect, float limit, float factor) {
    Mappa.MapSecond.fill(0.0f);
    ScaleAroundEquivalents(p1, protect);
    ScaleAroundEquivalents(p2, protect);
    ProtectCoincidences(p1, p2, limit, protect);
    for (const auto& vj : PattersonData.CrossVectors) {
        ScaleAroundEquivalents(Image(vj, p1), factor);
        ScaleAroundEquivalents(Image(vj, p2), factor);
    }
}

} // namespace

void ScaleAroundEquivalents(const Vec3f& p, float factor) {
    Grid3& map = Mappa.MapCurrent;
    Grid3& mark = Mappa.MapSecond;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    for (const auto& e : Equivalents(p)) {
        const auto g = GridPointOf(e);
        for (int32_t dk = -2; dk <= 2; ++dk)
            for (int32_t dj = -2; dj <= 2; ++dj)
                for (int32_t di = -2; di <= 2; ++di) {
                    const int32_t i = PositiveModulo(g[0] + di, nx), j = PositiveModulo(g[1] + dj, ny), k = PositiveModulo(g[2] + dk, nz);
                    float& v = map(i, j, k);
                    float& m = mark(i, j, k);
                    if (factor > -0.0001f) {
                        if (m > -0.5f && v > 0) v *= factor;
                    } else if (m > -0.5f) {
                        m = -1.0f;
                        if (v > 0) v *= std::fabs(factor);
                    }
                }
    }
}

float LocalMeanDensity(const Vec3f& p) {
    const Grid3& map = Mappa.MapCurrent;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const auto g = GridPointOf(p);
    float s = 0;
    for (int32_t dk = -1; dk <= 1; ++dk)
        for (int32_t dj = -1; dj <= 1; ++dj)
            for (int32_t di = -1; di <= 1; ++di)
                s += map(PositiveModulo(g[0] + di, nx), PositiveModulo(g[1] + dj, ny), PositiveModulo(g[2] + dk, nz));
    return s / 27.0f;
}

void PattFFMap(const Vec3f& p) {
    Grid3& map = Mappa.MapCurrent;
    Grid3& mark = Mappa.MapSecond;
    Grid3& work = MapPatterson.Map7;
    if (!work.allocated() || !MapPatterson.Map1.allocated() || !MapPatterson.Map3.allocated()) return;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const auto g1 = GridPointOf(p);
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                mark(PositiveModulo(i + g1[0], nx), PositiveModulo(j + g1[1], ny), PositiveModulo(k + g1[2], nz)) = MapPatterson.Map1(i, j, k);
                work(PositiveModulo(i - g1[0], nx), PositiveModulo(j - g1[1], ny), PositiveModulo(k - g1[2], nz)) = MapPatterson.Map3(i, j, k);
            }
    if (PattersonSettings.Verbose > 0) WriteListing(" Patt+FF map");
    for (std::size_t q = 0; q < map.size(); ++q)
        if (std::min(mark.data()[q], work.data()[q]) > 10.0f) map.data()[q] *= 1.5f;
}

void FourierPairOverlap(int32_t /*harkerKind*/) {
    const auto& V = PattersonData.CrossVectors;
    Vec3f p1;
    if (!CommonStart(500.0f, true, false, p1)) return;
    const int32_t count = AtomCounts.AtomCount;
    const std::size_t lim = std::min<std::size_t>(V.size(), 500);
    float best = -1.0f;
    int32_t bestVector = 0;
    Vec3f p2(0, 0, 0);
    bool found = false;
    for (int32_t i = 1; i <= count; ++i) {
        const Vec3f q = PeakPosition(i);
        const float hq = Atomi.AtPosition(4, static_cast<std::size_t>(i));
        if (SymmetryData.crystalSystem == 1 && Distance(q, Vec3f(0, 0, 0)) < 0.5f) continue;
        float dmin;
        Vec3f Dmin;
        if (!MinimumDistance(q, p1, dmin, Dmin)) continue;
        if (dmin < 10.0f) continue;
        float near = 999.0f;
        int32_t jbest = 0;
        for (std::size_t j = 0; j < V.size(); ++j) {
            if (FailsHarkerTest(V[j])) continue;
            const float d = Distance(Dmin, V[j]);
            if (d < near) {
                near = d;
                jbest = static_cast<int32_t>(j + 1);
            }
        }
        if (near > 0.6f) continue;
        int32_t overlap = 0;
        for (std::size_t j = 0; j < lim; ++j) {
            const Vec3f a = Image(V[j], p1);
            for (std::size_t k = 0; k < lim; ++k)
                if (Distance(a, Image(V[k], q)) < 0.6f) {
                    ++overlap;
                    break;
                }
        }
        const float score = hq > 0 ? static_cast<float>(overlap) / hq : 0.0f;
        if (score > best) {
            best = score;
            p2 = q;
            bestVector = jbest;
            found = true;
        }
    }
    if (!SecondPeakLine(found, p2, bestVector, best, "(A,3F8.3,I8,3F8.3,F8.3)")) return;
    EditPair(p1, p2, -1.0f, 0.6f, 0.5f);
    Grid3& map = Mappa.MapCurrent;
    const Grid3& mark = Mappa.MapSecond;
    for (std::size_t q = 0; q < map.size(); ++q)
        if (MapData(mark)[q] > -0.5f && map.data()[q] > 0) map.data()[q] = std::pow(map.data()[q], 0.25f);
}

void FourierPairDensity(int32_t /*harkerKind*/, float factor) {
    Vec3f p1;
    if (!CommonStart(10.0f, false, false, p1)) return;
    float best = 0;
    int32_t bestVector = 0;
    Vec3f p2(0, 0, 0);
    bool found = false;
    ForEachVectorGroup(p1, [&](const std::vector<Vec3f>& W, const std::vector<float>& sc, int32_t rb, int32_t j) {
        const Vec3f C = W[static_cast<std::size_t>(rb)];
        if (SymmetryData.crystalSystem == 1 && Distance(C, Vec3f(0, 0, 0)) < 0.5f) return;
        float dmin;
        Vec3f Dmin;
        if (!MinimumDistance(C, p1, dmin, Dmin)) return;
        if (dmin >= 1.5f && sc[static_cast<std::size_t>(rb)] > best) {
            best = sc[static_cast<std::size_t>(rb)];
            p2 = C;
            bestVector = j;
            found = true;
        }
    });
    if (!SecondPeakLine(found, p2, bestVector, best, "(A,3F8.3,I8,3F8.3,F8.1)")) return;
    if (best < 0.1f) return;
    EditPair(p1, p2, -1.2f, 0.5f, factor);
}

void FourierImageSelect(float factor) {
    Vec3f p1;
    if (!CommonStart(10.0f, true, true, p1)) return;
    ForEachVectorGroup(p1, [&](const std::vector<Vec3f>& W, const std::vector<float>& sc, int32_t rb, int32_t) {
        const auto m = static_cast<int32_t>(W.size());
        bool differs = false;
        for (int32_t t = 0; t < m; ++t)
            if (t != rb && sc[static_cast<std::size_t>(rb)] - sc[static_cast<std::size_t>(t)] >= 0.0001f) differs = true;
        if (sc[static_cast<std::size_t>(rb)] >= 0.001f && differs) {
            ScaleAroundEquivalents(W[static_cast<std::size_t>(rb)], -1.2f);
            for (int32_t t = 0; t < m; ++t)
                if (t != rb) ScaleAroundEquivalents(W[static_cast<std::size_t>(t)], factor);
        }
    });
}

void ScalePeakNeighbourhood(const Vec3f& p, float height, float f) {
    const auto& D = CrystalData;
    Grid3& map = Mappa.MapCurrent;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const float dres = PattersonSettings.EffectiveResolution > 0 ? PattersonSettings.EffectiveResolution : 1.0f;
    const MapStatisticsValues s = GridStatistics(map, 0);
    const float sigma = s.rms;
    const int32_t bx = static_cast<int32_t>(std::round(5.0f * static_cast<float>(nx) / D.cell(1)));
    const int32_t by = static_cast<int32_t>(std::round(5.0f * static_cast<float>(ny) / D.cell(2)));
    const int32_t bz = static_cast<int32_t>(std::round(5.0f * static_cast<float>(nz) / D.cell(3)));
    for (const auto& e0 : Equivalents(p)) {
        const Vec3f e(FractionalPart(e0(1)), FractionalPart(e0(2)), FractionalPart(e0(3)));
        const auto g = GridPointOf(e);
        for (int32_t dk = -bz; dk <= bz; ++dk)
            for (int32_t dj = -by; dj <= by; ++dj)
                for (int32_t di = -bx; di <= bx; ++di) {
                    const Vec3f q(static_cast<float>(g[0] + di) / static_cast<float>(nx), static_cast<float>(g[1] + dj) / static_cast<float>(ny),
                                  static_cast<float>(g[2] + dk) / static_cast<float>(nz));
                    const Vec3f u = q - e;
                    const auto& G = SymmetryData.metric;
                    const float d2 = G(1) * u(1) * u(1) + G(2) * u(2) * u(2) + G(3) * u(3) * u(3) + G(4) * u(1) * u(2) +
                                     G(5) * u(1) * u(3) + G(6) * u(2) * u(3);
                    const float d = std::sqrt(std::max(0.0f, d2));
                    if (d > 5.0f) continue;
                    float& v = map(PositiveModulo(g[0] + di, nx), PositiveModulo(g[1] + dj, ny), PositiveModulo(g[2] + dk, nz));
                    if (v < 0) continue;
                    const float t = 6.28318530717959f * d / dres;
                    const float G3 = t > 0.01f ? 3.0f * (std::sin(t) - t * std::cos(t)) / (t * t * t) : 0.0f;
                    if (sigma <= G3 * height) v = d >= 1.0f ? 0.9f * v : f * v;
                }
    }
}

void HeavyAtomPeakModification(int32_t cycle, int32_t& status) {
    const auto& S = PattersonSettings;
    const auto& C = CrystalData;
    const int32_t nsp = C.nSpecies;
    // Heaviest and next heaviest species by atomic number.
    const std::vector<int> order = SpeciesHeaviestFirst();
    const int32_t Z = nsp >= 1 ? C.speciesZ(order[1]) : 0;
    if (Z < 20) return;
    const MapStatisticsValues s = GridStatistics(Mappa.MapCurrent, 0);
    float a, b;
    if (Z == 20) { a = 50; b = 30; }
    else if (Z < 40) { a = 100; b = 60; }
    else { a = 2.5f * static_cast<float>(Z); b = static_cast<float>(Z); }
    const float upper = 1.3f * a * s.rms, lower = 1.3f * b * s.rms, floor = 40.0f * s.rms;
    PattersonData.WantedPeaks = 30.0f;
    int32_t st = 0;
    SearchMapPeaks_Patterson(1, st);
    if (st < 0 || AtomCounts.AtomCount < 1) {
        status = st < 0 ? st : -1;
        return;
    }
    int mode;
    if (s.maximum >= upper) mode = 0;
    else if (s.maximum > lower) mode = 1;
    else if (s.maximum < floor && Z > 20) mode = 2;
    else return;
    // Number of peaks to treat.
    const int32_t units = std::max(1, SymmetryData.generalPositionCount);
    const int32_t z2 = nsp >= 2 ? C.speciesZ(order[2]) : Z;
    int32_t k = 0;
    if (z2 > 0 && static_cast<float>(Z) / static_cast<float>(z2) <= 1.2f) {
        for (int32_t sp = 1; sp <= nsp; ++sp)
            if (C.speciesZ(sp) > 19) k += static_cast<int32_t>(std::lround(static_cast<float>(C.speciesInCell(sp)) / static_cast<float>(units)));
    } else {
        k = static_cast<int32_t>(std::lround(static_cast<float>(C.speciesInCell(order[1])) / static_cast<float>(units)));
    }
    if (k > 2) k = (k + 1) / 2;
    if (SymmetryData.crystalSystem != 1) k = 1;
    k = std::min(k, AtomCounts.AtomCount);
    const float h1 = Atomi.AtPosition(4, 1);
    const float h2 = AtomCounts.AtomCount >= 2 ? Atomi.AtPosition(4, 2) : h1;
    for (int32_t j = 1; j <= k; ++j) {
        const float hj = Atomi.AtPosition(4, static_cast<std::size_t>(j));
        float f;
        if (cycle < 0) {
            f = h1 > 0 ? h2 / h1 : 1.0f;
        } else {
            float r;
            if (k < 2) r = S.LowRes != 0 ? 0.85f : 0.8f;
            else r = hj > 0 ? h2 * std::max(0.75f, 1.1f - 0.05f * static_cast<float>(j)) / hj : 1.0f;
            f = r <= 1.1f ? std::max(0.75f, r) : std::max(1.0f, 0.9f * r);
        }
        if (mode == 1) f = S.FFomRatio <= 0.8f ? 0.99f : 0.95f;
        if (mode == 2) f = 1.1f;
        ScalePeakNeighbourhood(Vec3f(Atomi.AtPosition(1, static_cast<std::size_t>(j)), Atomi.AtPosition(2, static_cast<std::size_t>(j)),
                                     Atomi.AtPosition(3, static_cast<std::size_t>(j))),
                               hj, f);
    }
}

} // namespace vek
