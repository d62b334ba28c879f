// Allocation of the hydrogen, phasing, invariant, anomalous-data,
// renormalisation and pseudo-translation work-array sets.
#include "core/data/WorkSetsPhasing.h"

#include <algorithm>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsMr.h"
#include "core/data/WorkSetsProtocol.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

HydroStuffSet HydroStuff;
HistoStuffSet HistoStuff;
IndexCodeCountsBlock IndexCodeCounts;

void SetIndexCodeStrides(int32_t h, int32_t k, int32_t l) {
    auto& c = IndexCodeCounts;
    c.IndexCodeStrideK = 2 * l + 1;
    c.IndexCodeStrideH = (2 * k + 1) * (2 * l + 1);
    c.MaxIndexCode = h * c.IndexCodeStrideH + k * c.IndexCodeStrideK + l;
}
AllocArray1<int32_t> Isr;
std::array<int32_t, 1> IsrStatus{};
InvarStuffSet InvarStuff;
PhaseStuffSet PhaseStuff;
MADSet MAD;
ShellCountsBlock ShellCounts;
ShellArraysSet Arrays;
ShellArraysSet Arrays_Mr;
PseudoStuffSet PseudoStuff;

using namespace worksets;

void AllocHydroStuff(int32_t mode) {
    auto& s = HydroStuff;
    if (mode == 1) {
        const int64_t nh = s.HydroAtomCount;
        s.Status = {};
        s.Status[0] = Ensure(s.HydroInt1, nh);
        s.Status[1] = Ensure(s.HydroInt2, nh);
        s.Status[2] = Ensure(s.HydroWord3, nh);
        s.Status[3] = Ensure(s.HydroWord4, nh);
        s.Status[4] = Ensure(s.HydroNeighbours, nh, 10);
        s.Status[5] = Ensure(s.HydroDistances, nh, 10);
        s.Status[6] = Ensure(s.HydroTable, 12, nh);
        s.Status[7] = Ensure(s.HydroRecords, nh);
        if (Sum(s.Status) != 0) AllocationError("HydroStuff");
        return;
    }
    if (!s.HydroInt1.allocated()) return;
    if (!ReleaseInOrder(s.HydroInt1, s.HydroInt2, s.HydroWord3, s.HydroWord4, s.HydroNeighbours, s.HydroDistances,
                        s.HydroTable, s.HydroRecords))
        ReleaseError("HydroStuff");
}

void AllocHistoStuff(int32_t mode) {
    if (ReflectionCounts.DerivativeKind != 0) return;
    auto& s = HistoStuff;
    s.Status = {};
    if (mode == 1) {
        const int64_t nr = ReflectionStoreSize.nreflDim;
        const bool extra = ReflectionCounts.numbgen >= 1;
        s.Status[0] = Ensure(s.HistoE, nr);
        s.Status[1] = Ensure(s.HistoTable, 4, nr);
        if (extra) {
            s.Status[2] = Ensure(s.HistoExtra1, 2, nr);
            s.Status[3] = Ensure(s.HistoExtra2, 2, nr);
        }
        if (Sum(s.Status) != 0) Fail("HistoStuff Allocation error ", MessageUnit::Listing);
        s.HistoE.fill(0.0f);
        s.HistoTable.fill(0.0f);
        if (extra) {
            s.HistoExtra1.fill(0.0f);
            s.HistoExtra2.fill(0.0f);
        }
        return;
    }
    bool ok = true;
    if (s.HistoE.allocated()) ok = ReleaseInOrder(s.HistoE, s.HistoTable);
    if (s.HistoExtra1.allocated()) ok = ReleaseInOrder(s.HistoExtra1, s.HistoExtra2) && ok;
    if (!ok) ReleaseError("HistoStuff");
}

void AllocIsr(int32_t mode) {
    IsrStatus = {};
    if (mode == 1) {
        if (Isr.allocated()) return;
        IsrStatus[0] = Allocate(Isr, IndexCodeCounts.MaxIndexCode);
        if (IsrStatus[0] != 0) Fail("Isr Allocation error ", MessageUnit::Listing);
        return;
    }
    if (!Isr.allocated()) return;
    IsrStatus[0] = Isr.Release();
    if (IsrStatus[0] != 0) Fail("Isr DeAllocation Error");
}

void AllocInvarStuff(int32_t mode) {
    AllocIsr(mode);
    auto& s = InvarStuff;
    s.Status = {};
    if (mode != 1) {
        if (!ReleaseEachAllocated(s.Status, 0, Isr, s.EquivCode, s.EquivH, s.EquivK, s.EquivL, s.EquivShift,
                                  s.TripletList, s.QuartetList, s.TripletWeight, s.TripletKappa))
            Fail("InvarStuff DeAllocation Error");
        return;
    }
    const int64_t ne = IndexCodeCounts.EquivTableSize;
    s.Status[1] = Ensure(s.EquivCode, ne);
    s.Status[2] = Ensure(s.EquivH, ne);
    s.Status[3] = Ensure(s.EquivK, ne);
    s.Status[4] = Ensure(s.EquivL, ne);
    s.Status[5] = Ensure(s.EquivShift, ne);
    // Word 6 of the status table stays 0.
    s.Status[6] = Ensure(s.TripletList, 3, InvarStuffSet::TripletCapacity);
    s.Status[7] = Ensure(s.QuartetList, 7, InvarStuffSet::QuartetCapacity);
    s.Status[8] = Ensure(s.TripletWeight, InvarStuffSet::TripletCapacity);
    s.Status[9] = Ensure(s.TripletKappa, InvarStuffSet::TripletCapacity);
    if (Sum(s.Status) != 0) {
        WriteListing(" InvarStuff Allocation error ");
        std::vector<FortranValue> line{"Errors "};
        for (int32_t w : s.Status) line.emplace_back(w);
        WriteListing(ListWrite(line));
        FatalStop(" ");
    }
    for (AllocArray1<int32_t>* a : {&s.EquivCode, &s.EquivH, &s.EquivK, &s.EquivL, &s.EquivShift}) a->fill(0);
    s.TripletWeight.fill(0.0f);
    s.TripletKappa.fill(0.0f);
}

int32_t RelationListSize(int32_t triplets, int32_t quartets) {
    return 12 * triplets + 20 * std::min(quartets, 1000);
}

void AllocPhaseStuff(int32_t mode) {
    auto& s = PhaseStuff;
    s.Status = {};
    if (mode != 1) {
        if (!s.iph.allocated()) return;
        s.Status[0] = s.iph.Release();
        if (s.Status[0] != 0) Fail("PhaseStuff DeAllocation Error");
        return;
    }
    if (!s.iph.allocated()) {
        s.Status[0] = Allocate(s.iph, s.IphSize);
        if (s.Status[0] != 0) Fail("PhaseStuff Allocation error ", MessageUnit::Listing);
    }
    s.iph.fill(0);
}

void AllocMAD(int32_t mode) {
    auto& s = MAD;
    if (mode != 1) {
        if (!s.Mad1.allocated()) return;
        if (!ReleaseInOrder(s.Mad1, s.Mad2, s.Mad5, s.Mad3, s.Mad4, s.Mad6, s.Mad7, s.Mad10, s.Mad11, s.Mad8, s.Mad9))
            Fail("MAD DeAllocation Error");
        return;
    }
    const int64_t n = std::max<int64_t>(ReflectionCounts.nrefl, 0), h = n / 2, w = s.NumWavelengths;
    s.Status = {};
    s.Status[0] = Ensure(s.Mad1, h, w);
    s.Status[1] = Ensure(s.Mad2, h, w);
    s.Status[2] = Ensure(s.Mad3, n);
    s.Status[3] = Ensure(s.Mad4, h);
    s.Status[4] = Ensure(s.Mad5, n, w);
    s.Status[5] = Ensure(s.Mad6, n);
    s.Status[6] = Ensure(s.Mad7, n);
    s.Status[7] = Ensure(s.Mad8, n);
    s.Status[8] = Ensure(s.Mad9, n);
    s.Status[9] = Ensure(s.Mad10, n);
    s.Status[10] = Ensure(s.Mad11, n, 20);
    if (Sum(s.Status) != 0) Fail("MAD Allocation error", MessageUnit::Listing);
    for (AllocArray2<Word4>* a : {&s.Mad1, &s.Mad2, &s.Mad5, &s.Mad11}) a->fill(Word4{});
    for (AllocArray1<Word4>* a : {&s.Mad3, &s.Mad4, &s.Mad6, &s.Mad7, &s.Mad8, &s.Mad9, &s.Mad10}) a->fill(Word4{});
}

namespace {

// Release of either shell set: the nine arrays in the order 1, 4, 2, 5, 6,
// 3, 7, 8, 9 of the set's own numbering.
template <class A7, class A8, class A9> void ReleaseShellSet(ShellArraysSet& s, A7& a7, A8& a8, A9& a9) {
    if (!s.Refl1.allocated()) return;
    if (!ReleaseInOrder(s.Refl1, s.Refl4, s.Refl2, s.Refl5, s.Refl6, s.Refl3, a7, a8, a9))
        Fail("Arrays DeAllocation Error");
}

void EnsureReflectionArrays(ShellArraysSet& s, int64_t m) {
    s.Status[0] = Ensure(s.Refl1, m);
    s.Status[1] = Ensure(s.Refl2, m);
    s.Status[2] = Ensure(s.Refl3, m);
    s.Status[3] = Ensure(s.Refl4, m);
    s.Status[4] = Ensure(s.Refl5, m);
    s.Status[5] = Ensure(s.Refl6, m);
}

void ClearReflectionArrays(ShellArraysSet& s) {
    for (AllocArray1<Word4>* a : {&s.Refl1, &s.Refl2, &s.Refl3, &s.Refl4, &s.Refl5, &s.Refl6}) a->fill(Word4{});
}

} // namespace

void AllocArrays(int32_t mode) {
    auto& s = Arrays;
    if (mode != 1) {
        ReleaseShellSet(s, s.ShellWords, s.ShellScale, s.ShellPairs);
        return;
    }
    const int64_t ns = ShellCounts.NShell;
    s.Status = {};
    EnsureReflectionArrays(s, ReflectionStoreSize.nreflDim);
    s.Status[6] = Ensure(s.ShellWords, ns);
    s.Status[7] = Ensure(s.ShellScale, ns);
    s.Status[8] = Ensure(s.ShellPairs, ns, 2);
    if (Sum(s.Status) != 0) Fail("Arrays Allocation error", MessageUnit::Listing);
    ClearReflectionArrays(s);
    s.ShellWords.fill(Word4{});
    s.ShellScale.fill(1.0f);
    s.ShellPairs.fill(Word4{});
}

void AllocArrays_Mr(int32_t mode) {
    auto& s = Arrays_Mr;
    if (mode == 2) {
        ReleaseShellSet(s, s.ShellPairs, s.ShellWords, s.ShellScale);
        return;
    }
    int64_t m = 0;
    if (mode == 1)
        m = MrCounts.RiflessiCCount;
    else if (mode == 3)
        m = MrCounts.TranslationReflCount;
    else if (mode == -1)
        m = ReflectionStoreSize.nreflDim;
    const int64_t ns = ShellCounts.NShell;
    s.Status = {};
    EnsureReflectionArrays(s, m);
    s.Status[6] = Ensure(s.ShellPairs, ns, 2);
    s.Status[7] = Ensure(s.ShellWords, ns);
    s.Status[8] = Ensure(s.ShellScale, ns);
    if (Sum(s.Status) != 0) Fail("Arrays Allocation error", MessageUnit::Listing);
    ClearReflectionArrays(s);
    s.ShellWords.fill(Word4{});
    s.ShellScale.fill(1.0f);
}

namespace {

// Translation vectors of the 74 pseudo-translation classes, as (p, q, r, n)
// for (p/n, q/n, r/n); classes 73 and 74 have none.
struct PseudoClass {
    int count;
    std::array<std::array<int32_t, 4>, 3> v;
};
constexpr std::array<int32_t, 4> kNone{1, 1, 1, 1};
constexpr std::array<std::array<int32_t, 4>, 64> kSingleVector{{
    {1, 1, 1, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 0, 1, 2}, {1, 1, 1, 2}, {1, 1, 0, 2}, {1, 0, 1, 2}, {0, 1, 1, 2},
    {1, 0, 0, 3}, {0, 1, 0, 3}, {0, 0, 1, 3}, {1, 1, 0, 3}, {1, 0, 1, 3}, {0, 1, 1, 3}, {1, 1, 1, 3}, {1, 1, 2, 3},
    {1, 2, 1, 3}, {2, 1, 1, 3}, {1, 2, 0, 3}, {1, 0, 2, 3}, {0, 1, 2, 3}, {0, 0, 1, 4}, {0, 1, 0, 4}, {1, 0, 0, 4},
    {1, 1, 0, 4}, {1, 0, 1, 4}, {0, 1, 1, 4}, {1, 1, 1, 4}, {2, 2, 1, 4}, {2, 1, 2, 4}, {1, 2, 2, 4}, {2, 1, 1, 4},
    {1, 2, 1, 4}, {1, 1, 2, 4}, {1, 2, 0, 4}, {1, 0, 2, 4}, {0, 1, 2, 4}, {2, 1, 0, 4}, {2, 0, 1, 4}, {0, 2, 1, 4},
    {3, 3, 1, 4}, {3, 1, 3, 4}, {1, 3, 3, 4}, {1, 2, 3, 4}, {1, 3, 2, 4}, {3, 1, 2, 4}, {1, 3, 0, 4}, {1, 0, 3, 4},
    {0, 1, 3, 4}, {0, 3, 2, 6}, {0, 2, 3, 6}, {2, 3, 0, 6}, {3, 2, 0, 6}, {3, 0, 2, 6}, {2, 0, 3, 6}, {2, 2, 3, 6},
    {3, 2, 3, 6}, {3, 3, 2, 6}, {0, 4, 3, 12}, {4, 0, 3, 12}, {4, 3, 0, 12}, {0, 3, 4, 12}, {3, 4, 0, 12},
    {3, 0, 4, 12},
}};
constexpr std::array<int32_t, 4> kA{1, 0, 0, 2}, kB{0, 1, 0, 2}, kC{0, 0, 1, 2}, kAB{1, 1, 0, 2}, kAC{1, 0, 1, 2},
    kBC{0, 1, 1, 2};
constexpr std::array<PseudoClass, 10> kMultiVector{{
    {2, {kA, kB, kNone}},  // 65
    {2, {kA, kC, kNone}},  // 66
    {2, {kB, kC, kNone}},  // 67
    {2, {kA, kBC, kNone}}, // 68
    {2, {kB, kAC, kNone}}, // 69
    {2, {kC, kAB, kNone}}, // 70
    {2, {kAB, kAC, kNone}}, // 71
    {3, {kA, kB, kC}},     // 72
    {0, {kNone, kNone, kNone}}, // 73
    {0, {kNone, kNone, kNone}}, // 74
}};

PseudoClass ClassDefinition(int c) {
    if (c <= 64) return {1, {kSingleVector[static_cast<std::size_t>(c - 1)], kNone, kNone}};
    return kMultiVector[static_cast<std::size_t>(c - 65)];
}

} // namespace

void AllocPseudoStuff(int32_t mode) {
    auto& s = PseudoStuff;
    constexpr int64_t n = PseudoStuffSet::Classes;
    if (mode != 1) {
        if (!s.PseudoVectors.allocated()) return;
        auto& w = s.ClassWords1to8;
        auto& x = s.ClassWords10to13;
        if (!ReleaseInOrder(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], s.ClassVectorWords, x[0], x[1], x[2], x[3],
                            s.ClassWord14, s.PseudoVectorCount, s.ClassWord16, s.PseudoVectors, s.OperatorWords))
            Fail("PseudoStuff Deallocation Error");
        return;
    }
    // Allocated one after the other without looking at what is allocated;
    // the first failure (an array still allocated among them) ends the run.
    s.Status = {};
    auto step = [&](std::size_t k, int status) {
        s.Status[k] = status;
        if (status != 0) Fail("PseudoStuff Allocation Error");
    };
    for (std::size_t k = 0; k < 8; ++k) step(k, Allocate(s.ClassWords1to8[k], n));
    step(8, Allocate(s.ClassVectorWords, 12, 3, n));
    for (std::size_t k = 0; k < 4; ++k) step(9 + k, Allocate(s.ClassWords10to13[k], n));
    step(13, Allocate(s.ClassWord14, n));
    step(14, Allocate(s.PseudoVectorCount, n));
    step(15, Allocate(s.ClassWord16, n));
    step(16, Allocate(s.PseudoVectors, 12, n));
    step(17, Allocate(s.OperatorWords, 48, 3));
    for (int c = 1; c <= n; ++c) {
        const PseudoClass d = ClassDefinition(c);
        s.PseudoVectorCount(static_cast<std::size_t>(c)) = d.count;
        for (std::size_t slot = 0; slot < 3; ++slot)
            for (std::size_t j = 0; j < 4; ++j)
                s.PseudoVectors(4 * slot + j + 1, static_cast<std::size_t>(c)) = d.v[slot][j];
    }
    for (auto& a : s.ClassWords1to8) a.fill(Word4{});
    s.ClassVectorWords.fill(Word4{});
    for (auto& a : s.ClassWords10to13) a.fill(Word4{});
    s.ClassWord16.fill(Word4{});
}

} // namespace vek
