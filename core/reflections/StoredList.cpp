#include "core/reflections/StoredList.h"

#include <algorithm>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

LoaderResultsBlock LoaderResults;

namespace {

// Derivative columns the stored list holds (0 when not allocated).
int N_DerivativeColumns() {
    const auto& N = RiflessiNew;
    return N.RnDerivative1.allocated() && N.RnDerivative2.allocated() && N.RnDerivative3.allocated()
               ? static_cast<int>(N.RnDerivative1.cols())
               : 0;
}

// The derivative whose columns a mode-3 load takes (the heavy-atom
// section's current one, else the first); 0 for other data or when the
// stored list holds no derivative columns.
int CurrentDerivative() {
    const auto& C = ReflectionCounts;
    const int nd = std::min(C.DataSetCount - 1, N_DerivativeColumns());
    if (C.DerivativeKind != 2 || nd < 1) return 0;
    const int d = HeavyAtomData.IDeriv;
    return d >= 1 && d <= nd ? d : 1;
}

} // namespace

void AddGeneratedReflections(int npq, int& status) {
    auto& C = ReflectionCounts;
    const int onEntry = static_cast<int>(ReflectionWorkFile.entries.size());
    C.NStored = C.numbgen + npq;
    ReflectionStoreSize.nreflDim = C.NStored;
    C.nObserved = npq - C.NAdded;
    C.ObservationThreshold = C.RadiationKind == 2 ? 0.0f : 3.0f;
    C.WilsonB = 3.0f;
    C.WilsonK = -99.0f;
    C.KeyConstants[0] = 1024;
    C.KeyConstants[1] = 1048576;
    C.KeyConstants[2] = 1073741824;
    C.KeyConstants[3] = 512;
    C.FSelect = 0.0f;
    C.nUnobserved = 0;
    C.nRejected = 0;
    // Derivative data: one column of each derivative array per derivative.
    const int nd = C.DerivativeKind == 2 ? std::min(ReflectionWorkFile.derivatives, 4) : 0;
    if (nd > 0) {
        ReflectionStoreSize.ExtraColumnCount = nd;
        C.DataSetCount = 1 + nd;
    }
    AllocRiflessiNew(2);
    AllocRiflessiNew(1);
    const bool derivativeColumns = nd > 0 && N_DerivativeColumns() >= nd;
    // Sigmas still to be derived are derived below; the saved counts
    // already describe the list as built, so a later restore does not ask
    // for the derivation again.
    const bool deriveSigmas = C.SigmaState < 0;
    if (deriveSigmas) C.SigmaState = 1;
    const int keep = C.nrefl;
    C.nrefl = npq - C.NAdded;
    SaveReflectionCounts();
    C.nrefl = keep;
    auto& N = RiflessiNew;
    int k = 0;
    const int items = std::min(onEntry, C.nrefl > 0 ? C.nrefl : 0);
    for (int item = 1; item <= items; ++item) {
        const WorkEntry& e = ReflectionWorkFile.entries[static_cast<std::size_t>(item - 1)];
        if (e.f < 0) continue;
        ++k;
        if (k > N.Capacity()) break;
        const auto kk = static_cast<std::size_t>(k);
        int h, kx, l;
        UnpackHklKey(e.key, h, kx, l);
        N.RnIndices(1, kk) = h;
        N.RnIndices(2, kk) = kx;
        N.RnIndices(3, kk) = l;
        N.RnFObs(kk) = e.f;
        N.RnValue2(kk) = e.i;
        float sf = e.sigF, si = e.sigI;
        if (deriveSigmas) {
            sf = std::sqrt(std::max(0.0f, e.f));
            si = std::sqrt(std::max(0.0f, e.i));
        }
        if (std::fabs(sf) < 0.001f) sf = 0.1f;
        N.RnSigmaF(kk) = sf;
        N.RnSigma2(kk) = si;
        N.RnS2(kk) = e.s2;
        N.RnPhaseCode(kk) = e.code;
        N.RnPhase2(kk) = e.phase;
        N.RnEObs(kk) = static_cast<float>(keep - k + 1);
        N.RnColumn7(kk) = Word4{};
        N.RnColumn13(kk) = Word4{};
        N.RnFCalc(kk) = 0.0f;
        N.RnWeight(kk) = 0.0f;
        N.RnPhase(kk) = 0;
        N.RnReflTag(kk) = 0;
        if (derivativeColumns)
            for (int g = 1; g <= nd; ++g) {
                const auto gg = static_cast<std::size_t>(g);
                N.RnDerivative1(kk, gg) = e.der[3 * (gg - 1)];
                N.RnDerivative2(kk, gg) = e.der[3 * (gg - 1) + 1];
                N.RnDerivative3(kk, gg) = e.der[3 * (gg - 1) + 2];
            }
    }
    C.nrefl = k;
    if (npq != C.nrefl - C.numbgen) {
        WriteListing(ListWrite({"nrefl,numbgen,nrefl-numbgen,npq, Added", C.nrefl, C.numbgen, C.nrefl - C.numbgen, npq, C.NAdded}));
        ShowMessage("ERROR", "Internal inconsistency in the reflection list (Errore NPQ): the data section ends.", 8);
        status = -1;
    }
}

namespace {

void CopyEntry(int to, int from, float scale) {
    auto& N = RiflessiNew;
    auto& W = Riflessi;
    const auto i = static_cast<std::size_t>(from), j = static_cast<std::size_t>(to);
    W.reflTag(j) = N.RnReflTag(i);
    int hkl[3] = {N.RnIndices(1, i), N.RnIndices(2, i), N.RnIndices(3, i)};
    for (int c = 1; c <= 3; ++c) W.hkl(static_cast<std::size_t>(c), j) = hkl[c - 1];
    float eps = 1;
    int mult = 1;
    ReflectionEpsilon(hkl, eps, mult);
    W.epsilon(j) = eps;
    W.multiplicity(j) = mult;
    W.eObs(j) = N.RnEObs(i);
    W.fObs(j) = N.RnFObs(i) * scale;
    W.phase2(j) = N.RnPhase2(i);
    W.phaseCode(j) = N.RnPhaseCode(i);
    W.sigmaF(j) = N.RnSigmaF(i) * scale;
    W.fCalc(j) = N.RnFCalc(i);
    W.phaseCurrent(j) = N.RnPhase(i);
    W.sinTheta2(j) = N.RnS2(i);
    W.phaseWeight(j) = N.RnWeight(i);
    W.aux29(j) = N.RnValue2(i);
    W.aux30(j) = Word4::FromReal(N.RnSigma2(i));
}

// The distinct equivalents of (h, k, l) under the operators of the current
// group (Friedel mates count once), first occurrence kept, with the phase
// carried along: phi(hR) = phi(h) - 360 h.t, negated for an inverted one.
// normalise: give the equivalents in the half whose first non-zero index
// is positive (else as the operators give them).
} // namespace

std::vector<Equivalent> ReflectionEquivalents(int h, int k, int l, double phase, bool normalise, bool negatePhase) {
    std::vector<Equivalent> list;
    std::vector<int64_t> keys;
    const int n = std::max(1, TrueOperatorCount());
    for (int i = 1; i <= n; ++i) {
        const Vec3i e = TrueOperatorCount() > 0 ? ImageOfIndex(Vec3i{h, k, l}, SymmetryData.rot(i)) : Vec3i{h, k, l};
        Vec3i q = e;
        int sign = 1;
        for (int j = 1; j <= 3; ++j) {
            if (q(j) > 0) break;
            if (q(j) < 0) {
                q = Vec3i{-q(1), -q(2), -q(3)};
                sign = -1;
                break;
            }
        }
        const int64_t key = (static_cast<int64_t>(q(1)) * 2048 + q(2)) * 2048 + q(3);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        double ht = 0;
        if (TrueOperatorCount() > 0)
            ht = h * static_cast<double>(SymmetryData.trans(i)(1)) + k * static_cast<double>(SymmetryData.trans(i)(2)) +
                 l * static_cast<double>(SymmetryData.trans(i)(3));
        const int shifted = static_cast<int>(std::lround(phase - 360.0 * ht));
        const int s = negatePhase ? sign : 1;
        const int ph = ((s * shifted) % 360 + 36000) % 360;
        const Vec3i out = normalise ? q : e;
        list.push_back({out(1), out(2), out(3), ph, i, sign});
    }
    return list;
}

void LoadReflectionArrays(int& status, int mode) {
    auto& C = ReflectionCounts;
    auto& L = LoaderResults;
    status = 0;
    L.NStrong = 0;
    ReflLimits.MaxS2 = 0.0f;
    RestoreReflectionCounts();
    if (ReflectionDataState == 0 || !RiflessiNew.Exists()) {
        ShowMessage("ERROR", "No reflections supplied !!!", 8);
        status = -1;
        return;
    }
    // Derivative data in mode 3: the counts of the current derivative's
    // heavy-atom normalisation.
    const int derivative = CurrentDerivative();
    if (mode == 3 && derivative > 0) {
        const auto& st = HeavyAtomData.DerivStats(static_cast<std::size_t>(derivative));
        if (st[4] > 0) {
            C.NPhasing = static_cast<int32_t>(st[0]);
            C.NWeak = static_cast<int32_t>(st[1]);
            C.WilsonB = st[3];
            C.WilsonK = st[4];
        }
    }
    const bool p1 = ReflLimits.ExpandToP1 == 1;
    const int nops = std::max(1, TrueOperatorCount());
    if (p1) {
        C.NStored = C.nrefl;
        C.numbgen = 0;
        ReflectionStoreSize.nreflDim = C.NStored * nops;
    } else {
        ReflectionStoreSize.nreflDim = C.NStored;
    }
    if (Riflessi.Capacity() < ReflectionStoreSize.nreflDim) AllocRiflessi(1);
    auto& N = RiflessiNew;
    auto& W = Riflessi;
    const float rootK = C.WilsonK > 0 ? std::sqrt(C.WilsonK) : 1.0f;
    switch (mode) {
    case 1:
    case 4:
    case 5:
    case 6: {
        const float s = mode == 4 ? rootK : 1.0f;
        for (int i = 1; i <= C.NStored; ++i) {
            CopyEntry(i, i, s);
            if (mode == 1 ? i <= C.nrefl : true) ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(static_cast<std::size_t>(i)));
        }
        if (mode == 1 && C.DerivativeKind == 2 && W.GroupBAllocated()) {
            // The native data beside the derivative ones, and every
            // derivative's value, sigma and E.
            const int nd = std::min({C.DataSetCount - 1, N_DerivativeColumns(), static_cast<int>(W.aux50.cols())});
            for (int i = 1; i <= C.NStored && static_cast<int64_t>(i) <= static_cast<int64_t>(W.aux56.size()); ++i) {
                const auto ii = static_cast<std::size_t>(i);
                W.aux56(ii) = N.RnFObs(ii);
                W.aux57(ii) = Word4::FromReal(N.RnSigmaF(ii));
                for (int g = 1; g <= nd; ++g) {
                    const auto gg = static_cast<std::size_t>(g);
                    W.aux50(ii, gg) = Word4::FromReal(N.RnDerivative1(ii, gg));
                    W.aux51(ii, gg) = Word4::FromReal(N.RnDerivative2(ii, gg));
                    W.aux52(ii, gg) = Word4::FromReal(N.RnDerivative3(ii, gg));
                }
            }
        }
        if (mode == 4) L.NSelected = C.nrefl;
        if (mode == 6) L.NSelected = static_cast<int32_t>(0.7 * C.nrefl);
        break;
    }
    case 2: {
        const float s = C.DerivativeKind == 0 ? rootK : 1.0f;
        const int count = p1 ? C.NStored : C.nrefl;
        int p = 0;
        for (int i = 1; i <= count; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            W.reflTag(ii) = N.RnReflTag(ii);
            std::vector<Equivalent> list;
            if (p1) list = ReflectionEquivalents(N.RnIndices(1, ii), N.RnIndices(2, ii), N.RnIndices(3, ii), N.RnPhase2(ii), true, true);
            else list.push_back({N.RnIndices(1, ii), N.RnIndices(2, ii), N.RnIndices(3, ii), N.RnPhase2(ii), 1, 1});
            const int first = p + 1;
            for (const Equivalent& e : list) {
                const auto pp = static_cast<std::size_t>(++p);
                W.hkl(1, pp) = e.h;
                W.hkl(2, pp) = e.k;
                W.hkl(3, pp) = e.l;
                W.phase2(pp) = e.phase;
                W.eObs(pp) = N.RnEObs(ii);
                W.fObs(pp) = N.RnFObs(ii) * s;
                W.phaseCode(pp) = p1 ? 1 : N.RnPhaseCode(ii);
                W.sigmaF(pp) = N.RnSigmaF(ii) * s;
                W.sinTheta2(pp) = N.RnS2(ii);
                W.aux29(pp) = N.RnValue2(ii);
                W.aux30(pp) = Word4::FromReal(N.RnSigma2(ii));
                W.aux20(pp) = first;
                ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(ii));
            }
        }
        // The count written, which duplicate equivalents make smaller than
        // the full expansion.
        C.nrefl = p1 ? p : C.nrefl;
        break;
    }
    case 3:
    case 33: {
        const bool m33 = mode == 33;
        const float s = (m33 || C.DerivativeKind == 0) ? rootK : 1.0f;
        const bool expand = p1 && !m33;
        if (!m33) {
            if (p1) C.nrefl = C.NStored;
            else if (C.numbgen == 0) C.nrefl = C.NStored - C.NAdded;
        }
        L.NSelected = 0;
        struct Produced {
            int entry;
            Equivalent eq;
        };
        std::vector<Produced> selected, unselected;
        std::vector<int> stays; // generated reflections keep their position
        for (int i = 1; i <= C.NStored; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const bool measured = i <= C.nrefl;
            const bool fromDerivative = !m33 && measured && derivative > 0;
            const auto dd = static_cast<std::size_t>(std::max(1, derivative));
            const float e = (!m33 && !measured) ? -1.0f : fromDerivative ? N.RnDerivative3(ii, dd) : N.RnEObs(ii);
            const float f = (!m33 && !measured) ? -1.0f : fromDerivative ? N.RnDerivative1(ii, dd) : N.RnFObs(ii);
            if (measured) ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(ii));
            bool sel = false;
            if (m33 && !measured) {
                stays.push_back(i);
                continue;
            }
            if (!m33 && C.DerivativeKind != 0) sel = true;
            if (e >= 0.8f && (m33 || i <= 9999999)) {
                sel = true;
                ++L.NStrong;
            }
            if (i <= L.NESelect && e > L.ESelect) sel = true;
            if (f > C.FSelect) sel = true;
            if (!sel && !measured) {
                stays.push_back(i);
                continue;
            }
            std::vector<Equivalent> list;
            if (expand) list = ReflectionEquivalents(N.RnIndices(1, ii), N.RnIndices(2, ii), N.RnIndices(3, ii), N.RnPhase2(ii), false, false);
            else list.push_back({N.RnIndices(1, ii), N.RnIndices(2, ii), N.RnIndices(3, ii), N.RnPhase2(ii), 1, 1});
            for (const Equivalent& q : list) (sel ? selected : unselected).push_back({i, q});
        }
        L.NSelected = static_cast<int32_t>(selected.size());
        // Unselected measured reflections follow in the reverse of the order
        // in which they were met.
        std::vector<Produced> order = selected;
        order.insert(order.end(), unselected.rbegin(), unselected.rend());
        std::vector<int> parent(static_cast<std::size_t>(C.NStored) + 1, 0);
        for (std::size_t pos = 1; pos <= order.size(); ++pos) {
            const Produced& pr = order[pos - 1];
            const auto pp = static_cast<std::size_t>(pos);
            CopyEntry(static_cast<int>(pos), pr.entry, s);
            if (expand) {
                W.hkl(1, pp) = pr.eq.h;
                W.hkl(2, pp) = pr.eq.k;
                W.hkl(3, pp) = pr.eq.l;
                W.phase2(pp) = pr.eq.phase;
                W.phaseCode(pp) = 1;
            }
            W.eObs(pp) = N.RnEObs(static_cast<std::size_t>(pr.entry));
            if (!m33 && derivative > 0 && pr.entry <= C.nrefl) {
                // F, sigma and E of the current derivative.
                const auto ee = static_cast<std::size_t>(pr.entry), dd = static_cast<std::size_t>(derivative);
                W.fObs(pp) = N.RnDerivative1(ee, dd) * s;
                W.sigmaF(pp) = N.RnDerivative2(ee, dd) * s;
                W.eObs(pp) = N.RnDerivative3(ee, dd);
            }
            W.aux20(pp) = pr.eq.sign * (100 * pr.eq.op + N.RnPhaseCode(static_cast<std::size_t>(pr.entry)));
            auto& par = parent[static_cast<std::size_t>(pr.entry)];
            if (par == 0 || static_cast<int>(pos) < par) par = static_cast<int>(pos);
        }
        for (std::size_t pos = 1; pos <= order.size(); ++pos)
            W.aux27(pos) = parent[static_cast<std::size_t>(order[pos - 1].entry)];
        for (int i : stays) {
            CopyEntry(i, i, m33 ? s : 1.0f);
            if (!m33) {
                W.fObs(static_cast<std::size_t>(i)) = -1.0f;
                W.eObs(static_cast<std::size_t>(i)) = -1.0f;
            }
        }
        if (!m33 && C.DerivativeKind != 0) L.NSelected = static_cast<int32_t>(0.7 * C.NStored);
        if (expand) {
            C.NPhasing = L.NESelect;
            L.NStrong = 0;
            for (int i = 1; i <= std::min(L.NSelected, static_cast<int32_t>(order.size())); ++i)
                if (W.eObs(static_cast<std::size_t>(i)) >= 0.8f) ++L.NStrong;
            C.nrefl = static_cast<int32_t>(order.size());
        }
        break;
    }
    case 10:
    case 11:
    case 12:
    case 13:
    case 14: {
        int p = 0;
        for (int i = 1; i <= C.NStored; ++i) {
            const int f = N.RnReflTag(static_cast<std::size_t>(i));
            const bool take = mode == 10 ? f == 0 : mode == 11 ? true : mode == 12 ? f != 1 : mode == 13 ? f >= 0 : f == 1;
            if (!take) continue;
            CopyEntry(++p, i, 1.0f);
            ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(static_cast<std::size_t>(i)));
        }
        L.NFiltered = p;
        break;
    }
    default: break;
    }
    L.NSelectedCopy = L.NSelected;
}

} // namespace vek
