// Grid routines of the Harker superposition: the fitted peak value, the
// origin clearing, the Harker-vicinity mask, the symmetry averaging of the
// superposition map, the cross-vector list, the section SNIP, the origin
// table of the superposition function and the Patterson peak search.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

// The 19-point neighbourhood (dx, dy, dz), v10 the centre.
constexpr int32_t kNeighbours[19][3] = {{-1, 0, -1}, {0, -1, -1}, {0, 0, -1}, {0, 1, -1}, {1, 0, -1},
                                        {-1, -1, 0}, {-1, 0, 0},  {-1, 1, 0}, {0, -1, 0}, {0, 0, 0},
                                        {0, 1, 0},   {1, -1, 0},  {1, 0, 0},  {1, 1, 0},  {-1, 0, 1},
                                        {0, -1, 1},  {0, 0, 1},   {0, 1, 1},  {1, 0, 1}};

int32_t Nx() { return MapGrids.MapGrid[0]; }
int32_t Ny() { return MapGrids.MapGrid[1]; }
int32_t Nz() { return MapGrids.MapGrid[2]; }

float Anint(float v) { return std::round(v); }

} // namespace

float FittedPeakValue(int32_t x, int32_t y, int32_t z) {
    const Grid3& m = Mappa.MapSecond;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    float v[20];
    for (int n = 0; n < 19; ++n)
        v[n + 1] = m(PositiveModulo(x + kNeighbours[n][0], nx), PositiveModulo(y + kNeighbours[n][1], ny),
                     PositiveModulo(z + kNeighbours[n][2], nz));
    const float D = (30 * v[10] + 11 * (v[3] + v[7] + v[9] + v[11] + v[13] + v[17]) -
                     8 * (v[1] + v[2] + v[4] + v[5] + v[6] + v[8] + v[12] + v[14] + v[15] + v[16] + v[18] + v[19])) /
                    63.0f;
    if (std::fabs(D) <= 0.001f) return v[10];
    const float sx = ((v[5] + v[12] + v[13] + v[14] + v[19]) - (v[1] + v[6] + v[7] + v[8] + v[15])) / 10.0f / D;
    if (std::fabs(sx) >= 1) return v[10];
    const float sy = ((v[4] + v[8] + v[11] + v[14] + v[18]) - (v[2] + v[6] + v[9] + v[12] + v[16])) / 10.0f / D;
    if (std::fabs(sy) >= 1) return v[10];
    const float sz = ((v[15] + v[16] + v[17] + v[18] + v[19]) - (v[1] + v[2] + v[3] + v[4] + v[5])) / 10.0f / D;
    if (std::fabs(sz) >= 1) return v[10];
    return m(PositiveModulo(static_cast<int32_t>(Anint(static_cast<float>(x) + sx)), nx),
             PositiveModulo(static_cast<int32_t>(Anint(static_cast<float>(y) + sy)), ny),
             PositiveModulo(static_cast<int32_t>(Anint(static_cast<float>(z) + sz)), nz));
}

void ClearOriginPeaks() {
    Grid3& m = Mappa.MapSecond;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    for (int32_t i = 1; i <= std::max(1, SymmetryMatrices.cenCount); ++i) {
        const Vec3f p = ApplySymmetry(Vec3f(0, 0, 0), 1, 1.0f, i);
        if (PattersonSettings.Verbose > 0) WriteListing(ListWrite({"equivalenti di origine", i, p(1), p(2), p(3)}));
        const int32_t gx = static_cast<int32_t>(Anint(static_cast<float>(nx) * p(1)));
        const int32_t gy = static_cast<int32_t>(Anint(static_cast<float>(ny) * p(2)));
        const int32_t gz = static_cast<int32_t>(Anint(static_cast<float>(nz) * p(3)));
        for (const auto& o : kNeighbours)
            m(PositiveModulo(gx + o[0], nx), PositiveModulo(gy + o[1], ny), PositiveModulo(gz + o[2], nz)) *= 0.0f;
    }
}

void MarkHarkerVicinity(int32_t x, int32_t y, int32_t z) {
    Grid3& m = MapPatterson.Map5;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    for (const auto& o : kNeighbours)
        m(PositiveModulo(x + o[0], nx), PositiveModulo(y + o[1], ny), PositiveModulo(z + o[2], nz)) = 1.0f;
}

namespace {

std::vector<float> BoxAxis(float lo, float hi, int32_t n) {
    std::vector<float> v;
    if (n < 1) return v;
    const float step = 1.0f / static_cast<float>(n);
    for (float x = lo + step;; x += step) {
        v.push_back(x);
        if (x > hi) break;
    }
    return v;
}

// Grid indices of the images of p under the origin table's equivalent
// positions and shifts.
void ImagesOf(const Vec3f& p, std::vector<std::array<int32_t, 3>>& out) {
    const auto& D = PattersonData;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    out.clear();
    for (int32_t t = 1; t <= D.SmfEquivalentCount; ++t) {
        const Vec3f im = ApplySymmetryOperator(t, p(1), p(2), p(3));
        for (int32_t o = 0; o < D.SmfOriginCount; ++o) {
            const Vec3f s = D.SmfShifts[static_cast<std::size_t>(o)];
            out.push_back({PositiveModulo(static_cast<int32_t>(Anint((im(1) + s(1)) * static_cast<float>(nx))), nx),
                           PositiveModulo(static_cast<int32_t>(Anint((im(2) + s(2)) * static_cast<float>(ny))), ny),
                           PositiveModulo(static_cast<int32_t>(Anint((im(3) + s(3)) * static_cast<float>(nz))), nz)});
        }
    }
}

} // namespace

void AverageOverEquivalents() {
    if (SymmetryData.rhombohedralAxes == 1) return;
    const auto& L = SymmetryData.fourierLimits;
    Grid3& map = Mappa.MapCurrent;
    std::vector<std::array<int32_t, 3>> img;
    for (float x : BoxAxis(L(1), L(4), Nx()))
        for (float y : BoxAxis(L(2), L(5), Ny()))
            for (float z : BoxAxis(L(3), L(6), Nz())) {
                ImagesOf(Vec3f(x, y, z), img);
                if (img.empty()) continue;
                float sum = 0, factor = 1.0f;
                for (const auto& g : img) {
                    const float v = map(g[0], g[1], g[2]);
                    sum += v;
                    if (v < 0.01f) factor = 0.7f;
                }
                const float value = sum / static_cast<float>(img.size()) * factor;
                for (const auto& g : img) map(g[0], g[1], g[2]) = value;
            }
}

void SymmetrizeSuperposition(int32_t kind) {
    if (SymmetryData.rhombohedralAxes == 1) return;
    if (kind == 0) {
        AverageOverEquivalents();
        return;
    }
    if (kind < 1 || kind > 3) return;
    const auto& L = SymmetryData.fourierLimits;
    Grid3& map = Mappa.MapCurrent;
    const int32_t n[3] = {Nx(), Ny(), Nz()};
    const int a = kind - 1;
    const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
    std::vector<std::array<int32_t, 3>> img;
    for (float p : BoxAxis(L(u + 1), L(u + 4), n[u]))
        for (float q : BoxAxis(L(w + 1), L(w + 4), n[w])) {
            Vec3f pt(0, 0, 0);
            pt(u + 1) = p;
            pt(w + 1) = q;
            ImagesOf(pt, img);
            float m = 0;
            for (auto& g : img) {
                g[static_cast<std::size_t>(a)] = 0;
                m = std::max(m, map(g[0], g[1], g[2]));
            }
            for (auto g : img)
                for (int32_t t = 0; t < n[a]; ++t) {
                    g[static_cast<std::size_t>(a)] = t;
                    map(g[0], g[1], g[2]) = m;
                }
        }
}

void SearchMapPeaks_Patterson(int32_t /*mode*/, int32_t& status) {
    const int32_t cap = AtomCounts.AtomCapacity;
    const float e = std::min(PattersonData.WantedPeaks, static_cast<float>(cap - 20));
    const int32_t keep = std::min(std::max(0, static_cast<int32_t>(std::lround(1.3f * e))), static_cast<int32_t>(Atomi.Columns()));
    const Grid3& map = Mappa.MapCurrent;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    struct Peak {
        float height, sharpness;
        Vec3f x;
        int64_t order;
    };
    std::vector<Peak> peaks;
    // Grid maxima above 0 over the 19-point neighbourhood (a point equal to
    // an earlier neighbour in scan order is not taken twice), refined by the
    // quadratic fit of the neighbourhood; the whole list is sorted by height
    // before it is cut, so the highest peaks are kept whatever their place.
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const float r0 = map(i, j, k);
                if (!(r0 > 0)) continue;
                float v[20];
                bool top = true;
                for (int q = 0; q < 19 && top; ++q) {
                    const int32_t a = i + kNeighbours[q][0], b = j + kNeighbours[q][1], c = k + kNeighbours[q][2];
                    v[q + 1] = map(PositiveModulo(a, nx), PositiveModulo(b, ny), PositiveModulo(c, nz));
                    if (q == 9) continue;
                    if (v[q + 1] > r0) top = false;
                    // Ties go to the first point in scan order.
                    const int64_t here = (static_cast<int64_t>(k) * ny + j) * nx + i;
                    const int64_t there = (static_cast<int64_t>(PositiveModulo(c, nz)) * ny + PositiveModulo(b, ny)) * nx + PositiveModulo(a, nx);
                    if (v[q + 1] == r0 && there < here) top = false;
                }
                if (!top) continue;
                const float D = (30 * v[10] + 11 * (v[3] + v[7] + v[9] + v[11] + v[13] + v[17]) -
                                 8 * (v[1] + v[2] + v[4] + v[5] + v[6] + v[8] + v[12] + v[14] + v[15] + v[16] + v[18] + v[19])) /
                                63.0f;
                Vec3f x(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
                if (std::fabs(D) > 0.001f) {
                    const float sx = ((v[5] + v[12] + v[13] + v[14] + v[19]) - (v[1] + v[6] + v[7] + v[8] + v[15])) / 10.0f / D;
                    const float sy = ((v[4] + v[8] + v[11] + v[14] + v[18]) - (v[2] + v[6] + v[9] + v[12] + v[16])) / 10.0f / D;
                    const float sz = ((v[15] + v[16] + v[17] + v[18] + v[19]) - (v[1] + v[2] + v[3] + v[4] + v[5])) / 10.0f / D;
                    if (std::fabs(sx) < 1 && std::fabs(sy) < 1 && std::fabs(sz) < 1) x = x + Vec3f(sx, sy, sz);
                }
                x = Vec3f(FractionalPart(x(1) / static_cast<float>(nx)), FractionalPart(x(2) / static_cast<float>(ny)),
                          FractionalPart(x(3) / static_cast<float>(nz)));
                peaks.push_back({r0, D, x, static_cast<int64_t>(peaks.size())});
            }
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.height > b.height; });
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(peaks.size()), keep);
    auto& T = Atomi.AtPosition;
    for (int32_t p = 1; p <= count; ++p) {
        const auto pp = static_cast<std::size_t>(p);
        const Peak& q = peaks[pp - 1];
        T(1, pp) = q.x(1);
        T(2, pp) = q.x(2);
        T(3, pp) = q.x(3);
        T(4, pp) = q.height;
        T(5, pp) = q.sharpness;
    }
    AtomCounts.AtomCount = count;
    if (count == 0 && PattersonSettings.Substructure != 0) status = -1234;
    PumpGuiEvents();
}

void BuildCrossPeakList() {
    auto& D = PattersonData;
    D.CrossVectors.clear();
    D.CrossVectorsDropped = 0;
    const float g = (PattersonSettings.Iwei != 0 || PattersonSettings.SizeClass <= 3) ? 1.0f : 10.0f;
    SpaceGroupSnapshot keep;
    SetPattersonSymmetry(1);
    const int32_t neq = std::max(1, SymmetryData.generalPositionCount);
    const int32_t r = std::min<int32_t>(500, AtomCounts.AtomCapacity / neq);
    if (r < 1) return;
    D.WantedPeaks = static_cast<float>(r);
    int32_t st = 0;
    SearchMapPeaks_Patterson(1, st);
    const auto& T = Atomi.AtPosition;
    const int32_t nc = std::max(1, SymmetryMatrices.cenCount);
    const std::size_t capacity = static_cast<std::size_t>(std::max(0, AtomCounts.AtomCapacity));
    float f = 0;
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Vec3f p(T(1, ii), T(2, ii), T(3, ii));
        const float u = T(4, ii);
        if (std::fabs(u - f) < 0.001f) continue;
        float d = 999.0f;
        for (int32_t j = 1; j <= nc; ++j) {
            Vec3f diff;
            d = std::min(d, ShortestDistance(p, ApplySymmetry(Vec3f(0, 0, 0), 1, 1.0f, j), diff));
        }
        if (d <= g) continue;
        f = u;
        for (int32_t j = 1; j <= nc; ++j)
            for (float s : {1.0f, -1.0f})
                for (int32_t q = 1; q <= SymmetryData.opCount; ++q) {
                    const Vec3f v = ApplySymmetry(p, q, s, j);
                    // The list holds at most the atom capacity; the rest is counted.
                    if (D.CrossVectors.size() >= capacity) {
                        ++D.CrossVectorsDropped;
                        continue;
                    }
                    D.CrossVectors.push_back(Vec3f(FractionalPart(v(1)), FractionalPart(v(2)), FractionalPart(v(3))));
                }
    }
    if (D.CrossVectorsDropped > 0)
        WriteListing(" Cross-vector list full:" + FormatI(D.CrossVectorsDropped, 8) + " vectors dropped");
}

void SnipSection(Grid3& map, int32_t kind, int32_t factor) {
    if (kind < 1 || kind > 3) return;
    const int32_t n[3] = {Nx(), Ny(), Nz()};
    const float a = CrystalData.cell(1);
    if (n[0] < 1 || a <= 0) return;
    int32_t w = static_cast<int32_t>((static_cast<float>(n[0]) - 0.5f) / a) * factor;
    if (w < 1) return;  // no background: the section stays as it is
    // In-plane axes (i, j) of layer 0.
    const int ia = kind == 3 ? 0 : (kind == 1 ? 1 : 0);
    const int ja = kind == 3 ? 1 : 2;
    const int32_t ni = n[ia], nj = n[ja];
    std::vector<float> W1(static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj)), W2(W1.size());
    const auto cell = [&](int32_t i, int32_t j) -> float& {
        int32_t g[3] = {0, 0, 0};
        g[ia] = i;
        g[ja] = j;
        return map(g[0], g[1], g[2]);
    };
    const auto at = [&](std::vector<float>& v, int32_t i, int32_t j) -> float& {
        return v[static_cast<std::size_t>(j) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i)];
    };
    for (int32_t j = 0; j < nj; ++j)
        for (int32_t i = 0; i < ni; ++i) at(W1, i, j) = cell(i, j);
    for (; w > 0; --w) {
        for (int32_t j = 0; j < nj; ++j)
            for (int32_t i = 0; i < ni; ++i) {
                const int32_t ip = PositiveModulo(i + w, ni), im = PositiveModulo(i - w, ni);
                const int32_t jp = PositiveModulo(j + w, nj), jm = PositiveModulo(j - w, nj);
                const float pp = at(W1, ip, jp), mp = at(W1, im, jp), pm = at(W1, ip, jm), mm = at(W1, im, jm);
                const float sjp = (pp + mp) / 2, sjm = (pm + mm) / 2, sip = (pp + pm) / 2, sim = (mp + mm) / 2;
                const float ejp = std::max(at(W1, i, jp), sjp), ejm = std::max(at(W1, i, jm), sjm);
                const float eip = std::max(at(W1, ip, j), sip), eim = std::max(at(W1, im, j), sim);
                const float est = ((eip - sip) + (eim - sim)) / 2 + ((ejp - sjp) + (ejm - sjm)) / 2 + (pp + mp + pm + mm) / 4;
                at(W2, i, j) = std::min(at(W1, i, j), est);
            }
        W1 = W2;
    }
    for (int32_t j = 0; j < nj; ++j)
        for (int32_t i = 0; i < ni; ++i) cell(i, j) -= at(W2, i, j);
}

void ResetListingUnit() { UnitNumbers.Output = 6; }

void SetSmfOrigins(int32_t kind) {
    auto& D = PattersonData;
    const auto& S = SymmetryData;
    D.SmfShifts.fill(Vec3f(0, 0, 0));
    const auto& O = S.originTranslations;
    D.SmfOriginCount = std::clamp(O.count, 0, MaxSmfOrigins);
    if (D.SmfOriginCount == 0) {
        // No permitted-origin table: the origin itself.
        D.SmfOriginCount = 1;
    }
    for (int32_t i = 1; i <= std::min(O.count, MaxSmfOrigins); ++i) {
        // Free (polar) coordinates carry a marker; they shift by 0 here.
        const auto comp = [](float v) { return v >= 1.0f ? 0.0f : v; };
        D.SmfShifts[static_cast<std::size_t>(i - 1)] = Vec3f(comp(O.x(i)), comp(O.y(i)), comp(O.z(i)));
    }
    const int32_t e0 = S.generalPositionCount;
    D.SmfEquivalentCount = e0;
    bool fractional = false;
    for (int32_t k = 1; k <= S.opCount; ++k)
        for (int a = 1; a <= 3; ++a) {
            const float t = S.trans(k)(a);
            if (t > 0.0f && t < 0.5f) fractional = true;
        }
    if (kind < 0) return;
    if (kind == 0) {
        if (!fractional && S.centro == 0) D.SmfEquivalentCount = 2 * e0;
        else if (S.centro == 1 && S.crystalSystem > 3) {
            D.SmfOriginCount = 8;
            const float h = 0.5f;
            const Vec3f s8[8] = {{0, 0, 0}, {h, 0, 0}, {0, h, 0}, {0, 0, h}, {h, h, 0}, {h, 0, h}, {0, h, h}, {h, h, h}};
            for (int i = 0; i < 8; ++i) D.SmfShifts[static_cast<std::size_t>(i)] = s8[i];
        }
        return;
    }
    if (S.crystalSystem == 5) {
        if (!fractional) D.SmfEquivalentCount = 2 * e0;
        if (latticeType == 7) {
            D.SmfOriginCount = 1;
            D.SmfEquivalentCount = 2 * e0;
        }
    }
}

} // namespace vek
