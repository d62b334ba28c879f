#include "core/maps/UniquePeaks.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

namespace vek {

bool SolveLinear3(std::array<double, 9>& a, std::array<double, 3>& b, double& determinant) {
    // a(i, j) at a[(j - 1) * 3 + (i - 1)].
    auto at = [&a](int i, int j) -> double& { return a[static_cast<std::size_t>((j - 1) * 3 + (i - 1))]; };
    std::array<int, 4> pivotUsed{0, 0, 0, 0}, rowOf{0, 0, 0, 0}, colOf{0, 0, 0, 0};
    determinant = 1.0;
    for (int step = 1; step <= 3; ++step) {
        double big = -1.0;
        int prow = 0, pcol = 0;
        for (int i = 1; i <= 3; ++i) {
            if (pivotUsed[static_cast<std::size_t>(i)] != 0) continue;
            for (int j = 1; j <= 3; ++j) {
                if (pivotUsed[static_cast<std::size_t>(j)] != 0) continue;
                if (std::fabs(at(i, j)) > big) {
                    big = std::fabs(at(i, j));
                    prow = i;
                    pcol = j;
                }
            }
        }
        if (pcol == 0 || pivotUsed[static_cast<std::size_t>(pcol)] != 0) return false;
        pivotUsed[static_cast<std::size_t>(pcol)] = 1;
        if (prow != pcol) {
            determinant = -determinant;
            for (int j = 1; j <= 3; ++j) std::swap(at(prow, j), at(pcol, j));
            std::swap(b[static_cast<std::size_t>(prow - 1)], b[static_cast<std::size_t>(pcol - 1)]);
        }
        rowOf[static_cast<std::size_t>(step)] = prow;
        colOf[static_cast<std::size_t>(step)] = pcol;
        const double piv = at(pcol, pcol);
        determinant *= piv;
        if (piv == 0.0) return false;
        at(pcol, pcol) = 1.0;
        for (int j = 1; j <= 3; ++j) at(pcol, j) /= piv;
        b[static_cast<std::size_t>(pcol - 1)] /= piv;
        for (int i = 1; i <= 3; ++i) {
            if (i == pcol) continue;
            const double d = at(i, pcol);
            at(i, pcol) = 0.0;
            for (int j = 1; j <= 3; ++j) at(i, j) -= at(pcol, j) * d;
            b[static_cast<std::size_t>(i - 1)] -= b[static_cast<std::size_t>(pcol - 1)] * d;
        }
    }
    for (int step = 3; step >= 1; --step) {
        const int r = rowOf[static_cast<std::size_t>(step)], c = colOf[static_cast<std::size_t>(step)];
        if (r != c)
            for (int i = 1; i <= 3; ++i) std::swap(at(i, r), at(i, c));
    }
    return true;
}

void ParabolaVertex(double p, double d, double v0, double v1, double v2, double& u, double& height) {
    std::array<double, 9> a{};
    std::array<double, 3> b{v0, v1, v2};
    const double q[3] = {p - d, p, p + d};
    for (int i = 0; i < 3; ++i) {
        a[static_cast<std::size_t>(i)] = q[i] * q[i];
        a[static_cast<std::size_t>(3 + i)] = q[i];
        a[static_cast<std::size_t>(6 + i)] = 1.0;
    }
    double det = 0;
    if (!SolveLinear3(a, b, det) || b[0] == 0.0) {
        u = p;
        height = v1;
        return;
    }
    u = -b[1] / (2.0 * b[0]);
    height = b[0] * u * u + b[1] * u + b[2];
}

bool MergeCandidate(int32_t count, bool dropOnEqual, float mergeDistance2, int32_t projectionAxis,
                    PeakMergeCells* cells) {
    auto& T = Atomi.AtPosition;
    const auto& P = FourierSetup;
    if (count < 1) return true;
    const auto slot = static_cast<std::size_t>(count + 1);
    const Vec3f x(T(1, slot), T(2, slot), T(3, slot));
    const float height = T(4, slot);
    int32_t replaced = 0;
    thread_local std::vector<int32_t> near;
    for (int32_t op = 1; op <= P.OperatorCount; ++op) {
        Vec3f y = ApplySymmetryOperator(op, x(1), x(2), x(3));
        if (projectionAxis >= 1 && projectionAxis <= 3) y(projectionAxis) = 0.0f;
        if (cells) cells->Near(y, near);
        const int32_t tries = cells ? static_cast<int32_t>(near.size()) : count;
        for (int32_t t = 1; t <= tries; ++t) {
            const int32_t e = cells ? near[static_cast<std::size_t>(t - 1)] : t;
            const auto ee = static_cast<std::size_t>(e);
            // Each axis reduced into [-0.5, 0.5] (a half keeps its sign) and
            // tested at once: most stored peaks are far along the first.
            Vec3f d;
            bool far = false;
            for (int a = 1; a <= 3 && !far; ++a) {
                float v = y(a) - T(a, ee);
                if (v > 0.5f) v -= std::ceil(v - 0.5f);
                else if (v < -0.5f) v += std::ceil(-v - 0.5f);
                d(a) = v;
                far = std::fabs(v) > P.MergeLimits(a);
            }
            if (far) continue;
            const Vec3f gd = P.MetricTensor * d;
            if (d(1) * gd(1) + d(2) * gd(2) + d(3) * gd(3) > mergeDistance2) continue;
            if (replaced != 0) T(4, static_cast<std::size_t>(replaced)) = 0.0f;
            const float stored = T(4, ee);
            if (dropOnEqual ? stored >= height : stored > height) return false;
            const Vec3f from(T(1, ee), T(2, ee), T(3, ee));
            T(1, ee) = x(1);
            T(2, ee) = x(2);
            T(3, ee) = x(3);
            T(4, ee) = height;
            if (cells) cells->Moved(e, from);
            replaced = e;
        }
    }
    return replaced == 0;
}

void PeakMergeCells::Rebuild(int32_t count) {
    const auto& L = FourierSetup.MergeLimits;
    std::size_t total = 1;
    for (int a = 0; a < 3; ++a) {
        const float limit = L(a + 1);
        // One cell spare, so that a width just above the limit is not
        // undone by rounding; fewer than three cells make one.
        int32_t n = limit > 0 && std::isfinite(limit) ? static_cast<int32_t>(std::min(1.0f / limit, 64.0f)) - 1 : 1;
        n = std::min(n, 32);
        n_[static_cast<std::size_t>(a)] = n >= 3 ? n : 1;
        total *= static_cast<std::size_t>(n_[static_cast<std::size_t>(a)]);
    }
    cells_.resize(total);
    for (auto& c : cells_) c.clear();
    for (int32_t e = 1; e <= count; ++e) Add(e);
}

std::size_t PeakMergeCells::CellOf(const Vec3f& p) const {
    std::size_t index = 0;
    for (int a = 0; a < 3; ++a) {
        const int32_t n = n_[static_cast<std::size_t>(a)];
        const float v = p(a + 1) - std::floor(p(a + 1));
        const int32_t c = std::clamp(static_cast<int32_t>(v * static_cast<float>(n)), 0, n - 1);
        index = index * static_cast<std::size_t>(n) + static_cast<std::size_t>(c);
    }
    return index;
}

void PeakMergeCells::Add(int32_t e) {
    const auto& T = Atomi.AtPosition;
    const auto ee = static_cast<std::size_t>(e);
    cells_[CellOf(Vec3f(T(1, ee), T(2, ee), T(3, ee)))].push_back(e);
}

void PeakMergeCells::Moved(int32_t e, const Vec3f& from) {
    auto& cell = cells_[CellOf(from)];
    cell.erase(std::find(cell.begin(), cell.end(), e));
    Add(e);
}

void PeakMergeCells::Near(const Vec3f& y, std::vector<int32_t>& out) const {
    out.clear();
    int32_t c[3], span[3];
    for (int a = 0; a < 3; ++a) {
        const int32_t n = n_[static_cast<std::size_t>(a)];
        const float v = y(a + 1) - std::floor(y(a + 1));
        c[a] = std::clamp(static_cast<int32_t>(v * static_cast<float>(n)), 0, n - 1);
        span[a] = n >= 3 ? 1 : 0;
    }
    for (int32_t i = -span[0]; i <= span[0]; ++i)
        for (int32_t j = -span[1]; j <= span[1]; ++j)
            for (int32_t k = -span[2]; k <= span[2]; ++k) {
                const auto wrap = [&](int a, int32_t d) {
                    const int32_t n = n_[static_cast<std::size_t>(a)];
                    return static_cast<std::size_t>((c[a] + d + n) % n);
                };
                const std::size_t index = (wrap(0, i) * static_cast<std::size_t>(n_[1]) + wrap(1, j)) *
                                              static_cast<std::size_t>(n_[2]) +
                                          wrap(2, k);
                const auto& cell = cells_[index];
                out.insert(out.end(), cell.begin(), cell.end());
            }
    std::sort(out.begin(), out.end());
}

bool PeakMergeCells::WiderThanGridStep(const int32_t n[3]) const {
    for (int a = 0; a < 3; ++a)
        if (n_[static_cast<std::size_t>(a)] > n[a]) return false;
    return true;
}

void SearchUniquePeaks(int32_t tieFlag, AreaMap& map, int32_t& status) {
    auto& F = FourierSettings;
    auto& P = FourierSetup;
    auto& T = Atomi.AtPosition;
    status = 0;
    if (F.PeaksWanted < 1) {
        WriteListing(" Warning! no new peaks are requested");
        status = -1;
        return;
    }
    const int32_t capacity = std::min<int32_t>(AtomCounts.AtomCapacity, static_cast<int32_t>(Atomi.Columns()));
    const int32_t nWanted = std::min(P.PeaksWanted > 0 ? P.PeaksWanted : F.PeaksWanted, std::max(0, capacity - 20));
    P.PeaksToSearch = std::min(static_cast<int32_t>(std::lround(1.3 * nWanted)), capacity - 20);
    int32_t work = std::min(P.PeaksToSearch, capacity);
    if (F.PeakThreshold < 0) F.PeakThreshold = nWanted <= 100 ? 20 : 10;
    const int32_t thr = F.PeakThreshold;
    if (F.PrintLevel >= -2) {
        WriteListing("");
        WriteListing(" Peak searching with height greater than" + FormatF(thr / 10.0, 5, 1));
        WriteListing("");
    }
    if (F.PrintLevel > 0) {
        WriteListing(std::string(18, ' ') + " ***** map *****" + std::string(14, ' ') + "***** cell *****");
        WriteListing(std::string(8, ' ') + " n" + std::string(8, ' ') + " x" + std::string(5, ' ') + " y" + std::string(5, ' ') +
                     " z" + std::string(10, ' ') + " x" + std::string(8, ' ') + " y" + std::string(8, ' ') + " z" +
                     std::string(8, ' ') + "rho");
        WriteListing("");
    }
    int32_t count = 0, candidates = 0;
    const float f2 = P.MergeDistance2;
    const int32_t nops = P.OperatorCount;
    if (nWanted >= 1 && work >= 1) {
        for (int32_t k = 2; k <= map.Nz - 1; ++k)
            for (int32_t j = 2; j <= map.Ny - 1; ++j)
                for (int32_t i = 2; i <= map.Nx - 1; ++i) {
                    const float h0 = std::round(map.at(i, j, k));
                    if (h0 < static_cast<float>(thr)) continue;
                    std::array<double, 27> v{};
                    bool local = true;
                    for (int c = 0; c < 3 && local; ++c)
                        for (int b = 0; b < 3 && local; ++b)
                            for (int a = 0; a < 3; ++a) {
                                const float t = std::trunc(map.at(i + a - 1, j + b - 1, k + c - 1));
                                v[static_cast<std::size_t>(a + 3 * b + 9 * c)] = t;
                                if (t > h0) {
                                    local = false;
                                    break;
                                }
                            }
                    if (!local) continue;
                    // Parabolas along z, y and x through the centre lines.
                    const double px = map.Origin(1) + (i - 1) * static_cast<double>(map.Step(1));
                    const double py = map.Origin(2) + (j - 1) * static_cast<double>(map.Step(2));
                    const double pz = map.Origin(3) + (k - 1) * static_cast<double>(map.Step(3));
                    double ux = px, uy = py, uz = pz, hx = 0, hy = 0, hz = 0;
                    auto axis = [&v](int lo, int hi, double p, double d, double& u, double& h) {
                        if (v[static_cast<std::size_t>(lo)] == v[13] && v[static_cast<std::size_t>(hi)] == v[13]) v[13] += 1.0;
                        ParabolaVertex(p, d, v[static_cast<std::size_t>(lo)], v[13], v[static_cast<std::size_t>(hi)], u, h);
                    };
                    axis(4, 22, pz, map.Step(3), uz, hz);
                    axis(10, 16, py, map.Step(2), uy, hy);
                    axis(12, 14, px, map.Step(1), ux, hx);
                    const double height = std::max({hx, hy, hz});
                    ++candidates;
                    if (F.PrintLevel > 0)
                        WriteListing(std::string(7, ' ') + FormatI(candidates, 3) + "   " +
                                     FormatI(std::lround(ux * map.Divisions(1) + 0.5), 7) +
                                     FormatI(std::lround(uy * map.Divisions(2) + 0.5), 7) +
                                     FormatI(std::lround(uz * map.Divisions(3) + 0.5), 7) + "    " + FormatF(ux, 10, 4) +
                                     FormatF(uy, 10, 4) + FormatF(uz, 10, 4) + FormatI(std::lround(height), 9));
                    const Vec3f x(FractionalPart(static_cast<float>(ux)), FractionalPart(static_cast<float>(uy)), FractionalPart(static_cast<float>(uz)));
                    const auto slot = static_cast<std::size_t>(count + 1);
                    T(1, slot) = x(1);
                    T(2, slot) = x(2);
                    T(3, slot) = x(3);
                    T(4, slot) = static_cast<float>(height);
                    if (nops > 0 && !MergeCandidate(count, tieFlag != 0, f2, F.ProjectionAxis)) continue;
                    ++count;
                    if (count >= work) {
                        SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, count, 4);
                        count = std::min(count, P.PeaksToSearch);
                        work = std::min(2 * nWanted, capacity);
                        if (count >= work) count = work - 1;
                    }
                }
    }
    // Site weights and codes; only the peaks found are kept.
    const int32_t kept = std::min(count, nWanted);
    // Peaks start as the lightest species (hydrogen passed over for X-rays).
    const int32_t code = std::max(1, LightestSpecies(ReflectionCounts.RadiationKind == 0)) * 10000;
    SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, count, 4);
    for (int32_t e = 1; e <= kept; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        Atomi.AtCode(ee) = code;
        T(5, ee) = SiteWeight(Vec3f(T(1, ee), T(2, ee), T(3, ee)));
    }
    AtomCounts.AtomCount = kept;
    if (F.PrintLevel > 0) {
        WriteListing(" -----Picchi unici " + FormatI(count, 12) + FormatI(nWanted, 12) + FormatI(thr, 12));
        for (int32_t e = 1; e <= kept; ++e) {
            const auto ee = static_cast<std::size_t>(e);
            WriteListing(FormatI(e, 5) + FormatF(T(1, ee), 10, 4) + FormatF(T(2, ee), 10, 4) + FormatF(T(3, ee), 10, 4) +
                         FormatF(T(4, ee), 10, 0) + FormatF(T(5, ee), 10, 3));
        }
        WriteListing(" ");
    }
}

} // namespace vek
