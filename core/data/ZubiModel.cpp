// Model slots and their records.
#include "core/data/ZubiModel.h"

#include "core/data/ModelCounts.h"

namespace vek {

ZubiModelSet ZubiModel;
ModelCopyCountBlock ModelCopyCount;
int32_t CurrentModel = 1;

int32_t ModelCopyCountBlock::Get(int n) const {
    if (n < 1 || static_cast<std::size_t>(n) > Counts.size()) return 0;
    return Counts[static_cast<std::size_t>(n - 1)];
}

void ModelCopyCountBlock::Set(int n, int32_t v) {
    if (n < 1) return;
    if (static_cast<std::size_t>(n) > Counts.size()) Counts.resize(static_cast<std::size_t>(n), 0);
    Counts[static_cast<std::size_t>(n - 1)] = v;
}

namespace {

// Visits the 35 components and the two companion lists as f(number, component).
template <class F> void EachComponent(ModelRecord& r, ModelAtomPair& p, F&& f) {
    f(1, r.MrAtomLayer5);
    f(2, r.MrAtomLayer3a);
    f(3, r.MrAtomLayer3b);
    f(4, r.MrAtomLayerA);
    f(5, r.MrAtomA);
    f(6, r.MrAtomLayerB);
    f(7, r.MrAtomLayer6a);
    f(8, r.MrFixed4a);
    f(9, r.MrFixed4b);
    f(10, r.MrFixedA);
    f(11, r.MrFixed2);
    f(12, r.MrFixedB);
    f(13, r.MrFixedC);
    f(14, r.MrFixedD);
    f(15, r.MrAtomB);
    f(16, r.MrAtomText4a);
    f(17, r.MrAtomText4b);
    f(18, r.MrAtomChar1a);
    f(19, r.MrAtomLabel);
    f(20, r.MrAtomChar1b);
    f(21, r.MrAtomChar1c);
    f(22, r.MrAtomChar1d);
    f(23, r.MrAtomLayerC);
    f(24, r.MrLayerValue);
    f(25, r.MrAtomLayerD);
    f(26, r.MrAtomC);
    f(27, r.MrAtom4a);
    f(28, r.MrAtomLayer3c);
    f(29, r.MrAtomD);
    f(30, r.MrAtom4b);
    f(31, r.MrAtomLayerE);
    f(32, r.MrAtomLayer6b);
    f(33, r.MrAtomE);
    f(34, r.MrAtomLayerF);
    f(35, r.MrAtomText4c);
    f(36, p.MrSerial);
    f(37, p.MrActive);
}

// Sets layer a of a 3-D component (all rows, atoms 1..w) to v.
template <class T> void SetLayer(AllocArray3<T>& x, std::size_t a, const T& v) {
    if (a == 0) return;
    for (std::size_t j = 1; j <= x.extent(2); ++j)
        for (std::size_t i = 1; i <= x.extent(1); ++i) x(i, j, a) = v;
}
template <class T> void SetLayer(AllocArray2<T>& x, std::size_t a, const T& v) {
    if (a == 0) return;
    for (std::size_t i = 1; i <= x.rows(); ++i) x(i, a) = v;
}
void SetLayer(TextTable& t, std::size_t a) {
    if (a == 0) return;
    for (std::size_t i = 1; i <= t.extent(1); ++i) t.Set(i, a, "");
}

void ReleasePerSlotArrays(int& failed) {
    ZubiModelSet& z = ZubiModel;
    auto rel = [&](auto& x) {
        if (x.allocated() && failed == 0) failed = x.Release();
    };
    rel(z.ModelAtomCount);
    rel(z.ModelScale);
    rel(z.ModelOverallB);
    rel(z.ModelExtinction);
    rel(z.ModelPolarity);
    rel(z.ModelTwinning);
    rel(z.ModelOverallExtra);
}

} // namespace

void AllocModelRecord(int32_t n, int32_t& status) {
    status = 0;
    std::array<int32_t, 100> table{};
    ModelRecord& r = ZubiModel.Record(n);
    ModelAtomPair& p = ZubiModel.Pair(n);
    if (r.Allocated()) return;
    const int64_t w = std::max<int32_t>(ZubiModel.ModelAtomCount(static_cast<std::size_t>(n)), 0);
    const int64_t a = std::max<int32_t>(ModelCopyCount.Get(n), 0);
    EachComponent(r, p, [&](int k, auto& c) {
        using C = std::remove_reference_t<decltype(c)>;
        int st = 0;
        if constexpr (std::is_same_v<C, TextColumn>) {
            st = c.Allocate(w);
        } else if constexpr (std::is_same_v<C, TextTable>) {
            st = c.Allocate(w, a);
        } else {
            switch (k) {
            case 1: if constexpr (requires { c.extent(3); }) st = c.Allocate(5, w, a); break;
            case 2: case 3: case 28: if constexpr (requires { c.extent(3); }) st = c.Allocate(3, w, a); break;
            case 7: case 32: if constexpr (requires { c.extent(3); }) st = c.Allocate(6, w, a); break;
            case 4: case 6: case 23: case 25: case 31: case 34:
                if constexpr (requires { c.cols(); }) st = c.Allocate(w, a);
                break;
            case 8: case 9: if constexpr (requires { c.cols(); }) st = c.Allocate(4, kRecordSpecies); break;
            case 11: if constexpr (requires { c.cols(); }) st = c.Allocate(kRecordSpecies, 2); break;
            case 27: case 30: if constexpr (requires { c.cols(); }) st = c.Allocate(4, w); break;
            case 10: case 12: case 13: case 14:
                if constexpr (requires { c.Allocate(int64_t{}); }) st = c.Allocate(kRecordSpecies);
                break;
            case 24: if constexpr (requires { c.Allocate(int64_t{}); }) st = c.Allocate(a); break;
            default: if constexpr (requires { c.Allocate(int64_t{}); }) st = c.Allocate(w); break;
            }
        }
        table[static_cast<std::size_t>(k - 1)] = st;
    });
    status = static_cast<int32_t>(StatusSum(table));
    if (status != 0) return;
    const auto A = static_cast<std::size_t>(a);
    SetLayer(r.MrAtomLayer5, A, 0.0f);
    SetLayer(r.MrAtomLayer3a, A, Word4{});
    SetLayer(r.MrAtomLayer3b, A, Word4{});
    SetLayer(r.MrAtomLayerA, A, 0);
    r.MrAtomA.fill(0);
    SetLayer(r.MrAtomLayerB, A, 0.0f);
    SetLayer(r.MrAtomLayer6a, A, 0.0f);
    r.MrFixed4a.fill(0.0f);
    r.MrFixed4b.fill(0.0f);
    r.MrFixedA.fill(0.0f);
    r.MrFixed2.fill(0.0f);
    r.MrFixedB.fill(0);
    r.MrFixedC.fill(0);
    r.MrFixedD.fill(Word4{});
    r.MrAtomB.fill(0);
    SetLayer(r.MrAtomText4a, A);
    SetLayer(r.MrAtomText4b, A);
    SetLayer(r.MrAtomChar1a, A);
    r.MrAtomLabel.FillBlank();
    SetLayer(r.MrAtomChar1b, A);
    SetLayer(r.MrAtomChar1c, A);
    SetLayer(r.MrAtomChar1d, A);
    SetLayer(r.MrAtomLayerC, A, 0);
    r.MrLayerValue.fill(0);
    r.MrAtomLayerD.fill(0);
    r.MrAtomC.fill(Word4{});
    r.MrAtom4a.fill(Word4{});
    SetLayer(r.MrAtomLayer3c, A, Word4{});
    r.MrAtomD.fill(Word4{});
    r.MrAtom4b.fill(Word4{});
    SetLayer(r.MrAtomLayerE, A, Word4{});
    SetLayer(r.MrAtomLayer6b, A, Word4{});
    r.MrAtomE.fill(Word4{});
    SetLayer(r.MrAtomLayerF, A, -1);
    SetLayer(r.MrAtomText4c, A);
    for (std::size_t i = 1; i <= p.MrSerial.size(); ++i) p.MrSerial(i) = static_cast<int32_t>(i);
    p.MrActive.fill(1);
    r.Scalars[0] = Word4{};
    r.Scalars[1] = Word4{};
}

void FreeModelRecord(int32_t n, int32_t& status) {
    std::array<int32_t, 100> table{};
    ModelRecord& r = ZubiModel.Record(n);
    ModelAtomPair& p = ZubiModel.Pair(n);
    EachComponent(r, p, [&](int k, auto& c) { table[static_cast<std::size_t>(k - 1)] = c.Release(); });
    status = static_cast<int32_t>(StatusSum(table));
}

void AllocZubiModel(int32_t mode) {
    ZubiModelSet& z = ZubiModel;
    const int64_t k = std::max<int32_t>(ImportState.ModelSlotCount, 0);
    if (mode == 0) {
        if (!z.ModelAtomCount.allocated()) {
            // Failures here are not reported; a missing table stops the next
            // mode 1 with the sequence error.
            if (z.ModelAtomCount.Allocate(k, 0) == 0 && z.ModelScale.Allocate(k, -1.0f) == 0 &&
                z.ModelOverallB.Allocate(k, 3.0f) == 0 && z.ModelExtinction.Allocate(k, 0.0f) == 0 &&
                z.ModelPolarity.Allocate(k, 0.0f) == 0 && z.ModelTwinning.Allocate(k, 0.0f) == 0)
                (void)z.ModelOverallExtra.Allocate(5, k, 0.0f);
        }
        if (!z.RecordsAllocated) {
            try {
                z.ModelRecords = std::vector<ModelRecord>(static_cast<std::size_t>(k));
                z.RecordsAllocated = true;
            } catch (const std::bad_alloc&) {
            }
        }
        if (!z.PairsAllocated) {
            try {
                z.ModelAtomPairs = std::vector<ModelAtomPair>(static_cast<std::size_t>(k));
                z.PairsAllocated = true;
            } catch (const std::bad_alloc&) {
            }
        }
        return;
    }
    if (mode == 1) {
        if (!z.RecordsAllocated || !z.PairsAllocated || CurrentModel < 1 ||
            static_cast<std::size_t>(CurrentModel) > z.ModelRecords.size() || !z.ModelAtomCount.allocated())
            ReportAllocationFailure("ZubiModel Allocation-sequence Error", MessageUnit::StandardOutput);
        int32_t status = 0;
        AllocModelRecord(CurrentModel, status);
        if (status != 0) ReportAllocationFailure("ZubiModel Allocation Error", MessageUnit::StandardOutput);
        return;
    }
    int failed = 0;
    ReleasePerSlotArrays(failed);
    if (z.RecordsAllocated) {
        for (std::size_t n = 1; n <= z.ModelRecords.size(); ++n) {
            if (!z.ModelRecords[n - 1].Allocated()) continue;
            int32_t st = 0;
            FreeModelRecord(static_cast<int32_t>(n), st);
        }
        z.ModelRecords.clear();
        z.ModelRecords.shrink_to_fit();
        z.RecordsAllocated = false;
    }
    if (failed == 0 && z.PairsAllocated) {
        z.ModelAtomPairs.clear();
        z.ModelAtomPairs.shrink_to_fit();
        z.PairsAllocated = false;
    }
    if (failed != 0) ReportAllocationFailure("ZubiModel DeAllocation Error", MessageUnit::StandardOutput);
}

} // namespace vek
