#include "core/density/FreeLunch.h"

#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/BatchWeights.h"
#include "core/density/ExtendedPhaseErrors.h"
#include "core/density/FreeLunchWeights.h"
#include "core/density/LineFit.h"
#include "core/density/NewExpand.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace vek {

PhaseImprovementInputsBlock PhaseImprovementInputs;

namespace {

constexpr float kChope = 0.5f;

void Progress(std::string_view text, int current, int total) {
    if (PhaseImprovementInputs.ShowStatusProgress) PhaseImprovementInputs.ShowStatusProgress(text, current, total);
}

// Phase errors of reflections first+1..last against the reference phases.
void Compare(int label, int32_t last, int32_t first, const Array1<float>& w, int print) {
    auto& R = Riflessi;
    if (last < 1) return;
    PhaseErrorVsReference(label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), last, first, &w(1), print);
}


} // namespace

void PhaseErrorTable(const std::string& label, const Array1<float>& key, int32_t last, int32_t first) {
    auto& R = Riflessi;
    if (last < 1 || last <= first) return;
    int request = 1;
    PherrDisNew(label, &key(1), &R.hkl(1, 1), &R.phaseCode(1), last, first, &R.phaseCurrent(1), &R.phase2(1),
                &R.phaseWeight(1), 10, 0.0f, request);
}

void GeneratedWeightTables(int32_t nobs, int32_t ntot, const Array1<float>& d, float dres) {
    auto& R = Riflessi;
    Array1<float> key(static_cast<std::size_t>(std::max(ntot, 1)), 0.0f);
    for (int32_t i = 1; i <= ntot; ++i) key(i) = R.phaseWeight(i);
    PhaseErrorTable("GenTot Wt. ", key, ntot, nobs);
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (d(i) < dres) R.phaseWeight(i) = 0.0f;
    PhaseErrorTable("GenInt Wt. ", key, ntot, nobs);
    for (int32_t i = 1; i <= ntot; ++i) R.phaseWeight(i) = key(i);
    std::fflush(nullptr);
}

void ListGroupMeans(int32_t nobs, int32_t ntot) {
    const auto& R = Riflessi;
    double se = 0, sw = 0, ge = 0, gw = 0;
    int32_t no = 0, ng = 0;
    for (int32_t i = 1; i <= nobs; ++i)
        if (R.phaseWeight(i) > 0) se += R.eObs(i), sw += R.phaseWeight(i), ++no;
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (R.phaseWeight(i) > 0) ge += R.eObs(i), gw += R.phaseWeight(i), ++ng;
    const double dn = std::max(no, 1), dg = std::max(ng, 1);
    WriteListing(FortranWrite("('Osservati: <E> = ',F6.3,' <W> = ',F6.3,I8,'       Esterni: <E> = ',F6.3,' <W> = ',F6.3)",
                              {static_cast<float>(se / dn), static_cast<float>(sw / dn), no, static_cast<float>(ge / dg),
                               static_cast<float>(gw / dg)}));
}

void FreeLunch(int32_t nCompare, float resObs, float resMax, const Array1<float>& d, std::array<float, 10>& results) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    auto& S = PhaseImprovementInputs;
    const int32_t n = std::max(C.nrefl, 0);
    const int32_t nAll = std::min<int32_t>(n + std::max(C.numbgen, 0), static_cast<int32_t>(d.size()));
    S.CyclesRun = 0;
    if (n < 1 || nAll < n) return;
    const int32_t test = C.PhasesPresent;
    const bool trace = test == 1;
    AllocMapPatterson(1);
    // Set-up 2-4.
    const float resolMedia = std::pow(resObs * resObs * resObs / (1.0f + 1.4f), 0.33f);
    if (test != 0) WriteListing(ListWrite({"  RESOL_MEDIA =", resObs, resMax, resolMedia}));
    int32_t cObs = 0, a = 0, cExt = 0;
    for (int32_t i = 1; i <= nAll; ++i) {
        if (i <= n && R.phaseWeight(i) > 0) ++cObs;
        else if (i > n && d(i) >= resolMedia) ++a;
        else if (d(i) < resolMedia) ++cExt;
    }
    if (test != 0) WriteListing(FortranWrite("(/A,3I6)", {std::string(" Observed/internal/extern"), cObs, a, cExt}));
    const int32_t cls = resObs <= 1.6f ? 1 : resObs <= 2.0f ? 2 : 3;
    S.ResolutionClass = cls;
    // 5-6.
    S.EnvelopeBuilt = 0;
    S.TrialCount = nCompare;
    S.EnvelopeRadiusStart = cls == 1 ? 6.0f : resObs + 6.0f;
    S.EnvelopeRadius = S.EnvelopeRadiusStart;
    int32_t tableSwitch = 0;
    if (trace) {
        WriteListing(std::string(77, '-'));
        int64_t sum = 0;
        for (int32_t i = n + 1; i <= nAll; ++i) sum += R.phase2(i);
        tableSwitch = sum >= 1 ? 1 : 0;
        if (tableSwitch == 1) {
            WriteListing("      ------ Osservati ------------    ----------- Generati ---------    Tot ");
            WriteListing("Cycle Corr.    MPE   WMPE      Nref      MPE   WMPE     Added  Intern.  Corr.");
        } else {
            WriteListing("Cycle      Correlations        MPE    W-MPE     Used     Added    % added");
        }
    }
    // 7-10.
    MapModification.MapModificationType = 1;
    int32_t nTot = n + a;
    Array1<int32_t> savedPhase(static_cast<std::size_t>(n));
    Array1<float> startWeight(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) savedPhase(i) = R.phaseCurrent(i), startWeight(i) = R.phaseWeight(i);
    for (int32_t i = n + a + 1; i <= nAll; ++i) R.phaseWeight(i) = 0.0f;
    BuildSolventEnvelope(n, 0, S.EnvelopeRadius);
    S.EnvelopeBuilt = 1;
    MapOfWeightedAmplitudes(nTot);
    Progress(" ", 0, 0);
    const int32_t nFirst = S.PhantomDerivativeCode != 0 ? 5 : 3;
    const int32_t nCycles = 2 * nFirst;
    Progress("Improving phases using Free Lunch ...", 0, -1);
    auto interp = [&](int32_t c, float y1, float y2) {
        float y = 0;
        LinearInterpClamped(static_cast<float>(c), 1.0f, static_cast<float>(nCycles), y, y1, y2);
        return y;
    };
    float mpeObs = 0, wmpeObs = 0;
    for (int32_t c = 1; c <= nCycles; ++c) {
        if (trace) {
            WriteListing(ListWrite({}));
            WriteListing(ListWrite({"CICLO ", c, " FL"}));
            Array1<int32_t> current(static_cast<std::size_t>(n));
            for (int32_t i = 1; i <= n; ++i) current(i) = R.phaseCurrent(i), R.phaseCurrent(i) = savedPhase(i);
            Compare(1999, n, 0, startWeight, 1);
            for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(i) = current(i);
        }
        if (c > nFirst) nTot = nAll;
        Progress(std::string(80, ' '), c, nCycles);
        // 4. Envelope radius and the share of the map kept.
        float f = 0;
        if (cls == 3) {
            S.EnvelopeRadius = S.EnvelopeRadiusStart;
            f = interp(c, 0.1f, 0.2f);
        } else {
            S.EnvelopeRadius = EnvelopeRadius(0);
            f = cls == 1 ? interp(c, 0.1f, 0.1f) : interp(c, 0.1f, 0.2f);
        }
        MapModification.PercMap = f * EdmControl.ProteinFraction;
        if (S.EnvelopeBuilt > 0) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
        if (trace) WriteListing(FortranWrite("(A,F6.2)", {std::string("RAGGIO "), S.EnvelopeRadius}));
        // 7-10. Inversion, weights, amplitudes of the generated reflections.
        if (ModifyMapAndInvert(R.phaseCurrent, R.fCalc, nTot) != 0) break;
        if (trace) WriteListing(ListWrite({"CHOPE ", kChope}));
        FreeLunchWeights(nTot, kChope, nFirst, c, a);
        DenormaliseGenerated(R.fCalc, R.fObs);
        if (trace) Compare(7668, n, 0, R.phaseWeight, 1);
        // 12-15. The observed histogram and the channelling of the generated weights.
        ObservedWeightHistogram(R.phaseWeight, n);
        if (trace) {
            Compare(0, n, 0, R.phaseWeight, 0);
            PhaseErrorTable("Obs. wt    ", R.phaseWeight, n, 0);
        }
        const std::string head = "  PRIMA CANALIZZAZIONE ";
        char digit = '1';
        int32_t lastStart = n;
        if (c <= nFirst) {
            if (trace) {
                WriteListing(ListWrite({head}));
                WriteListing(FortranWrite("(/A/)", {std::string(" Estrapolati tra res_OBS e resol_media")}));
                Compare(7669, nTot, n, R.phaseWeight, 1);
            }
            Canalizzazione(" Exp. wt   ", R.phaseWeight, R.hkl, nTot, n, R.phase2, R.phaseCurrent, R.phaseWeight);
        } else {
            digit = '2';
            if (!trace) {
                ChannelWeights(R.phaseWeight, R.phaseWeight, n + a, n, 10, 0.0f);
                ChannelWeights(R.phaseWeight, R.phaseWeight, nTot, n + a, 10, 0.0f);
            } else {
                WriteListing(ListWrite({head}));
                WriteListing(FortranWrite("(/A/)", {std::string(" Estrapolati tra res_OBS e resol_media ")}));
                Compare(7669, n + a, n, R.phaseWeight, 1);
                ChannelWeightsWithTable(" Exp. wt 1 ", R.phaseWeight, R.hkl, R.phaseCode, n + a, n, R.phase2, R.phaseCurrent,
                                        R.phaseWeight, 10, 0.0f, 1);
                Compare(7700, n + a, n, R.phaseWeight, 1);
                PhaseErrorTable("Exp.ris.wt1", R.phaseWeight, n + a, n);
                WriteListing(ListWrite({"  SECONDA CANALIZZAZIONE "}));
                WriteListing(FortranWrite("(/A/)", {std::string(" Estrapolati tra resol_media e res_MAX ")}));
                Compare(7669, nTot, n + a, R.phaseWeight, 1);
                ChannelWeightsWithTable(" Exp. wt 2 ", R.phaseWeight, R.hkl, R.phaseCode, nTot, n + a, R.phase2,
                                        R.phaseCurrent, R.phaseWeight, 10, 0.0f, 1);
            }
            lastStart = n + a;
        }
        if (trace) {
            Compare(7700, nTot, lastStart, R.phaseWeight, 1);
            PhaseErrorTable(std::string("Exp.ris.wt") + digit, R.phaseWeight, nTot, lastStart);
        }
        // 16. Recombination with the starting phases at lower resolution.
        if (cls > 1 && c % 2 == 0) CombineWithStartingPhases(interp(c, 0.5f, 0.25f), startWeight, savedPhase, cls == 3);
        // 17. The measured weights raised to the ratio of the mean amplitudes;
        // a group without weights gives no ratio and leaves them as they are.
        const auto& T = TargetHistogram;
        const float expTerm = T.sumInt > 0 && T.sumExt > 0 ? T.sumExt / T.sumInt : 0.0f;
        if (trace) WriteListing(ListWrite({"expTerm,sumExt,sumInt", expTerm, T.sumExt, T.sumInt}));
        if (expTerm > 0 && std::isfinite(expTerm))
            for (int32_t i = 1; i <= n; ++i) R.phaseWeight(i) = std::pow(R.phaseWeight(i), expTerm);
        for (int32_t i = n + 1; i <= nTot; ++i)
            if (R.phaseWeight(i) > 0.05f) R.phaseWeight(i) = std::min(1.0f, R.phaseWeight(i) + 0.1f);
        // 18-20. The cycle row of test mode.
        int32_t nObs = 0, nGen = 0;
        float mpeGen = 0, wmpeGen = 0;
        if (trace) {
            Compare(7000 + c, n, 0, R.phaseWeight, 1);
            mpeObs = PhaseErrorResult.MeanPhaseError, wmpeObs = PhaseErrorResult.WeightedPhaseError;
            nObs = PhaseErrorResult.ComparedReflections;
            PhaseErrorTable("Obs. wt    ", R.phaseWeight, n, 0);
            if (tableSwitch == 1) {
                Compare(8000 + c, nTot, n, R.phaseWeight, 1);
                mpeGen = PhaseErrorResult.MeanPhaseError, wmpeGen = PhaseErrorResult.WeightedPhaseError;
                nGen = PhaseErrorResult.ComparedReflections;
            }
        }
        int32_t internalAdded = 0, added = 0;
        for (int32_t i = n + 1; i <= nTot; ++i) {
            if (R.phaseWeight(i) > 0) ++added;
            if (R.phaseWeight(i) > 0 && d(i) > resObs) ++internalAdded;
        }
        if (trace) {
            const float cc1 = ReferenceMapCorrelation(std::min(nCompare, nTot));
            const float cc2 = ReferenceMapCorrelation(nTot);
            if (tableSwitch == 1)
                WriteListing(FortranWrite("(I3,F8.3,2(F7.2,' (',F6.2,')',I8,2X),I7,3F7.3)",
                                          {c, cc1, mpeObs, wmpeObs, nObs, mpeGen, wmpeGen, nGen, internalAdded, cc2}));
            else
                WriteListing(FortranWrite("(I3,5X,2F8.3,5X,F6.2,' (',F6.2,')',I8,2X,2(I8,2X),F9.3)",
                                          {c, cc1, cc2, mpeObs, wmpeObs, nObs, added, internalAdded,
                                           c == 1 || C.numbgen == 0 ? 1.0f : 0.75f * n / static_cast<float>(C.numbgen)}));
        }
        // 21. Tables of all and of the internal generated weights.
        if (trace && S.ExtraTables > 0) GeneratedWeightTables(n, nTot, d, resObs);
        // 22-23. The calculated amplitudes become those of the generated reflections.
        for (int32_t i = n + 1; i <= nTot; ++i) R.eObs(i) = R.fCalc(i);
        if (trace) ListGroupMeans(n, nTot);
        // 24-25. The envelope of the new phases, the map of the next cycle.
        BuildSolventEnvelope(n + a, 0, S.EnvelopeRadius);
        S.EnvelopeBuilt = 1;
        MapOfWeightedAmplitudes(nTot);
        S.CyclesRun = c;
    }
    // Closing.
    if (test > 0) {
        if (!trace) mpeObs = 0, wmpeObs = 0;
        WriteListing(FortranWrite("('MACRO 1',F6.2,' (',F5.2,')')", {mpeObs, wmpeObs}));
        results[3] = mpeObs;
    }
    if (trace) {
        WriteListing(std::string(77, '-'));
        Compare(7000, std::min(nCompare, nTot), 0, R.phaseWeight, 1);
        if (S.ExtraTables > 0) {
            Array1<float> copy(static_cast<std::size_t>(nTot), 0.0f);
            for (int32_t i = 1; i <= n; ++i) copy(i) = R.phaseWeight(i);
            PhaseErrorTable("Int.  Wt.  ", copy, std::min(nCompare, nTot), 0);
            Compare(8000, nTot, 0, R.phaseWeight, 1);
            Compare(9000, nTot, n, R.phaseWeight, 1);
            for (int32_t i = n + 1; i <= nTot; ++i) copy(i) = R.phaseWeight(i);
            PhaseErrorTable("Expa. Wt.  ", copy, nTot, n);
            for (int32_t i = n + 1; i <= nTot; ++i) copy(i) = R.fCalc(i);
            PhaseErrorTable("Expa. Ecalc", copy, nTot, n);
            for (int32_t i = 1; i <= nTot; ++i) copy(i) = d(i);
            int32_t flag = 1;
            PherrDisNewExt("Expa. Resol", copy, R.hkl, R.phaseCode, nTot, n, R.phase2, R.phaseCurrent, R.phaseWeight, 10,
                           0.0f, flag);
        }
    }
    ClearStatus();
    std::fflush(nullptr);
    AllocMapPatterson(2);
    MatchWeightHistogram(WeightReference.stored == 0 ? 1 : 2, S.ExtraTables);
}

} // namespace vek
