// The phase-set stores of the phasing trials.
#include "core/data/TrialPhases.h"

#include <cmath>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"

namespace vek {

FinalPhasesStore FinalPhases;
InitialPhasesStore InitialPhases;

namespace {

using Z = std::size_t;

// Frees every allocated field of every slot, then the vector and the two
// kept lists; returns non-zero when a release failed.
template <class Store, class A, class B> int FreeStore(Store& s, std::vector<TrialPhaseSet>& v, A& l1, B& l2) {
    int failed = 0;
    for (TrialPhaseSet& t : v) {
        if (t.phases.allocated()) failed |= t.phases.Release();
        if (t.figures.allocated()) failed |= t.figures.Release();
        if (t.packedPhases.allocated()) failed |= t.packedPhases.Release();
        if (t.weights.allocated()) failed |= t.weights.Release();
        if (t.calcAmplitudes.allocated()) failed |= t.calcAmplitudes.Release();
    }
    if (failed != 0) return failed;
    v.clear();
    v.shrink_to_fit();
    s.allocated = false;
    if (l1.allocated()) failed |= l1.Release();
    if (failed == 0 && l2.allocated()) failed |= l2.Release();
    return failed;
}

bool MakeSlots(std::vector<TrialPhaseSet>& v, int32_t nSlots) {
    try {
        v = std::vector<TrialPhaseSet>(Extent(nSlots));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int32_t NintAway(double x) { return static_cast<int32_t>(std::lround(x)); }

} // namespace

void FinalPhasesStore::Reset() {
    (void)FreeStore(*this, finalPhases, keptSlot, keptFom);
    nFinalRefl = 0;
    nKeptFinal = 0;
}

void InitialPhasesStore::Reset() {
    (void)FreeStore(*this, initialPhases, keptOrder, keptValue);
    nInitialRefl = 0;
    nKeptInitial = 0;
}

void AllocFinalPhases(int32_t mode, int32_t nRefl, int32_t nSlots) {
    FinalPhasesStore& s = FinalPhases;
    if (mode == 1) {
        s.nKeptFinal = nSlots;
        s.nFinalRefl = nRefl;
        if (s.allocated) (void)FreeStore(s, s.finalPhases, s.keptSlot, s.keptFom);
        int st = MakeSlots(s.finalPhases, nSlots) ? 0 : 1;
        st |= s.keptSlot.allocated() ? 0 : s.keptSlot.Allocate(nSlots);
        st |= s.keptFom.allocated() ? 0 : s.keptFom.Allocate(nSlots);
        if (st != 0) ReportAllocationFailure("finalPhases Allocation Error", MessageUnit::StandardOutput);
        s.allocated = true;
        for (TrialPhaseSet& t : s.finalPhases) {
            st |= t.figures.Allocate(NumTrialFigures);
            st |= t.phases.Allocate(nRefl, 0);
            st |= t.weights.Allocate(nRefl, 0.0f);
            st |= t.calcAmplitudes.Allocate(nRefl, 0.0f);
        }
        if (st != 0) ReportAllocationFailure("finalPhases Allocation Error", MessageUnit::StandardOutput);
        return;
    }
    if (!s.allocated) return;
    if (FreeStore(s, s.finalPhases, s.keptSlot, s.keptFom) != 0)
        ReportAllocationFailure("finalPhases DeAllocation Error", MessageUnit::StandardOutput);
}

void KeepFinalPhases(int32_t mode, int32_t slot, TrialFigures& figures) {
    TrialPhaseSet& t = FinalPhases.Slot(slot);
    RiflessiSet& r = Riflessi;
    const Z n = std::min({Extent(FinalPhases.nFinalRefl), r.phaseCurrent.size(), r.phaseWeight.size(),
                          r.fCalc.size(), t.phases.size()});
    if (mode == 1) {
        for (Z k = 1; k <= NumTrialFigures; ++k) t.figures(k) = figures[k - 1];
        for (Z i = 1; i <= n; ++i) {
            t.phases(i) = r.phaseCurrent(i);
            t.weights(i) = r.phaseWeight(i);
            t.calcAmplitudes(i) = r.fCalc(i);
        }
        return;
    }
    for (Z k = 1; k <= NumTrialFigures; ++k) figures[k - 1] = t.figures(k);
    for (Z i = 1; i <= n; ++i) {
        r.phaseCurrent(i) = t.phases(i);
        r.phaseWeight(i) = t.weights(i);
        r.fCalc(i) = t.calcAmplitudes(i);
    }
}

void StoreFinalPhaseSet(int32_t slot, TrialFigures& figures, const Array1<float>& weights,
                        const Array1<int32_t>& phases) {
    RiflessiSet& r = Riflessi;
    const Z n = std::min({Extent(ReflectionStoreSize.nreflDim), weights.size(), phases.size(), r.phaseWeight.size(),
                          r.phaseCurrent.size()});
    for (Z i = 1; i <= n; ++i) {
        r.phaseWeight(i) = weights(i);
        r.phaseCurrent(i) = phases(i);
    }
    KeepFinalPhases(1, slot, figures);
}

void FetchFinalPhaseSet(int32_t slot, TrialFigures& figures, Array1<float>& weights, Array1<int32_t>& phases) {
    KeepFinalPhases(2, slot, figures);
    RiflessiSet& r = Riflessi;
    const Z n = std::min({Extent(ReflectionStoreSize.nreflDim), weights.size(), phases.size(), r.phaseWeight.size(),
                          r.phaseCurrent.size()});
    for (Z i = 1; i <= n; ++i) {
        weights(i) = r.phaseWeight(i);
        phases(i) = r.phaseCurrent(i);
    }
}

void StoreKeptList(const Array1<float>& fomList, const Array1<int32_t>& slotList, int32_t n) {
    FinalPhasesStore& s = FinalPhases;
    s.nKeptFinal = std::min(n, s.nKeptFinal);
    const Z m = std::min({Extent(s.nKeptFinal), fomList.size(), slotList.size(), s.keptFom.size()});
    for (Z i = 1; i <= m; ++i) {
        s.keptFom(i) = fomList(i);
        s.keptSlot(i) = slotList(i);
    }
}

void FetchKeptList(Array1<float>& fomList, Array1<int32_t>& slotList, int32_t& count) {
    FinalPhasesStore& s = FinalPhases;
    count = s.nKeptFinal;
    if (count > 0) {
        const Z m = std::min({Extent(count), fomList.size(), slotList.size(), s.keptFom.size()});
        for (Z i = 1; i <= m; ++i) {
            fomList(i) = s.keptFom(i);
            slotList(i) = s.keptSlot(i);
        }
        SetStatusFlag(FlagKeptFinalPhases);
    }
    if (ReflectionStoreSize.ProgramKind == 2) SolveOptions.KeptSolutionCount = count;
}

void AllocInitialPhases(int32_t mode, int32_t nRefl, int32_t nSlots) {
    InitialPhasesStore& s = InitialPhases;
    if (s.allocated && FreeStore(s, s.initialPhases, s.keptOrder, s.keptValue) != 0)
        ReportAllocationFailure("initialPhases DeAllocation Error", MessageUnit::StandardOutput);
    if (mode != 1) return;
    s.nKeptInitial = nSlots;
    s.nInitialRefl = nRefl;
    int st = MakeSlots(s.initialPhases, nSlots) ? 0 : 1;
    st |= s.keptOrder.allocated() ? 0 : s.keptOrder.Allocate(nSlots);
    st |= s.keptValue.allocated() ? 0 : s.keptValue.Allocate(nSlots, 0.0f);
    if (st != 0) ReportAllocationFailure("initialPhases Allocation Error", MessageUnit::StandardOutput);
    s.allocated = true;
    Z slot = 0;
    for (TrialPhaseSet& t : s.initialPhases) {
        ++slot;
        st |= t.figures.Allocate(NumTrialFigures);
        st |= t.packedPhases.Allocate(nRefl, 0);
        s.keptOrder(slot) = static_cast<int32_t>(slot);
    }
    if (st != 0) ReportAllocationFailure("initialPhases Allocation Error", MessageUnit::StandardOutput);
}

void KeepTrialPhases(int32_t mode, int32_t slot, TrialFigures& figures, Array1<float>& weights,
                     Array1<int32_t>& phases) {
    TrialPhaseSet& t = InitialPhases.Slot(slot);
    const Z n = std::min({Extent(InitialPhases.nInitialRefl), weights.size(), phases.size(), t.packedPhases.size()});
    if (mode == 1) {
        for (Z k = 1; k <= NumTrialFigures; ++k) t.figures(k) = figures[k - 1];
        for (Z i = 1; i <= n; ++i) {
            weights(i) = std::min(weights(i), 1.0f);
            t.packedPhases(i) = NintAway(static_cast<double>(weights(i)) * 1000000.0) * 512 + phases(i);
        }
        return;
    }
    for (Z k = 1; k <= NumTrialFigures; ++k) figures[k - 1] = t.figures(k);
    for (Z i = 1; i <= n; ++i) {
        const int32_t p = t.packedPhases(i);
        phases(i) = p % 512;
        weights(i) = static_cast<float>(p / 512) / 1000000.0f;
    }
}

void StoreKeptValues(const Array1<float>& values, const Array1<int32_t>& order, int32_t n) {
    InitialPhasesStore& s = InitialPhases;
    s.nKeptInitial = std::min(n, s.nKeptInitial);
    const Z m = std::min({Extent(s.nKeptInitial), values.size(), order.size(), s.keptValue.size()});
    for (Z i = 1; i <= m; ++i) {
        s.keptValue(i) = values(i);
        s.keptOrder(i) = order(i);
    }
}

void FetchKeptValues(Array1<float>& values, Array1<int32_t>& order, int32_t& count) {
    InitialPhasesStore& s = InitialPhases;
    count = s.nKeptInitial;
    if (count <= 0) return;
    const Z m = std::min({Extent(count), values.size(), order.size(), s.keptValue.size()});
    for (Z i = 1; i <= m; ++i) {
        values(i) = s.keptValue(i);
        order(i) = s.keptOrder(i);
    }
    SetStatusFlag(FlagKeptInitialPhases);
}

} // namespace vek
