// Set-up and release of the reflection store.
#include "core/data/Riflessi.h"

#include "core/data/ReflectionBlocks.h"

namespace vek {

RiflessiSet Riflessi;

namespace {

template <class A> constexpr bool IsTable = requires(A& a) { a.cols(); };

// Each visitor is called as f(position, array, cleared, rows, cols); for a
// one-dimensional array rows is its extent and cols is unused.
template <class F> void GroupA(RiflessiSet& r, int64_t n, F&& f) {
    f(1, r.reflTag, true, n, 0);
    f(2, r.hkl, true, 3, n);
    f(3, r.eObs, true, n, 0);
    f(4, r.fObs, true, n, 0);
    f(5, r.phaseCode, true, n, 0);
    f(6, r.sigmaF, true, n, 0);
    f(7, r.phase2, true, n, 0);
    f(8, r.sinTheta2, true, n, 0);
    f(9, r.reflList, true, n, 0);
    f(10, r.eOrder, true, n, 0);
    f(11, r.phaseCurrent, true, n, 0);
    f(12, r.fCalc, true, n, 0);
    f(13, r.fCalcWork, true, n, 0);
    f(14, r.e2Obs, true, n, 0);
    f(15, r.epsilon, true, n, 0);
    f(16, r.phaseWeight, true, n, 0);
    f(17, r.aux17, true, n, 0);
    f(18, r.aux18, true, n, 0);
    f(19, r.multiplicity, false, n, 0);
    f(20, r.aux20, true, n, 0);
    f(21, r.aux21, true, n, 0);
    f(22, r.aux22, false, n, 0);
    f(23, r.aux23, false, n, 0);
    f(24, r.aux24, true, n, 0);
    f(25, r.aux25, false, n, 0);
    f(26, r.aux26, true, n, 0);
    f(27, r.aux27, true, n, 0);
    f(28, r.aux28, true, n, 0);
    f(29, r.aux29, true, n, 0);
    f(30, r.aux30, true, n, 0);
    f(31, r.aux31, false, n, 0);
    f(32, r.reflSelect, false, n, 0); // set to 1..nreflDim instead
    f(33, r.aux33, false, n, 0);
    f(34, r.aux34, false, n, 0);
    f(35, r.aux35, false, n, 0);
    f(36, r.aux36, true, n, 0);
    f(39, r.aux39, true, n, 0);
    f(41, r.aux41, true, n, 0);
    f(42, r.aux42, true, n, 0);
    f(43, r.aux43, true, n, 0);
    f(44, r.aux44, true, n, 0);
    f(45, r.freeFlag, true, n, 0);
    f(46, r.aux46, true, n, 0);
    f(47, r.aux47, true, n, 0);
    f(48, r.aux48, true, n, 10);
    f(49, r.aux49, true, n, 0);
}

template <class F> void GroupB(RiflessiSet& r, int64_t n, int64_t extra, F&& f) {
    f(50, r.aux50, true, n, extra);
    f(51, r.aux51, true, n, extra);
    f(52, r.aux52, true, n, extra);
    f(53, r.aux53, true, n, extra);
    f(54, r.aux54, true, n, extra);
    f(55, r.aux55, true, n, extra);
    f(56, r.aux56, true, n, 0);
    f(57, r.aux57, true, n, 0);
    f(59, r.aux59, true, n, 0);
    f(60, r.aux60, true, n, 0);
}

template <class F> void GroupC(RiflessiSet& r, int64_t n, int64_t dataSets, F&& f) {
    f(62, r.aux62, true, n, 0);
    f(63, r.aux63, true, n, 0);
    f(64, r.aux64, true, n, 0);
    f(65, r.aux65, true, n, 0);
    f(66, r.aux66, true, n, 0);
    f(67, r.aux67, true, n, 0);
    f(68, r.aux68, true, n, 0);
    f(69, r.aux69, true, n, 0);
    f(70, r.aux70, true, n, 0);
    f(71, r.aux71, true, n, 0);
    f(72, r.aux72, true, n, 0);
    f(73, r.aux73, true, n, 0);
    f(74, r.aux74, true, n, 0);
    f(75, r.aux75, true, n, 0);
    f(76, r.aux76, true, n, 0);
    f(77, r.aux77, true, n, 0);
    f(78, r.freeSetFlag, true, n, 0);
    f(79, r.observedFlag, true, n, 0);
    f(80, r.aux80, true, n, 0);
    f(81, r.aux81, true, n, 0);
    f(82, r.aux82, true, n, 0);
    f(83, r.aux83, true, n, 0);
    f(84, r.aux84, true, n, 0);
    f(85, r.aux85, true, n, 0);
    f(86, r.aux86, true, n, 0);
    f(87, r.aux87, true, n, 0);
    // One row per data set after the first; a count below 2 gives 0 rows.
    f(88, r.aux88, true, dataSets - 1, n);
    f(89, r.aux89, true, n, 0);
    f(90, r.aux90, true, n, 0);
    f(91, r.aux91, true, n, 0);
    f(93, r.aux93, true, n, 0);
}

struct Allocator {
    RiflessiSet& r;
    template <class A> void operator()(int pos, A& a, bool, int64_t rows, int64_t cols) const {
        if (a.allocated()) return;
        if constexpr (IsTable<A>)
            r.Status[static_cast<std::size_t>(pos - 1)] = a.Allocate(rows, cols);
        else
            r.Status[static_cast<std::size_t>(pos - 1)] = a.Allocate(rows);
    }
};

struct Clearer {
    template <class A> void operator()(int, A& a, bool cleared, int64_t, int64_t) const {
        if (cleared && a.allocated()) a.fill(typename std::remove_reference_t<decltype(a.data()[0])>{});
    }
};

// Releases the arrays of one group in order; the first failure ends the
// group. Returns the failed status (0 when all went).
template <class Visit> int ReleaseGroup(Visit&& visit) {
    int failed = 0;
    visit([&](int, auto& a, bool, int64_t, int64_t) {
        if (failed != 0 || !a.allocated()) return;
        failed = a.Release();
    });
    return failed;
}

bool GroupBDue() { return ReflectionCounts.DerivativeKind != 0 || ReflectionCounts.TwinFlag == 1; }
bool GroupCDue() { return ReflectionStoreSize.ProgramKind == 2; }

// Releases every allocated array of the store (all groups that hold
// storage, whatever the flags say now) and sets the state to 0.
void ReleaseStore() {
    RiflessiSet& r = Riflessi;
    int failed = 0;
    if (r.hkl.allocated()) failed |= ReleaseGroup([&](auto&& f) { GroupA(r, 0, f); });
    failed |= ReleaseGroup([&](auto&& f) { GroupC(r, 0, 0, f); });
    failed |= ReleaseGroup([&](auto&& f) { GroupB(r, 0, 0, f); });
    ReflectionDataState = 0;
    if (failed != 0) ReportAllocationFailure("Riflessi DeAllocation Error", MessageUnit::StandardOutput);
}

} // namespace

void AllocaRiflessiArrays(int32_t nreflDim, int32_t derivativeKind, int32_t twinFlag,
                          int32_t extraColumnCount, int32_t dataSetCount) {
    RiflessiSet& r = Riflessi;
    r.Status.fill(0);
    const Allocator alloc{r};
    GroupA(r, nreflDim, alloc);
    if (derivativeKind != 0 || twinFlag == 1) GroupB(r, nreflDim, extraColumnCount, alloc);
    if (ReflectionStoreSize.ProgramKind == 2) GroupC(r, nreflDim, dataSetCount, alloc);
    if (StatusSum(r.Status) != 0) ReportAllocationFailure("Riflessi Allocation error", MessageUnit::StandardOutput);
}

void AllocRiflessi(int32_t mode) {
    RiflessiSet& r = Riflessi;
    const ReflectionStoreSizeBlock& s = ReflectionStoreSize;
    const ReflectionCountsBlock& c = ReflectionCounts;
    if (mode != 1) {
        ReleaseStore();
        return;
    }
    if (r.hkl.allocated() && s.nreflDim > r.Capacity()) {
        ReleaseStore();
    } else if (r.hkl.allocated()) {
        // The store is large enough. Groups that became due since it was
        // allocated are created now; a group-B matrix narrower than the
        // current number of data columns, or an aux88 with fewer rows than
        // the data sets need, is re-created (its contents are cleared
        // below anyway).
        const int64_t cap = r.Capacity();
        int failed = 0;
        if (GroupBDue() && r.GroupBAllocated() &&
            static_cast<int64_t>(r.aux50.cols()) < static_cast<int64_t>(Extent(s.ExtraColumnCount)))
            failed |= ReleaseGroup([&](auto&& f) { GroupB(r, 0, 0, f); });
        if (GroupCDue() && r.aux88.allocated() &&
            static_cast<int64_t>(r.aux88.rows()) < static_cast<int64_t>(Extent(c.DataSetCount - 1)))
            failed |= r.aux88.Release();
        if (failed != 0) ReportAllocationFailure("Riflessi DeAllocation Error", MessageUnit::StandardOutput);
        // New arrays take the capacity of the store, so every column keeps
        // one extent.
        AllocaRiflessiArrays(static_cast<int32_t>(cap), c.DerivativeKind, c.TwinFlag, s.ExtraColumnCount,
                             c.DataSetCount);
    }
    if (!r.hkl.allocated())
        AllocaRiflessiArrays(s.nreflDim, c.DerivativeKind, c.TwinFlag, s.ExtraColumnCount, c.DataSetCount);

    const int64_t cap = r.Capacity();
    GroupA(r, cap, Clearer{});
    for (int32_t i = 1; i <= s.nreflDim; ++i) r.reflSelect(static_cast<std::size_t>(i)) = i;
    if (GroupCDue()) GroupC(r, cap, 0, Clearer{});
    if (c.DerivativeKind != 0) GroupB(r, cap, 0, Clearer{});
    ReflectionDataState = 2;
}

} // namespace vek
