#include "core/data/ModelStoreGrowth.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/data/Connectivity.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"

namespace vek {

namespace {

using Z = std::size_t;

// The per-slot column a with k entries, the new ones at v; the column is
// replaced only once the larger one exists.
template <class T> bool GrowColumn(AllocArray1<T>& a, Z k, const T& v) {
    if (!a.allocated() || a.size() >= k)
        return true;
    AllocArray1<T> grown;
    if (grown.Allocate(static_cast<int64_t>(k), v) != 0)
        return false;
    for (Z i = 1; i <= a.size(); ++i)
        grown(i) = a(i);
    a = std::move(grown);
    return true;
}

bool GrowRows(AllocArray2<float>& a, Z k, float v) {
    if (!a.allocated() || a.cols() >= k)
        return true;
    AllocArray2<float> grown;
    if (grown.Allocate(static_cast<int64_t>(a.rows()), static_cast<int64_t>(k), v) != 0)
        return false;
    for (Z j = 1; j <= a.cols(); ++j)
        for (Z i = 1; i <= a.rows(); ++i)
            grown(i, j) = a(i, j);
    a = std::move(grown);
    return true;
}

} // namespace

bool GrowModelStore(int32_t slots) {
    if (slots < 1)
        return true;
    const Z k = static_cast<Z>(slots);
    ZubiModelSet& z = ZubiModel;
    ConnectivitySet& c = Connectivity;
    try {
        // The record tables first: a failure there leaves the columns as
        // they were.
        if (z.RecordsAllocated && z.ModelRecords.size() < k)
            z.ModelRecords.resize(k);
        if (z.PairsAllocated && z.ModelAtomPairs.size() < k)
            z.ModelAtomPairs.resize(k);
        if (c.RecordsAllocated && c.ModelConnectivity.size() < k)
            c.ModelConnectivity.resize(k);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each column is replaced whole, so a failure leaves the columns
    // grown so far larger and the others as they were.
    const bool ok = GrowColumn(z.ModelAtomCount, k, 0) && GrowColumn(z.ModelScale, k, -1.0f) &&
                    GrowColumn(z.ModelOverallB, k, 3.0f) && GrowColumn(z.ModelExtinction, k, 0.0f) &&
                    GrowColumn(z.ModelPolarity, k, 0.0f) && GrowColumn(z.ModelTwinning, k, 0.0f) &&
                    GrowRows(z.ModelOverallExtra, k, 0.0f) && GrowColumn(c.ConnectivityCount, k, 0);
    if (!ok)
        return false;
    ImportState.ModelSlotCount = std::max(ImportState.ModelSlotCount, slots);
    return true;
}

} // namespace vek
