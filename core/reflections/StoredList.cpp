#include "core/reflections/StoredList.h"

#include <algorithm>
#include <cmath>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

LoaderResultsBlock LoaderResults;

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
    AllocRiflessiNew(2);
    AllocRiflessiNew(1);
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
        if (C.SigmaState < 0) {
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
    }
    C.nrefl = k;
    if (C.SigmaState < 0) C.SigmaState = 1;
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

} // namespace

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
    if (ReflLimits.ExpandToP1 == 1) {
        C.NStored = C.nrefl;
        C.numbgen = 0;
    } else {
        ReflectionStoreSize.nreflDim = C.NStored;
    }
    if (Riflessi.Capacity() < C.NStored) AllocRiflessi(1);
    auto& N = RiflessiNew;
    const float rootK = C.WilsonK > 0 ? std::sqrt(C.WilsonK) : 1.0f;
    switch (mode) {
    case 1:
    case 4:
    case 5: {
        const float s = mode == 4 ? rootK : 1.0f;
        for (int i = 1; i <= C.NStored; ++i) {
            CopyEntry(i, i, s);
            if (mode == 1 ? i <= C.nrefl : true) ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(static_cast<std::size_t>(i)));
        }
        if (mode == 4) L.NSelected = C.nrefl;
        break;
    }
    case 3: {
        const float s = C.DerivativeKind == 0 ? rootK : 1.0f;
        if (C.numbgen == 0) C.nrefl = C.NStored - C.NAdded;
        L.NSelected = 0;
        int back = C.nrefl + 1;
        std::vector<int> order(static_cast<std::size_t>(C.NStored) + 1, 0);
        for (int i = 1; i <= C.NStored; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const float e = i > C.nrefl ? -1.0f : N.RnEObs(ii);
            const float f = i > C.nrefl ? -1.0f : N.RnFObs(ii);
            if (i <= C.nrefl) ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, N.RnS2(ii));
            bool selected = false;
            if (e >= 0.8f) {
                selected = true;
                ++L.NStrong;
            }
            if (i <= L.NESelect && e > L.ESelect) selected = true;
            if (f > C.FSelect) selected = true;
            int dest;
            if (selected) dest = ++L.NSelected;
            else if (i <= C.nrefl) dest = --back;
            else dest = i;
            order[static_cast<std::size_t>(dest)] = i;
        }
        // Unselected measured reflections follow the selected ones in the
        // reverse of their stored order.
        int p = L.NSelected;
        for (int b = back; b <= C.nrefl; ++b) order[static_cast<std::size_t>(++p)] = order[static_cast<std::size_t>(b)];
        for (int pos = 1; pos <= C.NStored; ++pos) {
            const int i = order[static_cast<std::size_t>(pos)];
            if (i <= 0) continue;
            CopyEntry(pos, i, s);
            if (i > C.nrefl) {
                Riflessi.fObs(static_cast<std::size_t>(pos)) = -1.0f;
                Riflessi.eObs(static_cast<std::size_t>(pos)) = -1.0f;
            }
        }
        break;
    }
    default: break;
    }
    L.NSelectedCopy = L.NSelected;
}

} // namespace vek
