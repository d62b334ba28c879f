#include "core/density/NewExpand.h"

#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/BatchWeights.h"
#include "core/density/ExpandProcedure.h"
#include "core/density/LineFit.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace vek {

NewExpandStateBlock NewExpandState;

namespace {

float Lerp(float c, float c1, float c2, float y1, float y2) {
    float y = 0;
    LinearInterpClamped(c, c1, c2, y, y1, y2);
    return y;
}

} // namespace

void MapOfWeightedAmplitudes(int32_t n) {
    const auto& R = Riflessi;
    Array1<float> coef(static_cast<std::size_t>(std::max(n, 1)));
    for (int32_t i = 1; i <= n; ++i) coef(i) = R.eObs(i) * R.phaseWeight(i);
    FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

void StartBatchExtension(float dres, int32_t nobs, int32_t ntot, std::string_view split1, std::string_view split2) {
    auto& S = NewExpandState;
    S.extensionMode = dres <= 1.6f ? 1 : dres <= 2.0f ? 2 : 3;
    S.envelopeSwitch = 0;
    S.envelopeRadiusStart = S.extensionMode == 1 ? 6.0f : dres + 6.0f;
    S.envelopeRadius = S.envelopeRadiusStart;
    S.splitListing = 0;
    if (ReflectionCounts.PhasesPresent != 1) return;
    WriteListing(" " + std::string(77, '-'));
    int64_t sum = 0;
    for (int32_t i = nobs + 1; i <= ntot; ++i) sum += Riflessi.phase2(i);
    S.splitListing = sum > 0 ? 1 : 0;
    if (S.splitListing == 1) {
        WriteListing(split1);
        WriteListing(split2);
    } else {
        WriteListing("Cycle      Correlations        MPE    W-MPE     Used     Added    % added");
    }
}

// Correlation of the map of reflections 1..n (w Eo, current phases) with
// the map of their reference phases (Eo); the current map ends as the
// first of them.
float ReferenceMapCorrelation(int32_t n) {
    const auto& R = Riflessi;
    Array1<float> coef(static_cast<std::size_t>(std::max(n, 1)));
    for (int32_t i = 1; i <= n; ++i) coef(i) = R.eObs(i);
    Grid3 reference;
    reference.Allocate(Mappa.MapCurrent.extent(1), Mappa.MapCurrent.extent(2), Mappa.MapCurrent.extent(3));
    FftPlanPair plans;
    FillFftBox(coef, R.phase2, n, 0, reference, plans);
    DestroyFftPlanPair(plans);
    MapOfWeightedAmplitudes(n);
    float cc = 0;
    MapCorrelation(Mappa.MapCurrent.data(), reference.data(), cc);
    return cc;
}

// Phases and weights of the measured reflections recombined with the set
// the procedure started from.
void CombineWithStartingPhases(float y, const Array1<float>& w0, const Array1<int32_t>& phi0, bool currentWeights) {
    auto& R = Riflessi;
    const float rad = std::numbers::pi_v<float> / 180.0f;
    for (int32_t i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const float ws = w0(i);
        const float w2 = currentWeights ? R.phaseWeight(i) : ws;
        if (ws > 0.001f && w2 > 0.001f) {
            const float x0 = InverseBesselRatio(ws), x2 = InverseBesselRatio(w2);
            const float a = y * x0 * std::sin(phi0(i) * rad) + (1 - y) * x2 * std::sin(static_cast<float>(R.phaseCurrent(i)) * rad);
            const float b = y * x0 * std::cos(phi0(i) * rad) + (1 - y) * x2 * std::cos(static_cast<float>(R.phaseCurrent(i)) * rad);
            const auto p = static_cast<int32_t>(std::lround(std::atan2(a, b) / rad + 3600.0f));
            R.phaseCurrent(i) = p % 360;
            R.phaseWeight(i) = ws;
        } else if (ws > 0.001f && w2 < 0.001f) {
            R.phaseCurrent(i) = phi0(i);
            R.phaseWeight(i) = ws;
        }
    }
}

void NewExpand(int32_t cnt, float dres, float dext) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    auto& S = NewExpandState;
    const int32_t nobs = C.nrefl, ntot = C.nrefl + C.numbgen;
    if (C.numbgen < 1 || nobs < 1) return;
    cnt = std::clamp(cnt, 1, nobs);
    const bool reference = C.PhasesPresent == 1;
    AllocMapPatterson(1);
    StartBatchExtension(dres, nobs, ntot, "      ------- Interni -------------    ----------- Esterni ----------    Tot ",
                        "Cycle Corr.    MPE   WMPE      Nref      MPE   WMPE     Added      R    Corr.");
    const int mode = S.extensionMode;
    const std::string rule(77, '-');
    MapModification.MapModificationType = 1;
    ExpandState.expandDone = 0;
    for (int32_t i = nobs + 1; i <= ntot; ++i) R.phaseWeight(i) = 0.0f;
    Array1<float> w0(static_cast<std::size_t>(nobs));
    Array1<int32_t> phi0(static_cast<std::size_t>(nobs));
    for (int32_t i = 1; i <= nobs; ++i) w0(i) = R.phaseWeight(i), phi0(i) = R.phaseCurrent(i);
    BuildSolventEnvelope(nobs, 0, S.envelopeRadius);
    S.envelopeSwitch = 1;
    MapOfWeightedAmplitudes(ntot);
    const int32_t ngen = ntot - nobs;
    Array1<float> x1(static_cast<std::size_t>(ntot)), x2(static_cast<std::size_t>(ntot));
    BatchColumns columns{R.eObs, R.fCalc, R.phaseWeight, x1, x2, R.sigmaF};
    const float protein = EdmControl.ProteinFraction > 0 ? EdmControl.ProteinFraction : 1.0f;
    float frac = 0, lastPower = 1, previousMean = 0;
    S.cycles = 0;

    auto listing = [&](int label, int number) {
        float err = 0, werr = 0;
        int count = 0;
        PhaseErrorVsReference(7000 + label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), cnt, 0, &R.phaseWeight(1), 0);
        err = PhaseErrorResult.MeanPhaseError, werr = PhaseErrorResult.WeightedPhaseError, count = PhaseErrorResult.ComparedReflections;
        float gErr = 0, gWerr = 0;
        int gCount = 0;
        if (S.splitListing == 1) {
            PhaseErrorVsReference(8000 + label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs,
                                  &R.phaseWeight(1), 0);
            gErr = PhaseErrorResult.MeanPhaseError, gWerr = PhaseErrorResult.WeightedPhaseError, gCount = PhaseErrorResult.ComparedReflections;
        }
        if (!reference) return;
        EdmControl.TestMapCC = ReferenceMapCorrelation(cnt);
        const float cc2 = ReferenceMapCorrelation(ntot);
        int32_t weighted = 0;
        for (int32_t i = nobs + 1; i <= ntot; ++i) weighted += R.phaseWeight(i) > 0 ? 1 : 0;
        if (S.splitListing == 0)
            WriteListing(FortranWrite("(I3,5X,2F8.3,5X,F6.2,' (',F6.2,')',I8,2X,I8,2X,F9.3)",
                                      {number, EdmControl.TestMapCC, cc2, err, werr, count, weighted, frac}));
        else
            WriteListing(FortranWrite("(I3,F8.3,2(F7.2,' (',F6.2,')',I8,2X),3F7.3)",
                                      {number, EdmControl.TestMapCC, err, werr, count, gErr, gWerr, gCount, 1.0f, cc2, previousMean}));
        std::fflush(nullptr);
    };
    auto carry = [&] {
        double sw = 0, swe = 0;
        for (int32_t i = nobs + 1; i <= ntot; ++i) {
            R.eObs(i) = R.fCalc(i);
            if (R.phaseWeight(i) > 0) sw += R.phaseWeight(i), swe += R.phaseWeight(i) * R.fCalc(i);
        }
        previousMean = sw > 0 ? static_cast<float>(swe / sw) : 0.0f;
    };
    auto nextMap = [&](bool all) {
        if (!all)
            for (int32_t i = cnt + 1; i <= nobs; ++i) R.phaseWeight(i) = 0.0f;
        MapOfWeightedAmplitudes(ntot);
    };
    auto power = [&](float e) {
        // A group without weights gives no power: the weights stay.
        if (!std::isfinite(e) || e <= 0) return;
        lastPower = e;
        for (int32_t i = 1; i <= nobs; ++i)
            if (R.phaseWeight(i) > 0) R.phaseWeight(i) = std::pow(R.phaseWeight(i), e);
    };

    // Step 1.
    const int n1 = mode == 1 ? 50 : 10;
    for (int c = 1; c <= n1; ++c) {
        const auto cf = static_cast<float>(c);
        if (mode == 3) S.envelopeRadius = S.envelopeRadiusStart;
        else S.envelopeRadius = Lerp(cf, 1, static_cast<float>(n1), S.envelopeRadiusStart, dext);
        MapModification.PercMap = Lerp(cf, 1, static_cast<float>(n1), 0.1f, mode == 1 ? 0.1f : 0.2f) * protein;
        if (S.envelopeSwitch > 0.5f) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
        ModifyMapAndInvert(R.phaseCurrent, R.fCalc, ntot);
        frac = static_cast<float>(nobs) * Lerp(cf, 1, static_cast<float>(n1), 0.1f, 0.75f) / static_cast<float>(ngen);
        WeightsForBatch(ntot, 0.5f, frac, 0, columns);
        DenormaliseGenerated(R.fCalc, R.fObs);
        if (c % 2 == 0) {
            if (mode == 1) {
                const float gm = BatchMeans.meanEcGenerated, mm = BatchMeans.meanEcMeasured;
                power(mm > 0 ? gm / mm : 0.0f);
            } else {
                CombineWithStartingPhases(Lerp(cf, 1, static_cast<float>(n1), 0.5f, 0.25f), w0, phi0, mode == 3);
            }
        }
        listing(c, c);
        carry();
        BuildSolventEnvelope(ntot, 0, S.envelopeRadius);
        S.envelopeSwitch = 1;
        nextMap(false);
        ++S.cycles;
    }
    // Step 2.
    if (mode >= 2 || C.SizeClass > 3) {
        const auto& g = MapGrids.MapGrid;
        const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
        float e = lastPower;
        for (int c = 1; c <= 20; ++c) {
            const auto cf = static_cast<float>(c);
            MapModification.PercMap = Lerp(cf, 1, 20, 0.1f, 0.3f) * protein;
            if (mode == 3) {
                S.envelopeRadius = S.envelopeRadiusStart;
                if (S.envelopeSwitch > 0.5f) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
            }
            float lo = 0, hi = 0, mean = 0, rms = 0;
            MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, rms, Mappa.MapCurrent.data());
            const float kappa = Lerp(cf, 1, 20, 5.0f, 10.0f);
            float* map = Mappa.MapCurrent.data();
            for (int64_t p = 0; p < points; ++p) {
                if (map[p] > 0 && map[p] < rms) map[p] *= 0.5f;
                if (c % 2 == 0) map[p] = std::min(map[p], kappa * rms);
            }
            ModifyMapAndInvert(R.phaseCurrent, R.fCalc, ntot);
            WeightsForBatch(ntot, 0.5f, frac, 0, columns);
            DenormaliseGenerated(R.fCalc, R.fObs);
            if (c % 2 == 0) {
                if (mode == 1) {
                    e = Lerp(cf, 1, 20, e, 0.5f);
                    power(e);
                } else {
                    CombineWithStartingPhases(Lerp(cf, 1, 20, 0.5f, 0.25f), w0, phi0, mode == 3);
                }
            }
            listing(c, n1 + c);
            carry();
            if (mode == 3) {
                BuildSolventEnvelope(ntot, 0, S.envelopeRadius);
                S.envelopeSwitch = 1;
            }
            if (c < 20) nextMap(c == 19);
            ++S.cycles;
        }
    }
    if (reference) {
        WriteListing(" " + rule);
        PhaseErrorVsReference(7000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), cnt, 0, &R.phaseWeight(1), 1);
        PhaseErrorVsReference(8000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, 0, &R.phaseWeight(1), 1);
        PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs, &R.phaseWeight(1), 1);
    }
    std::fflush(nullptr);
}

} // namespace vek
