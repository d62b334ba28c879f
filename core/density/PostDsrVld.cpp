#include "core/density/PostDsrVld.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmGridSetup.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace vek {

PostDsrStateBlock PostDsrState;
PostDsrServicesBlock PostDsrServices;

namespace {

// What the step changes for its duration, put back on every exit.
class PostDsrScope {
public:
    explicit PostDsrScope(bool raiseLarge) : raise_(raiseLarge) {
        auto& S = PostDsrState;
        first_ = S.firstIteration, last_ = S.lastIteration;
        large_ = S.largeCount, n_ = S.n;
        S.postDsrActive = 1;
    }
    ~PostDsrScope() {
        auto& S = PostDsrState;
        if (raise_) S.largeCount = large_, S.n = n_;
        S.firstIteration = first_, S.lastIteration = last_;
        S.postDsrActive = 0;
    }
    PostDsrScope(const PostDsrScope&) = delete;
    PostDsrScope& operator=(const PostDsrScope&) = delete;

private:
    bool raise_;
    int32_t first_ = 0, last_ = 0, large_ = 0, n_ = 0;
};

void Flush() { std::fflush(nullptr); }

void PhaseError(int label, int32_t n, int mode) {
    auto& R = Riflessi;
    if (n < 1) return;
    PhaseErrorVsReference(label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), mode);
}

} // namespace

void PostDSR_VLD(float& cc, int32_t& stopCode, int32_t& status) {
    auto& S = PostDsrState;
    const auto& X = PostDsrServices;
    auto& R = Riflessi;
    const auto& C = ReflectionCounts;
    status = 0, stopCode = 0, cc = 0;
    if (!X.RefinementCycle) {
        WriteListing(" Post-DSR VLD refinement: not available in this build.");
        status = -1;
        return;
    }
    const bool reference = C.PhasesPresent == 1;
    const bool raise = C.SizeClass == 7 && S.lowResolutionData == 0;
    PostDsrScope scope(raise);
    S.firstIteration = 1, S.lastIteration = 3, S.iterationPeriod = 3, S.iteration = 0;
    if (reference && S.dsrTrace == 1) {
        WriteListing("");
        WriteListing("      POSTDSR  MODULE ");
        WriteListing("");
    }
    if (raise) S.largeCount = std::max(S.largeCount, static_cast<int32_t>(0.15 * S.n));
    const int32_t n = std::max(S.n, 0);
    PhaseError(-1234, n, 1);
    const float deff = ResolutionState.effectiveResolution;
    const bool low = deff > 1.59f;
    S.mapCycleCount = low ? 1 : 5;
    S.keyMapCycle = low ? 2 : 3;
    float u = 1.0f;
    S.pass = 1;
    ++S.iteration;
    S.envelopeRadius = X.EnvelopeRadius ? X.EnvelopeRadius() : S.envelopeRadius;
    if (C.PhasesPresent > 0) WriteListing(ListWrite({"RAGGIO ENVELOPE =", S.envelopeRadius}));
    // Only the K strongest weights (ties at the K-th kept).
    for (std::size_t i = static_cast<std::size_t>(n) + 1; i <= R.phaseWeight.size(); ++i) R.phaseWeight(i) = 0.0f;
    if (n >= 1) KeepLargestWeights(n, std::clamp(S.largeCount, 1, n));
    if (S.mapCycle == 1 && S.phaseCompare != 0) {
        PhaseError(555, n, 0);
        const auto& E = PhaseErrorResult;
        WriteListing(FortranWrite("(10X,'Starting POSTDSR_VLD - Mean Phase Error ',F6.2,'  (',F6.2,')  over',I8,' reflections')",
                                  {E.MeanPhaseError, E.WeightedPhaseError, E.ComparedReflections}));
    }
    if (reference) Flush();
    auto cycle = [&]() {
        X.RefinementCycle(stopCode, status);
        if (status < 0 || stopCode == 1) return false;
        if (reference && X.ReferenceMapCorrelation) cc = X.ReferenceMapCorrelation(n);
        if (X.ShowProgressTitle) X.ShowProgressTitle();
        return true;
    };
    for (S.mapCycle = 1; S.mapCycle <= S.mapCycleCount; ++S.mapCycle) {
        S.percMap = low ? 0.05f : 0.035f;
        S.mapModType = low ? 2 : 1;
        if (!cycle()) return;
    }
    if (reference) Flush();
    S.negativeCycles = low ? 0 : 1;
    if (!low && C.SizeClass >= 4) {
        S.percMapNeg = 0.018f, S.mapModType = 3, S.percMap = 0.035f;
        const int32_t last = C.SizeClass == 7 ? S.mapCycleCount - 2 : S.mapCycleCount;
        for (S.mapCycle = S.mapCycleCount - 2; S.mapCycle <= last; ++S.mapCycle) {
            S.percMapNeg -= 0.005f;
            if (!cycle()) return;
        }
    }
    if (reference) {
        Flush();
        WriteListing(FortranWrite("(' Trial',I6,2I4,'  POSTDSR FOMs =',3F7.3,'  POSTDSR CC_MAP =',F7.3)",
                                  {S.trialNumber, S.dsrCycle, S.iteration, S.CCall_cur, S.CClarge_cur, S.RAT_cur, cc}));
    } else if (DensityInputs.OutputLevel != 0) {
        WriteListing(FortranWrite("(' Trial',I6,2I4,'  POSTDSR FOMs =',3F7.3)",
                                  {S.trialNumber, S.dsrCycle, S.iteration, S.CCall_cur, S.CClarge_cur, S.RAT_cur}));
    }
    if (S.dsrCycle == S.dsrCycleCount && (S.iteration == S.lastIteration || C.DerivativeKind != 0)) {
        S.envelopeSwitch = 0;
    } else if (S.envelopeOn == 1) {
        if (X.BuildEnvelope) X.BuildEnvelope(n);
        S.envelopeSwitch = u;
    }
    if (reference) Flush();
    ++S.pass;
    if (X.FomKernel) X.FomKernel();
    S.fomNormaliser = u;
    float f = S.RAT_cur;
    if (C.SizeClass > 3) {
        const int32_t z = CrystalData.nSpecies > 0 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
        // A zero atomic number or reference peak gives no normaliser.
        if (S.pattersonMode == 2 && SymmetryData.centro == 0 && X.FfMapPeakHeight && z > 0 && S.referencePeak > 0) {
            u = X.FfMapPeakHeight() / static_cast<float>(z) / S.referencePeak;
            S.fomNormaliser = u;
        }
        S.ccLargeGain = S.CClarge_cur - S.CClarge_ini;
        const float below = S.CCall_ini * S.RAT_ini;
        f = below != 0 ? S.CCall_cur * S.RAT_cur * S.ccLargeGain / below : 0.0f;
    }
    S.finalFom = f;
    if (reference && S.mpeSuppress == 0) {
        WriteListing(FortranWrite("('PostDSR FinalFom',5F8.2)", {f, S.vldRealParameter, u, u != 0 ? f / u : 0.0f, S.referencePeak}));
        WriteListing("");
        WriteListing(FortranWrite("(' Trial',I6,'   Iteration #',I4,' FOMs =',3F7.3,' CC(MAP) =',F7.3)",
                                  {S.trialNumber, S.dsrCycle, S.CCall_cur, S.CClarge_cur, S.RAT_cur, cc}));
        Flush();
    }
    if (reference && S.phaseCompare == 1) {
        const int32_t kept = S.mpeSuppress;
        if (S.mpeSuppress == 1 && S.thirdMethodSwitch == 1) S.mpeSuppress = 0;
        PhaseError(999, n, 0);
        const auto& E = PhaseErrorResult;
        WriteListing(FortranWrite("(' End POSTDSR_VLD',I4,' - Mean Phase Error ',F6.2,'  (',F6.2,')  over',I8,' reflections')",
                                  {S.dsrCycle, E.MeanPhaseError, E.WeightedPhaseError, E.ComparedReflections}));
        WriteListing("");
        S.mpeSuppress = kept;
        Flush();
    }
}

} // namespace vek
