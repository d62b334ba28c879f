#include "core/density/EdmWorkArrays.h"

#include <algorithm>

#include "core/data/ReflectionBlocks.h"

namespace vek {

EdmWorkArraysSet EdmWork;
EdmWorkSizesBlock EdmWorkSizes;

namespace {

template <class F> void EachArray(EdmWorkArraysSet& a, F f) {
    f(a.StartPhases), f(a.StartWeights), f(a.EdmPhaseCopy), f(a.EoUsed), f(a.EcUsed), f(a.SavedWeights);
    f(a.SavedPhases), f(a.VldObsTerm), f(a.VldModelTerm), f(a.DedmRealWork), f(a.EdmWork2);
    f(a.StartWeightsCopy), f(a.StartPhasesCopy), f(a.Spare1), f(a.PerturbPhases), f(a.PerturbRealWork);
    f(a.PerturbIntWork), f(a.PTerm), f(a.Spare2), f(a.QPhases), f(a.QAmplitudes), f(a.UnitWeights);
    f(a.CompareWeights), f(a.PWeights), f(a.PPhases), f(a.FinalEdmRealWork), f(a.WorkingAmplitudes);
    f(a.SigmaAVariance), f(a.SigmaAFom), f(a.SigmaAShellFactor);
}

} // namespace

int32_t SaveReflectionArrays(int32_t mode) {
    if (mode == 1) {
        const int64_t n = std::max<int64_t>(0, ReflectionStoreSize.nreflDim);
        int st = 0;
        EachArray(EdmWork, [&](auto& x) {
            if (x.allocated() && static_cast<int64_t>(x.size()) != n) st |= x.Release();
            if (!x.allocated()) st |= x.Allocate(n);
        });
        if (st != 0) ReportAllocationFailure("SaveReflectionArrays Allocation error", MessageUnit::Listing);
        EachArray(EdmWork, [](auto& x) { x.fill(0); });
        return 0;
    }
    int32_t status = 0;
    EachArray(EdmWork, [&](auto& x) {
        if (status != 0 || !x.allocated()) return;
        status = x.Release();
    });
    return status;
}

} // namespace vek
