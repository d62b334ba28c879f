#include "core/maps/MapArea.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/UniquePeaks.h"
#include "core/reflections/DataSection.h"
#include "core/util/Cores.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

FourierSettingsBlock FourierSettings;
DifferenceMapStatisticsBlock DifferenceMapStatistics;

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr const char* kAxisLetters = "xyz*";

// The denominator (1, 2, 3, 4, 6, 8, 12 or 24) of a fraction given to 1/24.
int32_t Denominator24(float t) {
    const int n = TranslationIn24(static_cast<double>(t));
    return 24 / std::gcd(n == 0 ? 24 : n, 24);
}

} // namespace

void WriteViewerMap(const AreaMap& m) {
    const auto& F = FourierSettings;
    const auto& S = SymmetryData;
    const auto& A = F.Area;
    const std::string& stem = DataSectionContext.ProjectStem;
    const std::string file = std::string(Trimmed(stem)) + "_tmp.xyz";
    std::ofstream out;
    if (!Trimmed(stem).empty()) out.open(file);
    if (!out) {
        WriteListing(" The map for the structure viewer cannot be written to " + file);
        return;
    }
    std::array<int32_t, 3> div{};
    for (std::size_t a = 0; a < 3; ++a) div[a] = std::max(1, static_cast<int32_t>(std::lround(A.Divisions[a])));
    MapGrids.MapsGrid = {div[0] + 1, div[1] + 1, div[2] + 1};
    std::string head;
    for (int i = 1; i <= 6; ++i) head += FormatF(CrystalData.cell(i), 9, 3);
    for (std::size_t a = 0; a < 3; ++a) head += FormatI(MapGrids.MapsGrid[a] + 1, 4);
    out << head << "\n" << UpperCaseCopy(Padded(S.symbol, 16).substr(0, 16)) << "\n";
    AllocMaps(2);
    AllocMaps(1);
    Grid3& cellMap = Maps.MapsDensity;
    // Every equivalent of every point: folded into the cell by x - floor(x),
    // indexed by rounding, a point on index 0 also stored on the far face.
    for (int32_t k = 1; k <= m.Nz; ++k)
        for (int32_t j = 1; j <= m.Ny; ++j)
            for (int32_t i = 1; i <= m.Nx; ++i) {
                const float v = m.Values[static_cast<std::size_t>((k - 1) * m.Ny + (j - 1)) * static_cast<std::size_t>(m.Nx) +
                                         static_cast<std::size_t>(i - 1)];
                if (std::fabs(v) < 0.0001f) continue;
                const Vec3f x(static_cast<float>(A.IntegerLimits[0] + i - 1) / static_cast<float>(div[0]),
                              static_cast<float>(A.IntegerLimits[2] + j - 1) / static_cast<float>(div[1]),
                              static_cast<float>(A.IntegerLimits[4] + k - 1) / static_cast<float>(div[2]));
                for (int c = 1; c <= std::max(1, LatticeCentringCount(latticeType)); ++c)
                    for (int hand = 0; hand <= S.centro; ++hand)
                        for (int n = 1; n <= std::max(1, S.opCount); ++n) {
                            const Vec3f y = ApplySymmetry(x, n, hand == 0 ? 1.0f : -1.0f, c);
                            std::array<int32_t, 3> at{};
                            for (int a = 1; a <= 3; ++a) {
                                const float f = y(a) - std::floor(y(a));
                                at[static_cast<std::size_t>(a - 1)] =
                                    static_cast<int32_t>(std::lround(f * static_cast<float>(div[static_cast<std::size_t>(a - 1)]))) %
                                    div[static_cast<std::size_t>(a - 1)];
                            }
                            for (int fx = 0; fx <= (at[0] == 0 ? 1 : 0); ++fx)
                                for (int fy = 0; fy <= (at[1] == 0 ? 1 : 0); ++fy)
                                    for (int fz = 0; fz <= (at[2] == 0 ? 1 : 0); ++fz)
                                        cellMap(fx ? div[0] : at[0], fy ? div[1] : at[1], fz ? div[2] : at[2]) = v;
                        }
            }
    for (int32_t i = 0; i <= div[0]; ++i)
        for (int32_t j = 0; j <= div[1]; ++j)
            for (int32_t k = 0; k <= div[2]; ++k) out << ListWrite({i, j, k, cellMap(i, j, k)}) << "\n";
    AllocMaps(2);
}

MapAreaRecord WholeCellFourierArea(float step) {
    const auto& S = SymmetryData;
    MapAreaRecord r;
    for (int a = 1; a <= 3; ++a) {
        int32_t m = 1;
        for (int n = 1; n <= std::max(1, S.opCount); ++n) m = std::lcm(m, Denominator24(S.trans(n)(a)));
        for (int c = 1; c <= LatticeCentringCount(latticeType); ++c)
            m = std::lcm(m, Denominator24(LatticeCentringVector(latticeType, c)(a)));
        m = std::lcm(m, Denominator24(S.fourierLimits(a)));
        m = std::lcm(m, Denominator24(S.fourierLimits(a + 3)));
        const float len = CrystalData.cell(a);
        const int32_t want = step > 0 ? static_cast<int32_t>(std::ceil(len / step)) : 1;
        const int32_t div = m * std::max<int32_t>(1, (want + m - 1) / m);
        const auto i = static_cast<std::size_t>(a - 1);
        r.Divisions[i] = static_cast<float>(div);
        float lo = S.fourierLimits(a), hi = S.fourierLimits(a + 3);
        if (hi <= lo) {
            lo = 0.0f;
            hi = 1.0f;
        }
        r.Lower[i] = std::round(lo * static_cast<float>(div));
        r.Upper[i] = std::round(hi * static_cast<float>(div));
        r.Step[i] = 1.0f;
    }
    r.Across = 1;
    r.Down = 2;
    return r;
}

int32_t ComputeMapArea(int32_t mode, int32_t nrefl, AreaMap* out) {
    auto& F = FourierSettings;
    auto& D = DifferenceMapStatistics;
    const auto& S = SymmetryData;
    const auto& W = Riflessi;
    D.Maximum = -9999.0f;
    D.Minimum = 9999.0f;
    D.SumOfSquares = 0;
    D.Count = 0;
    const int32_t code = F.MapTypeCode;
    const bool fourier = code >= 3;
    const MapAreaRecord& rec = fourier ? F.FourierArea : F.PattersonArea;
    auto& A = F.Area;
    A.Across = rec.Across;
    A.Down = rec.Down;
    A.Layer = 6 - A.Across - A.Down;
    // Largest indices along each axis; groups above orthorhombic permute h
    // and k, so both take their sum.
    std::array<int32_t, 3> bound{};
    for (std::size_t a = 0; a < 3; ++a) bound[a] = std::max(std::abs(F.IndexLow[a]), std::abs(F.IndexHigh[a]));
    if (S.crystalSystem > 3) bound[0] = bound[1] = bound[0] + bound[1];
    A.LayerIndexMax = bound[static_cast<std::size_t>(A.Layer - 1)] + 1;
    A.DownIndexMax = bound[static_cast<std::size_t>(A.Down - 1)] + 1;
    A.AcrossIndexMax = bound[static_cast<std::size_t>(A.Across - 1)] + 1;
    // The area, widened by one step at both ends for the peak search.
    for (std::size_t a = 0; a < 3; ++a) {
        A.Lower[a] = rec.Lower[a];
        A.Upper[a] = rec.Upper[a];
        A.Step[a] = rec.Step[a] > 0 ? rec.Step[a] : 1.0f;
        A.Divisions[a] = rec.Divisions[a] > 0 ? rec.Divisions[a] : 1.0f;
        A.Points[a] = static_cast<int32_t>(std::trunc((A.Upper[a] - A.Lower[a]) / A.Step[a] + 0.05f)) + 1;
        if (F.BorderFlag <= 0) {
            A.Lower[a] -= A.Step[a];
            A.Upper[a] += A.Step[a];
            A.Points[a] += 2;
        }
        A.IntegerLimits[2 * a] = static_cast<int32_t>(std::trunc(A.Lower[a]));
        A.IntegerLimits[2 * a + 1] = static_cast<int32_t>(std::trunc(A.Upper[a]));
    }
    WriteListing(" Map limits   :     " + std::string("          min  ") + "            max" +
                 "           step" + "       division");
    for (std::size_t a = 0; a < 3; ++a)
        WriteListing(std::string(9, ' ') + kAxisLetters[a] + FormatF(A.Lower[a], 15, 0) + FormatF(A.Upper[a], 15, 0) +
                     FormatF(A.Step[a], 15, 0) + FormatF(A.Divisions[a], 15, 0));
    WriteListing("Number of grid points:");
    for (std::size_t a = 0; a < 3; ++a) WriteListing(std::string(9, ' ') + kAxisLetters[a] + ")" + FormatI(A.Points[a], 5));
    WriteListing("");

    const auto ia = static_cast<std::size_t>(A.Across - 1), id = static_cast<std::size_t>(A.Down - 1),
               il = static_cast<std::size_t>(A.Layer - 1);
    const int32_t na = A.Points[ia], nd = A.Points[id], nl = A.Points[il];
    const int32_t hmax = A.AcrossIndexMax - 1, kmax = A.DownIndexMax - 1;
    const auto pairs = static_cast<std::size_t>(hmax + 1) * static_cast<std::size_t>(kmax + 1);
    // Labels of the printed sections, in divisions.
    const bool border = F.BorderFlag == -1;
    auto labels = [&](std::size_t axis, int32_t n, bool shift) {
        std::vector<float> l(static_cast<std::size_t>(n));
        for (int32_t i = 0; i < n; ++i) l[static_cast<std::size_t>(i)] = A.Lower[axis] + (shift ? A.Step[axis] : 0.0f) + static_cast<float>(i) * A.Step[axis];
        return l;
    };
    const std::vector<float> acrossLabels = labels(ia, na, border), downLabels = labels(id, nd, border),
                             layerLabels = labels(il, nl, false);
    // Divisions to fractions.
    for (std::size_t a = 0; a < 3; ++a) {
        A.Lower[a] /= A.Divisions[a];
        A.Upper[a] /= A.Divisions[a];
        A.Step[a] /= A.Divisions[a];
    }
    std::vector<uint8_t> part1(pairs, 0);
    // First-stage sums: four per index pair and layer point.
    std::vector<double> part3(pairs * 4 * static_cast<std::size_t>(nl), 0.0);
    const float n = ReflectionCounts.ObservationThreshold;
    const float k = F.AbsoluteScale;
    const int32_t nsym = std::max(1, S.opCount);
    const bool cosOnly = F.CosineOnly == 1;
    double sumW = 0;
    int64_t accepted = 0, used = 0;
    std::vector<Vec3f> images(static_cast<std::size_t>(nsym));
    std::vector<float> shifts(static_cast<std::size_t>(nsym));
    std::vector<bool> kept(static_cast<std::size_t>(nsym));
    std::vector<double> layerPos(static_cast<std::size_t>(nl));
    for (int32_t j = 0; j < nl; ++j) layerPos[static_cast<std::size_t>(j)] = A.Lower[il] + j * static_cast<double>(A.Step[il]);
    for (int32_t r = 1; r <= nrefl; ++r) {
        const auto rr = static_cast<std::size_t>(r);
        float f = 0;
        if (mode == 1) {
            if (n * W.sigmaF(rr) > W.fObs(rr)) continue;
            f = W.fObs(rr) * k;
        } else {
            f = W.aux29(rr);
        }
        const float fc = W.fCalc(rr);
        float coef = 0, w = 0;
        switch (code) {
        case 1: coef = f * f; w = f * f; break;
        case 2: coef = fc * fc; w = fc * fc; break;
        case 3: coef = f; w = (f - fc) * (f - fc); break;
        case 4: coef = fc; w = 0; break;
        case 5: coef = f - fc; w = (f - fc) * (f - fc); break;
        case 7: coef = 2 * f - fc; w = (f - fc) * (f - fc); break;
        default: continue;
        }
        const double phi = static_cast<double>(W.phase2(rr)) * (1.0 / 360.0);
        ++accepted;
        const Vec3f h(static_cast<float>(W.hkl(1, rr)), static_cast<float>(W.hkl(2, rr)), static_cast<float>(W.hkl(3, rr)));
        for (int32_t s = 1; s <= nsym; ++s) {
            const auto si = static_cast<std::size_t>(s - 1);
            images[si] = ImageOfIndex(h, S.rot(s));
            shifts[si] = h(1) * S.trans(s)(1) + h(2) * S.trans(s)(2) + h(3) * S.trans(s)(3);
            kept[si] = true;
            for (std::size_t e = 0; e < si; ++e) {
                if (!kept[e]) continue;
                const Vec3f& p = images[e];
                const Vec3f& q = images[si];
                const float dm = std::fabs(p(1) - q(1)) + std::fabs(p(2) - q(2)) + std::fabs(p(3) - q(3));
                const float dp = std::fabs(p(1) + q(1)) + std::fabs(p(2) + q(2)) + std::fabs(p(3) + q(3));
                if (dm <= 0.001f || dp <= 0.001f) {
                    kept[si] = false;
                    break;
                }
            }
            if (!kept[si]) continue;
            ++used;
            sumW += w;
            const Vec3f& hp = images[si];
            const int32_t ha = static_cast<int32_t>(std::lround(hp(A.Across))), hd = static_cast<int32_t>(std::lround(hp(A.Down))),
                          hl = static_cast<int32_t>(std::lround(hp(A.Layer)));
            const auto aa = static_cast<std::size_t>(std::abs(ha)), ad = static_cast<std::size_t>(std::abs(hd));
            if (aa > static_cast<std::size_t>(hmax) || ad > static_cast<std::size_t>(kmax)) continue;
            const std::size_t pair = ad * static_cast<std::size_t>(hmax + 1) + aa;
            part1[pair] = 1;
            double p = 0, q = 0;
            if (fourier) {
                const double alpha = kTwoPi * (phi - static_cast<double>(shifts[si]));
                p = coef * std::cos(alpha);
                if (!cosOnly) q = coef * std::sin(alpha);
            } else {
                p = coef;
            }
            const double sa = ha < 0 ? -1.0 : 1.0, sd = hd < 0 ? -1.0 : 1.0;
            for (int32_t j = 0; j < nl; ++j) {
                const double t = kTwoPi * hl * layerPos[static_cast<std::size_t>(j)];
                const double c = std::cos(t), sn = std::sin(t);
                const double even = p * c + q * sn, odd = q * c - p * sn;
                double* T = &part3[(static_cast<std::size_t>(j) * pairs + pair) * 4];
                T[0] += even;
                T[1] += sa * odd;
                T[2] += sd * odd;
                T[3] -= sa * sd * even;
            }
        }
    }
    const double rv = F.ReciprocalVolume;
    double scale = 2.0 * F.RhoScale * rv;
    if (!fourier) scale = sumW > 0 ? 999.0 / sumW : 0.0;
    if (F.PrintLevel >= -2) {
        if (code == 3 || code == 7) WriteListing(" E.s.d. of rho.......... " + FormatF(std::sqrt(2.0 * sumW) * rv, 7, 2));
        WriteListing(" Number of reflections used " + FormatI(used, 6) + " (independent =" + FormatI(accepted, 6) + ")");
    }
    // Across and down trigonometric tables.
    std::vector<double> cosA(static_cast<std::size_t>(hmax + 1) * static_cast<std::size_t>(na)),
        sinA(cosA.size()), cosD(static_cast<std::size_t>(kmax + 1) * static_cast<std::size_t>(nd)), sinD(cosD.size());
    for (int32_t h = 0; h <= hmax; ++h)
        for (int32_t i = 0; i < na; ++i) {
            const double t = kTwoPi * h * (A.Lower[ia] + i * static_cast<double>(A.Step[ia]));
            cosA[static_cast<std::size_t>(h * na + i)] = std::cos(t);
            sinA[static_cast<std::size_t>(h * na + i)] = std::sin(t);
        }
    for (int32_t kk = 0; kk <= kmax; ++kk)
        for (int32_t m = 0; m < nd; ++m) {
            const double t = kTwoPi * kk * (A.Lower[id] + m * static_cast<double>(A.Step[id]));
            cosD[static_cast<std::size_t>(kk * nd + m)] = std::cos(t);
            sinD[static_cast<std::size_t>(kk * nd + m)] = std::sin(t);
        }
    std::vector<float> mapArea(static_cast<std::size_t>(na) * static_cast<std::size_t>(nd) * static_cast<std::size_t>(nl), 0.0f);
    // The layers are summed in parallel, each into its own section; the
    // scaling, statistics and listing then run layer by layer in order.
    const std::size_t sectionSize = static_cast<std::size_t>(na) * static_cast<std::size_t>(nd);
    std::vector<double> layers(sectionSize * static_cast<std::size_t>(nl));
    {
        std::atomic<int32_t> next{0};
        auto work = [&] {
            std::vector<double> part2(2 * static_cast<std::size_t>(kmax + 1) * static_cast<std::size_t>(na));
            for (int32_t j = next++; j < nl; j = next++) {
                std::fill(part2.begin(), part2.end(), 0.0);
                for (int32_t kd = 0; kd <= kmax; ++kd)
                    for (int32_t ka = 0; ka <= hmax; ++ka) {
                        const std::size_t pair = static_cast<std::size_t>(kd) * static_cast<std::size_t>(hmax + 1) + static_cast<std::size_t>(ka);
                        if (part1[pair] == 0) continue;
                        const double* T = &part3[(static_cast<std::size_t>(j) * pairs + pair) * 4];
                        for (int32_t i = 0; i < na; ++i) {
                            const double c = cosA[static_cast<std::size_t>(ka * na + i)], s = sinA[static_cast<std::size_t>(ka * na + i)];
                            double* P = &part2[2 * (static_cast<std::size_t>(kd) * static_cast<std::size_t>(na) + static_cast<std::size_t>(i))];
                            P[0] += c * T[0] + s * T[1];
                            P[1] += c * T[2] + s * T[3];
                        }
                    }
                double* section = &layers[static_cast<std::size_t>(j) * sectionSize];
                std::fill(section, section + sectionSize, static_cast<double>(F.F000Half));
                for (int32_t kd = 0; kd <= kmax; ++kd)
                    for (int32_t m = 0; m < nd; ++m) {
                        const double c = cosD[static_cast<std::size_t>(kd * nd + m)], s = sinD[static_cast<std::size_t>(kd * nd + m)];
                        for (int32_t i = 0; i < na; ++i) {
                            const double* P = &part2[2 * (static_cast<std::size_t>(kd) * static_cast<std::size_t>(na) + static_cast<std::size_t>(i))];
                            section[static_cast<std::size_t>(m * na + i)] += c * P[0] + s * P[1];
                        }
                    }
            }
        };
        const int32_t threads = std::clamp<int32_t>(BoundCoreCount(), 1, std::max(1, std::min(nl, 8)));
        std::vector<std::thread> pool;
        for (int32_t t = 1; t < threads; ++t) pool.emplace_back(work);
        work();
        for (auto& th : pool) th.join();
    }
    std::vector<double> section(sectionSize);
    int32_t smallest = 9999, largest = -9999;
    for (int32_t j = 0; j < nl; ++j) {
        std::copy(layers.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(j) * sectionSize),
                  layers.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(j + 1) * sectionSize), section.begin());
        for (std::size_t p = 0; p < section.size(); ++p) {
            const double v = section[p];
            if (code == 5) {
                const double d = 2.0 * v * rv;
                D.Maximum = std::max(D.Maximum, static_cast<float>(d));
                D.Minimum = std::min(D.Minimum, static_cast<float>(d));
                D.SumOfSquares += d * d;
                ++D.Count;
            }
            const auto stored = static_cast<int32_t>(std::trunc(v * scale));
            smallest = std::min(smallest, stored);
            largest = std::max(largest, stored);
            section[p] = stored;
        }
        const bool interior = !border || (j > 0 && j < nl - 1);
        if (F.PrintLevel >= 2 && interior) {
            const int32_t off = border ? 1 : 0;
            const int32_t cols = na - 2 * off, rows = nd - 2 * off;
            const int32_t blocks = (cols + 25) / 26;
            for (int32_t b = 0; b < blocks; ++b) {
                const int32_t c0 = b * 26, c1 = std::min(cols, c0 + 26);
                WriteListing("");
                WriteListing(std::string(" ") + kAxisLetters[il] + " =" + FormatF(layerLabels[static_cast<std::size_t>(j)], 3, 0) +
                             "  " + " layer," + "   " + kAxisLetters[ia] + " across" + "   " + kAxisLetters[id] + " down");
                WriteListing("");
                WriteListing("");
                std::string head(8, ' '), stars(8, ' ');
                for (int32_t c = c0; c < c1; ++c) {
                    head += FormatF(acrossLabels[static_cast<std::size_t>(c)], 4, 0);
                    stars += "   *";
                }
                WriteListing(head);
                WriteListing(stars);
                for (int32_t r = 0; r < rows; ++r) {
                    WriteListing("");
                    std::string line = " " + FormatF(downLabels[static_cast<std::size_t>(r)], 4, 0) + "*  ";
                    for (int32_t c = c0; c < c1; ++c)
                        line += FormatI(static_cast<long long>(section[static_cast<std::size_t>((r + off) * na + c + off)]), 4);
                    WriteListing(line);
                }
            }
        }
        if (border)
            for (std::size_t p = 0; p < section.size(); ++p)
                mapArea[static_cast<std::size_t>(j) * section.size() + p] = static_cast<float>(section[p]);
    }
    if (F.PrintLevel >= 2) WriteListing("");
    if (F.PrintLevel >= -2) {
        if (code == 5) {
            D.Rms = D.Count > 0 ? static_cast<float>(std::sqrt(D.SumOfSquares / static_cast<double>(D.Count))) : 0.0f;
            WriteListing(" Minimum =" + FormatF(D.Minimum, 7, 2) + " and maximum =" + FormatF(D.Maximum, 7, 2) +
                         " values of difference_rho");
            WriteListing(" Having root_mean_square =" + FormatF(D.Rms, 6, 2));
        } else {
            WriteListing(" Minimum =" + FormatF(smallest / 10.0, 7, 2) + " and maximum =" + FormatF(largest / 10.0, 7, 2) +
                         " values of rho");
        }
    }
    if (!border) return -1;
    // The map in x, y, z order.
    AreaMap local;
    AreaMap& m = out ? *out : local;
    m.Nx = A.Points[0];
    m.Ny = A.Points[1];
    m.Nz = A.Points[2];
    m.Origin = Vec3f(A.Lower[0], A.Lower[1], A.Lower[2]);
    m.Step = Vec3f(A.Step[0], A.Step[1], A.Step[2]);
    m.Divisions = Vec3f(A.Divisions[0], A.Divisions[1], A.Divisions[2]);
    m.Values.assign(static_cast<std::size_t>(m.Nx) * static_cast<std::size_t>(m.Ny) * static_cast<std::size_t>(m.Nz), 0.0f);
    for (int32_t j = 0; j < nl; ++j)
        for (int32_t r = 0; r < nd; ++r)
            for (int32_t c = 0; c < na; ++c) {
                std::array<int32_t, 3> idx{};
                idx[ia] = c + 1;
                idx[id] = r + 1;
                idx[il] = j + 1;
                m.at(idx[0], idx[1], idx[2]) =
                    mapArea[(static_cast<std::size_t>(j) * static_cast<std::size_t>(nd) + static_cast<std::size_t>(r)) * static_cast<std::size_t>(na) + static_cast<std::size_t>(c)];
            }
    if (F.ViewerHandOver == 1) WriteViewerMap(m);
    if (F.SectionMode >= 1 && F.SectionMode <= 3) {
        for (int32_t kz = 1; kz <= m.Nz; ++kz)
            for (int32_t jy = 1; jy <= m.Ny; ++jy)
                for (int32_t ix = 1; ix <= m.Nx; ++ix) {
                    const int32_t c = F.SectionMode == 1 ? ix : F.SectionMode == 2 ? jy : kz;
                    if (c >= 4) m.at(ix, jy, kz) = 0.0f;
                }
    }
    int32_t st = 0;
    SearchUniquePeaks(F.TieFlag, m, st);
    if (F.PrintLevel >= -2) {
        WriteListing("");
        WriteListing(std::string(131, '+'));
        WriteListing("");
    }
    return 0;
}

} // namespace vek
