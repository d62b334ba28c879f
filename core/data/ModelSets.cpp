// Test-model and model-building work sets.
#include "core/data/ModelSets.h"

#include <algorithm>

#include "core/crystal/CrystalData.h"
#include "core/data/ModelCounts.h"

namespace vek {

TestModelSet TestModel;
BuildSizesBlock BuildSizes;
BuildStuffSet BuildStuff;

int32_t TestModelCapacityFor(int32_t atomCapacity) {
    int32_t c = atomCapacity == 0 ? 2500 : static_cast<int32_t>(1.5f * static_cast<float>(atomCapacity));
    return std::max(c, 500);
}

void AllocTestModel(int32_t mode) {
    TestModelSet& t = TestModel;
    t.TestModelCapacity = TestModelCapacityFor(AtomCounts.AtomCapacity);
    const int64_t c = t.TestModelCapacity;
    if (mode == 1) {
        int64_t st = 0;
        auto a1 = [&](auto& x) {
            if (!x.allocated()) st += x.Allocate(c);
        };
        auto a2 = [&](auto& x, int64_t rows, int64_t cols) {
            if (!x.allocated()) st += x.Allocate(rows, cols);
        };
        a2(t.TmColumn1, 4, c);
        a2(t.TmPosition, 5, c);
        a1(t.TmColumn3);
        a1(t.TmColumn4);
        a1(t.TmSpecies);
        a1(t.TmLabel);
        a2(t.TmPairs, 2, static_cast<int64_t>(1.5f * static_cast<float>(c)));
        a2(t.TmColumn8, 2, c);
        a2(t.TmColumn9, 3, c);
        a1(t.TmColumn10);
        a1(t.TmColumn11);
        if (st != 0) ReportAllocationFailure("TestModel Allocation error ", MessageUnit::StandardOutput);
        t.TmColumn3.fill(Word4{});
        t.TmColumn4.fill(Word4{});
        t.TmSpecies.fill(0);
        return;
    }
    if (!t.TmColumn1.allocated()) return;
    int failed = 0;
    auto rel = [&](auto& x) {
        if (failed == 0 && x.allocated()) failed = x.Release();
    };
    rel(t.TmColumn1);
    rel(t.TmPosition);
    rel(t.TmColumn3);
    rel(t.TmColumn4);
    rel(t.TmSpecies);
    rel(t.TmLabel);
    rel(t.TmPairs);
    rel(t.TmColumn8);
    rel(t.TmColumn9);
    rel(t.TmColumn10);
    rel(t.TmColumn11);
    if (failed != 0) ReportAllocationFailure("TestModel DeAllocation Error", MessageUnit::StandardOutput);
}

namespace {

// Extents of array k for the present sizes.
std::pair<int64_t, int64_t> BuildExtents(int k) {
    const int64_t i = BuildSizes.BuildItemCapacity;
    const int64_t n2 = 2 * static_cast<int64_t>(BuildSizes.BuildNeighbourMax) + 2;
    const int64_t p = BuildSizes.BuildPositionCapacity;
    const int64_t a = AtomCounts.AtomCount;
    const int64_t s = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    if (k <= 10 || k == 12 || k == 13) return {i, 1};
    if (k == 11 || k == 14) return {3, i};
    if (k == 15) return {8, i};
    if (k == 16) return {5, i};
    if (k == 17) return {9 * s, 1};
    if ((k >= 18 && k <= 22) || k == 24) return {p, 1};
    if (k == 23) return {p, 3};
    if (k >= 25 && k <= 28) return {p, n2};
    if (k == 29 || k == 30) return {a, 1};
    return {a, n2}; // 31
}

} // namespace

void FreeBuildStuff() {
    BuildStuffSet& b = BuildStuff;
    if (!b.Array[1].allocated()) return;
    for (int k = 1; k <= 31; ++k) {
        if (!b.Array[k].allocated()) continue;
        if (b.Array[k].Release() != 0) ReportAllocationFailure("BuildStuff DeAllocation Error", MessageUnit::StandardOutput);
    }
}

void AllocBuildStuff(int32_t mode) {
    if (BuildSizes.BuildItemCapacity <= 500) BuildSizes.BuildItemCapacity = 500;
    if (mode != 1) {
        FreeBuildStuff();
        return;
    }
    BuildStuffSet& b = BuildStuff;
    // Big enough when every array holds the present extents in each of its
    // dimensions (a table with too few columns would be overrun even when
    // its element count suffices).
    bool enough = b.Array[1].allocated();
    for (int k = 1; enough && k <= 31; ++k) {
        const auto [r, c] = BuildExtents(k);
        const AllocArray2<Word4>& x = b.Array[k];
        enough = x.allocated() && static_cast<int64_t>(x.rows()) >= static_cast<int64_t>(Extent(r)) &&
                 static_cast<int64_t>(x.cols()) >= static_cast<int64_t>(Extent(c));
    }
    if (enough) return;
    FreeBuildStuff();
    int64_t st = 0;
    for (int k = 1; k <= 31; ++k) {
        const auto [r, c] = BuildExtents(k);
        st += b.Array[k].Allocate(r, c);
    }
    if (st != 0) ReportAllocationFailure("BuildStuff Allocation Error", MessageUnit::StandardOutput);
}

} // namespace vek
