#include "core/maps/AreaDensity.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapArea.h"
#include "core/maps/MapGrid.h"
#include "core/maps/UniquePeaks.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"
#include "core/util/Text.h"
#include "core/util/WorkerPool.h"

namespace vek {

MapCoefficientsBlock MapCoefficients;

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

void DensityAtPoints(float* table, int32_t r, int32_t n, int32_t mode) {
    const auto& S = SymmetryData;
    const auto& C = MapCoefficients;
    struct Term {
        Vec3f h;
        double a, alpha;
    };
    std::vector<Term> terms;
    const int32_t count = std::min<int32_t>(C.Count, static_cast<int32_t>(C.Amplitude.size()));
    for (int32_t i = 1; i <= count; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Vec3f h(static_cast<float>(Riflessi.hkl(1, ii)), static_cast<float>(Riflessi.hkl(2, ii)), static_cast<float>(Riflessi.hkl(3, ii)));
        std::vector<Vec3f> seen;
        for (int s = 1; s <= std::max(1, S.opCount); ++s) {
            const Vec3f e = ImageOfIndex(h, S.rot(s));
            bool repeat = false;
            for (const Vec3f& p : seen)
                if ((std::fabs(p(1) - e(1)) + std::fabs(p(2) - e(2)) + std::fabs(p(3) - e(3)) <= 0.001f) ||
                    (std::fabs(p(1) + e(1)) + std::fabs(p(2) + e(2)) + std::fabs(p(3) + e(3)) <= 0.001f))
                    repeat = true;
            if (repeat) continue;
            seen.push_back(e);
            const double t = h(1) * S.trans(s)(1) + h(2) * S.trans(s)(2) + h(3) * S.trans(s)(3);
            terms.push_back({e, C.Amplitude(ii), kTwoPi * (Riflessi.phase2(ii) / 360.0 - t)});
        }
    }
    // Each point sums its own terms in their order: the points go to the
    // pool's threads, a few at a time.
    constexpr int32_t kPointsPerPiece = 4;
    const int32_t pieces = (n + kPointsPerPiece - 1) / kPointsPerPiece;
    ParallelFor(pieces, [&](int64_t piece) {
        const auto first = static_cast<int32_t>(piece) * kPointsPerPiece;
        for (int32_t p = first; p < std::min(n, first + kPointsPerPiece); ++p) {
            float* rec = table + static_cast<std::ptrdiff_t>(p) * r;
            if (rec[4] < 0.0f) continue;
            double sum = 0;
            for (const Term& t : terms) sum += t.a * std::cos(kTwoPi * (t.h(1) * rec[0] + t.h(2) * rec[1] + t.h(3) * rec[2]) - t.alpha);
            rec[3] = static_cast<float>(sum);
        }
    });
    if (mode == 1) SortRecordsDescending(std::span<float>(table, static_cast<std::size_t>(r) * static_cast<std::size_t>(n)), r, n, 4);
}

void scanRho(const float* area, int32_t n1, int32_t n2, int32_t n3, float threshold, int32_t& count) {
    auto& T = Atomi.AtPosition;
    AtomCounts.AtomCount = 0;
    count = 0;
    auto rec = [&](int i, int j, int k) { return area + ((static_cast<std::ptrdiff_t>(i) * n2 + j) * n3 + k) * 8; };
    const int32_t capacity = std::min<int32_t>(AtomCounts.AtomCapacity, static_cast<int32_t>(Atomi.Columns()));
    for (int i = 1; i < n1 - 1; ++i)
        for (int j = 1; j < n2 - 1; ++j)
            for (int k = 1; k < n3 - 1 && AtomCounts.AtomCount < capacity; ++k) {
                const float* c = rec(i, j, k);
                if (c[3] < threshold) continue;
                bool peak = true;
                for (int a = -1; a <= 1 && peak; ++a)
                    for (int b = -1; b <= 1 && peak; ++b)
                        for (int d = -1; d <= 1; ++d) {
                            const float* q = rec(i + a, j + b, k + d);
                            if (q[3] > c[3] || q[4] < 0.0f) {
                                peak = false;
                                break;
                            }
                        }
                if (!peak) continue;
                double centre = c[3];
                double u[3], h[3];
                const float* lo[3] = {rec(i - 1, j, k), rec(i, j - 1, k), rec(i, j, k - 1)};
                const float* hi[3] = {rec(i + 1, j, k), rec(i, j + 1, k), rec(i, j, k + 1)};
                for (int a = 0; a < 3; ++a) {
                    if (lo[a][3] == centre && hi[a][3] == centre) centre += 1.0;
                    ParabolaVertex(c[a], hi[a][a] - c[a], lo[a][3], centre, hi[a][3], u[a], h[a]);
                }
                const auto slot = static_cast<std::size_t>(++AtomCounts.AtomCount);
                T(1, slot) = static_cast<float>(u[0]);
                T(2, slot) = static_cast<float>(u[1]);
                T(3, slot) = static_cast<float>(u[2]);
                T(4, slot) = static_cast<float>(std::max({h[0], h[1], h[2]}));
                T(5, slot) = 1.0f;
            }
    // Peaks start as the lightest species (hydrogen passed over for X-rays).
    const int32_t code = std::max(1, LightestSpecies(ReflectionCounts.RadiationKind == 0)) * 10000;
    for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        Atomi.AtCode(ee) = code;
        T(5, ee) = SiteWeight(Vec3f(T(1, ee), T(2, ee), T(3, ee)));
    }
    SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, AtomCounts.AtomCount, 4);
    WriteListing(" Picchi scanRho " + FormatI(AtomCounts.AtomCount, 12));
    for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        WriteListing(FormatI(e, 5) + FormatF(T(1, ee), 10, 4) + FormatF(T(2, ee), 10, 4) + FormatF(T(3, ee), 10, 4) +
                     FormatF(T(4, ee), 10, 0) + FormatF(T(5, ee), 10, 3));
    }
}

void PrintMapArea(float halfWidth) {
    auto& F = FourierSettings;
    auto& D = DifferenceMapStatistics;
    const auto& cd = CrystalData;
    const float s = F.RegionStep > 0 ? F.RegionStep : 1.0f / 3.0f;
    const int32_t t = static_cast<int32_t>(std::trunc(halfWidth / s));
    const int32_t n = 2 * t + 1;
    const int64_t points = static_cast<int64_t>(n) * n * n;
    F.PrintLevel = 0;
    const float a = cd.cell(1), b = cd.cell(2), c = cd.cell(3);
    const Vec3f start(F.RegionCentre(1) - halfWidth / a, F.RegionCentre(2) - halfWidth / b, F.RegionCentre(3) - halfWidth / c);
    std::vector<float> area(static_cast<std::size_t>(points) * 8, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                float* rec = &area[(static_cast<std::size_t>((i * n + j) * n + k)) * 8];
                rec[0] = start(1) + static_cast<float>(i) * s / a;
                rec[1] = start(2) + static_cast<float>(j) * s / b;
                rec[2] = start(3) + static_cast<float>(k) * s / c;
                rec[4] = 1.0f;
                rec[5] = std::trunc(rec[0] * a / s);
                rec[6] = std::trunc(rec[1] * b / s);
                rec[7] = std::trunc(rec[2] * c / s);
            }
    DensityAtPoints(area.data(), 8, static_cast<int32_t>(points), 0);
    double sum2 = 0;
    for (int64_t p = 0; p < points; ++p) {
        const float v = area[static_cast<std::size_t>(p) * 8 + 3];
        D.Maximum = std::max(D.Maximum, v);
        D.Minimum = std::min(D.Minimum, v);
        sum2 += static_cast<double>(v) * v;
    }
    D.Rms = points > 0 ? static_cast<float>(std::sqrt(sum2 / static_cast<double>(points))) : 0.0f;
    WriteListing("");
    WriteListing("Minimum =" + FormatF(D.Minimum, 7, 2) + " and maximum =" + FormatF(D.Maximum, 7, 2) + " values of rho");
    if (F.MapKind == 3) WriteListing("Having root_mean_square =" + FormatF(D.Rms, 6, 2));
    WriteListing("");
    const int w0 = D.Maximum <= 10.0f ? 1 : static_cast<int>(std::to_string(static_cast<long long>(std::trunc(D.Maximum))).size());
    const int w = w0 + 5;
    for (int i = 0; i < n; ++i) {
        const float* first = &area[static_cast<std::size_t>(i * n * n) * 8];
        const float* last = &area[static_cast<std::size_t>((i * n + n - 1) * n + n - 1) * 8];
        WriteListing("Starting section:" + FormatF(first[0], 8, 4) + FormatF(first[1], 8, 4) + FormatF(first[2], 8, 4));
        std::string head(8, ' ');
        for (int k = 0; k < n; ++k) head += FormatF(area[static_cast<std::size_t>(i * n * n + k) * 8 + 2], w, 2);
        WriteListing(head);
        WriteListing("");
        for (int j = 0; j < n; ++j) {
            const float y = area[static_cast<std::size_t>((i * n + j) * n) * 8 + 1];
            std::string row = "(" + FormatF(y, 6, 2) + ")";
            for (int k = 0; k < n; ++k) row += FormatF(area[static_cast<std::size_t>((i * n + j) * n + k) * 8 + 3], w, 2);
            WriteListing(row + "(" + FormatF(y, 6, 2) + ")");
        }
        WriteListing("");
        WriteListing("Ending section:" + FormatF(last[0], 8, 4) + FormatF(last[1], 8, 4) + FormatF(last[2], 8, 4));
        WriteListing("");
    }
    if (F.ViewerHandOver == 1) {
        const std::string file = std::string(Trimmed(DataSectionContext.ProjectStem)) + "_tmp.xyz";
        std::ofstream out;
        if (!Trimmed(DataSectionContext.ProjectStem).empty()) out.open(file);
        if (!out) {
            WriteListing(" The map for the structure viewer cannot be written to " + file);
        } else {
            const int32_t div[3] = {static_cast<int32_t>(std::lround(a / s)), static_cast<int32_t>(std::lround(b / s)),
                                    static_cast<int32_t>(std::lround(c / s))};
            std::string head;
            for (int q = 1; q <= 6; ++q) head += FormatF(cd.cell(q), 9, 3);
            for (int q = 0; q < 3; ++q) head += FormatI(div[q] + 1, 4);
            out << head << "\n" << UpperCaseCopy(Padded(SymmetryData.symbol, 16).substr(0, 16)) << "\n";
            const float rv = cd.volume > 0 ? 1.0f / cd.volume : 1.0f;
            for (int64_t p = 0; p < points; ++p) {
                const float* rec = &area[static_cast<std::size_t>(p) * 8];
                if (rec[4] <= 0.0f) continue;
                int32_t g[3];
                for (int q = 0; q < 3; ++q) {
                    g[q] = static_cast<int32_t>(std::lround(rec[5 + q]));
                    if (g[q] < 0) g[q] += div[q];
                    else if (g[q] > div[q]) g[q] -= div[q];
                }
                out << ListWrite({g[0], g[1], g[2], rec[3] * rv}) << "\n";
            }
        }
    }
    int32_t found = 0;
    scanRho(area.data(), n, n, n, static_cast<float>(F.PeakLevel10) / 10.0f, found);
}

} // namespace vek
