// Allocation of the map sets and the cluster work set.
#include "core/data/Maps.h"

#include "core/data/ModelCounts.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

namespace vek {

MapGridsBlock MapGrids;
MappaSet Mappa;
MapsSet Maps;
MaptestSet Maptest;
SkeletonSet Skeleton;
ClusterWorkSet ClusterWork;
MapFftPlanHooksBlock MapFftPlanHooks;

namespace {

template <class G> int AllocReal(G& g, const std::array<int32_t, 3>& d) {
    return g.allocated() ? 0 : g.Allocate(d[0], d[1], d[2]);
}
int AllocHalf(ComplexGrid3& g, const std::array<int32_t, 3>& d) {
    // Half grid 0..nx/2 of a real-to-complex transform; no x range without divisions.
    const int64_t half = d[0] > 0 ? d[0] / 2 + 1 : 0;
    return g.allocated() ? 0 : g.Allocate(half, d[1], d[2]);
}
template <class A> int FreeIf(A& a) { return a.allocated() ? a.Release() : 0; }

} // namespace

void AllocMappa(int32_t mode) {
    MappaSet& m = Mappa;
    const auto& g = MapGrids.MapGrid;
    if (mode == 1) {
        // The size in 64 bits, refused before anything is allocated when
        // the arrays cannot be indexed or would not fit in memory.
        const int64_t points = static_cast<int64_t>(std::max(g[0], 0)) * std::max(g[1], 0) * std::max(g[2], 0);
        const int64_t half = static_cast<int64_t>(std::max(g[0], 0) / 2 + 1) * std::max(g[1], 0) * std::max(g[2], 0);
        const double bytes = 4.0 * 4.0 * static_cast<double>(points) + 8.0 * static_cast<double>(half);
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        const double memory = pages > 0 && pageSize > 0 ? static_cast<double>(pages) * static_cast<double>(pageSize) : 0.0;
        if (points > std::numeric_limits<int32_t>::max() || (memory > 0.0 && bytes > memory)) {
            const std::string text = "Map grid " + std::to_string(g[0]) + " x " + std::to_string(g[1]) + " x " +
                                     std::to_string(g[2]) + " (" + std::to_string(points) +
                                     " points) is too large for the map arrays";
            WriteListing(" " + text);
            throw ProcedureError(text);
        }
        int st = AllocReal(m.MapCurrent, g);
        st |= AllocReal(m.MapSecond, g);
        st |= AllocReal(m.MapThird, g);
        st |= AllocHalf(m.MapTransform, g);
        if (ImportState.MrMode == 0 && !m.MapModify.allocated()) {
            st |= AllocReal(m.MapModify, g);
            if (m.MapModify.allocated()) m.MapModify.fill(0.0f);
        }
        if (st != 0) ReportAllocationFailure("Map Allocation Error", MessageUnit::StandardOutput);
        m.MapCurrent.fill(0.0f);
        m.MapSecond.fill(0.0f);
        m.MapThird.fill(0.0f);
        m.MapTransform.fill({0.0f, 0.0f});
        if (MapFftPlanHooks.DestroyFftPlans) MapFftPlanHooks.DestroyFftPlans();
        return;
    }
    int st = FreeIf(m.MapCurrent);
    st |= FreeIf(m.MapSecond);
    st |= FreeIf(m.MapThird);
    st |= FreeIf(m.MapTransform);
    st |= FreeIf(m.MapModify);
    // The plans were made for the storage just freed.
    if (MapFftPlanHooks.DestroyFftPlans) MapFftPlanHooks.DestroyFftPlans();
    if (st != 0) ReportAllocationFailure("Mappa DeAllocation Error", MessageUnit::StandardOutput);
}

void AllocMaps(int32_t mode) {
    MapsSet& m = Maps;
    if (mode == 1) {
        if (m.MapsDensity.allocated()) return;
        int st = AllocReal(m.MapsDensity, MapGrids.MapsGrid);
        st |= AllocHalf(m.MapsTransform, MapGrids.MapsGrid);
        if (st != 0) ReportAllocationFailure("Map Allocation Error", MessageUnit::StandardOutput, " Allocation error");
        m.MapsDensity.fill(0.0f);
        m.MapsTransform.fill({0.0f, 0.0f});
        return;
    }
    if (!m.MapsDensity.allocated()) return;
    int st = m.MapsDensity.Release();
    st |= FreeIf(m.MapsTransform);
    if (st != 0) ReportAllocationFailure("Maps Deallocation Error", MessageUnit::StandardOutput, " Allocation error");
}

void AllocMaptest(int32_t mode) {
    MaptestSet& m = Maptest;
    const auto& g = MapGrids.MapGrid;
    if (mode == 1) {
        int st = AllocReal(m.MaptestMap1, g);
        st |= AllocReal(m.MaptestRef, g);
        st |= AllocReal(m.MaptestMap3, g);
        st |= AllocReal(m.MaptestMap4, g);
        if (st != 0) ReportAllocationFailure("Maptest Allocation Error", MessageUnit::Listing, " Allcation error");
        m.MaptestMap1.fill(0.0f);
        m.MaptestRef.fill(0.0f);
        m.MaptestMap3.fill(0.0f);
        m.MaptestMap4.fill(0.0f);
        return;
    }
    int st = FreeIf(m.MaptestMap1);
    st |= FreeIf(m.MaptestRef);
    st |= FreeIf(m.MaptestMap3);
    st |= FreeIf(m.MaptestMap4);
    if (st != 0) ReportAllocationFailure("Maptest DeAllocation Error", MessageUnit::Listing, " Allcation error");
}

void AllocSkeleton(int32_t mode) {
    SkeletonSet& s = Skeleton;
    if (mode == 1) {
        int st = s.SkeletonPoints.allocated() ? 0 : s.SkeletonPoints.Allocate(MapGrids.SkeletonCount, 0);
        st |= AllocReal(s.SkeletonGrid, MapGrids.MapGrid);
        if (st != 0) ReportAllocationFailure("Skeleton Allocation Error", MessageUnit::Listing, " Allocation error");
        return;
    }
    int st = FreeIf(s.SkeletonPoints);
    st |= FreeIf(s.SkeletonGrid);
    if (st != 0) ReportAllocationFailure("Skeleton DeAllocation Error", MessageUnit::Listing, " Allocation error");
}

void AllocClusterWork(int32_t mode, int32_t n) {
    ClusterWorkSet& c = ClusterWork;
    if (mode == 1) {
        const int64_t steps = n >= 2 ? n - 1 : 0;
        int st = c.ClusterStepDistance.allocated() ? 0 : c.ClusterStepDistance.Allocate(steps);
        st |= c.ClusterItemReal.allocated() ? 0 : c.ClusterItemReal.Allocate(n);
        st |= c.ClusterStepFirst.allocated() ? 0 : c.ClusterStepFirst.Allocate(steps);
        st |= c.ClusterStepSecond.allocated() ? 0 : c.ClusterStepSecond.Allocate(steps);
        st |= c.ClusterItemIndex.allocated() ? 0 : c.ClusterItemIndex.Allocate(n);
        if (st != 0) ReportAllocationFailure("Maptest Allocation Error", MessageUnit::Listing, " Allcation error");
        c.ClusterStepDistance.fill(0.0);
        c.ClusterItemReal.fill(0.0);
        c.ClusterStepFirst.fill(0);
        c.ClusterStepSecond.fill(0);
        c.ClusterItemIndex.fill(0);
        return;
    }
    int st = FreeIf(c.ClusterStepDistance);
    st |= FreeIf(c.ClusterItemReal);
    st |= FreeIf(c.ClusterStepFirst);
    st |= FreeIf(c.ClusterStepSecond);
    st |= FreeIf(c.ClusterItemIndex);
    if (st != 0) ReportAllocationFailure("Maptest DeAllocation Error", MessageUnit::Listing, " Allcation error");
}

} // namespace vek
