#include "core/density/EdmVldLowRes.h"

#include "core/crystal/CrystalData.h"
#include "core/data/ColumnCopies.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCycleState.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/FreeLunch.h"
#include "core/density/HistogramLibrary.h"
#include "core/density/ModelScatteringFraction.h"
#include "core/density/OriginShift.h"
#include "core/density/PhaseSetComparison.h"
#include "core/density/Perturbation.h"
#include "core/density/SigmaAEstimation.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace vek {

EdmVldStateBlock EdmVldState;

namespace {

constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
const char* const kRule = " =============================";
const char* const kRowFormat = "(2I3,1X,'FOMs',1X,I6,12(1X,F8.3))";

int32_t N() { return std::max(ReflectionCounts.nrefl, 0); }

// The allowed phase nearest to phi for a restricted reflection; free
// phases are left as they are.
int32_t Snap(int32_t code, int32_t phi) { return code > 1 ? SnapPhase(code, phi) : phi; }

// (psi + 3600) mod 360 with 0 written as 360.
float Wrap(float psi) {
    float v = std::fmod(psi + 3600.0f, 360.0f);
    return v == 0.0f ? 360.0f : v;
}

// The test-mode values of one call: the true difference coefficients and
// the statistics of the pass-start report.
struct TestValues {
    Array1<float> qTrue;
    Array1<int32_t> phiTrue;
    float err0 = 0, werr0 = 0, cc1 = 0, cc2 = 0;
};
TestValues* g_test = nullptr;

bool Reference1() { return ReflectionCounts.PhasesPresent == 1; }
bool Reference() { return ReflectionCounts.PhasesPresent >= 1; }

// Origin-corrected comparison of the reference phases with phases:
// returns the errors; phases are moved to the reference origin and hand,
// and restored by the caller from the copy.
void Compare(Array1<int32_t>& phases, const Array1<int32_t>& reference, float& err, float& werr, int& count) {
    auto& R = Riflessi;
    const int32_t n = N();
    Array1<float> unit(static_cast<std::size_t>(std::max(n, 1)), 1.0f);
    std::array<float, 4> shift{};
    PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &phases(1), &reference(1), n, 1, 0, &unit(1), err, werr, count, shift);
    OriginShiftRecord record{shift[0], shift[1], shift[2], shift[3]};
    ApplyOriginShiftToPhases(phases, record, 0, n);
}

// Correlations of the map Fo w at the shifted phases with the two
// reference maps of test mode (0 when they are not there).
void MapCorrelations(const Array1<int32_t>& phases, float& cc1, float& cc2) {
    auto& R = Riflessi;
    const int32_t n = N();
    Array1<float> coef(static_cast<std::size_t>(std::max(n, 1)));
    for (int32_t i = 1; i <= n; ++i) coef(i) = R.fObs(i) * R.phaseWeight(i);
    FillFftBox(coef, phases, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    cc1 = cc2 = 0;
    const std::size_t points = Mappa.MapCurrent.size();
    if (Maptest.MaptestRef.size() == points) MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestRef.data(), cc1);
    if (Maptest.MaptestMap4.size() == points) MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestMap4.data(), cc2);
}

// A phase-set table of the test-mode reports (phase-error report switch
// above 0) with phases already at the reference origin.
void PhaseSetTable(const std::string& title, int32_t mode, const Array1<float>& key, const Array1<int32_t>& reference,
                   const Array1<int32_t>& phases, const Array1<float>& weights, int32_t bins) {
    if (PhaseImprovementInputs.PhaseErrorReport <= 0) return;
    std::string t = title;
    t.resize(80, ' ');
    ComparePhaseSets(t, mode, key, Riflessi.hkl, N(), 1, reference, phases, OriginShiftRecord{}, weights,
                     &EdmWork.CompareWeights, bins, 1.0f);
}

void PassStartReport(TestValues& t) {
    auto& R = Riflessi;
    const Array1<int32_t> kept = R.phaseCurrent;
    int count = 0;
    Compare(R.phaseCurrent, R.phase2, t.err0, t.werr0, count);
    MapCorrelations(R.phaseCurrent, t.cc1, t.cc2);
    WriteListing(ListWrite({"CC (iphaz su origine corretta)=", t.cc1}));
    PhaseSetTable("w", 2, R.phaseWeight, R.phase2, R.phaseCurrent, R.phaseWeight, 10);
    R.phaseCurrent.vec() = kept.vec();
}

void PassSummary(int32_t p) {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    const Array1<int32_t> kept = R.phaseCurrent;
    int count = 0;
    Compare(R.phaseCurrent, R.phase2, ec.PhaseErrMean, ec.PhaseErrWeighted, count);
    ec.PhaseErrCount = count;
    float cc = 0, ccm = 0;
    MapCorrelations(R.phaseCurrent, cc, ccm);
    ec.TestMapCC = cc, ec.MaskTestCC = ccm;
    R.phaseCurrent.vec() = kept.vec();
    ec.MacrocycleStatistics.fill(0.0f);
    WriteListing(FortranWrite(kRowFormat, {p, 0, count, cc, ccm, 0.0f, ec.PhaseErrMean, ec.PhaseErrWeighted, 0.0f, 0.0f, 0.0f,
                                           0.0f}));
}

void Banner(const std::string& title, std::size_t width) {
    std::string t = title;
    t.resize(std::max(t.size(), width), ' ');
    WriteListing(ListWrite({kRule}));
    WriteListing(ListWrite({t}));
    WriteListing(ListWrite({kRule}));
}

// F(000) of the envelope maps for the protein fraction p.
float EnvelopeFZero(float p) { return static_cast<float>(CrystalData.volume) * ((1.0f - p) * 0.32f + p * 0.43f); }

void BuildEnvelope(Grid3& mask, float s2max, float p) {
    FftPlanPair plans;
    FillMapCoefficients(0, p, mask, plans);
    EnvelopeMaskFromMap(0, 4.0f * s2max, p, mask, plans);
    DestroyFftPlanPair(plans);
}

} // namespace

void VldLowResStep(int32_t p, Grid3& entryEnvelope) {
    auto& R = Riflessi;
    auto& W = EdmWork;
    auto& ec = EdmControl;
    const int32_t n = N();
    const bool ref1 = Reference1();
    if (n < 1) return;
    if (ref1) Banner("         INIZIO VLD_LowRes", 0);
    Array1<float>& a = W.VldObsTerm;
    Array1<float>& b = W.VldModelTerm;
    Array1<float>& q = W.QAmplitudes;
    Array1<int32_t>& phiQ = W.QPhases;
    Array1<float> signedDiff(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) q(i) = 0, phiQ(i) = 0;
    // 3. The difference coefficients Q = w a - b.
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t code = R.phaseCode(i);
        R.phaseCurrent(i) = Snap(code, R.phaseCurrent(i));
        if (ref1) R.phase2(i) = Snap(code, R.phase2(i));
        R.eObs(i) = a(i);
        R.fCalc(i) = b(i);
        q(i) = R.phaseWeight(i) * a(i) - b(i);
        int32_t psi = R.phaseCurrent(i);
        if (q(i) <= 0) psi = static_cast<int32_t>(Wrap(static_cast<float>(R.phaseCurrent(i)) + 180.0f));
        phiQ(i) = Snap(code, psi);
        if (g_test != nullptr && Reference()) {
            const float cx = a(i) * std::cos(R.phase2(i) * kRad) - b(i) * std::cos(R.phaseCurrent(i) * kRad);
            const float cy = a(i) * std::sin(R.phase2(i) * kRad) - b(i) * std::sin(R.phaseCurrent(i) * kRad);
            g_test->qTrue(i) = std::hypot(cx, cy);
            g_test->phiTrue(i) = Snap(code, NearestInt(Wrap(std::atan2(cy, cx) / kRad)));
        }
    }
    // 4. The copies of the model set.
    for (int32_t i = 1; i <= n; ++i) {
        W.PPhases(i) = R.phaseCurrent(i), W.PWeights(i) = R.phaseWeight(i), W.PTerm(i) = R.fCalc(i);
        W.StartPhasesCopy(i) = phiQ(i);
        signedDiff(i) = q(i);
    }
    float mpeQ = 0, ccQ = 0;
    if (ref1 && g_test != nullptr) {
        float werr = 0;
        int count = 0;
        const Array1<int32_t> kept = phiQ;
        Compare(phiQ, g_test->phiTrue, mpeQ, werr, count);
        if (PhaseImprovementInputs.PhaseErrorReport > 0) WriteListing(FortranWrite("('MPE PhiQ',2F7.2)", {mpeQ, werr}));
        Array1<float> absQ(static_cast<std::size_t>(n));
        for (int32_t i = 1; i <= n; ++i) absQ(i) = std::abs(q(i));
        PhaseSetTable("|Fqe|", 1, absQ, g_test->phiTrue, phiQ, R.phaseWeight, -20);
        CorrelationCoefficient(g_test->qTrue.vec(), absQ.vec(), n, ccQ);
        WriteListing(ListWrite({"CC_VET:", ccQ}));
        phiQ.vec() = kept.vec();
    }
    // 6-9. The difference map, modified inside the entry envelope and inverted.
    const float f000 = ec.FZero;
    ec.FZero = 0;
    Array1<float> coef(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) coef(i) = std::abs(q(i));
    FillFftBox(coef, phiQ, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    ec.FZero = f000;
    ApplySolventMaskWeighted(Mappa.MapCurrent, entryEnvelope, 1, 0.0f);
    const auto& g = MapGrids.MapGrid;
    const int64_t npts = static_cast<int64_t>(g[0]) * g[1] * g[2];
    const float fraction = 0.084f - 0.002f * static_cast<float>(p);
    const auto k = static_cast<int64_t>(fraction * static_cast<float>(npts));
    MapHistogramThresholds(0, Mappa.MapCurrent.data(), entryEnvelope.data(), g[0], g[1], g[2], k, k);
    InvertMapWithEnvelope(Mappa.MapCurrent, Mappa.MapThird, 7, 0.0f, 1);
    // 10. The amplitudes of the inverted difference map, fitted by equal-count bins.
    Array1<float> x1(static_cast<std::size_t>(n)), x2(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) phiQ(i) = R.phaseCurrent(i), q(i) = R.fCalc(i), x2(i) = q(i);
    {
        const Array1<float> y = x2;
        EqualCountBinFit(x2.vec(), y.vec(), n, 150, 25, 4);
    }
    x1 = x2;
    float mpeQ2 = 0, ccQ2 = 0, meanSigmaA = 0;
    if (g_test != nullptr) {
        if (Reference()) {
            const Array1<float> qCopy = q;
            PhaseSetTable("|Eq|", 1, qCopy, g_test->phiTrue, phiQ, R.phaseWeight, -20);
        }
        CorrelationCoefficient(g_test->qTrue.vec(), q.vec(), n, ccQ2);
        if (ref1) {
            WriteListing(ListWrite({"CC_VET:", ccQ2}));
            float werr = 0;
            int count = 0;
            const Array1<int32_t> kept = phiQ;
            Compare(phiQ, g_test->phiTrue, mpeQ2, werr, count);
            {
                const Array1<float> qCopy = q;
                PhaseSetTable("|EqHM|", 1, qCopy, g_test->phiTrue, phiQ, R.phaseWeight, -20);
            }
            WriteListing(ListWrite({"CC_VET:", ccQ2}));
            for (int32_t i = 1; i <= n; ++i) meanSigmaA += W.SigmaAFom(i);
            meanSigmaA /= static_cast<float>(n);
            WriteListing(FortranWrite(kRowFormat, {-p, -1, ec.PhaseErrCount, g_test->cc1, g_test->cc2, 0.0f, g_test->err0,
                                                   g_test->werr0, mpeQ, ccQ, mpeQ2, ccQ2, meanSigmaA}));
            phiQ.vec() = kept.vec();
            WriteListing(ListWrite({"Comb P + Q", 1.0f, 1.0f}));
            PhaseErrorVsReference(7777, &R.phaseCode(1), &R.hkl(1, 1), &W.PPhases(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
            PhaseErrorVsReference(8888, &R.phaseCode(1), &R.hkl(1, 1), &phiQ(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
            PhaseErrorVsReference(9999, &R.phaseCode(1), &R.hkl(1, 1), &phiQ(1), &W.PPhases(1), n, 0, &R.phaseWeight(1), 1);
        }
    }
    // 13. "Comb P + Q".
    for (int32_t i = 1; i <= n; ++i) {
        // sigmaA(i): the shell sigmaA the estimation leaves in its figure-of-
        // merit output; V(i): its variance term.
        const float sa = W.SigmaAFom(i);
        const float s = std::min(sa, 0.8f);
        const float v = std::max(std::min(1.0f - s, 1.0f), 0.1f);
        const float var = W.SigmaAVariance(i);
        // A variance term that is not positive gives the difference no weight.
        x2(i) = var > 0 ? std::min(1.0f, BesselRatio(x1(i) * 2.0f * std::sqrt(2.0f * v) * std::abs(signedDiff(i)) / var)) : 0.0f;
        const float aq = x1(i) * std::sqrt(std::max(2.0f - 2.0f * sa, 0.0f));
        const float cx = aq * std::cos(phiQ(i) * kRad) + W.PTerm(i) * std::cos(W.PPhases(i) * kRad);
        const float cy = aq * std::sin(phiQ(i) * kRad) + W.PTerm(i) * std::sin(W.PPhases(i) * kRad);
        const float c2 = cx * cx + cy * cy;
        if (!(c2 > 0)) {
            R.phaseCurrent(i) = 0, R.fCalc(i) = 0;
            continue;
        }
        const float c = std::sqrt(c2);
        R.fCalc(i) = c;
        const float psi = Wrap(std::atan2(cy, cx) / kRad);
        R.phaseCurrent(i) = Snap(R.phaseCode(i), static_cast<int32_t>(psi));
        R.phaseWeight(i) = BesselRatio(c);
    }
    MatchWeightHistogram(2, PhaseImprovementInputs.PhaseErrorReport);
    if (PhaseImprovementInputs.PhaseErrorReport > 0 && Reference()) {
        const Array1<float> wp = W.PWeights, w = R.phaseWeight;
        PhaseSetTable("m prima", 2, wp, R.phase2, W.PPhases, wp, 20);
        PhaseSetTable("m comb", 2, w, R.phase2, R.phaseCurrent, w, 20);
    }
    // 15. The products left for later procedures, and the phase differences.
    for (int32_t i = 1; i <= n; ++i) {
        x2(i) = (x1(i) - W.PTerm(i)) * W.PTerm(i);
        W.Spare1(i) = std::acos(std::cos((phiQ(i) - W.PPhases(i)) * kRad)) / kRad;
    }
    // 17-18. The combined synthesis and its correlation with the reference map.
    for (int32_t i = 1; i <= n; ++i) coef(i) = R.fObs(i) * R.phaseWeight(i);
    FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    ec.TestMapCC = 0;
    if (Maptest.MaptestRef.size() == Mappa.MapCurrent.size())
        MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestRef.data(), ec.TestMapCC);
    for (int32_t i = 1; i <= n; ++i) W.Spare2(i) = R.phaseWeight(i);
    if (ref1) {
        WriteListing(ListWrite({"CC comb", ec.TestMapCC}));
        Banner("       FINE  VLD_LowRes             ", 0);
    }
    ++EdmVldState.vldStepsRun;
}

void EdmVldLowRes(int32_t passCount, int32_t startMode) {
    auto& R = Riflessi;
    auto& W = EdmWork;
    auto& ec = EdmControl;
    auto& S = EdmVldState;
    const int32_t n = N();
    S.passesRun = 0, S.vldStepsRun = 0;
    if (n < 1 || !W.StartPhases.allocated()) return;
    const bool ref1 = Reference1();
    // Set-up 1-2.
    const float vp = ec.ProteinFraction;
    Grid3 entry;
    entry.Allocate(Mappa.MapCurrent.extent(1), Mappa.MapCurrent.extent(2), Mappa.MapCurrent.extent(3));
    TestValues test;
    test.qTrue = Array1<float>(static_cast<std::size_t>(n), 0.0f);
    test.phiTrue = Array1<int32_t>(static_cast<std::size_t>(n), 0);
    g_test = &test;
    // The envelope maps of histogram matching take the working amplitudes
    // unless the caller chose others.
    struct Restore {
        float vp;
        const Array1<float>* amplitude;
        ~Restore() {
            EdmControl.ProteinFraction = vp;
            EnvelopeMapInputs.MapAmplitude = amplitude;
            g_test = nullptr;
        }
    } restore{vp, EnvelopeMapInputs.MapAmplitude};
    if (EnvelopeMapInputs.MapAmplitude == nullptr) EnvelopeMapInputs.MapAmplitude = &W.WorkingAmplitudes;
    float sig = 0;
    EstimateSigPSigN(sig);
    if (PhaseImprovementInputs.SigPSigNForced == 1) sig = 1.0f;
    S.sigPsigN = sig;
    EdmCycleState.sigPsigN = sig;
    if (ref1) {
        if (PhaseImprovementInputs.SigPSigNForced == 1) WriteListing(ListWrite({"sigPsigN mod", 1.0f}));
        else WriteListing(ListWrite({"sigPsigN ", sig}));
        WriteListing(ListWrite({"sigPsigN", sig}));
    }
    // 3-4. Resolution and the envelope radius.
    float s2max = 0;
    for (int32_t i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    S.edmS2Max = s2max;
    if (!(s2max > 0)) return;
    const float dmin = 0.5f / std::sqrt(s2max);
    const int32_t nu = GenerateUniqueReflections(dmin);
    double sw2 = 0;
    for (int32_t i = 1; i <= n; ++i) sw2 += static_cast<double>(R.phaseWeight(i)) * R.phaseWeight(i);
    ec.EnvelopeSphereRadius =
        sw2 > 0 ? std::min(2.0f * dmin * static_cast<float>(std::pow((nu + 100) / sw2, 0.33)), 10.0f) : 10.0f;
    if (ref1) WriteListing(ListWrite({"Renve=", ec.EnvelopeSphereRadius}));
    // 5. The entry envelope of the current phases.
    {
        const float f000 = ec.FZero;
        const int32_t hm = ec.HistogramMatchingSwitch;
        ec.FZero = EnvelopeFZero(vp);
        ec.HistogramMatchingSwitch = 0;
        BuildEnvelope(entry, s2max, vp);
        ec.FZero = f000, ec.HistogramMatchingSwitch = hm;
    }
    const int32_t passes = PhaseImprovementInputs.MrStageCode == 7 ? 1 : passCount;
    for (int32_t p = 1; p <= passes; ++p) {
        if (p >= 3) break;
        for (int32_t i = 1; i <= n; ++i) W.EdmPhaseCopy(i) = R.phaseCurrent(i), W.SavedWeights(i) = R.phaseWeight(i);
        if (Reference()) PassStartReport(test);
        if (p == 1) {
            for (int32_t i = 1; i <= n; ++i) {
                W.StartWeights(i) = startMode == 1 ? R.phaseWeight(i) : W.StartWeightsCopy(i);
                W.StartPhases(i) = startMode == 1 ? R.phaseCurrent(i) : W.StartPhasesCopy(i);
            }
        } else {
            VldLowResStep(p, entry);
        }
        ec.EdmMapMode = 2;
        if (Reference()) PassSummary(p);
        // 5. The EDM step.
        if (ref1) Banner(" EDM (final recycling)", 37);
        if (PhaseImprovementInputs.OutsideRoute == 0) {
            int32_t counter = 0;
            FinalEdmRecycling(counter, 0);
        } else {
            WriteListing(" RunOutsideDensityModification: not available in this build; the phases are kept.");
        }
        // 6. The preparation of the VLD step.
        if (p == 1 && passes > 1) {
            ec.ProteinFraction = 0.6f * ec.ProteinFraction;
            const float pr = ec.ProteinFraction;
            Array1<float> coef(static_cast<std::size_t>(n));
            for (int32_t i = 1; i <= n; ++i) coef(i) = W.WorkingAmplitudes(i) * R.phaseWeight(i);
            FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
            const float f000 = ec.FZero;
            ec.FZero = EnvelopeFZero(pr);
            BuildEnvelope(Mappa.MapThird, s2max, pr);
            ec.FZero = f000;
            ApplySolventMaskWeighted(Mappa.MapCurrent, Mappa.MapThird, ec.EdmMapMode, 0.0f);
            if (ec.HistogramMatchingSwitch > 0) HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
            const bool perturb = ec.RecyclingOption == 1 && ec.WeightOption == 1;
            const auto& g = MapGrids.MapGrid;
            PerturbationArrays pa;
            pa.Code = &R.phaseCode, pa.S2 = &R.sinTheta2, pa.Eps = &R.epsilon, pa.F = &W.WorkingAmplitudes,
            pa.W = &R.phaseWeight, pa.Phase = &R.phaseCurrent, pa.Fc = &R.fCalc, pa.Ap = &W.PerturbRealWork,
            pa.PhiP = &W.PerturbIntWork, pa.Fx = &W.FinalEdmRealWork, pa.PhiX = &W.PerturbPhases, pa.Ws = &W.SavedWeights,
            pa.PhiS = &W.SavedPhases, pa.n = n;
            if (perturb) {
                for (int32_t i = 1; i <= n; ++i) W.SavedPhases(i) = R.phaseCurrent(i), W.SavedWeights(i) = R.phaseWeight(i);
                PerturbAmplitudes(pa);
                Grid3 work;
                work.Allocate(entry.extent(1), entry.extent(2), entry.extent(3));
                FftPlanPair plans;
                FillFftBox(W.FinalEdmRealWork, W.PerturbPhases, n, 0, work, plans);
                ApplySolventMaskWeighted(work, Mappa.MapThird, ec.EdmMapMode, ec.PerturbMaskWeight);
                if (ec.HistogramMatchingSwitch > 0) HistogramMatching(work, Mappa.MapThird);
                MapToStructureFactors(W.PerturbPhases, W.FinalEdmRealWork, n, g[0], g[1], g[2], plans, work);
                DestroyFftPlanPair(plans);
            }
            MapToStructureFactors(R.phaseCurrent, R.fCalc, n, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
            if (perturb) GammaCorrection(pa, false);
            ec.SigmaAMode = 1;
            float meanSigmaA = 0;
            const int32_t print = ReflectionCounts.PhasesPresent > 0 && PhaseImprovementInputs.PhaseErrorReport > 0 ? 1 : 0;
            SigmaAEstimation(meanSigmaA, ec.SigmaAMode, W.WorkingAmplitudes, R.sigmaF, W.WorkingAmplitudes, R.phaseCode,
                             R.sinTheta2, R.epsilon, R.fCalc, R.phase2, R.phaseCurrent, R.phaseWeight, W.StartPhases,
                             W.StartWeights, W.SigmaAVariance, W.SigmaAFom, W.SigmaAShellFactor, W.VldObsTerm, W.VldModelTerm,
                             static_cast<int32_t>(W.SigmaAFom.size()), n, n, ec.RecyclingOption, 1.0f, 1.0f, print);
        }
        if (passes > 1) MatchWeightHistogram(2, PhaseImprovementInputs.PhaseErrorReport);
        if (ref1) Banner(" EDM (final recycling)", 35);
        S.passesRun = p;
    }
}

} // namespace vek
