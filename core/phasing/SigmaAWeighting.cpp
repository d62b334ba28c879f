#include "core/phasing/SigmaAWeighting.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/SigmaAShells.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/util/Listing.h"

namespace vek {

SigmaASettingsBlock SigmaASettings;
SigmaAServicesBlock SigmaAServices;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// col itself when it holds need entries, else a copy padded with zeros.
template <class T> const Array1<T>& Covering(const Array1<T>& col, std::size_t need, Array1<T>& pad) {
    if (col.size() >= need) return col;
    pad.assign(need, T());
    std::copy(col.vec().begin(), col.vec().end(), pad.vec().begin());
    return pad;
}

template <class T> Array1<T> FromVector(const std::vector<T>& v, std::size_t need) {
    Array1<T> a(std::max(need, v.size()));
    std::copy(v.begin(), v.end(), a.vec().begin());
    return a;
}

// The shell table of the working set, set up when it does not cover the
// n reflections of the call. False when its arrays cannot be had.
bool ShellsCovering(int32_t n) {
    auto& T = SigmaAShells;
    if (T.Held && T.ShellCount > 0 && T.ShellOf.size() >= U(n)) return true;
    if (!SigmaAShellWeights(1)) return false;
    if (T.ShellOf.size() >= U(n) && T.ShellCount > 0) return true;
    // The working set is shorter than the reflections of the call: shells of
    // these n reflections.
    Array1<float> s(U(n));
    for (int32_t i = 1; i <= n; ++i) {
        const float s2 = U(i) <= Riflessi.sinTheta2.size() ? Riflessi.sinTheta2(U(i)) : 0.0f;
        s(U(i)) = std::sqrt(std::max(s2, 0.0f));
    }
    T.ShellCount = SigmaAShellCountFor(n);
    Array2<float> windows;
    SigmaAByShell(windows, T.ShellLimit, T.ShellOf, s, n, T.ShellCount, 1);
    T.Held = true;
    return true;
}

// The engine of core/density on the store's columns: observed amplitudes,
// sigmas, |E|, restriction codes, epsilon, the calculated amplitudes, the
// reference phases, the current phases and weights, the initial phases and
// weights of the combination; the four per-reflection results go to the
// sigmaA columns of SigmaASettings.
void CyclesOnStore(int32_t mode, int32_t flag) {
    auto& S = SigmaASettings;
    auto& R = Riflessi;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    std::size_t storeNeed = U(n);
    if (SigmaAInputs.IndexedList && SigmaAInputs.StorePosition) {
        const auto& pos = *SigmaAInputs.StorePosition;
        for (std::size_t i = 1; i <= std::min(U(n), pos.size()); ++i)
            storeNeed = std::max(storeNeed, U(std::max(pos(i), 0)));
    }
    Array1<float> pFo, pSig, pEo, pEps, pFc;
    Array1<int32_t> pCode, pRef;
    const auto& fo = Covering<float>(R.fObs, U(n), pFo);
    const auto& sig = Covering<float>(R.sigmaF, U(n), pSig);
    const auto& eo = Covering<float>(R.eObs, U(n), pEo);
    const auto& code = Covering<int32_t>(R.phaseCode, U(n), pCode);
    const auto& eps = Covering<float>(R.epsilon, storeNeed, pEps);
    const auto& fc = Covering<float>(S.CalcColumn ? *S.CalcColumn : R.fCalc, U(n), pFc);
    const auto& ref = Covering<int32_t>(R.phase2, storeNeed, pRef);
    // Phases and weights are written back; short columns go through copies.
    const bool phasesFit = R.phaseCurrent.size() >= storeNeed, weightsFit = R.phaseWeight.size() >= U(n);
    Array1<int32_t> phaseCopy;
    Array1<float> weightCopy;
    if (!phasesFit) Covering<int32_t>(R.phaseCurrent, storeNeed, phaseCopy);
    if (!weightsFit) Covering<float>(R.phaseWeight, U(n), weightCopy);
    Array1<int32_t>& phases = phasesFit ? R.phaseCurrent : phaseCopy;
    Array1<float>& weights = weightsFit ? R.phaseWeight : weightCopy;
    const Array1<int32_t> init = FromVector(S.InitialPhaseColumn, U(n));
    const Array1<float> fomInit = FromVector(S.CalcAmplitudeSave, U(n));
    for (auto* col : {&S.SigmaAColumnA, &S.SigmaAColumnB, &S.SigmaAValue, &S.SigmaAColumnC})
        if (col->size() < U(n)) col->resize(U(n), 0.0f);
    SigmaAControl.UnitErrors = S.IgnoreSigmas;
    SigmaACycles(mode, fo, sig, eo, code, eps, fc, ref, phases, weights, init, fomInit, S.SigmaAColumnA, S.SigmaAColumnB,
                 S.SigmaAValue, S.SigmaAColumnC, ReflectionStoreSize.nreflDim, n, S.KeepCombinedPhases,
                 FomInputs.VerboseListing, flag);
    if (!phasesFit) std::copy_n(phaseCopy.vec().begin(), R.phaseCurrent.size(), R.phaseCurrent.vec().begin());
    if (!weightsFit) std::copy_n(weightCopy.vec().begin(), R.phaseWeight.size(), R.phaseWeight.vec().begin());
}

} // namespace

bool ComputeSigmaAWeights(int32_t mode, int32_t flag) {
    auto& S = SigmaASettings;
    auto& C = ReflectionCounts;
    const int32_t verbose = FomInputs.VerboseListing;
    const std::vector<int32_t> backup(Riflessi.phaseCurrent.vec());
    const int32_t nrefl = C.nrefl;
    if (S.MrSubsetActive) C.nrefl = S.MrReflectionCount;
    if (!SigmaAServices.SigmaACycles && !ShellsCovering(C.nrefl)) {
        C.nrefl = nrefl;
        return false;
    }
    if (FomInputs.ReferencePhasesFlag > 0 && SigmaAServices.ShiftPhasesToReferenceOrigin)
        SigmaAServices.ShiftPhasesToReferenceOrigin(nrefl);
    if (S.SigmaCutSetting < 1) S.IgnoreSigmas = 1;
    else if (FomInputs.VldStrategy == 0) S.IgnoreSigmas = 0;
    if (S.IgnoreSigmasForced == 1) S.IgnoreSigmas = 1;
    if (C.DerivativeKind != 0 && ReflectionStoreSize.nreflDim > 0) {
        S.InitialPhaseColumn = Riflessi.phaseCurrent.vec();
        S.CalcAmplitudeSave = Riflessi.phaseWeight.vec();
    }
    if (SigmaAServices.SigmaACycles) SigmaAServices.SigmaACycles(mode, flag);
    else CyclesOnStore(mode, flag);
    if (S.MrSubsetActive) C.nrefl = nrefl;
    if (S.KeepCombinedPhases == 0) Riflessi.phaseCurrent.vec() = backup;
    FomInputs.VerboseListing = verbose;
    return true;
}

void NormaliseWithCurve(int32_t first, int32_t last) {
    auto& S = SigmaASettings;
    if (last < first) return;
    const float c = std::max(1.0f, SymmetryData.latticeMultiplicity);
    const float K = ReflectionCounts.WilsonK, B = ReflectionCounts.WilsonB;
    const std::size_t need = static_cast<std::size_t>(last);
    if (S.CalcNormAmplitude.size() < need) S.CalcNormAmplitude.resize(need, 0.0f);
    for (int32_t i = std::max(first, 1); i <= last; ++i) {
        const auto u = static_cast<std::size_t>(i - 1);
        if (u >= S.CalcAmplitude.size() || static_cast<std::size_t>(i) > Riflessi.sinTheta2.size()) continue;
        const float s2 = Riflessi.sinTheta2(static_cast<std::size_t>(i));
        const float sigma = InterpolateCurve(HeavyAtomData.MeanIntensityCurve, s2);
        const float eps = u < S.ReflEpsilon.size() ? S.ReflEpsilon[u] : 1.0f;
        const float F = S.CalcAmplitude[u];
        const float e2 = sigma * eps > 0 ? (F * F / c) / (sigma * eps) * K * std::exp(2.0f * B * s2) : 0.0f;
        S.CalcNormAmplitude[u] = std::sqrt(std::max(e2, 0.0f));
    }
}

} // namespace vek
