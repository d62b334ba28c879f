// Per-slot bond tables.
#include "core/data/Connectivity.h"

#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"

namespace vek {

ConnectivitySet Connectivity;

void AllocConnectivity(int32_t mode) {
    ConnectivitySet& c = Connectivity;
    const int64_t k = std::max<int32_t>(ImportState.ModelSlotCount, 0);
    if (mode == 0) {
        if (!c.ConnectivityCount.allocated()) (void)c.ConnectivityCount.Allocate(k, 0);
        if (!c.RecordsAllocated) {
            try {
                c.ModelConnectivity = std::vector<ModelConnectivityRecord>(static_cast<std::size_t>(k));
                c.RecordsAllocated = true;
            } catch (const std::bad_alloc&) {
            }
        }
        return;
    }
    if (mode == 1) {
        if (!c.RecordsAllocated || !c.ConnectivityCount.allocated() || CurrentModel < 1 ||
            static_cast<std::size_t>(CurrentModel) > c.ModelConnectivity.size())
            ReportAllocationFailure("Connectivity Allocation-sequence Error", MessageUnit::StandardOutput);
        const int32_t count = c.ConnectivityCount(static_cast<std::size_t>(CurrentModel));
        AllocArray2<float>& t = c.Slot(CurrentModel).BondEntries;
        if (!t.allocated() && t.Allocate(4, AtomCounts.BondCapacity, 0.0f) != 0)
            ReportAllocationFailure("Connectivity Allocation Error", MessageUnit::StandardOutput);
        const std::size_t clear = std::min<std::size_t>(Extent(count), t.cols());
        for (std::size_t j = 1; j <= clear; ++j)
            for (std::size_t i = 1; i <= 4; ++i) t(i, j) = 0.0f;
        return;
    }
    if (mode == 99) {
        int failed = 0;
        if (c.ConnectivityCount.allocated()) failed = c.ConnectivityCount.Release();
        if (c.RecordsAllocated) {
            for (auto& r : c.ModelConnectivity)
                if (r.BondEntries.allocated() && failed == 0) failed = r.BondEntries.Release();
            if (failed == 0) {
                c.ModelConnectivity.clear();
                c.ModelConnectivity.shrink_to_fit();
                c.RecordsAllocated = false;
            }
        }
        if (failed != 0) ReportAllocationFailure("Connectivity DeAllocation Error", MessageUnit::StandardOutput);
        return;
    }
    if (c.RecordsAllocated && CurrentModel >= 1 && static_cast<std::size_t>(CurrentModel) <= c.ModelConnectivity.size()) {
        AllocArray2<float>& t = c.Slot(CurrentModel).BondEntries;
        if (t.allocated()) (void)t.Release();
    }
}

} // namespace vek
