#include "core/phasing/SigmaAWeighting.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/util/Listing.h"

namespace vek {

SigmaASettingsBlock SigmaASettings;
SigmaAServicesBlock SigmaAServices;

bool ComputeSigmaAWeights(int32_t mode, int32_t flag) {
    auto& S = SigmaASettings;
    auto& C = ReflectionCounts;
    if (!SigmaAServices.SigmaACycles) {
        WriteListing(" SigmaA cycles: not available in this build");
        return false;
    }
    const int32_t verbose = FomInputs.VerboseListing;
    const std::vector<int32_t> backup(Riflessi.phaseCurrent.vec());
    if (FomInputs.ReferencePhasesFlag > 0 && SigmaAServices.ShiftPhasesToReferenceOrigin)
        SigmaAServices.ShiftPhasesToReferenceOrigin(C.nrefl);
    const int32_t nrefl = C.nrefl;
    if (S.MrSubsetActive) C.nrefl = S.MrReflectionCount;
    if (S.SigmaCutSetting < 1) S.IgnoreSigmas = 1;
    else if (FomInputs.VldStrategy == 0) S.IgnoreSigmas = 0;
    if (S.IgnoreSigmasForced == 1) S.IgnoreSigmas = 1;
    if (C.DerivativeKind != 0 && ReflectionStoreSize.nreflDim > 0) {
        S.InitialPhaseColumn = Riflessi.phaseCurrent.vec();
        S.CalcAmplitudeSave = Riflessi.phaseWeight.vec();
    }
    SigmaAServices.SigmaACycles(mode, flag);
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
