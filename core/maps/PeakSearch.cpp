#include "core/maps/PeakSearch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/UniquePeaks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"
#include "core/util/Sorting.h"
#include "core/util/WorkerPool.h"

namespace vek {

PeakSearchSettingsBlock PeakSearchSettings;
int32_t ModelAtomsBeforeFourier = 0;
Array2<float> SavedAtomTable;

namespace {

int32_t Round(double x) { return static_cast<int32_t>(std::lround(x)); }

struct Scan {
    const float* map = nullptr;
    int32_t n[3] = {0, 0, 0};
    int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    int32_t tieOption = 0;
    int32_t capacity = 0;      // working capacity at the start
    int32_t keep = 0;          // entries kept when the list is full (PeaksToSearch)
    int32_t grownCapacity = 0; // capacity after the first cut
    bool stopWhenFull = false; // the array search stops at its limit
    float mergeDistance2 = 0;
};

// A grid maximum of one section: its grid point, value, fitted position
// and the neighbours of equal value (grid points) that a stored peak may
// already occupy.
struct Candidate {
    float value = 0;
    Vec3f x{0, 0, 0};
    std::vector<std::array<int32_t, 3>> equal;
};

// The candidates of section k at or above 0.1, in scan order (y, then x).
std::vector<Candidate> SectionCandidates(const Scan& s, int32_t k) {
    std::vector<Candidate> out;
    const int32_t nx = s.n[0], ny = s.n[1], nz = s.n[2];
    const auto& st = PeakStencil.Offsets;
    // The grid index of every coordinate the stencil reaches from the
    // section's box, wrapped once here instead of at every visit.
    int32_t reach = 0;
    for (const auto& o : st)
        for (int32_t d : o) reach = std::max(reach, std::abs(d));
    auto wrapped = [reach](int32_t lo, int32_t hi, int32_t n) {
        std::vector<int32_t> w;
        for (int32_t i = lo - reach; i <= hi + reach; ++i) w.push_back(PositiveModulo(i, n));
        return w;
    };
    const std::vector<int32_t> wx = wrapped(s.lo[0], s.hi[0], nx), wy = wrapped(s.lo[1], s.hi[1], ny), wz = wrapped(k, k, nz);
    const int32_t x0 = s.lo[0] - reach, y0 = s.lo[1] - reach, z0 = k - reach;
    auto gx = [&](int32_t i) { return wx[static_cast<std::size_t>(i - x0)]; };
    auto gy = [&](int32_t j) { return wy[static_cast<std::size_t>(j - y0)]; };
    auto gz = [&](int32_t kk) { return wz[static_cast<std::size_t>(kk - z0)]; };
    auto value = [&](int32_t i, int32_t j, int32_t kk) {
        return s.map[(static_cast<std::size_t>(gz(kk)) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(gy(j))) *
                         static_cast<std::size_t>(nx) +
                     static_cast<std::size_t>(gx(i))];
    };
    const bool higherRejects = PeakSearchSettings.RunKind != 5;
    for (int32_t j = s.lo[1]; j <= s.hi[1]; ++j)
        for (int32_t i = s.lo[0]; i <= s.hi[0]; ++i) {
            const float r0 = value(i, j, k);
            if (r0 < 0.1f) continue;
            std::array<float, 19> v{};
            Candidate c;
            bool candidate = true;
            for (std::size_t q = 0; q < 19 && candidate; ++q) {
                const int32_t a = i + st[q][0], b = j + st[q][1], cc = k + st[q][2];
                v[q] = value(a, b, cc);
                if (q == 9) continue;
                if (v[q] > r0 && higherRejects) candidate = false;
                if (v[q] == r0) c.equal.push_back({gx(a), gy(b), gz(cc)});
            }
            if (!candidate) continue;
            // Quadratic fit over the 19 points.
            double s6 = 0, s12 = 0, plus[3] = {0, 0, 0}, minus[3] = {0, 0, 0};
            for (std::size_t q = 0; q < 19; ++q) {
                if (q == 9) continue;
                const int nonzero = (st[q][0] != 0) + (st[q][1] != 0) + (st[q][2] != 0);
                (nonzero == 1 ? s6 : s12) += v[q];
                for (int a = 0; a < 3; ++a) {
                    if (st[q][static_cast<std::size_t>(a)] == 1) plus[a] += v[q];
                    if (st[q][static_cast<std::size_t>(a)] == -1) minus[a] += v[q];
                }
            }
            const double a = (30.0 * r0 + 11.0 * s6 - 8.0 * s12) / 63.0;
            Vec3f x(static_cast<float>(i) / nx, static_cast<float>(j) / ny, static_cast<float>(k) / nz);
            if (std::fabs(a) >= 0.001) {
                const auto sx = static_cast<float>((plus[0] - minus[0]) / 10.0 / a);
                const auto sy = static_cast<float>((plus[1] - minus[1]) / 10.0 / a);
                const auto sz = static_cast<float>((plus[2] - minus[2]) / 10.0 / a);
                if (std::fabs(sx) < 1 && std::fabs(sy) < 1 && std::fabs(sz) < 1)
                    x = Vec3f((i + sx) / nx, (j + sy) / ny, (k + sz) / nz);
            }
            c.value = r0;
            c.x = Vec3f(FractionalPart(x(1)), FractionalPart(x(2)), FractionalPart(x(3)));
            out.push_back(std::move(c));
        }
    return out;
}

// The scan of the box; entries 1..count of AtomTable. The sections are
// searched for candidates in parallel; the candidates then meet the
// threshold, the stored peaks and the merge one by one in scan order, so
// the list does not depend on the number of threads.
int32_t ScanGrid(const Scan& s) {
    auto& T = Atomi.AtPosition;
    const int32_t nx = s.n[0], ny = s.n[1], nz = s.n[2];
    int32_t count = 0, capacity = s.capacity;
    const int32_t columns = static_cast<int32_t>(Atomi.Columns());
    capacity = std::min(capacity, columns - 1);
    if (capacity < 1) return 0;
    const int32_t sections = s.hi[2] - s.lo[2] + 1;
    std::vector<std::vector<Candidate>> found(static_cast<std::size_t>(std::max(0, sections)));
    const int32_t threads = PeakSearchSettings.ScanThreads;
    ParallelFor(
        std::max(0, sections),
        [&](int64_t t) {
            found[static_cast<std::size_t>(t)] = SectionCandidates(s, s.lo[2] + static_cast<int32_t>(t));
        },
        threads);
    float threshold = 0.1f;
    // The stored peaks filed by position: the merge and the occupied-point
    // test look only at the entries near the candidate.
    PeakMergeCells cells;
    cells.Rebuild(count);
    const bool cellsForGrid = cells.WiderThanGridStep(s.n);
    std::vector<int32_t> near;
    for (const auto& section : found)
        for (const Candidate& c : section) {
            if (c.value < threshold) continue;
            bool stored = false;
            for (const auto& g : c.equal) {
                auto occupies = [&](int32_t e) {
                    const auto ee = static_cast<std::size_t>(e);
                    return PositiveModulo(Round(T(1, ee) * nx), nx) == g[0] && PositiveModulo(Round(T(2, ee) * ny), ny) == g[1] &&
                           PositiveModulo(Round(T(3, ee) * nz), nz) == g[2];
                };
                if (cellsForGrid) {
                    cells.Near(Vec3f(static_cast<float>(g[0]) / static_cast<float>(nx), static_cast<float>(g[1]) / static_cast<float>(ny),
                                     static_cast<float>(g[2]) / static_cast<float>(nz)),
                               near);
                    stored = std::any_of(near.begin(), near.end(), occupies);
                } else {
                    for (int32_t e = 1; e <= count && !stored; ++e) stored = occupies(e);
                }
                if (stored) break;
            }
            if (stored) continue;
            const auto slot = static_cast<std::size_t>(count + 1);
            T(1, slot) = c.x(1);
            T(2, slot) = c.x(2);
            T(3, slot) = c.x(3);
            T(4, slot) = c.value;
            T(5, slot) = 1.0f;
            if (!MergeCandidate(count, s.tieOption != 1, s.mergeDistance2, PeakSearchSettings.ProjectionAxis, &cells))
                continue;
            ++count;
            cells.Add(count);
            if (count >= capacity) {
                if (s.stopWhenFull) return count;
                SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, count, 4);
                count = std::min(count, s.keep);
                if (count >= 1) threshold = T(4, static_cast<std::size_t>(count)) + 0.5f;
                capacity = std::min(s.grownCapacity, columns - 1);
                if (count >= capacity) count = capacity - 1;
                cells.Rebuild(count);
            }
        }
    return count;
}

// Index range of one axis of the box.
void AxisRange(int32_t n, float lo, float hi, int32_t& first, int32_t& last) {
    if (lo >= 0.0f) {
        first = std::max(static_cast<int32_t>(std::floor(n * lo)), 0);
        last = std::min(static_cast<int32_t>(std::ceil(n * hi)), n - 1);
    } else {
        first = 0;
        last = n - 1;
    }
}

void SetBox(Scan& s, int32_t wholeCell) {
    const auto& S = SymmetryData;
    for (int a = 0; a < 3; ++a) {
        if (wholeCell != 0 || S.fourierLimits(a + 4) <= S.fourierLimits(a + 1)) {
            s.lo[a] = 0;
            s.hi[a] = s.n[a] - 1;
        } else {
            AxisRange(s.n[a], S.fourierLimits(a + 1), S.fourierLimits(a + 4), s.lo[a], s.hi[a]);
        }
    }
}

// Number of peaks to keep (step 1).
int32_t PeaksToKeep(int32_t mode) {
    auto& P = FourierSetup;
    const auto& W = PeakSearchSettings;
    const int32_t e = P.ExpectedAtoms;
    const int32_t c = W.RecycleCycle;
    int32_t n = 0;
    if (c != 0) {
        n = std::min(Round(1.3 * e), AtomCounts.AtomCount);
        if (c == 1) n = Round(0.7 * e);
        else if (c == 2) n = Round(0.9 * e);
        else if (c == 3 || c == 4) n = Round(1.1 * e);
        else if (c >= 5) n = e <= 300 ? Round(1.2 * e) : Round(1.1 * e);
        if (W.CountScaling == 1 && W.StructureSizeClass == 3 && e < 300) n = static_cast<int32_t>(1.1 * n);
    } else if (mode >= 1) {
        const float t = static_cast<std::size_t>(mode) <= P.PeakCountTable.size() ? P.PeakCountTable[static_cast<std::size_t>(mode - 1)] : 0.0f;
        n = std::min(Round(t), e);
    } else {
        n = (mode == -1 || ModelAtomsBeforeFourier >= 1) ? static_cast<int32_t>(P.PeakCountTable[0]) : std::min(Round(P.PeakCountTable[0]), e);
    }
    if (W.AlternateCountMode > 0 && c >= 1) n = (c % 2 != 0) ? Round(0.5 * e) : Round(0.6 * e);
    n = std::min(n, AtomCounts.AtomCapacity - 20);
    n = std::max(n, W.StructureSizeClass <= 2 ? 5 : 20);
    if (ReflectionCounts.RadiationKind == 2 && n < 10) n *= 2;
    P.PeaksToSearch = std::min(Round(1.3 * n), AtomCounts.AtomCapacity - 20);
    if (W.StructureSizeClass == 1) {
        P.PeaksToSearch = std::max(P.PeaksToSearch, 10);
        n = std::max(n, 10);
    }
    return n;
}


} // namespace


void SearchMapPeaks(int32_t mode, int32_t wholeCell, int32_t& reflections, int32_t& status) {
    auto& P = FourierSetup;
    auto& W = PeakSearchSettings;
    auto& T = Atomi.AtPosition;
    const Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    if (!map.allocated() || !Atomi.Exists() || g[0] < 1 || g[1] < 1 || g[2] < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        AtomCounts.AtomCount = 0;
        status = -2;
        return;
    }
    int32_t n = PeaksToKeep(mode);
    // The number wanted is the search's own; the model's count is set
    // from what is found.
    P.PeaksWanted = n;
    Scan s;
    s.map = Mappa.MapCurrent.data();
    s.n[0] = g[0];
    s.n[1] = g[1];
    s.n[2] = g[2];
    SetBox(s, wholeCell);
    s.tieOption = W.TieOption;
    s.capacity = std::min(P.PeaksToSearch, AtomCounts.AtomCapacity);
    s.keep = P.PeaksToSearch;
    s.grownCapacity = std::min(2 * n, AtomCounts.AtomCapacity);
    s.mergeDistance2 = P.MergeDistance2;
    const int32_t found = ScanGrid(s);
    if (found < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        AtomCounts.AtomCount = 0;
        status = -2;
        return;
    }
    SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, found, 4);
    const bool electrons = ReflectionCounts.RadiationKind == 2;
    const float limit = (electrons && n < 10) ? 1.5f * P.AtomsPerAsymUnit : static_cast<float>(n);
    n = std::min(n, found);
    int32_t nw = 0;
    double sum = 0;
    bool running = true;
    for (int32_t e = 1; e <= found; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        const float w = SiteWeight(Vec3f(T(1, ee), T(2, ee), T(3, ee)), ReflectionCounts.RadiationKind == 0 ? 1 : 2);
        T(5, ee) = w;
        sum += w;
        if (running && sum <= limit + 1e-6) nw = e;
        else running = false;
    }
    if (ModelAtomsBeforeFourier != 0) nw = n;
    n = std::max(n, nw);
    W.NextAtomCount = n;
    if (W.StructureSizeClass <= 3 && W.FixedContent == 0) W.NextAtomCount = std::max(CrystalData.nSpecies, nw);
    int32_t base = W.NextAtomCount;
    if (electrons && W.RecycleCycle >= 5) {
        ++W.NextAtomCount;
        base = W.NextAtomCount;
    } else if (ReflectionCounts.RadiationKind == 0) {
        base = std::max(base, W.StructureSizeClass == 1 ? 10 : 5);
    }
    const int32_t r = std::min(40 * base, W.MaxRecycleReflections);
    if (electrons && W.RecycleCycle >= 5) {
        if (W.AlternateCountMode <= 0) reflections = r;
    } else if (W.RecycleCycle != 0 && W.AlternateCountMode <= 0) {
        reflections = r;
    }
    int32_t kept = 0;
    const int32_t upto = std::min({base, AtomCounts.AtomCapacity, found});
    while (kept < upto && T(4, static_cast<std::size_t>(kept + 1)) > 0.5f) ++kept;
    AtomCounts.AtomCount = kept;
    for (int32_t e = 1; e <= kept; ++e) Atomi.AtCode(static_cast<std::size_t>(e)) = 0;
    if (W.TraceLevel > 0) {
        P.PeaksToSearch = found;
        WriteListing("PKS npic =" + FormatI(found, 8) + " nats =" + FormatI(AtomCounts.AtomCount, 8) + " krecy =" +
                     FormatI(W.RecycleCycle, 4) + " mode =" + FormatI(mode, 4));
    }
    PumpGuiEvents();
}

namespace {

// The scan of the caller's map: peaks above the merge distance into
// AtomTable, sorted by height. stopWhenFull ends the scan at `cap`
// entries; otherwise the highest `cap` are kept as the scan goes on.
int32_t ScanCallerMap(const float* map, int32_t n1, int32_t n2, int32_t n3, int32_t tieOption, int32_t wholeCell,
                      int32_t cap, int32_t capacity, bool stopWhenFull, float mergeDistance2) {
    Scan s;
    s.map = map;
    s.n[0] = n1;
    s.n[1] = n2;
    s.n[2] = n3;
    SetBox(s, wholeCell);
    s.tieOption = tieOption;
    s.capacity = capacity;
    s.keep = cap;
    s.grownCapacity = capacity;
    s.stopWhenFull = stopWhenFull;
    s.mergeDistance2 = mergeDistance2;
    const int32_t count = ScanGrid(s);
    auto& T = Atomi.AtPosition;
    SortRecordsDescending(std::span<float>(T.data(), T.size()), 5, count, 4);
    return count;
}

} // namespace

void SearchMapPeaks_Array(const float* map, int32_t n1, int32_t n2, int32_t n3, int32_t tieOption, int32_t wholeCell,
                          int32_t limit, float mergeDistance2, int32_t& count) {
    count = 0;
    if (map == nullptr || n1 < 1 || n2 < 1 || n3 < 1 || !Atomi.Exists()) return;
    const int32_t cap = std::min(limit, AtomCounts.AtomCapacity);
    count = ScanCallerMap(map, n1, n2, n3, tieOption, wholeCell, cap, cap, true, mergeDistance2);
}

void SearchHighestMapPeaks(const float* map, int32_t n1, int32_t n2, int32_t n3, int32_t wholeCell, int32_t limit,
                           float mergeDistance2, int32_t& count) {
    count = 0;
    if (map == nullptr || n1 < 1 || n2 < 1 || n3 < 1 || !Atomi.Exists() || limit < 1) return;
    const int32_t capacity = std::min(AtomCounts.AtomCapacity, static_cast<int32_t>(Atomi.Columns()) - 1);
    count = std::min(ScanCallerMap(map, n1, n2, n3, 0, wholeCell, std::min(limit, capacity), capacity, false,
                                   mergeDistance2),
                     limit);
}

void FindFourierPeaks(int32_t mode, int32_t& reflections, int32_t& status) {
    auto& W = PeakSearchSettings;
    Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    const int32_t p = W.ProjectionAxis;
    if (p >= 1 && p <= 3 && map.allocated())
        for (int64_t k = 0; k < g[2]; ++k)
            for (int64_t j = 0; j < g[1]; ++j)
                for (int64_t i = 0; i < g[0]; ++i)
                    if ((p == 1 && i > 0) || (p == 2 && j > 0) || (p == 3 && k > 0)) map(i, j, k) = 0.0f;
    const int32_t wholeCell = W.SpeciesSubset != 0 ? 0 : (ReflectionCounts.RadiationKind == 2 || W.WholeCellTables == 1) ? 1 : 0;
    SearchMapPeaks(mode, wholeCell, reflections, status);
    if (status == -2) return;
    auto& T = Atomi.AtPosition;
    auto& S = SavedAtomTable;
    if (static_cast<int64_t>(S.cols()) < Atomi.Columns() || S.rows() != 5) S.assign(5, static_cast<std::size_t>(Atomi.Columns()), 0.0f);
    if (W.SpeciesSubset == 0 && W.NegativePeaks == 1 && W.RecycleCycle >= 0) {
        W.NegativePeakCount = 0;
        const int32_t found = AtomCounts.AtomCount;
        const float n = W.RecycleCycle < 7 ? static_cast<float>(found) : FourierSetup.AtomsPerAsymUnit;
        const int32_t positive = std::min(Round((1.0f - W.NegativeFraction) * n * 1.2f), found);
        const auto cols = static_cast<int32_t>(S.cols());
        for (int32_t e = 1; e <= std::min(positive, cols); ++e)
            for (std::size_t q = 1; q <= 5; ++q) S(q, static_cast<std::size_t>(e)) = T(q, static_cast<std::size_t>(e));
        for (std::size_t q = 0; q < map.size(); ++q) map.data()[q] = -map.data()[q];
        int32_t st = 0;
        SearchMapPeaks(mode, wholeCell, reflections, st);
        // The map goes back to its own sign.
        for (std::size_t q = 0; q < map.size(); ++q) map.data()[q] = -map.data()[q];
        const int32_t negative = st == -2 ? 0 : std::min({Round(n * W.NegativeFraction * 1.2f), AtomCounts.AtomCount, cols - positive});
        for (int32_t e = 1; e <= negative; ++e) {
            const auto to = static_cast<std::size_t>(positive + e);
            for (std::size_t q = 1; q <= 5; ++q) S(q, to) = T(q, static_cast<std::size_t>(e));
            S(4, to) = -S(4, to);
        }
        W.NegativePeakCount = negative;
        AtomCounts.AtomCount = positive + negative;
        for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
            const auto ee = static_cast<std::size_t>(e);
            for (std::size_t q = 1; q <= 5; ++q) T(q, ee) = S(q, ee);
            T(4, ee) = std::fabs(T(4, ee));
            Atomi.AtCode(ee) = 0;
        }
    } else if (W.SpeciesSubset == 0 && W.NegativePeaks == 0 && ReflectionCounts.RadiationKind == 1) {
        for (int32_t e = 1; e <= std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(S.cols())); ++e)
            for (std::size_t q = 1; q <= 5; ++q) S(q, static_cast<std::size_t>(e)) = T(q, static_cast<std::size_t>(e));
    }
    for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) T(4, static_cast<std::size_t>(e)) = std::round(T(4, static_cast<std::size_t>(e)));
}

} // namespace vek
