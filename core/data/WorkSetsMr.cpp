// Allocation of the molecular-replacement and second-reflection-list work
// sets.
#include "core/data/WorkSetsMr.h"

#include <algorithm>
#include <new>

#include "core/crystal/SymmetryData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsProtocol.h"
#include "core/data/ZubiModel.h"

namespace vek {

MrCountsBlock MrCounts;
RuotaRiflessiSet RuotaRiflessi;
AllocaTraslaSolutionSet AllocaTraslaSolution;
SolutionsSet Solutions;
FinaleSet Finale;
FinalSolutionSet FinalSolution;
ModModelSet ModModel;
Riflessi_cSet Riflessi_c;
Riflessi_mioSet Riflessi_mio;
Riflessi_AppSet Riflessi_App;

using namespace worksets;

// Found by argument-dependent lookup from the ensure step.
template <class T> int Allocate(AllocArray4<T>& a, int64_t n1, int64_t n2, int64_t n3, int64_t n4) {
    if (ByteSize({n1, n2, n3, n4}, sizeof(T)) >= kByteLimit) return 3;
    return a.Allocate(n1, n2, n3, n4);
}

int32_t SymOpsFull() { return SymmetryData.opCount * (SymmetryData.centro != 0 ? 2 : 1); }
int32_t SavedSymOpsFull() { return SymmetryData.savedOpCount * (SymmetryData.savedCentro != 0 ? 2 : 1); }

void AllocRuotaRiflessi(int32_t mode) {
    auto& s = RuotaRiflessi;
    if (mode != 1) {
        if (!s.Ruota1.allocated()) return;
        if (!ReleaseInOrder(s.Ruota1, s.Ruota2, s.Ruota3, s.Ruota4, s.Ruota5, s.Ruota7, s.Ruota8, s.Ruota6))
            Fail("RuotaRiflessi DeAllocation Error");
        return;
    }
    const int64_t r = MrCounts.RuotaRiflessiCount, so = SymOpsFull();
    s.Status = {};
    s.Status[0] = Ensure(s.Ruota1, 2, r);
    s.Status[1] = Ensure(s.Ruota2, so, 2, r);
    s.Status[2] = Ensure(s.Ruota3, so, 2, r);
    s.Status[3] = Ensure(s.Ruota4, 2, r);
    s.Status[4] = Ensure(s.Ruota5, r);
    s.Status[5] = Ensure(s.Ruota6, r);
    s.Status[6] = Ensure(s.Ruota7, r);
    s.Status[7] = Ensure(s.Ruota8, r);
    if (Sum(s.Status) != 0) Fail("RuotaRiflessi Allocation error", MessageUnit::Listing);
    s.Ruota1.fill(Word4{});
    s.Ruota2.fill(Word4{});
    s.Ruota3.fill(Word4{});
    for (AllocArray1<Word4>* a : {&s.Ruota5, &s.Ruota6, &s.Ruota7, &s.Ruota8}) a->fill(Word4{});
}

void AllocTraslaSolution(int32_t mode) {
    auto& s = AllocaTraslaSolution;
    if (mode != 1) {
        bool ok = true;
        if (s.Solutions2.allocated()) ok = ReleaseInOrder(s.Solutions2, s.Trasla3, s.Trasla4);
        if (s.Solutions1.allocated()) ok = ReleaseInOrder(s.Solutions1, s.Trasla5, s.Trasla6) && ok;
        if (!ok) Fail("AllocaTraslaSolution DeAllocation Error");
        return;
    }
    int64_t t;
    if (MrCounts.MrRunSwitch != 0)
        t = 1;
    else if (SymmetryData.opCount == 1 && SymmetryData.centro == 0)
        t = MrCounts.FinaleCount;
    else {
        const auto& c = MrCounts.MrTranslationCounts;
        t = static_cast<int64_t>(c[0]) * c[1] * c[2];
    }
    MrCounts.TranslationRecordCount = static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
    const int64_t u = MrCounts.TranslationReflCount;
    s.Status = {};
    s.Status[0] = Ensure(s.Solutions1, t);
    s.Status[1] = Ensure(s.Solutions2, t);
    s.Status[2] = Ensure(s.Trasla3, t);
    s.Status[3] = Ensure(s.Trasla4, t);
    s.Status[4] = Ensure(s.Trasla5, u);
    s.Status[5] = Ensure(s.Trasla6, u);
    if (Sum(s.Status) != 0) Fail("AllocaTraslaSolution Allocation error", MessageUnit::Listing);
    for (AllocArray1<Word4>* a : {&s.Trasla3, &s.Trasla4, &s.Trasla5, &s.Trasla6}) a->fill(Word4{});
}

void AllocSolutions(int32_t mode) {
    auto& s = Solutions;
    if (mode != 1) {
        if (!s.Records.allocated()) return;
        if (!ReleaseInOrder(s.Records, s.Solutions3, s.Solutions2)) Fail("Solutions DeAllocation Error");
        return;
    }
    const int64_t n = MrCounts.SolutionsCount;
    s.Status = {};
    s.Status[0] = Ensure(s.Records, n);
    s.Status[1] = Ensure(s.Solutions2, n);
    s.Status[2] = Ensure(s.Solutions3, n);
    if (Sum(s.Status) != 0) Fail("Solutions Allocation Error");
    for (std::size_t i = 1; i <= s.Records.size(); ++i) s.Records(i).Score = -10000.0f;
}

void AllocFinale(int32_t mode) {
    auto& s = Finale;
    if (mode != 1) {
        if (!s.Finale1.allocated()) return;
        if (!ReleaseInOrder(s.Finale1, s.Finale2, s.Finale3)) Fail("Finale DeAllocation Error");
        return;
    }
    const int64_t f = MrCounts.MrSolutionCount == 1 ? 2 : MrCounts.MrSolutionCount;
    s.Status = {};
    s.Status[0] = Ensure(s.Finale1, f, MrCounts.MrModelCount, 7);
    s.Status[1] = Ensure(s.Finale2, f, 2);
    s.Status[2] = Ensure(s.Finale3, MrCounts.FinaleCount);
    if (Sum(s.Status) != 0) Fail("Finale Allocation error", MessageUnit::Listing);
    s.Finale1.fill(Word4{});
    s.Finale2.fill(Word4{});
    s.Finale3.fill(Word4{});
}

void AllocFinalSolution(int32_t mode) {
    auto& s = FinalSolution;
    if (mode != 1) {
        if (!s.allocated) return;
        for (FinalSolutionRecord& r : s.Records) {
            if (r.Field1.allocated()) r.Field1.Release();
            if (r.Field2.allocated()) r.Field2.Release();
            if (r.Field6.allocated()) r.Field6.Release();
        }
        if (detail::InjectedReleaseFault()) Fail("FinalSolution DeAllocation Error");
        s.Records.clear();
        s.Records.shrink_to_fit();
        s.allocated = false;
        return;
    }
    int64_t failures = 0;
    if (!s.allocated) {
        const int64_t n = std::max<int32_t>(MrCounts.FinalSolutionCount, 0);
        if (ByteSize({n}, sizeof(FinalSolutionRecord)) >= kByteLimit || detail::InjectedAllocationFault()) {
            ++failures;
        } else {
            try {
                s.Records.assign(static_cast<std::size_t>(n), FinalSolutionRecord{});
                s.allocated = true;
            } catch (const std::bad_alloc&) {
                ++failures;
            }
        }
        if (s.allocated) {
            const int32_t M = std::max<int32_t>(ImportState.ModelSlotCount, 0);
            int32_t L = 0;
            for (int m = 1; m <= M; ++m) L = std::max(L, ModelCopyCount.Get(m));
            for (FinalSolutionRecord& r : s.Records) {
                failures += Allocate(r.Field1, 3, M, L) != 0;
                failures += Allocate(r.Field2, 3, M, L) != 0;
                failures += Allocate(r.Field6, M, L) != 0;
            }
        }
    }
    s.Status = failures != 0;
    if (failures != 0) Fail("FinalSolution Allocation error", MessageUnit::Listing);
    for (FinalSolutionRecord& r : s.Records) {
        if (r.Field1.allocated()) r.Field1.fill(Word4{});
        if (r.Field2.allocated()) r.Field2.fill(Word4{});
        if (r.Field6.allocated()) r.Field6.fill(Word4{});
    }
}

void AllocModModel(int32_t mode) {
    auto& s = ModModel;
    if (mode != 1) {
        if (!s.Mod1.allocated()) return;
        if (!ReleaseInOrder(s.Mod1, s.Mod2, s.Mod3, s.Mod4, s.Mod5, s.Mod6)) Fail("ModModel DeAllocation Error");
        return;
    }
    const int64_t p = MrCounts.ModModelCount, q = std::max<int64_t>(0, p - 1),
                  S = std::max<int64_t>(ReflectionStoreSize.nreflDim, 0);
    s.Status = {};
    s.Status[0] = Ensure(s.Mod1, p, p);
    s.Status[1] = Ensure(s.Mod2, p, p);
    s.Status[2] = Ensure(s.Mod3, p, p);
    s.Status[3] = Ensure(s.Mod4, q, 4);
    s.Status[4] = Ensure(s.Mod5, q, 10 * S, 3);
    s.Status[5] = Ensure(s.Mod6, q);
    if (Sum(s.Status) != 0) Fail("ModModel Allocation error", MessageUnit::Listing);
    for (AllocArray2<Word4>* a : {&s.Mod1, &s.Mod2, &s.Mod3, &s.Mod4}) a->fill(Word4{});
    s.Mod5.fill(Word4{});
    s.Mod6.fill(Word4{});
}

void AllocRiflessi_c(int32_t mode) {
    auto& s = Riflessi_c;
    if (mode != 1) {
        bool ok = true;
        if (s.RcLookup.allocated()) ok = ReleaseInOrder(s.RcIndices, s.RcLookup, s.Rc3, s.Rc4, s.Rc5);
        if (s.Rc6.allocated()) ok = ReleaseInOrder(s.Rc6, s.Rc7, s.Rc8, s.Rc9, s.Rc10) && ok;
        if (s.Rc11.allocated()) ok = s.Rc11.Release() == 0 && ok;
        if (!ok) Fail("Riflessi_c DeAllocation Error");
        return;
    }
    auto& c = MrCounts;
    c.MaxH = ReflectionCounts.HklMax[0];
    c.MaxK = ReflectionCounts.HklMax[1];
    c.MaxL = ReflectionCounts.HklMax[2];
    c.K2 = 2 * c.MaxL + 1;
    c.K1 = (2 * c.MaxK + 1) * c.K2;
    c.RiflessiCMaxCode = c.MaxH * c.K1 + c.MaxK * c.K2 + c.MaxL;
    const int64_t m = c.RiflessiCCount, S = ReflectionStoreSize.nreflDim;
    const bool more = c.DirectivesDataFlag > 0;
    s.Status = {};
    s.Status[0] = Ensure(s.RcIndices, 3, m);
    s.Status[1] = Ensure(s.RcLookup, c.RiflessiCMaxCode);
    s.Status[2] = Ensure(s.Rc3, m);
    s.Status[3] = Ensure(s.Rc4, m);
    s.Status[4] = Ensure(s.Rc5, S);
    if (more) {
        s.Status[5] = Ensure(s.Rc6, 3, 2, S);
        s.Status[6] = Ensure(s.Rc7, S);
        s.Status[7] = Ensure(s.Rc8, 4, SavedSymOpsFull(), 3, S);
        s.Status[8] = Ensure(s.Rc9, m);
        s.Status[9] = Ensure(s.Rc10, m);
    }
    if (Sum(s.Status) != 0) Fail("Riflessi_c Allocation error", MessageUnit::Listing);
    s.RcLookup.fill(Word4{});
    s.Rc3.fill(Word4{});
    s.Rc4.fill(Word4{});
    if (s.Rc9.allocated()) s.Rc9.fill(Word4{});
    if (s.Rc10.allocated()) s.Rc10.fill(Word4{});
}

namespace {

// Whole-array assignment: the target takes the source's allocation state,
// shape and contents (released when the source is not allocated).
template <class A> void AssignArray(A& target, const A& source) {
    if (!source.allocated()) {
        target = A{};
        return;
    }
    try {
        target = source;
    } catch (const std::bad_alloc&) {
        Fail("Riflessi_mio Allocation error", MessageUnit::Listing);
    }
}

} // namespace

void AllocRiflessi_mio(int32_t mode) {
    auto& s = Riflessi_mio;
    if (mode == 1) {
        const int64_t S = ReflectionStoreSize.nreflDim, r = MrCounts.RuotaRiflessiCount;
        s.Status = {};
        s.Status[0] = Ensure(s.Save1, 3, 2, S);
        s.Status[1] = Ensure(s.Save2, S);
        s.Status[2] = Ensure(s.Save3, 4, SymOpsFull(), 3, S);
        s.Status[3] = Ensure(s.Save4, S);
        s.Status[4] = Ensure(s.Save5, 2, r);
        if (Sum(s.Status) != 0) Fail("Riflessi_mio Allocation error", MessageUnit::Listing);
        AssignArray(s.Save1, Riflessi_c.Rc6);
        AssignArray(s.Save3, Riflessi_c.Rc8);
        AssignArray(s.Save4, Riflessi_c.Rc5);
        AssignArray(s.Save2, Riflessi_c.Rc7);
        AssignArray(s.Save5, RuotaRiflessi.Ruota4);
        return;
    }
    if (!s.Save1.allocated()) return;
    AssignArray(Riflessi_c.Rc6, s.Save1);
    AssignArray(Riflessi_c.Rc8, s.Save3);
    AssignArray(Riflessi_c.Rc5, s.Save4);
    AssignArray(Riflessi_c.Rc7, s.Save2);
    AssignArray(RuotaRiflessi.Ruota4, s.Save5);
    // A copy whose source was not allocated at the save is not allocated
    // either; only the allocated copies are freed (order 1, 2, 4, 3, 5).
    bool ok = true;
    auto release = [&ok](auto& a) {
        if (ok && a.allocated()) ok = a.Release() == 0;
    };
    release(s.Save1);
    release(s.Save2);
    release(s.Save4);
    release(s.Save3);
    release(s.Save5);
    if (!ok) Fail("Riflessi_mio DeAllocation Error");
}

void AllocRiflessi_App(int32_t mode) {
    auto& s = Riflessi_App;
    if (mode == 1) {
        const int64_t S = ReflectionStoreSize.nreflDim;
        s.Status = {};
        s.Status[0] = Ensure(s.App1, S);
        s.Status[1] = Ensure(s.App2, S);
        s.Status[2] = Ensure(s.App3, S);
        if (Sum(s.Status) != 0) Fail("Riflessi_App Allocation Error");
        s.App1.fill(Word4{});
        s.App2.fill(Word4{});
        s.App3.fill(Word4{});
        return;
    }
    if (!s.App1.allocated()) return;
    s.Status = {};
    if (!ReleaseEachAllocated(s.Status, 0, s.App1, s.App2, s.App3)) Fail("Riflessi_App DeAllocation Error");
}

} // namespace vek
