#include "core/density/FreeLunchTwoCycle.h"

#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/BatchWeights.h"
#include "core/density/EdmGridSetup.h"
#include "core/density/ExpandProcedure.h"
#include "core/density/ExtendedPhaseErrors.h"
#include "core/density/FreeLunch.h"
#include "core/density/LineFit.h"
#include "core/density/NewExpand.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace vek {

namespace {

void Progress(std::string_view text, int current, int total) {
    if (PhaseImprovementInputs.ShowStatusProgress) PhaseImprovementInputs.ShowStatusProgress(text, current, total);
}

// Entry `rank` (1-based, kept within 1..n) of the n values in descending order.
float RankedDescending(std::vector<float>& values, int64_t rank) {
    const auto n = static_cast<int64_t>(values.size());
    const auto r = static_cast<std::size_t>(std::clamp<int64_t>(rank, 1, n) - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(r), values.end(), std::greater<float>());
    return values[r];
}

} // namespace

void CutAndLiftGeneratedWeights(Array1<float>& w, const Array1<float>& d, int32_t nobs, int32_t ntot, float dres,
                                float frac, float s2Min) {
    const int32_t ngen = ntot - nobs;
    if (ngen < 1) return;
    // Inner cut: among the generated reflections inside the data
    // resolution, the lowest quarter of the weights goes.
    std::vector<float> inner;
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (d(i) > dres) inner.push_back(w(i));
    if (!inner.empty()) {
        const auto m = static_cast<int64_t>(inner.size());
        const float t3 = RankedDescending(inner, static_cast<int64_t>(0.75f * static_cast<float>(m) + 1.0f));
        for (int32_t i = nobs + 1; i <= ntot; ++i)
            if (d(i) > dres && w(i) < t3) w(i) = 0.0f;
    }
    // Outer cut: the generated reflections beyond the data resolution keep
    // a weight of at least the weight of rank trunc(ngen frac) among all
    // generated reflections (each reflection's own weight is compared, as
    // in the inner cut).
    std::vector<float> all;
    all.reserve(static_cast<std::size_t>(ngen));
    for (int32_t i = nobs + 1; i <= ntot; ++i) all.push_back(w(i));
    const float t4 = RankedDescending(all, static_cast<int64_t>(static_cast<float>(ngen) * frac));
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (d(i) < dres && w(i) < t4) w(i) = 0.0f;
    // Low-resolution lift.
    const float dMax = s2Min > 0 ? 0.5f / std::sqrt(s2Min) : std::numeric_limits<float>::max();
    const float f = 0.93f + 0.023f * std::min(20.0f, dMax);
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (w(i) > 0 && d(i) > 3.0f) w(i) = std::min(w(i) * f, 1.0f);
}

void FreeLunchTwoCycle(int32_t cnt, float dres, float dext, const Array1<float>& d, std::array<float, 4>& result) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    auto& S = NewExpandState;
    const int32_t nobs = std::max(C.nrefl, 0);
    const int32_t ngen = std::max(C.numbgen, 0);
    const int32_t ntot = std::min<int32_t>(nobs + ngen, static_cast<int32_t>(d.size()));
    if (nobs < 1 || ntot < nobs) return;
    cnt = std::clamp(cnt, 1, nobs);
    PhaseImprovementInputs.TrialCount = cnt;
    const bool reference = C.PhasesPresent == 1;
    const int32_t report = PhaseImprovementInputs.PhaseErrorReport;
    AllocMapPatterson(1);
    StartBatchExtension(dres, nobs, ntot, "      ------ Osservati ------------    ----------- Generati ---------    Tot ",
                        "Cycle Corr.    MPE   WMPE      Nref      MPE   WMPE     Added  Intern.  Corr.");
    const int mode = S.extensionMode;
    const std::string rule(77, '-');
    MapModification.MapModificationType = 1;
    ExpandState.expandDone = 0;
    // The start set over the whole list (the generated weights are kept).
    Array1<float> w0(static_cast<std::size_t>(ntot));
    Array1<int32_t> phi0(static_cast<std::size_t>(ntot));
    for (int32_t i = 1; i <= ntot; ++i) w0(i) = R.phaseWeight(i), phi0(i) = R.phaseCurrent(i);
    // The index limits of the full measured data.
    {
        std::array<int32_t, 3> measured{0, 0, 0};
        for (int32_t i = 1; i <= nobs; ++i)
            for (std::size_t a = 0; a < 3; ++a) measured[a] = std::max(measured[a], std::abs(R.hkl(a + 1, static_cast<std::size_t>(i))));
        ResolutionState.savedIndexLimits = measured;
    }
    ExpandState.expandDone = 1;
    BuildSolventEnvelope(nobs, 0, S.envelopeRadius);
    S.envelopeSwitch = 1;
    MapOfWeightedAmplitudes(ntot);
    Progress(" ", 0, 0);
    Progress("Improving phases using Free Lunch ...", 0, -1);

    Array1<float> x1(static_cast<std::size_t>(std::max(ntot, 1))), x2(static_cast<std::size_t>(std::max(ntot, 1)));
    BatchColumns columns{R.eObs, R.fCalc, R.phaseWeight, x1, x2, R.sigmaF};
    const float protein = EdmControl.ProteinFraction > 0 ? EdmControl.ProteinFraction : 1.0f;
    float s2Min = std::numeric_limits<float>::max();
    for (int32_t i = 1; i <= ntot; ++i) s2Min = std::min(s2Min, R.sinTheta2(i));
    auto lerp = [](float c, float y1, float y2) {
        float y = 0;
        LinearInterpClamped(c, 1.0f, 2.0f, y, y1, y2);
        return y;
    };
    float heldErr = 0, heldWerr = 0;
    S.cycles = 0;
    for (int c = 1; c <= 2; ++c) {
        const auto cf = static_cast<float>(c);
        Progress(std::string(80, ' '), c, 2);
        S.envelopeRadius = mode == 3 ? S.envelopeRadiusStart : lerp(cf, S.envelopeRadiusStart, dext);
        MapModification.PercMap = lerp(cf, 0.1f, mode == 1 ? 0.1f : 0.2f) * protein;
        if (S.envelopeSwitch > 0.5f) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
        if (reference) WriteListing(FortranWrite("(A,F6.2)", {std::string("RAGGIO "), S.envelopeRadius}));
        ModifyMapAndInvert(R.phaseCurrent, R.fCalc, ntot);
        // No generated reflection: no batch and no cut (frac would divide by 0).
        const float frac = c == 1 ? 1.0f : ngen > 0 ? 0.75f * static_cast<float>(nobs) / static_cast<float>(ngen) : 0.0f;
        if (reference) WriteListing(ListWrite({"CHOPE ", 0.5f}));
        WeightsForWholeBatch(ntot, 0.5f, 0, columns);
        {
            const float k = C.WilsonK;
            C.WilsonK = 1.0f;
            DenormaliseGenerated(R.fCalc, R.fObs);
            C.WilsonK = k;
        }
        CutAndLiftGeneratedWeights(R.phaseWeight, d, nobs, ntot, dres, frac, s2Min);
        if (mode >= 2 && c == 2) CombineWithStartingPhases(lerp(cf, 0.5f, 0.25f), w0, phi0, mode == 3);
        // The power of the measured weights; a group without weights gives none.
        {
            const float gm = BatchMeans.meanEcGenerated, mm = BatchMeans.meanEcMeasured;
            const float e = mm > 0 ? gm / mm : 0.0f;
            if (reference) WriteListing(ListWrite({"expTerm,sumExt,sumInt", e, gm, mm}));
            if (std::isfinite(e) && e > 0)
                for (int32_t i = 1; i <= nobs; ++i)
                    if (R.phaseWeight(i) > 0) R.phaseWeight(i) = std::pow(R.phaseWeight(i), e);
        }
        // Statistics of the cycle.
        PhaseErrorVsReference(7000 + c, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), nobs, 0,
                              &R.phaseWeight(1), 1);
        heldErr = PhaseErrorResult.MeanPhaseError, heldWerr = PhaseErrorResult.WeightedPhaseError;
        const int32_t heldCount = PhaseErrorResult.ComparedReflections;
        float gErr = 0, gWerr = 0;
        int32_t gCount = 0;
        if (S.splitListing == 1) {
            PhaseErrorVsReference(8000 + c, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs,
                                  &R.phaseWeight(1), 0);
            gErr = PhaseErrorResult.MeanPhaseError, gWerr = PhaseErrorResult.WeightedPhaseError,
            gCount = PhaseErrorResult.ComparedReflections;
        }
        int32_t bq = 0, br = 0;
        for (int32_t i = nobs + 1; i <= ntot; ++i)
            if (R.phaseWeight(i) > 0) ++bq, br += d(i) > dres ? 1 : 0;
        if (reference) {
            EdmControl.TestMapCC = ReferenceMapCorrelation(cnt);
            const float cc2 = ReferenceMapCorrelation(ntot);
            if (S.splitListing == 0)
                WriteListing(FortranWrite("(I3,5X,2F8.3,5X,F6.2,' (',F6.2,')',I8,2X,2(I8,2X),F9.3)",
                                          {c, EdmControl.TestMapCC, cc2, heldErr, heldWerr, heldCount, bq, br, frac}));
            else
                WriteListing(FortranWrite("(I3,F8.3,2(F7.2,' (',F6.2,')',I8,2X),I7,3F7.3)",
                                          {c, EdmControl.TestMapCC, heldErr, heldWerr, heldCount, gErr, gWerr, gCount, br, cc2}));
            if (report >= 1 && ntot > nobs) GeneratedWeightTables(nobs, ntot, d, dres);
            std::fflush(nullptr);
        }
        // The calculated amplitudes become those of the generated reflections.
        for (int32_t i = nobs + 1; i <= ntot; ++i) R.eObs(i) = R.fCalc(i);
        if (reference) ListGroupMeans(nobs, ntot);
        // The envelope of the new phases (the weights kept across it), the
        // map of the next cycle.
        {
            Array1<float> kept(static_cast<std::size_t>(ntot));
            for (int32_t i = 1; i <= ntot; ++i) kept(i) = R.phaseWeight(i);
            BuildSolventEnvelope(ntot, 0, S.envelopeRadius);
            S.envelopeSwitch = 1;
            for (int32_t i = 1; i <= ntot; ++i) R.phaseWeight(i) = kept(i);
        }
        MapOfWeightedAmplitudes(ntot);
        S.cycles = c;
    }
    if (C.PhasesPresent > 0) {
        WriteListing(FortranWrite("('MACRO 1',F6.2,' (',F5.2,')')", {heldErr, heldWerr}));
        result[3] = heldErr;
    }
    if (reference) {
        WriteListing(" " + rule);
        PhaseErrorVsReference(7000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), cnt, 0, &R.phaseWeight(1), 1);
        if (report > 0) {
            Array1<float> key(static_cast<std::size_t>(ntot), 0.0f);
            for (int32_t i = 1; i <= nobs; ++i) key(i) = R.phaseWeight(i);
            PhaseErrorTable("Int.  Wt.  ", key, cnt, 0);
            PhaseErrorVsReference(8000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, 0, &R.phaseWeight(1), 1);
            PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs,
                                  &R.phaseWeight(1), 1);
            for (int32_t i = nobs + 1; i <= ntot; ++i) key(i) = R.phaseWeight(i);
            PhaseErrorTable("Expa. Wt.  ", key, ntot, nobs);
            for (int32_t i = nobs + 1; i <= ntot; ++i) key(i) = R.fCalc(i);
            PhaseErrorTable("Expa. Ecalc", key, ntot, nobs);
            for (int32_t i = 1; i <= ntot; ++i) key(i) = R.sinTheta2(i) > 0 ? 0.5f / std::sqrt(R.sinTheta2(i)) : 0.0f;
            int32_t flag = 1;
            PherrDisNewExt("Expa. Resol", key, R.hkl, R.phaseCode, ntot, nobs, R.phase2, R.phaseCurrent, R.phaseWeight, 10, 0.0f, flag);
        }
    }
    ClearStatus();
    std::fflush(nullptr);
    AllocMapPatterson(2);
    MatchWeightHistogram(WeightReference.stored == 0 ? 1 : 2, report);
}

} // namespace vek
