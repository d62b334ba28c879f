// The Connectivity set: for every model slot a saved copy of that model's
// bond list, so that the multi-model procedures can switch the current
// model without rebuilding its bonds. Sized by the same slot count and
// indexed by the same CurrentModel as ZubiModel.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Allocation.h"

namespace vek {

struct ModelConnectivityRecord {
    // 4 x BondCapacity reals: first atom, second atom, bond code (integers
    // held as reals), a spare fourth value.
    AllocArray2<float> BondEntries;
};

struct ConnectivitySet {
    AllocArray1<int32_t> ConnectivityCount; // bond entries saved per slot
    bool RecordsAllocated = false;
    std::vector<ModelConnectivityRecord> ModelConnectivity;

    ModelConnectivityRecord& Slot(int n) { return ModelConnectivity.at(static_cast<std::size_t>(n - 1)); }
};
extern ConnectivitySet Connectivity;

// Mode 0: create the count column and the slot table when absent. Mode 1:
// prepare the table of slot CurrentModel. Mode 99: free the set. Other
// modes: free the table of slot CurrentModel.
void AllocConnectivity(int32_t mode);

} // namespace vek
