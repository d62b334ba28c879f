// Further operations of the Patterson methods: map samplers, edits around
// a peak's origin-related images, consistency scores of Patterson peaks,
// integer steps of the Harker set-up and map dumps.
#include "core/phasing/PattersonUtilities.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

int32_t N(int a) { return MapGrids.MapGrid[static_cast<std::size_t>(a)]; }

float At(const Grid3& map, int32_t i, int32_t j, int32_t k) {
    return map(PositiveModulo(i, N(0)), PositiveModulo(j, N(1)), PositiveModulo(k, N(2)));
}

Vec3f Reduced(const Vec3f& v) { return Vec3f(FractionalPart(v(1)), FractionalPart(v(2)), FractionalPart(v(3))); }

} // namespace

float DiagonalMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t kind) {
    switch (kind) {
    case 1: return std::max({At(map, i, j, k), At(map, i, j - 1, k - 1), At(map, i, j + 1, k + 1)});
    case 2: return std::max({At(map, i, j, k), At(map, i - 1, j, k - 1), At(map, i + 1, j, k + 1)});
    case 3: return std::max({At(map, i, j, k), At(map, i - 1, j - 1, k), At(map, i + 1, j + 1, k)});
    default: return 0.0f;
    }
}

float AxialNeighbourMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t kind) {
    float m = At(map, i, j, k);
    if (kind < 0 || kind > 3) return 0.0f;
    for (int d : {-1, 1}) {
        if (kind != 1) m = std::max(m, At(map, i + d, j, k));
        if (kind != 2) m = std::max(m, At(map, i, j + d, k));
        if (kind != 3) m = std::max(m, At(map, i, j, k + d));
    }
    return m;
}

int32_t ShiftProductTest(int32_t h, int32_t k, int32_t l) {
    const auto& r = SymmetryData.seminvariantRows;
    for (int row = 1; row <= 3; ++row)
        if ((h * r(row, 1) + k * r(row, 2) + l * r(row, 3)) % 192 != 0) return 1;
    return 0;
}

int32_t ZeroOriginImages(const Vec3f& p) {
    const auto& S = PattersonSettings;
    const auto& O = SymmetryData.originTranslations;
    const int32_t neq = SymmetryData.generalPositionCount;
    // The table holds every image: equivalents times origins other than the first.
    std::vector<Vec3f> images;
    images.reserve(static_cast<std::size_t>(std::max(0, neq * std::max(0, O.count - 1))));
    for (int32_t e = 1; e <= neq; ++e) {
        const Vec3f q = ApplySymmetryOperator(e, p(1), p(2), p(3));
        for (int32_t o = 2; o <= O.count; ++o) {
            const auto comp = [](float v) { return v >= 1.0f ? 0.0f : v; };
            images.push_back(Reduced(q + Vec3f(comp(O.x(o)), comp(O.y(o)), comp(O.z(o)))));
        }
    }
    Grid3& map = Mappa.MapCurrent;
    int32_t zeroed = 0;
    for (const auto& im : images) {
        bool own = false;
        for (int32_t e = 1; e <= neq && !own; ++e) {
            Vec3f diff;
            if (ShortestDistance(im, ApplySymmetryOperator(e, p(1), p(2), p(3)), diff) < 1.2f) own = true;
        }
        if (own) {
            if (S.Verbose > 0) WriteListing(FortranWrite("(A,3F8.2)", {"picco non modificato", im(1), im(2), im(3)}));
            continue;
        }
        const auto g = GridPointOf(im);
        for (int32_t dk = -3; dk <= 3; ++dk)
            for (int32_t dj = -3; dj <= 3; ++dj)
                for (int32_t di = -3; di <= 3; ++di)
                    map(PositiveModulo(g[0] + di, N(0)), PositiveModulo(g[1] + dj, N(1)), PositiveModulo(g[2] + dk, N(2))) = 0.0f;
        ++zeroed;
    }
    return zeroed;
}

void ZeroProjectedImages(const Vec3f& p, int32_t axis) {
    if (SymmetryData.rhombohedralAxes == 1 || axis < 1 || axis > 3) return;
    const auto& D = PattersonData;
    std::vector<Vec3f> images;
    for (int32_t e = 1; e <= D.SmfEquivalentCount && images.size() < 800; ++e) {
        const Vec3f q = ApplySymmetryOperator(e, p(1), p(2), p(3));
        for (int32_t o = 0; o < D.SmfOriginCount && images.size() < 800; ++o) {
            Vec3f v = Reduced(q + D.SmfShifts[static_cast<std::size_t>(o)]);
            v(axis) = 0.0f;
            images.push_back(v);
        }
    }
    if (PattersonSettings.Verbose > 0)
        for (std::size_t i = 0; i < images.size(); ++i)
            WriteListing(ListWrite({"pik ", static_cast<int64_t>(i + 1), images[i](1), images[i](2), images[i](3)}));
    Mappa.MapSecond.fill(0.0f);
    ScaleAroundEquivalents(p, -1.0f);
    for (std::size_t i = 1; i < images.size(); ++i) ScaleAroundEquivalents(images[i], 0.0f);
}

float CrossVectorScore(int32_t serial, int32_t mode) {
    const auto& D = PattersonData;
    const auto& peaks = D.PattersonPeaks;
    if (serial < 1 || serial > static_cast<int32_t>(peaks.size()) || !PattersonServices.NeighbourhoodMaximum) return 0.0f;
    const auto& P = peaks[static_cast<std::size_t>(serial - 1)];
    const auto& O = SymmetryData.originTranslations;
    const int32_t norig = std::max(1, O.count);
    float score = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (static_cast<int32_t>(i + 1) == serial || peaks[i][3] < 0.001f) continue;
        float best = 0;
        for (int32_t o = 1; o <= norig; ++o) {
            const auto comp = [](float v) { return v >= 1.0f ? 0.0f : v; };
            const Vec3f sh = O.count >= 1 ? Vec3f(comp(O.x(o)), comp(O.y(o)), comp(O.z(o))) : Vec3f(0, 0, 0);
            for (float s : {1.0f, -1.0f}) {
                const Vec3f y = Reduced(Vec3f(s * peaks[i][0], s * peaks[i][1], s * peaks[i][2]) + sh);
                float sum = 0;
                for (int32_t g = 1; g <= SymmetryData.opCount; ++g) {
                    const Vec3f z = ApplySymmetry(y, g, 1.0f, 1);
                    const auto h = GridPointOf(Vec3f(P[0], P[1], P[2]) - z);
                    sum += PattersonServices.NeighbourhoodMaximum(MapPatterson.Map3, h[0], h[1], h[2], mode);
                }
                best = std::max(best, sum);
            }
        }
        score += best;
    }
    return score;
}

float HarkerImageScore(int32_t serial) {
    const auto& D = PattersonData;
    if (serial < 1 || serial > static_cast<int32_t>(D.PattersonPeaks.size())) return 0.0f;
    const auto& P = D.PattersonPeaks[static_cast<std::size_t>(serial - 1)];
    float score = 0;
    for (const auto& v : D.CrossVectors) {
        const Vec3f w = Reduced(v + Vec3f(P[0], P[1], P[2]));
        for (int32_t k = 0; k < D.HarkerCount; ++k) {
            Vec3f q;
            for (int c = 0; c < 3; ++c) {
                const auto& M = D.M[static_cast<std::size_t>(k)];
                q(c + 1) = M[0][static_cast<std::size_t>(c)] * w(1) + M[1][static_cast<std::size_t>(c)] * w(2) +
                           M[2][static_cast<std::size_t>(c)] * w(3) + D.T[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] - v(c + 1);
            }
            const auto g = GridPointOf(q);
            score += MapPatterson.Map3(g[0], g[1], g[2]);
        }
    }
    return score;
}

void AveragePairedLayers(const Vec3f& p, int32_t axis) {
    if (axis < 1 || axis > 3) return;
    const int a = axis - 1;
    const int32_t n = N(a);
    const auto gi = GridPointOf(p);
    const Vec3f second = SymmetryData.generalPositionCount >= 2 ? ApplySymmetryOperator(2, p(1), p(2), p(3)) : p;
    const auto ge = GridPointOf(Reduced(second));
    const int32_t i = gi[static_cast<std::size_t>(a)];
    int32_t e = ge[static_cast<std::size_t>(a)];
    if (e == i) e = i + n;
    const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
    Grid3& map = Mappa.MapCurrent;
    const auto cell = [&](int32_t l, int32_t x, int32_t y) -> float& {
        int32_t q[3];
        q[a] = PositiveModulo(l, n);
        q[u] = PositiveModulo(x, N(u));
        q[w] = PositiveModulo(y, N(w));
        return map(q[0], q[1], q[2]);
    };
    for (int32_t l = i; l < e; ++l)
        for (int32_t y = 0; y < N(w); ++y)
            for (int32_t x = 0; x < N(u); ++x) {
                float& v1 = cell(l, x, y);
                float& v2 = cell(l + e, -x, -y);
                float m = (v1 + v2) / 2.0f;
                if (v1 == 0.0f || v2 == 0.0f) m *= 0.3f;
                v1 = m;
                v2 = m;
            }
}

void AnalyseVectorGroups() {
    auto& D = PattersonData;
    const auto& V = D.CrossVectors;
    const int32_t m = std::max(1, static_cast<int32_t>(2.0f * static_cast<float>(SymmetryData.opCount) * SymmetryData.latticeMultiplicity));
    const int32_t nv = static_cast<int32_t>(V.size());
    D.VectorPairDistance.assign(V.size(), 0.0f);
    for (int32_t j = m; j <= nv; j += m) {
        const int32_t nmax = std::min(50 * m, nv);
        const Vec3f vj = V[static_cast<std::size_t>(j - 1)];
        int32_t count = 0;
        float sum = 0;
        for (int32_t a = 1; a < nmax; ++a)
            for (int32_t b = a + 1; b <= nmax; ++b) {
                Vec3f diff;
                const float d = ShortestDistance(Reduced(vj + V[static_cast<std::size_t>(a - 1)]), V[static_cast<std::size_t>(b - 1)], diff);
                if (d < 1.0f) {
                    ++count;
                    sum += d;
                }
            }
        const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        D.VectorPairDistance[static_cast<std::size_t>(j - 1)] = mean;
        WriteListing(ListWrite({"analizz", vj(1), vj(2), vj(3), j, count, mean, mean > 0 ? static_cast<float>(count) / mean : 0.0f}));
    }
}

void DumpMapLayers(int32_t unit, float c, int32_t kind) {
    if (kind < 1 || kind > 3) return;
    const int a = kind - 1;
    const int32_t n = N(a);
    c = FractionalPart(c);
    const auto layer = [&](float v) { return static_cast<int32_t>(std::round(v * static_cast<float>(n))); };
    std::vector<int32_t> layers;
    if (kind == 1) layers = {layer(c), layer(1.0f - c), layer(c + 0.5f)};
    else if (kind == 2) layers = {layer(c), layer(c + 0.5f), layer(1.0f - c), layer(FractionalPart(0.5f - c))};
    else layers = {layer(c), layer(c + 0.5f), layer(c) + 2, layer(c) - 2};
    const Grid3& map = Mappa.MapCurrent;
    for (std::size_t u = 0; u < layers.size(); ++u) {
        // Kind 1 leaves its layer indices as they come; kinds 2 and 3 wrap them.
        const int32_t l = kind == 1 ? layers[u] : PositiveModulo(layers[u], n);
        if (l < 0 || l >= n) continue;
        for (int32_t k = 0; k < N(2); ++k)
            for (int32_t j = 0; j < N(1); ++j)
                for (int32_t i = 0; i < N(0); ++i) {
                    const int32_t g[3] = {i, j, k};
                    if (g[a] != l) continue;
                    WriteRecord(unit + static_cast<int>(u),
                                FormatI(i, 5) + FormatI(j, 5) + FormatI(k, 5) + FormatF(map(i, j, k), 10, 2));
                }
    }
}

void DumpSectionLayer(int32_t kind, int32_t unit) {
    if (kind < 1 || kind > 3) return;
    const int a = kind - 1;
    const int u = a == 0 ? 1 : 0, w = a == 2 ? 1 : 2;
    const Grid3& map = Mappa.MapCurrent;
    for (int32_t y = 0; y < N(w); ++y)
        for (int32_t x = 0; x < N(u); ++x) {
            int32_t q[3];
            q[a] = 0;
            q[u] = x;
            q[w] = y;
            WriteRecord(unit, FormatI(q[0], 6) + FormatI(q[1], 6) + FormatI(q[2], 6) + "  " + FormatF(map(q[0], q[1], q[2]), 15, 3));
        }
}

bool InvertRotationMatrix(const Mat3i& r, int32_t index, Mat3i& inverse, int32_t& status) {
    if (r.Determinant() == 0) {
        WriteListing(" error computing invers no." + FormatI(index, 2) + " - det.=0  ");
        WriteListing(" ****  programming  error  ****");
        WriteListing("  vek ends in error");
        status = -3;
        return false;
    }
    inverse = r.Inverse();
    return true;
}

bool InvertOperatorRotation(int32_t p, Mat3i& inverse, int32_t& status) {
    return InvertRotationMatrix(SymmetryData.rot(p), p, inverse, status);
}

void UnimodularColumnStep(Mat3i& a, Mat3i& t, int32_t p, int32_t q, int32_t r, int32_t mode) {
    for (int i = 1; i <= 3; ++i) {
        if (mode < 2) {
            std::swap(a(i, p), a(i, q));
            std::swap(t(i, p), t(i, q));
        } else {
            a(i, p) += r * a(i, q);
            t(i, p) += r * t(i, q);
        }
    }
}

void UnimodularRowStep(Mat3i& a, Mat3i& t, int32_t p, int32_t q, int32_t r, int32_t mode) {
    for (int j = 1; j <= 3; ++j) {
        if (mode < 2) {
            std::swap(a(p, j), a(q, j));
            std::swap(t(p, j), t(q, j));
        } else {
            a(p, j) += r * a(q, j);
            t(p, j) += r * t(q, j);
        }
    }
}

void ConjugateByRotations(int32_t p, int32_t q, Mat3i& m) { m = SymmetryData.rot(p) * m * SymmetryData.rot(q); }

bool DiagonaliseByUnimodularSteps(Mat3i& a, Mat3i& left, Mat3i& right) {
    left = Mat3i::Identity();
    right = Mat3i::Identity();
    for (int t = 1; t <= 3; ++t) {
        for (int guard = 0; guard < 64; ++guard) {
            // The smallest non-zero entry of the block t..3 goes to (t, t).
            int pr = 0, pc = 0, best = 0;
            for (int i = t; i <= 3; ++i)
                for (int j = t; j <= 3; ++j)
                    if (a(i, j) != 0 && (best == 0 || std::abs(a(i, j)) < best)) {
                        best = std::abs(a(i, j));
                        pr = i;
                        pc = j;
                    }
            if (best == 0) return true;
            if (pr != t) UnimodularRowStep(a, left, t, pr, 0, 1);
            if (pc != t) UnimodularColumnStep(a, right, t, pc, 0, 1);
            bool clean = true;
            for (int i = t + 1; i <= 3; ++i)
                if (a(i, t) != 0) {
                    UnimodularRowStep(a, left, i, t, -(a(i, t) / a(t, t)), 2);
                    if (a(i, t) != 0) clean = false;
                }
            for (int j = t + 1; j <= 3; ++j)
                if (a(t, j) != 0) {
                    UnimodularColumnStep(a, right, j, t, -(a(t, j) / a(t, t)), 2);
                    if (a(t, j) != 0) clean = false;
                }
            if (clean) break;
        }
    }
    return true;
}

void SetUpHarkerTables(int32_t& status) {
    auto& D = PattersonData;
    const int32_t signs = 1 + SymmetryData.centro;
    D.SignCount = signs;
    D.PositionCount = SymmetryData.opCount * signs;
    D.PattersonPositionCount = 2 * SymmetryData.opCount;
    if (D.PositionCount == 1 && PattersonSettings.TestMode == 1) {
        WriteListing("");
        WriteListing("");
        WriteListing(" * Warning *  No seminvariants are estimated when the space group is P 1");
        WriteListing("");
        status = 1;
        return;
    }
    BuildInverseTable(status);
    if (status < 0) return;
    // I - R of every operator reduced to diagonal form, with the
    // transformations of both sides.
    D.ReducedHarker.clear();
    for (int32_t i = 1; i <= D.PositionCount; ++i) {
        const int sign = i <= SymmetryData.opCount ? 1 : -1;
        const Mat3i& r = SymmetryData.rot(sign > 0 ? i : i - SymmetryData.opCount);
        Mat3i a;
        for (int p = 1; p <= 3; ++p)
            for (int q = 1; q <= 3; ++q) a(p, q) = (p == q ? 1 : 0) - sign * r(p, q);
        PattersonDataBlock::ReducedMatrix m;
        DiagonaliseByUnimodularSteps(a, m.left, m.right);
        m.diagonal = a;
        D.ReducedHarker.push_back(m);
    }
    ClassifyHarkerMatrices(status);
}

float SphereTransform(float r) {
    const float d = PattersonSettings.EffectiveResolution > 0 ? PattersonSettings.EffectiveResolution : 1.0f;
    const float a = 2.0f * MathConstants.Pi * r / d;
    if (a <= 0.01f) return 0.0f;
    return 3.0f * (std::sin(a) - a * std::cos(a)) / (a * a * a);
}

} // namespace vek
