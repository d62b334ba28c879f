// The superposition of Harker-related images of the Patterson map (Harker
// lines and sections, general positions, the triclinic route) and the
// selection of the Patterson peaks from which the trials start.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PattersonUtilities.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/WorkerPool.h"

namespace vek {

namespace {

int32_t Nx() { return MapGrids.MapGrid[0]; }
int32_t Ny() { return MapGrids.MapGrid[1]; }
int32_t Nz() { return MapGrids.MapGrid[2]; }

float Neighbourhood(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t code, bool& missing) {
    if (!PattersonServices.NeighbourhoodMaximum) {
        missing = true;
        return 0.0f;
    }
    return PattersonServices.NeighbourhoodMaximum(map, i, j, k, code);
}

std::array<int32_t, 3> HarkerPoint(int32_t k, int32_t x, int32_t y, int32_t z) {
    const auto& D = PattersonData;
    const int32_t N[3] = {Nx(), Ny(), Nz()};
    std::array<int32_t, 3> h{};
    for (int c = 0; c < 3; ++c) {
        const auto& M = D.M[static_cast<std::size_t>(k)];
        const float v = M[0][static_cast<std::size_t>(c)] * static_cast<float>(x) + M[1][static_cast<std::size_t>(c)] * static_cast<float>(y) +
                        M[2][static_cast<std::size_t>(c)] * static_cast<float>(z);
        const int32_t t = static_cast<int32_t>(std::round(static_cast<float>(N[c]) * D.T[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)]));
        h[static_cast<std::size_t>(c)] = PositiveModulo(static_cast<int32_t>(std::trunc(v)) + t, N[c]);
    }
    return h;
}

// The map change: SNIP, or the threshold t(mean, sigma) over the positive
// points of the working map with map type 10.
void MapChange(int32_t factor, float sigmas, const char* format) {
    const auto& S = PattersonSettings;
    Grid3& map = Mappa.MapCurrent;
    if (S.SnipSwitch == 1) {
        SnipMap(map, factor);
        return;
    }
    MapModification.MapModificationType = 10;
    const MapStatisticsValues s = MapDensityStatistics(1);
    const float t = s.mean + sigmas * s.rms;
    const int64_t count = ThresholdMapByType(t, s.minimum);
    if (S.Verbose > 0) {
        const float G = static_cast<float>(map.size());
        WriteListing(FortranWrite(format, {"change Patterson ", s.maximum, s.mean, s.rms, t, 100.0f * (G - static_cast<float>(count)) / G, "%"}));
    }
}

float MultiplicityWeight(bool rhombohedralTest) {
    const auto& D = PattersonData;
    const int32_t K = D.HarkerCount;
    if (K < 1) return 1.0f;
    const auto& T = D.T[static_cast<std::size_t>(K - 1)];
    const bool notR = rhombohedralTest ? SymmetryData.rhombohedralAxes == 0 : latticeType != 7;
    if (T[0] + T[1] + T[2] < 0.01f && SymmetryData.crystalSystem > 3 && D.M[static_cast<std::size_t>(K - 1)][1][1] < 2.01f && notR)
        return 0.5f;
    return 1.0f;
}

// The Harker-vicinity mask around the Harker point of every grid point and
// entry; with clearStored also the stored Patterson map set to 0 at the
// Harker points of the entries of rotation classes 0 and -1.
void MarkHarkerPoints(bool clearStored) {
    const auto& D = PattersonData;
    for (int32_t z = 0; z < Nz(); ++z)
        for (int32_t y = 0; y < Ny(); ++y)
            for (int32_t x = 0; x < Nx(); ++x)
                for (int32_t k = 0; k < D.HarkerCount; ++k) {
                    const auto h = HarkerPoint(k, x, y, z);
                    MarkHarkerVicinity(h[0], h[1], h[2]);
                    const auto& code = D.Codes[static_cast<std::size_t>(k)];
                    const int32_t cls = code[1] * code[2];
                    if (clearStored && (cls == 0 || cls == -1)) MapPatterson.Map1(h[0], h[1], h[2]) = 0.0f;
                }
}

int32_t SkipCount();
float Combine(const std::vector<float>& g, int32_t s, int32_t K, float w);

// The superposition value of every grid point into the working map, the
// z-planes in parallel: value(k, h, absent) of each entry k at its Harker
// point h, combined with weight w. True when a service the values need is
// missing.
bool Superpose(float w, const std::function<float(int32_t, const std::array<int32_t, 3>&, bool&)>& value) {
    const int32_t K = PattersonData.HarkerCount;
    const int32_t s = SkipCount();
    Grid3& work = Mappa.MapCurrent;
    std::atomic<bool> missing{false};
    ForEachPlane(Nz(), static_cast<int64_t>(Nx()) * Ny(), [&](int32_t z) {
        std::vector<float> gk(static_cast<std::size_t>(std::max(K, 1)));
        bool absent = false;
        for (int32_t y = 0; y < Ny(); ++y)
            for (int32_t x = 0; x < Nx(); ++x) {
                for (int32_t k = 0; k < K; ++k) gk[static_cast<std::size_t>(k)] = value(k, HarkerPoint(k, x, y, z), absent);
                work(x, y, z) = Combine(gk, s, K, w);
            }
        if (absent) missing = true;
    });
    return missing;
}

// 1 when an entry of rotation class 1 or 2 (four- or sixfold) is in the
// table: the first entry then stays out of the minimum and the mean.
int32_t SkipCount() {
    const auto& D = PattersonData;
    for (int32_t k = 0; k < D.HarkerCount; ++k) {
        const int32_t cls = D.Codes[static_cast<std::size_t>(k)][1] * D.Codes[static_cast<std::size_t>(k)][2];
        if (cls == 1 || cls == 2) return 1;
    }
    return 0;
}

// max(0, w m + (1 - w) a) with m the minimum and a the mean of entries
// s..K-1; a point with no entry left is 0.
float Combine(const std::vector<float>& g, int32_t s, int32_t K, float w) {
    float m = 3.4028235e38f, sum = 0;
    int32_t used = 0;
    for (int32_t k = s; k < K; ++k) {
        m = std::min(m, g[static_cast<std::size_t>(k)]);
        sum += g[static_cast<std::size_t>(k)];
        ++used;
    }
    if (used == 0) return 0.0f;
    const float a = sum / static_cast<float>(used);
    return std::max(0.0f, w * m + (1.0f - w) * a);
}

void ReportMissingNeighbourhood(int32_t& status) {
    WriteListing(" Neighbourhood maximum of the Patterson map: not available in this build");
    status = -1;
}

} // namespace

void DoSMF_1D(int32_t& harkerKind, int32_t& status) {
    auto& D = PattersonData;
    const auto& S = PattersonSettings;
    Grid3& work = Mappa.MapCurrent;
    Grid3& second = Mappa.MapSecond;
    CopyMap(MapPatterson.Map1, second);
    ClearOriginPeaks();
    MapPatterson.Map5.fill(0.0f);
    CopyMap(MapPatterson.Map1, MapPatterson.Map3);
    const float U = MultiplicityWeight(false);
    if (U == 0.5f) WriteListing(" Harker Multiplicity set on...");
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const bool missing = Superpose(0.9f, [&](int32_t k, const std::array<int32_t, 3>& h, bool& absent) {
        const auto& code = D.Codes[static_cast<std::size_t>(k)];
        const int32_t cls = code[1] * code[2];
        float g = 0;
        if (cls == 2 || cls == 1) {
            g = FittedPeakValue(h[0], h[1], h[2]) * U;
        } else if (cls == 0) {
            g = U * DiagonalMaximum(second, h[0], h[1], h[2], code[0]);
        } else if (cls == -1) {
            const int32_t kind = code[0];
            g = kind <= 10 ? Neighbourhood(second, h[0], h[1], h[2], kind, absent)
                           : SectionNeighbourhoodMaximum(second, h[0], h[1], h[2], kind);
        }
        return g;
    });
    // The mask, and for three-dimensional data the Harker points of
    // classes 0 and -1 cleared in the stored Patterson map.
    MarkHarkerPoints(S.ProjectionAxis == 0);
    if (missing) {
        ReportMissingNeighbourhood(status);
        return;
    }
    if (S.SnipSwitch == 1) SnipSection(work, harkerKind, 2);
    SymmetrizeSuperposition(harkerKind);
    CopyMap(work, MapPatterson.Map4);
    CopyMap(MapPatterson.Map1, work);
    if (S.ProjectionAxis >= 1 && S.ProjectionAxis <= 3)
        for (int32_t z = 0; z < nz; ++z)
            for (int32_t y = 0; y < ny; ++y)
                for (int32_t x = 0; x < nx; ++x) {
                    const int32_t c = S.ProjectionAxis == 1 ? x : (S.ProjectionAxis == 2 ? y : z);
                    if (c != 0) work(x, y, z) = 0.0f;
                }
    BuildCrossPeakList();
    CopyMap(MapPatterson.Map1, work);
    MapChange(1, S.ProjectionAxis == 0 ? 1.5f : 1.0f, "(A,4F15.2,F8.3,A)");
    CopyMap(work, MapPatterson.Map1);
    CopyMap(MapPatterson.Map4, work);
    const int32_t N[3] = {nx, ny, nz};
    int32_t o[3];
    for (int c = 0; c < 3; ++c) o[c] = PositiveModulo(static_cast<int32_t>(std::round(static_cast<float>(N[c]) * D.T[0][static_cast<std::size_t>(c)])), N[c]);
    if ((harkerKind >= 1 && harkerKind <= 3) || (harkerKind >= 11 && harkerKind <= 13))
        for (int32_t z = 0; z < nz; ++z)
            for (int32_t y = 0; y < ny; ++y)
                for (int32_t x = 0; x < nx; ++x) {
                    bool keep = false;
                    switch (harkerKind) {
                    case 1: keep = x == 0; break;
                    case 2: keep = y == 0; break;
                    case 3: keep = z == 0; break;
                    case 11: keep = y == o[1] && z == o[2]; break;
                    case 12: keep = x == o[0] && z == o[2]; break;
                    case 13: keep = x == o[0] && y == o[1]; break;
                    default: keep = true; break;
                    }
                    if (!keep) work(x, y, z) = 0.0f;
                }
    SelectPattersonPeaks(harkerKind, status);
}

void DoSMF_3D(int32_t& harkerKind, int32_t smallStructure, int32_t& status) {
    auto& D = PattersonData;
    const auto& S = PattersonSettings;
    Grid3& work = Mappa.MapCurrent;
    Grid3& second = Mappa.MapSecond;
    CopyMap(MapPatterson.Map1, second);
    ClearOriginPeaks();
    MapPatterson.Map5.fill(0.0f);
    CopyMap(MapPatterson.Map1, work);
    MapChange(1, S.SmallStructure != 0 ? 0.5f : 1.0f, "(A,4F15.2,F8.3,A)");
    BuildCrossPeakList();
    CopyMap(work, MapPatterson.Map1);
    CopyMap(MapPatterson.Map1, MapPatterson.Map3);
    const float U = MultiplicityWeight(true);
    if (U == 0.5f && S.CurrentBlock == 1) WriteListing(" Harker Multiplicity set on...");
    const float w = SymmetryData.crystalSystem > 3 ? 1.0f : 0.9f;
    const int32_t jsys = SymmetryData.crystalSystem;
    const bool missing = Superpose(w, [&](int32_t k, const std::array<int32_t, 3>& h, bool& absent) {
        const auto& code = D.Codes[static_cast<std::size_t>(k)];
        const int32_t cls = code[1] * code[2], kind = code[0];
        float g = 0;
        if (cls == 2 || cls == 1) {
            g = FittedPeakValue(h[0], h[1], h[2]) * U;
        } else if (cls == 0) {
            g = FittedPeakValue(h[0], h[1], h[2]);
        } else if (cls == -1) {
            if (kind == 0) g = FittedPeakValue(h[0], h[1], h[2]);
            else if (kind > 10) g = SectionNeighbourhoodMaximum(second, h[0], h[1], h[2], kind);
            else if (jsys == 3) g = smallStructure != 0 ? second(h[0], h[1], h[2]) : Neighbourhood(second, h[0], h[1], h[2], kind, absent);
            else g = FittedPeakValue(h[0], h[1], h[2]);
        } else if (cls == 3) {
            g = second(h[0], h[1], h[2]);
        }
        return g;
    });
    MarkHarkerPoints(false);
    if (missing) {
        ReportMissingNeighbourhood(status);
        return;
    }
    if (S.SnipSwitch == 1) SnipMap(work, 2);
    AverageOverEquivalents();
    CopyMap(work, MapPatterson.Map4);
    SelectPattersonPeaks(harkerKind, status);
}

void DoSMF_tricl(int32_t& harkerKind, int32_t& status) {
    Grid3& work = Mappa.MapCurrent;
    CopyMap(MapPatterson.Map1, Mappa.MapSecond);
    ClearOriginPeaks();
    MapPatterson.Map5.fill(0.0f);
    CopyMap(MapPatterson.Map1, MapPatterson.Map4);
    CopyMap(MapPatterson.Map1, work);
    MapChange(2, 1.5f, "(A,4F15.2,F8.2,A)");
    BuildCrossPeakList();
    CopyMap(work, MapPatterson.Map1);
    CopyMap(Mappa.MapSecond, work);
    SelectPattersonPeaks(harkerKind, status);
}

namespace {

void FailureExit(int32_t& status) {
    WriteListing(" Patterson Procedure unable to provide trials.");
    WriteListing(" The program skips the Block.");
    if (RunFlags.GraphicsWanted) ShowMessage("ERROR", "Patterson Procedure unable to provide trials.\nThe program skips the Block.", 8);
    status = -1;
    ShowStatus("Patterson Procedure aborted.");
    PattersonData.PattersonPeaks.clear();
}

bool Special(float v, int32_t jsys, int32_t threefold) {
    if (std::fabs(v) < 0.001f || std::fabs(v - 1.0f) < 0.001f) return true;
    if (std::fabs(v - 0.5f) < 0.001f && threefold != 1) return true;
    if (jsys == 4 && (std::fabs(v - 0.25f) < 0.0001f || std::fabs(v - 0.75f) < 0.0001f)) return true;
    if (jsys == 5) {
        if (std::fabs(v - 1.0f / 3.0f) < 0.0001f || std::fabs(v - 2.0f / 3.0f) < 0.0001f) return true;
        if (threefold == 0 && (std::fabs(v - 1.0f / 6.0f) < 0.0001f || std::fabs(v - 5.0f / 6.0f) < 0.0001f)) return true;
    }
    return false;
}

} // namespace

void SelectPattersonPeaks(int32_t harkerKind, int32_t& status) {
    auto& D = PattersonData;
    const auto& S = PattersonSettings;
    status = 0;
    D.PattersonPeaks.clear();
    D.KeptPeaks.clear();
    D.WantedPeaks = static_cast<float>(AtomCounts.AtomCapacity);
    int32_t st = 0;
    SearchMapPeaks_Patterson(1, st);
    auto& P = Atomi.AtPosition;
    const int32_t found = AtomCounts.AtomCount;
    const auto rec = [&](int32_t i) {
        const auto ii = static_cast<std::size_t>(i);
        return std::array<float, 5>{P(1, ii), P(2, ii), P(3, ii), P(4, ii), P(5, ii)};
    };
    if (S.Verbose > 0)
        for (int32_t i = 1; i <= found; ++i) {
            const auto r = rec(i);
            WriteListing(FortranWrite("(A,I8,3F10.4,F20.3,F10.0)", {"peak found", i, r[0], r[1], r[2], r[3], r[4]}));
        }
    const int32_t jsys = SymmetryData.crystalSystem;
    const int32_t nsym = SymmetryData.opCount;
    bool positiveTranslation = false;
    for (int32_t k = 1; k <= nsym; ++k)
        for (int a = 1; a <= 3; ++a)
            if (SymmetryData.trans(k)(a) > 0) positiveTranslation = true;
    float e = 0;
    if (S.SizeClass > 3) e = jsys == 1 ? 5.0f : (positiveTranslation ? 7.0f : 13.0f);
    const int32_t threefold = SymmetryData.trigonalMarker;
    std::vector<std::array<float, 5>> selected;
    if (SymmetryData.rhombohedralAxes == 1) {
        std::vector<std::array<float, 5>> groups;
        float groupHeight = found >= 1 ? rec(1)[3] : 0.0f;
        std::array<float, 5> best{};
        float bestSharp = -999.0f;
        bool open = false;
        for (int32_t i = 1; i <= found; ++i) {
            const auto r = rec(i);
            if (r[3] < 1.01f) continue;
            if (std::fabs(r[3] - groupHeight) > 0.1f) {
                if (open) groups.push_back(best);
                open = false;
                bestSharp = -999.0f;
                groupHeight = r[3];
            }
            if (!open || r[4] > bestSharp) {
                bestSharp = r[4];
                best = r;
            }
            open = true;
        }
        if (open) groups.push_back(best);
        if (groups.empty()) {
            FailureExit(status);
            return;
        }
        for (std::size_t g = 0; g < groups.size(); ++g)
            if (S.Verbose > 0)
                WriteListing(FortranWrite("(A,I5,3F10.4,2F10.1)", {"peak sel", static_cast<int64_t>(g + 1), groups[g][0], groups[g][1],
                                                                 groups[g][2], groups[g][3], groups[g][4]}));
        D.PattersonPeaks = groups;
    } else {
        // Canonical images and the special-position test.
        std::vector<Vec3f> img;
        for (int32_t i = 1; i <= found; ++i) {
            auto r = rec(i);
            if (r[3] < 1.01f) continue;
            img.clear();
            for (int32_t k = 1; k <= D.SmfEquivalentCount && img.size() < static_cast<std::size_t>(MaxPeakImages); ++k) {
                const Vec3f q = ApplySymmetryOperator(k, r[0], r[1], r[2]);
                for (int32_t o = 0; o < D.SmfOriginCount && img.size() < static_cast<std::size_t>(MaxPeakImages); ++o) {
                    const Vec3f sft = D.SmfShifts[static_cast<std::size_t>(o)];
                    Vec3f v(FractionalPart(q(1) + sft(1)), FractionalPart(q(2) + sft(2)), FractionalPart(q(3) + sft(3)));
                    if (harkerKind >= 1 && harkerKind <= 3) v(harkerKind) = 0.0f;
                    img.push_back(v);
                }
            }
            if (img.empty()) img.push_back(Vec3f(FractionalPart(r[0]), FractionalPart(r[1]), FractionalPart(r[2])));
            if (S.Verbose > 0) WriteListing(ListWrite({"prima", r[0], r[1], r[2], r[3]}));
            float xmin = 3e38f;
            for (const auto& v : img) xmin = std::min(xmin, v(1));
            float ymin = 3e38f;
            for (const auto& v : img)
                if (std::fabs(v(1) - xmin) < 0.0001f) ymin = std::min(ymin, v(2));
            Vec3f canon(0, 0, 0);
            float zmin = 3e38f;
            for (const auto& v : img)
                if (std::fabs(v(1) - xmin) < 0.0001f && std::fabs(v(2) - ymin) < 0.0001f && v(3) < zmin) {
                    zmin = v(3);
                    canon = v;
                }
            bool keep = true;
            if (!(jsys < 2 || S.SizeClass < 4))
                for (int c = 1; c <= 3; ++c)
                    if (c != harkerKind && Special(canon(c), jsys, threefold)) keep = false;
            if (!keep) {
                if (S.Verbose > 0) WriteListing(" Special peak eliminated ");
                continue;
            }
            if (S.Verbose > 0) WriteListing(ListWrite({"dopo", canon(1), canon(2), canon(3)}));
            D.KeptPeaks.push_back({canon(1), canon(2), canon(3), r[3], 0.0f});
        }
        if (D.KeptPeaks.empty()) {
            FailureExit(status);
            return;
        }
        // Clusters of neighbouring kept peaks, in seed order.
        std::vector<std::array<float, 5>> clusters;
        for (std::size_t s0 = 0; s0 < D.KeptPeaks.size(); ++s0) {
            if (D.KeptPeaks[s0][4] != 0) continue;
            const auto& seed = D.KeptPeaks[s0];
            float wx = seed[3] * seed[0], wy = seed[3] * seed[1], wz = seed[3] * seed[2], ws = seed[3];
            Vec3f c(seed[0], seed[1], seed[2]);
            int32_t members = 1;
            for (std::size_t t = 0; t < D.KeptPeaks.size(); ++t) {
                if (t == s0 || D.KeptPeaks[t][4] != 0) continue;
                auto& q = D.KeptPeaks[t];
                bool join;
                if (harkerKind < 1) {
                    join = std::fabs(q[0] - c(1)) < 2.0f / static_cast<float>(Nx()) && std::fabs(q[1] - c(2)) < 2.0f / static_cast<float>(Ny()) &&
                           std::fabs(q[2] - c(3)) < 2.0f / static_cast<float>(Nz());
                } else {
                    Vec3f diff;
                    join = ShortestDistance(Vec3f(q[0], q[1], q[2]), c, diff) < 0.6f;
                }
                if (!join) continue;
                q[4] = 1.0f;
                ++members;
                wx += q[3] * q[0];
                wy += q[3] * q[1];
                wz += q[3] * q[2];
                ws += q[3];
                c = Vec3f(wx / ws, wy / ws, wz / ws);
                if (S.Verbose > 0) WriteListing(ListWrite({"contributo", members, static_cast<int64_t>(t + 1)}));
            }
            D.KeptPeaks[s0][4] = 1.0f;
            clusters.push_back({c(1), c(2), c(3), seed[3], 0.0f});
        }
        if (clusters.empty()) {
            FailureExit(status);
            return;
        }
        // Clusters too close to their own symmetry images.
        for (const auto& cl : clusters) {
            const Vec3f p(cl[0], cl[1], cl[2]);
            const Vec3f ref = jsys == 1 ? Vec3f(0, 0, 0) : p;
            float d = 999.0f;
            for (int32_t k = 2; k <= SymmetryData.generalPositionCount; ++k) {
                Vec3f diff;
                d = std::min(d, ShortestDistance(ApplySymmetryOperator(k, p(1), p(2), p(3)), ref, diff));
            }
            if (d < e) {
                if (S.Verbose > 0) WriteListing(ListWrite({"Harker peak distance  =", d, " peak rejected"}));
                continue;
            }
            selected.push_back(cl);
        }
        D.PattersonPeaks = selected;
    }
    if (S.TestMode == 1) WriteListing(FortranWrite("(A,I10)", {" Number of peaks to be explored:", static_cast<int64_t>(D.PattersonPeaks.size())}));
    // Scoring of large structures against the Patterson map.
    if (jsys != 1 && S.SizeClass > 3 && S.Substructure != 1 && !D.PattersonPeaks.empty()) {
        if (D.PattersonPeaks.size() > 3000) {
            D.PattersonPeaks.resize(3000);
            if (S.CurrentBlock == 1) WriteListing(FortranWrite("(A,I10)", {" Number of peaks reduced to:", 3000}));
        }
        const int32_t N[3] = {Nx(), Ny(), Nz()};
        const Grid3& saved = MapPatterson.Map3;
        const std::size_t n = D.PattersonPeaks.size();
        std::vector<float> s1(n, 0.0f), s2(n, 0.0f);
        bool missing = false;
        const auto& O = SymmetryData.originTranslations;
        const int32_t norig = std::max(1, std::min(O.count, MaxSmfOrigins));
        for (std::size_t p = 0; p < n; ++p) {
            const auto& pk = D.PattersonPeaks[p];
            for (const auto& q : D.CrossVectors) {
                const Vec3f F(FractionalPart(pk[0] + q(1)), FractionalPart(pk[1] + q(2)), FractionalPart(pk[2] + q(3)));
                for (int32_t k = 0; k < D.HarkerCount; ++k) {
                    int32_t g[3];
                    for (int c = 0; c < 3; ++c) {
                        const auto& M = D.M[static_cast<std::size_t>(k)];
                        const float v = M[0][static_cast<std::size_t>(c)] * F(1) + M[1][static_cast<std::size_t>(c)] * F(2) +
                                        M[2][static_cast<std::size_t>(c)] * F(3) + D.T[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] - q(c + 1);
                        g[c] = PositiveModulo(static_cast<int32_t>(std::round(static_cast<float>(N[c]) * v)), N[c]);
                    }
                    s1[p] += saved(g[0], g[1], g[2]);
                }
            }
            for (std::size_t r = 0; r < n; ++r) {
                if (r == p || D.PattersonPeaks[r][3] < 0.001f) continue;
                float B = 0;
                for (int32_t o = 1; o <= norig; ++o) {
                    const Vec3f sh = O.count >= 1 ? Vec3f(O.x(o) >= 1 ? 0 : O.x(o), O.y(o) >= 1 ? 0 : O.y(o), O.z(o) >= 1 ? 0 : O.z(o)) : Vec3f(0, 0, 0);
                    for (float sg : {1.0f, -1.0f}) {
                        const auto& rr = D.PattersonPeaks[r];
                        const Vec3f Y(FractionalPart(sg * rr[0] + sh(1)), FractionalPart(sg * rr[1] + sh(2)), FractionalPart(sg * rr[2] + sh(3)));
                        float sum = 0;
                        for (int32_t gop = 1; gop <= nsym; ++gop) {
                            const Vec3f Z = ApplySymmetry(Y, gop, sg, 1);
                            int32_t h[3];
                            for (int c = 0; c < 3; ++c)
                                h[c] = PositiveModulo(static_cast<int32_t>(std::round((pk[static_cast<std::size_t>(c)] - Z(c + 1)) * static_cast<float>(N[c]))), N[c]);
                            sum += Neighbourhood(saved, h[0], h[1], h[2], harkerKind, missing);
                        }
                        B = std::max(B, sum);
                    }
                }
                s2[p] += B;
            }
        }
        if (missing) {
            ReportMissingNeighbourhood(status);
            D.PattersonPeaks.clear();
            return;
        }
        float min1 = 1e8f, max1 = -1e8f, min2 = 1e8f, max2 = -1e8f;
        for (std::size_t p = 0; p < n; ++p) {
            min1 = std::min(min1, s1[p]);
            max1 = std::max(max1, s1[p]);
            min2 = std::min(min2, s2[p]);
            max2 = std::max(max2, s2[p]);
        }
        if (S.Verbose > 0) WriteListing(ListWrite({"Norm", min1, max1, min2, max2}));
        if (max1 - min1 > 0.001f && max2 - min2 > 0.01f) {
            for (std::size_t p = 0; p < n; ++p) {
                const float V = (s1[p] - min1) / (max1 - min1), R = (s2[p] - min2) / (max2 - min2);
                if (S.Verbose > 0) WriteListing(ListWrite({"norm", static_cast<int64_t>(p + 1), V, R, V + R}));
                const bool reject = S.EffectiveResolution > 1.5f ? (V < 0.1f && R < 0.1f) : (V + R < 0.4f);
                if (reject) {
                    D.PattersonPeaks[p][3] = 0.0f;
                    if (S.Verbose > 0) WriteListing(ListWrite({"scarto il picco", static_cast<int64_t>(p + 1), "con fom", V, R}));
                }
            }
        }
        std::vector<std::array<float, 5>> kept;
        for (const auto& pk : D.PattersonPeaks)
            if (pk[3] > 0) kept.push_back(pk);
        D.PattersonPeaks = kept;
        if (S.TestMode == 1) WriteListing(FortranWrite("(A,I9)", {" Number of peaks after rejection:", static_cast<int64_t>(kept.size())}));
    }
}

} // namespace vek
