// The stored reflection list, the scattering-factor table, the binned-fit
// work table and the single map array.
#include "core/data/RiflessiNew.h"

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/MathHelpers.h"

namespace vek {

RiflessiNewSet RiflessiNew;
ScatteringTableSet ScatteringTable;
HistoMatcSet HistoMatc;

namespace {

template <class A> constexpr bool IsTable = requires(A& a) { a.cols(); };

// f(position, array, rows, cols); one-dimensional arrays take rows.
template <class F> void GroupA(RiflessiNewSet& r, int64_t n, F&& f) {
    f(1, r.RnIndices, 3, n);
    f(2, r.RnFObs, n, 0);
    f(3, r.RnValue2, n, 0);
    f(4, r.RnSigmaF, n, 0);
    f(5, r.RnSigma2, n, 0);
    f(6, r.RnEObs, n, 0);
    f(7, r.RnColumn7, n, 0);
    f(8, r.RnS2, n, 0);
    f(9, r.RnFCalc, n, 0);
    f(10, r.RnWeight, n, 0);
    f(11, r.RnPhase2, n, 0);
    f(12, r.RnPhase, n, 0);
    f(13, r.RnColumn13, n, 0);
    f(14, r.RnPhaseCode, n, 0);
    f(15, r.RnReflTag, n, 0);
    f(16, r.RnColumn16, n, 0);
}
template <class F> void GroupB(RiflessiNewSet& r, int64_t n, F&& f) {
    f(17, r.RnAnomalous1, n, 0);
    f(18, r.RnAnomalous2, n, 0);
    f(19, r.RnAnomalous3, n, 0);
    f(20, r.RnAnomalous4, n, 0);
    f(21, r.RnAnomalous5, n, 0);
}
template <class F> void GroupC(RiflessiNewSet& r, int64_t n, int64_t m, F&& f) {
    f(22, r.RnDerivative1, n, m);
    f(23, r.RnDerivative2, n, m);
    f(24, r.RnDerivative3, n, m);
    f(25, r.RnDerivative4, n, m);
    f(26, r.RnDerivative5, n, m);
    f(27, r.RnDerivative6, n, m);
    f(28, r.RnDerivative7, n, 0);
    f(29, r.RnDerivative8, n, 0);
    f(30, r.RnDerivative9, n, 0);
}
template <class F> void GroupD(RiflessiNewSet& r, int64_t n, F&& f) { f(31, r.RnFreeClass, n, 0); }

bool BDue() { return ReflectionCounts.DerivativeKind != 0; }
bool CDue() { return ReflectionCounts.DerivativeKind == 2 || ReflectionCounts.TwinFlag == 1; }
bool DDue() { return ReflectionStoreSize.ProgramKind == 2; }

template <class G> void ForAllGroups(RiflessiNewSet& r, int64_t n, int64_t m, G&& g) {
    GroupA(r, n, g);
    GroupB(r, n, g);
    GroupC(r, n, m, g);
    GroupD(r, n, g);
}

// Releases every allocated array (whatever groups the flags select now);
// returns the summed status.
int64_t ReleaseAll(RiflessiNewSet& r) {
    ForAllGroups(r, 0, 0, [&](int pos, auto& a, int64_t, int64_t) {
        if (a.allocated()) r.Status[static_cast<std::size_t>(pos - 1)] = a.Release();
    });
    return StatusSum(r.Status);
}

// True when the list cannot hold what the present counts and flags ask for.
bool NeedsRecreation(const RiflessiNewSet& r) {
    const int64_t n = static_cast<int64_t>(Extent(ReflectionStoreSize.nreflDim));
    const int64_t m = static_cast<int64_t>(Extent(ReflectionStoreSize.ExtraColumnCount));
    if (r.Capacity() < n) return true;
    if (BDue() && !r.RnAnomalous1.allocated()) return true;
    if (CDue() && (!r.RnDerivative1.allocated() || static_cast<int64_t>(r.RnDerivative1.cols()) < m)) return true;
    if (DDue() && !r.RnFreeClass.allocated()) return true;
    return false;
}

} // namespace

void AllocRiflessiNew(int32_t mode) {
    RiflessiNewSet& r = RiflessiNew;
    r.Status.fill(0);
    if (mode != 1) {
        if (!r.Exists()) return;
        if (ReleaseAll(r) != 0) ReportAllocationFailure("RiflessiNew DeAllocation Error", MessageUnit::StandardOutput);
        return;
    }
    if (r.Exists() && NeedsRecreation(r)) {
        // The list is cleared below in any case: a list too small for the
        // present count or data kind is made anew.
        if (ReleaseAll(r) != 0) ReportAllocationFailure("RiflessiNew DeAllocation Error", MessageUnit::StandardOutput);
        r.Status.fill(0);
    }
    if (!r.Exists()) {
        const int64_t n = ReflectionStoreSize.nreflDim;
        const int64_t m = ReflectionStoreSize.ExtraColumnCount;
        auto alloc = [&](int pos, auto& a, int64_t rows, int64_t cols) {
            if (a.allocated()) return;
            int st;
            if constexpr (IsTable<std::remove_reference_t<decltype(a)>>)
                st = a.Allocate(rows, cols);
            else
                st = a.Allocate(rows);
            r.Status[static_cast<std::size_t>(pos - 1)] = st;
        };
        GroupA(r, n, alloc);
        if (BDue()) GroupB(r, n, alloc);
        if (CDue()) GroupC(r, n, m, alloc);
        if (DDue()) GroupD(r, n, alloc);
    }
    if (StatusSum(r.Status) != 0) ReportAllocationFailure("RiflessiNew Allocation Error", MessageUnit::StandardOutput);
    ForAllGroups(r, 0, 0, [&](int, auto& a, int64_t, int64_t) {
        if (a.allocated()) a.fill(std::remove_cvref_t<decltype(*a.data())>{});
    });
}

void FillScatteringTable() {
    const CrystalDataBlock& cd = CrystalData;
    const int32_t species = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int32_t n = ReflectionCounts.nrefl;
    const int64_t nUsable = std::min<int64_t>(Extent(n), static_cast<int64_t>(Riflessi.sinTheta2.size()));
    // What the table depends on, in one list.
    std::vector<float> key;
    key.reserve(static_cast<std::size_t>(4 + 11 * species + nUsable));
    key.push_back(static_cast<float>(species));
    key.push_back(static_cast<float>(n));
    key.push_back(static_cast<float>(cd.radiationKind));
    std::vector<FormFactorCoefficients> coeff(static_cast<std::size_t>(species));
    for (int j = 1; j <= species; ++j) {
        FormFactorCoefficients& c = coeff[static_cast<std::size_t>(j - 1)];
        for (int k = 0; k < 4; ++k) {
            c.a[k] = cd.speciesA(j)[static_cast<std::size_t>(k)];
            c.b[k] = cd.speciesB(j)[static_cast<std::size_t>(k)];
        }
        c.c = cd.speciesC(j);
        c.z = cd.speciesZ(j);
        c.electron = (cd.radiationKind == 2 && cd.speciesXrayFallback(j) == 1) ? 1 : 0;
        key.insert(key.end(), c.a, c.a + 4);
        key.insert(key.end(), c.b, c.b + 4);
        key.push_back(c.c);
        key.push_back(static_cast<float>(c.z));
        key.push_back(static_cast<float>(c.electron));
    }
    for (int64_t i = 1; i <= nUsable; ++i) key.push_back(Riflessi.sinTheta2(static_cast<std::size_t>(i)));

    ScatteringTableSet& t = ScatteringTable;
    if (t.Table.allocated() && t.BuiltFrom == key) return;
    if (t.Table.allocated()) (void)t.Table.Release();
    if (t.Table.Allocate(species, n, 0.0f) != 0)
        ReportAllocationFailure("ScatteringTable Allocation Error", MessageUnit::StandardOutput);
    for (int64_t i = 1; i <= nUsable; ++i) {
        const float s2 = Riflessi.sinTheta2(static_cast<std::size_t>(i));
        for (int j = 1; j <= species; ++j)
            t.Table(static_cast<std::size_t>(j), static_cast<std::size_t>(i)) =
                ScatteringFactor(coeff[static_cast<std::size_t>(j - 1)], s2);
    }
    t.BuiltFrom = std::move(key);
}

void AllocHistoMatc(int32_t mode, int32_t n) {
    HistoMatcSet& h = HistoMatc;
    if (mode == 1) {
        h.Status.fill(0);
        if (!h.HistoMatcRows.allocated()) {
            h.Status[0] = h.HistoMatcRows.Allocate(4, n);
        } else if (static_cast<int64_t>(h.HistoMatcRows.cols()) < n) {
            h.Status[1] = h.HistoMatcRows.Release();
            h.Status[2] = h.HistoMatcRows.Allocate(4, n);
        }
        if (h.HistoMatcRows.allocated()) h.HistoMatcRows.fill(0.0f);
        if (StatusSum(h.Status) != 0)
            ReportAllocationFailure("HistoMatc Allocation/Deallocation error", MessageUnit::StandardError);
        return;
    }
    if (h.HistoMatcRows.allocated() && h.HistoMatcRows.Release() != 0)
        ReportAllocationFailure("HistoMatc Deallocation error", MessageUnit::StandardError);
}

void AllocMapArray(int32_t mode, Grid3& map, const std::array<int32_t, 3>& grid) {
    if (mode == 1) {
        if (map.allocated()) return;
        if (map.Allocate(grid[0], grid[1], grid[2]) != 0)
            ReportAllocationFailure("Map Allocation Error", MessageUnit::StandardOutput, " Allocation error");
        return;
    }
    if (map.allocated() && map.Release() != 0)
        ReportAllocationFailure("Maps Deallocation Error", MessageUnit::StandardOutput, " Allocation error");
}

} // namespace vek
