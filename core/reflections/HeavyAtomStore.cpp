// The heavy-atom data in the reflection store: the per-reflection columns
// of HeavyAtomData read from and written to Riflessi, the store rewritten
// in the order of the E sort, and the cell content rebuilt from its symbols
// with the estimated heavy-atom counts.
#include <algorithm>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/Normalisation.h"

namespace vek {

namespace {

size_t U(int i) { return static_cast<size_t>(i); }

} // namespace

bool RiflessiHoldsDerivatives(int n, int nd) {
    const auto& R = Riflessi;
    return n > 0 && nd >= 1 && R.Capacity() >= n && R.GroupBAllocated() && static_cast<int64_t>(R.aux50.cols()) >= nd &&
           static_cast<int64_t>(R.aux50.rows()) >= n;
}

bool LoadHeavyAtomDataFromRiflessi() {
    auto& d = HeavyAtomData;
    const auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl, nd = d.NDeriv;
    if (!RiflessiHoldsDerivatives(n, nd)) return false;
    d.Allocate(n, nd);
    for (int i = 1; i <= n; ++i) {
        const size_t ii = U(i);
        d.H(i) = R.hkl(1, ii), d.K(i) = R.hkl(2, ii), d.L(i) = R.hkl(3, ii);
        d.Rho(i) = R.sinTheta2(ii);
        d.Epsilon(i) = R.epsilon(ii) > 0 ? R.epsilon(ii) : 1.0f;
        d.Multiplicity(i) = std::max(1, R.multiplicity(ii));
        d.PhaseCode(i) = R.phaseCode(ii) == 1 ? 1 : 2;
        d.FNative(i) = R.aux56(ii);
        d.SigFNative(i) = R.aux57(ii).f();
        for (int k = 1; k <= nd; ++k) {
            d.FDeriv(i, k) = R.aux50(ii, U(k)).f();
            d.SigFDeriv(i, k) = R.aux51(ii, U(k)).f();
        }
    }
    return true;
}

void StoreHeavyAtomDataInRiflessi() {
    const auto& d = HeavyAtomData;
    auto& R = Riflessi;
    const int n = d.nrefl, nd = d.NDeriv;
    if (!RiflessiHoldsDerivatives(n, nd)) return;
    for (int i = 1; i <= n; ++i) {
        const size_t ii = U(i);
        R.aux56(ii) = d.FNative(i);
        R.aux57(ii) = Word4::FromReal(d.SigFNative(i));
        for (int k = 1; k <= nd; ++k) {
            const size_t kk = U(k);
            R.aux50(ii, kk) = Word4::FromReal(d.FDeriv(i, k));
            R.aux51(ii, kk) = Word4::FromReal(d.SigFDeriv(i, k));
            R.aux53(ii, kk) = Word4::FromReal(d.FhEst(i, k));
            R.aux54(ii, kk) = Word4::FromReal(d.SigFhEst(i, k));
            R.aux55(ii, kk) = Word4::FromReal(d.EhDeriv(i, k));
        }
        // the working arrays: the absolute native data; E still holds the
        // heavy-atom values of the last derivative
        R.fObs(ii) = d.FNative(i);
        R.sigmaF(ii) = d.SigFNative(i);
        R.eObs(ii) = nd >= 1 ? d.EhDeriv(i, nd) : R.eObs(ii);
        R.eOrder(ii) = i;
        R.reflSelect(ii) = i;
    }
}

void StoreReflectionsInOrder() {
    auto& R = Riflessi;
    auto& N = RiflessiNew;
    const auto& C = ReflectionCounts;
    const int n = C.nrefl;
    if (n <= 0 || R.Capacity() < n) return;
    std::vector<int32_t> order(U(std::max(n, C.NStored)) + 1);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    for (int i = 1; i <= n; ++i) {
        const int j = R.eOrder(U(i));
        if (j >= 1 && j <= n) order[U(i)] = j;
    }
    // the derivative columns follow the order
    const int nd = R.GroupBAllocated() ? static_cast<int>(R.aux50.cols()) : 0;
    if (nd > 0 && static_cast<int64_t>(R.aux50.rows()) >= n) {
        auto permute = [&](auto& column) {
            std::vector<Word4> copy(U(n) + 1);
            for (int k = 1; k <= nd; ++k) {
                for (int i = 1; i <= n; ++i) copy[U(i)] = column(U(order[U(i)]), U(k));
                for (int i = 1; i <= n; ++i) column(U(i), U(k)) = copy[U(i)];
            }
        };
        permute(R.aux50), permute(R.aux51), permute(R.aux52), permute(R.aux53), permute(R.aux54), permute(R.aux55);
        std::vector<float> f(U(n) + 1);
        std::vector<Word4> s(U(n) + 1);
        for (int i = 1; i <= n; ++i) f[U(i)] = R.aux56(U(order[U(i)])), s[U(i)] = R.aux57(U(order[U(i)]));
        for (int i = 1; i <= n; ++i) R.aux56(U(i)) = f[U(i)], R.aux57(U(i)) = s[U(i)];
        // |FH|, its uncertainty and the heavy-atom E go to the stored list
        if (N.Exists() && N.RnDerivative1.allocated() && static_cast<int64_t>(N.RnDerivative1.rows()) >= n) {
            const int m = std::min(nd, static_cast<int>(N.RnDerivative1.cols()));
            for (int i = 1; i <= n; ++i)
                for (int k = 1; k <= m; ++k) {
                    N.RnDerivative1(U(i), U(k)) = R.aux53(U(i), U(k)).f();
                    N.RnDerivative2(U(i), U(k)) = R.aux54(U(i), U(k)).f();
                    N.RnDerivative3(U(i), U(k)) = R.aux55(U(i), U(k)).f();
                }
        }
    }
    if (N.Exists() && ReflectionDataState != 0 && static_cast<int64_t>(N.Capacity()) >= C.NStored) StoreBackReflections(order);
    for (int i = 1; i <= n; ++i) R.eOrder(U(i)) = i;
}

void RefreshCellContent(int& status) {
    const CrystalDataBlock keep = CrystalData;
    const int32_t keepPhase = CurrentPhase, keepValid = CrystalDataValid;
    SaveCrystalPhase();
    RebuildCurrentPhase(status);
    if (status != 0) {
        // no element file: the content stays as it is, counts included
        CrystalData = keep;
        CurrentPhase = keepPhase;
        CrystalDataValid = keepValid;
        SaveCrystalPhase();
    }
}

} // namespace vek
