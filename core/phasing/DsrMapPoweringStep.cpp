#include "core/phasing/DsrMapPoweringStep.h"
#include "core/phasing/VldEnvelope.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityFlip.h"
#include "core/density/DensityInputs.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrInversionWeights.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

float RmsAboutMean(const float* map, int64_t points) {
    if (points <= 0) return 0.0f;
    double s = 0, s2 = 0;
    for (int64_t i = 0; i < points; ++i) {
        s += map[i];
        s2 += static_cast<double>(map[i]) * map[i];
    }
    const double mean = s / static_cast<double>(points);
    return static_cast<float>(std::sqrt(std::max(0.0, s2 / static_cast<double>(points) - mean * mean)));
}

float NeutronMapPower(float effectiveResolution) { return effectiveResolution <= 1.91f ? 1.3f : 1.45f; }

MapPowers XrayMapPowers(const DsrContext& ctx, int32_t cycle) {
    const auto& S = ctx.Settings;
    const int32_t Z = S.HeaviestZ, F = S.LowResolution, run = ctx.DsrIteration;
    const float Neq = S.EquivalentAtoms;
    MapPowers m;
    float& p = m.p;
    if (F == 0) {
        p = 1.3f;
        if (Z < 20 && S.ProteinFraction < 0.55f && Neq < 1000 && run < 3) p = 1.5f;
        if (Z <= 10) p = 1.1f;
    } else if (F == 1) {
        if (Z > 20) p = 1.15f + 0.15f * static_cast<float>(cycle % 3);
        else if (Z == 20) p = 1.3f;
        else p = (Neq >= 2501 && Neq <= 3000) ? 1.45f + 0.15f * static_cast<float>(cycle % 3) : 1.3f;
        if (Neq < 1400) p = 1.1f;
        if (Z <= 10) p = 1.1f;
    } else {
        p = 1.3f;
        if (Z < 20 && Z <= 10) p = 1.1f;
    }
    m.q = Z < 20 ? 1.0f : ((S.Triclinic != 0 && Neq > 1000) ? 1.0f : 1.1f);
    if (S.SizeClass == 7) m.q = 1.0f;
    const float d = S.EffectiveResolution;
    if (Z > 20 && run > 3 && d < 1.59f) {
        p = 1.1f;
        m.q = 1.0f;
    }
    if (S.Completeness < 0.9f && F == 0 && S.SizeClass < 7 && run > 0) p = 1.2f + 0.1f * static_cast<float>(cycle % 2);
    if (d > 1.59f && S.SizeClass == 7) p = run <= 8 ? 1.3f : 1.2f;
    if (d > 1.99f) p = 1.45f;
    return m;
}

float EnvelopePercMap(const DsrContext& ctx, float percMap) {
    const auto& S = ctx.Settings;
    EnvelopeAdaptInputs in;
    in.Fraction = percMap;
    in.Solvent = S.ProteinFraction;
    in.LowResolution = S.LowResolution;
    in.ResolutionLimit = 1.59f;
    in.EffectiveResolution = S.EffectiveResolution;
    in.NominalResolution = S.ResolutionLimit;
    in.Completeness = S.Completeness;
    in.SizeCount = S.EquivalentAtoms;
    in.SizeClass = S.SizeClass;
    in.SecondSwitch = S.HeavySpeciesCount;
    in.LastSpeciesZ = S.HeaviestZ;
    return AdaptedEnhancementFraction(in);
}

void PowerXrayMap(float* map, int64_t points, float p, float q, float rms, int32_t cycleCount) {
    const bool second = cycleCount % 3 != 0 && rms > 0;
    for (int64_t i = 0; i < points; ++i) {
        if (map[i] < 1e-8f) {
            map[i] = 0.0f;
            continue;
        }
        float v = std::pow(map[i], p);
        if (second && v / rms > 50.0f) v = std::pow(v, q);
        map[i] = v;
    }
}

void PowerNeutronMap(float* map, int64_t points, float p) {
    for (int64_t i = 0; i < points; ++i) map[i] = std::copysign(std::pow(std::fabs(map[i]), p), map[i]);
}

void Esalta_Mappa_Neutroni(DsrContext& ctx, int32_t target, float factor, float& cc, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    ctx.FitColumns();
    ++ctx.Cycle.cicloEDM;
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t n = S.numbgen > 0 ? store : std::min(nrefl + std::max(S.nExtrap, 0), store);
    for (int32_t i = 1; i <= n; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const int32_t step = ctx.EdmStepIndex, middle = ctx.MiddleStep;
    if (S.PostDsrMode != 1 && ctx.MapType != 3 && S.AtomsPerAsu >= 200 &&
        (step == middle - 1 || ((step == middle || step == middle + 1) && S.HeaviestZ >= 20))) {
        HeavyAtomPeakModification(99, status);
        if (status < 0) return;
    }
    if (stop == 0 && ctx.Services.UserStopCode) stop = ctx.Services.UserStopCode();
    if (stop == 1) return;
    const auto& g = MapGrids.MapGrid;
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    float* map = Mappa.MapCurrent.data();
    float p = 1.0f;
    if (step == middle && ctx.PoweringSwitch == 0) {
        if (S.NeutronData != 0) {
            p = NeutronMapPower(S.EffectiveResolution);
            PowerNeutronMap(map, points, p);
            if (S.TestMode == 1) WriteListing(ListWrite({"     ***** Esalta_Mappa_Neutroni *****"}));
        } else if (S.PostDsrMode != 1 && ctx.MapType != 3 && S.NoMapPower == 0) {
            const MapPowers m = XrayMapPowers(ctx, ctx.CycleCount);
            p = m.p;
            PowerXrayMap(map, points, m.p, m.q, RmsAboutMean(map, points), ctx.CycleCount);
        }
    } else if (S.NeutronData == 0 && ctx.DsrIteration > 2 &&
               ((S.SizeClass == 7 && step != 2) || (S.SizeClass >= 3 && S.SizeClass <= 6 && step % 2 == 1))) {
        DensityInputs.DsrMacroCycle = ctx.DsrIteration;
        DenminFlip();
    }
    ctx.MapPower = p;
    if (S.NeutronData != 0) ctx.EnvelopePresent = 0.0f;
    if (ctx.EnvelopePresent > 0.5f) {
        if (!ctx.Services.ApplyEnvelope) {
            DsrNotAvailable("Solvent mask of the EDM step");
            status = -1;
            return;
        }
        ctx.Services.ApplyEnvelope();
        ctx.PercMap = EnvelopePercMap(ctx, ctx.PercMap);
        if (S.PerCyclePhaseError == 1 && S.TestMode == 1) WriteListing("ENVELOPE APPLICATO" + FormatF(ctx.PercMap, 7, 3));
    }
    if (S.EffectiveResolution > 1.59f && ctx.PoweringSwitch == 1 && step == ctx.EdmSteps - 2) {
        ctx.PercMap *= 2.0f;
        ctx.PercMap_Neg *= 2.0f;
    }
    MapModification.MapModificationType = ctx.MapType;
    MapModification.PercMap = ctx.PercMap;
    MapModification.PercMap_Neg = ctx.PercMap_Neg;
    if (ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, n) < 0) {
        status = -1;
        return;
    }
    int32_t count = 0;
    if (WeightsAfterInversion(ctx, target, count, factor, cc, stop) < 0) {
        status = -1;
        return;
    }
    if (stop == 1) return;
    const bool test = S.TestMode == 1;
    int32_t perCycle = test ? 1 : 0;
    if (S.ModelPhaseSwitch == 1 || S.AcentricP1 != 0 || S.TestMode == 0) perCycle = 0;
    const int32_t report = test ? 1 : 0;
    const int32_t code = 1000 * ctx.CycleCount + 666;
    if ((step == ctx.EdmSteps || perCycle != 0) && (report != 0 || S.PhaseErrorSuppress == 0)) {
        if (test) {
            if (perCycle == 0 && S.ModelPhaseSwitch == 0)
                DsrPhaseErrorLine(ctx, code, nrefl,
                                  " Supercycle n." + FormatI(ctx.CycleCount, 4) + " - Mean Phase Error ");
            else if (ctx.Services.PhaseErrorOver)
                ctx.Services.PhaseErrorOver(code, 0, nrefl, perCycle != 0 ? 11 : 0);
        }
        if (perCycle != 0 && ctx.Services.PhaseErrorOver) {
            const int32_t added = std::clamp(S.nExtrap, 0, store - nrefl);
            if (added > 0) ctx.Services.PhaseErrorOver(code, nrefl, nrefl + added, 1);
            if (S.numbgen > 0) ctx.Services.PhaseErrorOver(code, nrefl + added, store, 1);
        }
    }
    ctx.Pump();
}

} // namespace vek
