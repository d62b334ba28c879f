#include "core/phasing/RelaxTranslation.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <unordered_map>

#include "core/maps/MapGrid.h"

namespace vek {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Index3 = std::array<int32_t, 3>;

// Signs flipped when the first non-zero component is negative; the return
// value tells whether they were.
bool MakeSignNormal(Index3& h) {
    const int32_t first = h[0] != 0 ? h[0] : h[1] != 0 ? h[1] : h[2];
    if (first >= 0) return false;
    for (auto& c : h) c = -c;
    return true;
}

Index3 RowTimes(const Index3& h, const TranslationOperator& op) {
    Index3 r{0, 0, 0};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r[j] += h[i] * op.R[i][j];
    return r;
}

int64_t PackIndex(const Index3& h) {
    return (static_cast<int64_t>(h[0]) * 4096 + (h[1] + 2048)) * 4096 + (h[2] + 2048);
}

// Grid points along an axis for indices up to limit: about four per
// shortest period, even, at least 3.
int32_t GridPoints(int32_t limit) {
    if (limit <= 0) return 3;
    int32_t n = 4 * limit;
    if (n % 2 != 0) ++n;
    return std::max(n, 6);
}

// Offset in -0.5..0.5 of the top of a parabola through three values.
float ParabolaTop(float m, float c, float p) {
    const float d = m - 2.0f * c + p;
    if (d >= 0.0f) return 0.0f;
    return std::clamp(0.5f * (m - p) / d, -0.5f, 0.5f);
}

// Fractional part kept below 1 (a tiny negative value rounds to 1 in single precision).
float Fraction01(float x) {
    const float f = FractionalPart(x);
    return f >= 1.0f ? 0.0f : f;
}

} // namespace

float TranslationCell::Volume() const {
    const double ca = std::cos(Alpha * kPi / 180), cb = std::cos(Beta * kPi / 180), cg = std::cos(Gamma * kPi / 180);
    return static_cast<float>(A * B * C * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg)));
}

float TranslationCell::InverseDSquared(int32_t h, int32_t k, int32_t l) const {
    const double ca = std::cos(Alpha * kPi / 180), cb = std::cos(Beta * kPi / 180), cg = std::cos(Gamma * kPi / 180);
    const double sa = std::sin(Alpha * kPi / 180), sb = std::sin(Beta * kPi / 180), sg = std::sin(Gamma * kPi / 180);
    const double v = Volume();
    const double as = B * C * sa / v, bs = A * C * sb / v, cs = A * B * sg / v;
    const double cas = (cb * cg - ca) / (sb * sg), cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
    return static_cast<float>(h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * k * l * bs * cs * cas +
                              2 * h * l * as * cs * cbs + 2 * h * k * as * bs * cgs);
}

float TranslationCell::ShortestDistance(const std::array<float, 3>& p, const std::array<float, 3>& q) const {
    const double ca = std::cos(Alpha * kPi / 180), cb = std::cos(Beta * kPi / 180), cg = std::cos(Gamma * kPi / 180);
    double best = 1e30;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                double d0 = p[0] - q[0], d1 = p[1] - q[1], d2 = p[2] - q[2];
                d0 -= std::round(d0) - i;
                d1 -= std::round(d1) - j;
                d2 -= std::round(d2) - k;
                const double x = d0 * A, y = d1 * B, z = d2 * C;
                const double s = x * x + y * y + z * z + 2 * x * y * cg + 2 * x * z * cb + 2 * y * z * ca;
                best = std::min(best, s);
            }
    return static_cast<float>(std::sqrt(std::max(best, 0.0)));
}

TranslationSearchResult SearchTranslation(const TranslationSearchInput& in) {
    TranslationSearchResult out;
    const auto& refl = in.Reflections;
    const std::size_t n = refl.size();
    const int32_t cheshire = in.CheshireGrid[0] * in.CheshireGrid[1] * in.CheshireGrid[2];
    const int32_t peaksWanted = std::min(std::max(10, cheshire / 50), 99);

    // Coefficient amplitudes and the mean amplitude of the weighted set.
    std::vector<float> amp(n, 0.0f);
    double fSum = 0;
    int32_t fCount = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (refl[k].Weight > 0.01f) {
            amp[k] = refl[k].F;
            fSum += refl[k].F;
            ++fCount;
        }
    if (fCount == 0 || fSum <= 0) {
        // No weighted phase: nothing to search; the zero shift is examined.
        out.Peaks.push_back(TranslationPeak{});
        return out;
    }
    const double fMean = fSum / fCount;

    // Resolution of the translation function and the list of its indices.
    const float d = in.Resolution;
    const float v = in.Cell.Volume();
    const float q = 2.0f * std::max(in.CentringVectors, 1.0f);
    const float t = 1.0f + d * d * d * 3.0f * static_cast<float>(in.ReflectionCount) * q / (4.0f * static_cast<float>(kPi) * v);
    const float s = d / std::pow(t, 0.333f);
    const float s2 = 0.25f / (s * s);
    const float limit = s2 + s2 / 25.0f;
    const Index3 hmax{std::max(in.IndexLimits[0], static_cast<int32_t>(std::ceil(in.Cell.A / s)) + 1),
                      std::max(in.IndexLimits[1], static_cast<int32_t>(std::ceil(in.Cell.B / s)) + 1),
                      std::max(in.IndexLimits[2], static_cast<int32_t>(std::ceil(in.Cell.C / s)) + 1)};
    std::vector<Index3> list;
    std::unordered_map<int64_t, int32_t> lookup;
    Index3 top{0, 0, 0};
    for (int32_t h = 0; h <= hmax[0]; ++h)
        for (int32_t k = h == 0 ? 0 : -hmax[1]; k <= hmax[1]; ++k)
            for (int32_t l = (h == 0 && k == 0) ? 1 : -hmax[2]; l <= hmax[2]; ++l) {
                if (in.Cell.InverseDSquared(h, k, l) > limit) continue;
                Index3 x{h, k, l};
                MakeSignNormal(x);
                lookup.emplace(PackIndex(x), static_cast<int32_t>(list.size()));
                list.push_back(x);
                for (int c = 0; c < 3; ++c) top[c] = std::max(top[c], std::abs(x[c]));
            }
    out.CoefficientCount = static_cast<int32_t>(list.size());
    std::vector<double> a(list.size(), 0.0), b(list.size(), 0.0);

    // Pairs of members of each group of equivalent reflections.
    auto opOf = [&](std::size_t k) { return std::abs(refl[k].OperatorCode) / 100; };
    std::size_t g = 0;
    while (g < n) {
        if (opOf(g) != 1) {
            out.Status = -1;
            out.Message = " error in Traslas : reflection " + std::to_string(g + 1) +
                          " of the P 1 list starts a group without the identity operator";
            out.Peaks.clear();
            return out;
        }
        std::size_t m = 1;
        while (g + m < n && opOf(g + m) != 1) ++m;
        const int32_t mm = static_cast<int32_t>(m);
        const int32_t bigM = in.Centric ? 2 * mm : mm;
        const Index3 h = refl[g].Hkl;
        for (int32_t i = 1; i <= std::min(mm, bigM - 1); ++i)
            for (int32_t j = i + 1; j <= bigM; ++j) {
                const int32_t jj = (j - 1) % mm + 1;
                const int32_t sgn = j <= mm ? 1 : -1;
                if (sgn < 0 && jj < i) continue;
                const std::size_t pi = g + static_cast<std::size_t>(i - 1), pj = g + static_cast<std::size_t>(jj - 1);
                const int32_t oi = opOf(pi), oj = opOf(pj);
                if (oi < 1 || oj < 1 || oi > static_cast<int32_t>(in.Operators.size()) ||
                    oj > static_cast<int32_t>(in.Operators.size()))
                    continue;
                const auto& ri = in.Operators[static_cast<std::size_t>(oi - 1)];
                const auto& rj = in.Operators[static_cast<std::size_t>(oj - 1)];
                const Index3 hi = RowTimes(h, ri), hj = RowTimes(h, rj);
                Index3 delta{hi[0] - sgn * hj[0], hi[1] - sgn * hj[1], hi[2] - sgn * hj[2]};
                // The Friedel mate of member j carries -t(j).
                double dT = 0;
                for (int c = 0; c < 3; ++c) dT += h[c] * (sgn * rj.T[c] - ri.T[c]);
                double alpha = -(sgn * refl[pj].PhaseDeg - refl[pi].PhaseDeg + 360.0 * dT) * kPi / 180.0;
                // A flipped index takes the conjugate coefficient.
                if (MakeSignNormal(delta)) alpha = -alpha;
                if (std::abs(delta[0]) > hmax[0] || std::abs(delta[1]) > hmax[1] || std::abs(delta[2]) > hmax[2]) continue;
                const auto it = lookup.find(PackIndex(delta));
                if (it == lookup.end()) continue;
                const double w = amp[pj] * amp[pi] / (fMean * fMean);
                a[static_cast<std::size_t>(it->second)] += w * std::cos(alpha);
                b[static_cast<std::size_t>(it->second)] += w * std::sin(alpha);
                ++out.PairCount;
            }
        g += m;
    }

    // The map: T(x) = sum 2 (A cos 2 pi g.x + B sin 2 pi g.x) over the half space.
    const Index3 grid{GridPoints(top[0]), GridPoints(top[1]), GridPoints(top[2])};
    out.Grid = grid;
    const std::size_t nx = static_cast<std::size_t>(grid[0]), ny = static_cast<std::size_t>(grid[1]),
                      nz = static_cast<std::size_t>(grid[2]);
    std::vector<float> map(nx * ny * nz, 0.0f);
    std::vector<std::complex<double>> ex(nx), ey(ny), ez(nz), exy(nx * ny);
    for (std::size_t e = 0; e < list.size(); ++e) {
        if (std::fabs(a[e]) < 1e-5 && std::fabs(b[e]) < 1e-5) continue;
        const std::complex<double> c(a[e], -b[e]);
        const auto& x = list[e];
        for (std::size_t i = 0; i < nx; ++i) ex[i] = std::polar(1.0, 2 * kPi * x[0] * static_cast<double>(i) / nx);
        for (std::size_t i = 0; i < ny; ++i) ey[i] = std::polar(1.0, 2 * kPi * x[1] * static_cast<double>(i) / ny);
        for (std::size_t i = 0; i < nz; ++i) ez[i] = std::polar(1.0, 2 * kPi * x[2] * static_cast<double>(i) / nz);
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) exy[j * nx + i] = c * ex[i] * ey[j];
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t j = 0; j < ny; ++j)
                for (std::size_t i = 0; i < nx; ++i)
                    map[(k * ny + j) * nx + i] += static_cast<float>(2.0 * (exy[j * nx + i] * ez[k]).real());
    }
    // An axis on which every origin is equivalent keeps its first section only.
    for (int c = 0; c < 3; ++c) {
        if (in.CheshireGrid[static_cast<std::size_t>(c)] != 1) continue;
        for (std::size_t k = 0; k < nz; ++k)
            for (std::size_t j = 0; j < ny; ++j)
                for (std::size_t i = 0; i < nx; ++i) {
                    const std::size_t along = c == 0 ? i : c == 1 ? j : k;
                    if (along != 0) map[(k * ny + j) * nx + i] = 0.0f;
                }
        break;
    }

    // Peaks: grid points not below any of their 26 neighbours, the top of
    // a parabola along each axis, highest first.
    auto offset = [&](long i, long j, long k) {
        const long x = (i % static_cast<long>(nx) + static_cast<long>(nx)) % static_cast<long>(nx);
        const long y = (j % static_cast<long>(ny) + static_cast<long>(ny)) % static_cast<long>(ny);
        const long z = (k % static_cast<long>(nz) + static_cast<long>(nz)) % static_cast<long>(nz);
        return (static_cast<std::size_t>(z) * ny + static_cast<std::size_t>(y)) * nx + static_cast<std::size_t>(x);
    };
    auto at = [&](long i, long j, long k) { return map[offset(i, j, k)]; };
    std::vector<TranslationPeak> peaks;
    for (long k = 0; k < static_cast<long>(nz); ++k)
        for (long j = 0; j < static_cast<long>(ny); ++j)
            for (long i = 0; i < static_cast<long>(nx); ++i) {
                const float c = at(i, j, k);
                if (c <= 0.0f) continue;
                const std::size_t here = offset(i, j, k);
                bool top3 = true;
                for (int dz = -1; dz <= 1 && top3; ++dz)
                    for (int dy = -1; dy <= 1 && top3; ++dy)
                        for (int dx = -1; dx <= 1 && top3; ++dx) {
                            if (dx == 0 && dy == 0 && dz == 0) continue;
                            const std::size_t there = offset(i + dx, j + dy, k + dz);
                            const float o = map[there];
                            // Ties go to the first point in storage order
                            // (by the wrapped position: a flat line
                            // around the cell keeps its first point).
                            if (o > c || (o == c && there < here)) top3 = false;
                        }
                if (!top3) continue;
                TranslationPeak p;
                p.X = {Fraction01((static_cast<float>(i) + ParabolaTop(at(i - 1, j, k), c, at(i + 1, j, k))) /
                                      static_cast<float>(nx)),
                       Fraction01((static_cast<float>(j) + ParabolaTop(at(i, j - 1, k), c, at(i, j + 1, k))) /
                                      static_cast<float>(ny)),
                       Fraction01((static_cast<float>(k) + ParabolaTop(at(i, j, k - 1), c, at(i, j, k + 1))) /
                                      static_cast<float>(nz))};
                p.Height = c;
                peaks.push_back(p);
            }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const TranslationPeak& x, const TranslationPeak& y) { return x.Height > y.Height; });
    if (peaks.size() > static_cast<std::size_t>(peaksWanted)) peaks.resize(static_cast<std::size_t>(peaksWanted));
    if (peaks.empty()) peaks.push_back(TranslationPeak{});
    out.Peaks = std::move(peaks);
    return out;
}

std::vector<std::array<int32_t, 3>> EquivalentDifferenceVectors(const TranslationSearchInput& in, int32_t& status,
                                                                std::array<int32_t, 3>& largest) {
    std::vector<Index3> out;
    status = 0;
    largest = {0, 0, 0};
    const auto& refl = in.Reflections;
    const std::size_t n = refl.size();
    auto opOf = [&](std::size_t k) { return std::abs(refl[k].OperatorCode) / 100; };
    auto add = [&](Index3 d) {
        MakeSignNormal(d);
        for (int c = 0; c < 3; ++c) largest[static_cast<std::size_t>(c)] = std::max(largest[static_cast<std::size_t>(c)], std::abs(d[static_cast<std::size_t>(c)]));
        out.push_back(d);
    };
    std::size_t g = 0;
    while (g < n) {
        if (opOf(g) != 1) {
            status = -1;
            largest = {0, 0, 0};
            return {};
        }
        std::size_t m = 1;
        while (g + m < n && opOf(g + m) != 1) ++m;
        std::vector<Index3> images;
        for (std::size_t a = 0; a < m; ++a) {
            const int32_t op = opOf(g + a);
            if (op < 1 || op > static_cast<int32_t>(in.Operators.size())) continue;
            images.push_back(RowTimes(refl[g].Hkl, in.Operators[static_cast<std::size_t>(op - 1)]));
        }
        for (std::size_t a = 0; a < images.size(); ++a)
            for (std::size_t b = a + 1; b < images.size(); ++b)
                add({images[a][0] - images[b][0], images[a][1] - images[b][1], images[a][2] - images[b][2]});
        if (in.Centric)
            for (std::size_t a = 0; a < images.size(); ++a)
                for (std::size_t b = a; b < images.size(); ++b)
                    add({images[a][0] + images[b][0], images[a][1] + images[b][1], images[a][2] + images[b][2]});
        g += m;
    }
    return out;
}

TranslationCandidateChoice ChooseTranslationCandidates(const TranslationCandidateInput& in) {
    std::vector<TranslationCandidate> cand;
    const std::size_t np = std::min<std::size_t>(in.Peaks.size(), 100);
    for (std::size_t p = 0; p < np; ++p) {
        const std::array<float, 3> x{Fraction01(in.Peaks[p].X[0]), Fraction01(in.Peaks[p].X[1]),
                                     Fraction01(in.Peaks[p].X[2])};
        if (in.InRegion && in.InRegion(x) != 1) continue;
        cand.push_back({x, in.Peaks[p].Height, static_cast<float>(p + 1)});
    }
    // Cubic groups: half a cell away on every axis from the peak just above.
    if (in.Cubic)
        for (auto& c : cand) {
            const int32_t p = static_cast<int32_t>(c.PeakNumber);
            if (p < 2) continue;
            const auto& up = in.Peaks[static_cast<std::size_t>(p - 2)].X;
            bool half = true;
            for (int a = 0; a < 3; ++a)
                if (std::fabs(std::fabs(c.X[static_cast<std::size_t>(a)] - Fraction01(up[static_cast<std::size_t>(a)])) - 0.5f) >= 0.01f)
                    half = false;
            if (half) c.PeakNumber = 0;
        }
    auto shiftFor = [](std::array<float, 3> s, const std::array<float, 3>& x) {
        for (std::size_t a = 0; a < 3; ++a) {
            if (s[a] > 10.0f) s[a] = x[a];
            if (s[a] > 1.0f) s[a] -= 1.0f;
        }
        return s;
    };
    // Candidates at a permissible origin shift.
    for (auto& c : cand) {
        float best = 9999.0f;
        for (const auto& s : in.PermissibleShifts) best = std::min(best, in.Cell.ShortestDistance(shiftFor(s, c.X), c.X));
        if (best < 0.2f)
            c.PeakNumber = in.SizeClass >= 3 || in.KeepPermittedShifts ? -std::fabs(c.PeakNumber) : 0.0f;
    }
    // Candidates equivalent to an earlier one by a permissible shift.
    for (std::size_t r = 0; r < cand.size(); ++r) {
        if (cand[r].PeakNumber == 0.0f) continue;
        bool gone = false;
        for (int sgn = -1; sgn <= 1 && !gone; sgn += 2)
            for (const auto& s : in.PermissibleShifts) {
                auto qv = shiftFor(s, cand[r].X);
                for (std::size_t a = 0; a < 3; ++a) qv[a] += static_cast<float>(sgn) * cand[r].X[a];
                for (std::size_t k = 0; k < r && !gone; ++k)
                    if (cand[k].PeakNumber != 0.0f && in.Cell.ShortestDistance(cand[k].X, qv) < 0.2f) gone = true;
                if (gone) break;
            }
        if (gone) cand[r].PeakNumber = 0.0f;
    }
    std::vector<TranslationCandidate> kept;
    for (const auto& c : cand)
        if (c.PeakNumber != 0.0f && kept.size() < 3) kept.push_back(c);
    // How many deserve a test: stop at the first clear drop in height.
    TranslationCandidateChoice out;
    std::size_t d = 1;
    for (std::size_t e = 1; e + 1 <= std::min<std::size_t>(kept.size(), 3); ++e) {
        if (kept[e - 1].PeakNumber >= 0.0f && kept[e - 1].Height / kept[e].Height > 1.5f) {
            d = e;
            break;
        }
        d = e + 1;
    }
    if (kept.empty()) {
        // No survivor: the first accepted record, else the zero shift.
        out.Tested.push_back(cand.empty() ? TranslationCandidate{} : cand.front());
        return out;
    }
    kept.resize(d);
    if (d >= 2) {
        const float ref = kept[0].PeakNumber < 0.0f ? kept[1].Height : kept[0].Height;
        for (std::size_t f = 1; f < d; ++f) out.Weights[f] = kept[f].Height > 0.0f ? ref / kept[f].Height : 1.0f;
    }
    out.Tested = std::move(kept);
    return out;
}

TranslationChoice ScoreTranslationCandidates(const TranslationCandidateChoice& choice, bool centric,
                                             const std::function<float(const std::array<float, 3>&)>& fom) {
    TranslationChoice out;
    for (std::size_t f = 0; f < choice.Tested.size() && f < 3; ++f) {
        const auto t1 = choice.Tested[f].X;
        std::array<float, 3> applied = t1;
        float value = fom(t1);
        if (!centric) {
            // 0 - t keeps a zero shift from printing as -0.
            const std::array<float, 3> t2{0.0f - t1[0], 0.0f - t1[1], 0.0f - t1[2]};
            const float value2 = fom(t2);
            if (value2 > value) {
                value = value2;
                applied = t2;
            }
        }
        const float score = value / choice.Weights[f];
        if (score > out.BestScore) {
            out.BestScore = score;
            out.BestTranslation = applied;
            out.BestCandidate = static_cast<int32_t>(f + 1);
        }
    }
    return out;
}

} // namespace vek
