#include "core/density/EdmCycleState.h"

namespace vek {

EdmCycleStateBlock EdmCycleState;

namespace {

template <class F> void EachArray(EdmCycleArraysSet& a, F f) {
    f(a.TrueDiffAmp);
    f(a.DiffCoef);
    f(a.FobsStart);
    f(a.Ecalc);
    f(a.ErrScaled);
    f(a.TrueDiffPhase);
    f(a.DiffPhase);
    f(a.SelWeight);
    f(a.FomCycle);
    f(a.FcalcScaled);
    f(a.PhaseCalc);
    f(a.DiffAmp);
    f(a.PhaseCurCopy);
    f(a.PhaseKeep);
    f(a.FcalcKeep2);
    f(a.FomKeep);
}

} // namespace

void AllocEdmCycleArrays(EdmCycleArraysSet& a, int32_t mode, int64_t n) {
    if (mode == 1) {
        int st = 0;
        EachArray(a, [&](auto& x) {
            if (!x.allocated()) st |= x.Allocate(n);
        });
        if (st != 0) ReportAllocationFailure("EdmCycleArrays Allocation Error", MessageUnit::Listing);
        return;
    }
    EachArray(a, [](auto& x) {
        if (x.allocated()) x.Release();
    });
}

} // namespace vek
