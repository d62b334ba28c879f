#include "core/phasing/FiguresOfMerit.h"

#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/MdmTangent.h"
#include "core/phasing/TrialStarts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/phasing/DsrWeights.h"
#include "core/phasing/HistogramMatching.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/WorkerPool.h"

namespace vek {

FomStateBlock FomState;
FomInputsBlock FomInputs;
FomKernelServicesBlock FomKernelServices;

void FomKernelColumns::SizeOutputs() {
    const auto n = static_cast<std::size_t>(std::max(nrefl, 0));
    MapCoefficient.assign(n, 0.0f);
    ModMapAmplitude.assign(n, 0.0f);
    NewWeight.assign(n, 0.0f);
    CalcPhaseDeg.assign(n, 0);
}

void FomKernelColumns::FillInputsFromStore(int32_t n) {
    const auto& R = Riflessi;
    nrefl = n;
    ResolutionLimit = ReflectionCounts.ResolutionLimit;
    SizeClass = ReflectionCounts.SizeClass;
    NormAmplitude = Array1<float>(static_cast<std::size_t>(n));
    PhaseWeight = Array1<float>(static_cast<std::size_t>(n));
    SinThetaLambdaSq = Array1<float>(static_cast<std::size_t>(n));
    PhaseDeg = Array1<int32_t>(static_cast<std::size_t>(n));
    PhaseCode = Array1<int32_t>(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        NormAmplitude(u) = R.eObs(u);
        PhaseWeight(u) = R.phaseWeight(u);
        SinThetaLambdaSq(u) = R.sinTheta2(u);
        PhaseDeg(u) = R.phaseCurrent(u) % 360;
        PhaseCode(u) = R.phaseCode(u);
    }
}

float PairStatistics::Correlation(float fallback) const {
    if (n == 0) return fallback;
    const float fn = static_cast<float>(n);
    const float mx = sx / fn, my = sy / fn;
    const float vx = sxx / fn - mx * mx, vy = syy / fn - my * my, cov = sxy / fn - mx * my;
    float d = 0;
    if (vx > 1e-5f && vy > 1e-5f) d = std::sqrt(vy) * std::sqrt(vx);
    return std::fabs(d) > 1e-5f ? cov / d : fallback;
}

float AmplitudeCorrelation(const float* x, const float* y, const bool* use, int32_t n) {
    PairStatistics p;
    for (int32_t i = 0; i < n; ++i)
        if (use[i]) p.Add(x[i], y[i]);
    return p.Correlation(0.0f);
}

float RatNumerator(const FomKernelColumns& c, int32_t strong) {
    const float limit = c.ResolutionLimit > 0 ? (0.5f / c.ResolutionLimit) * (0.5f / c.ResolutionLimit) : 1e30f;
    PairStatistics p;
    const int32_t top = std::min(strong, c.nrefl);
    for (int32_t i = 1; i <= top; ++i) {
        const float e = c.NormAmplitude(i), w = c.NewWeight(i);
        if (e < 0.1f || e > 100.0f || c.SinThetaLambdaSq(i) > limit || w < 1e-5f) continue;
        p.Add(e * e, w * w);
    }
    return p.Correlation(NoFigure);
}

float WeakClassMeanSquare(const FomKernelColumns& c, int32_t strong) {
    float s = 0;
    int32_t m = 0;
    for (int32_t i = std::max(strong, 0) + 1; i <= c.nrefl; ++i) {
        if (c.NormAmplitude(i) <= 0.1f) continue;
        s += c.ModMapAmplitude(i) * c.ModMapAmplitude(i);
        ++m;
    }
    return m > 0 ? s / static_cast<float>(m) : 0.0f;
}

namespace {

constexpr int HistogramBins = 501;
// Points taken together by the grid passes, so that they run in vector lanes.
constexpr std::size_t Block = 8;

// The level exceeded by the fraction percMap of the grid points, to the
// resolution of a 501-bin histogram of the positive values; 0 for a map
// without a positive point. The planes are counted on the worker pool, each
// into its own histogram, and the counts (integers) and the plane maxima
// are combined in plane order: the level does not depend on the number of
// threads.
float KeptPointsLevel(const float* rho, int32_t nz, std::size_t plane, float percMap) {
    const std::size_t points = plane * static_cast<std::size_t>(nz);
    if (points == 0) return 0.0f;
    const std::size_t keep = static_cast<std::size_t>(percMap * static_cast<float>(points));
    const auto planes = static_cast<std::size_t>(nz);
    std::vector<float> planeTop(planes);
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const float* r = rho + static_cast<std::size_t>(z) * plane;
        // Eight running maxima (the largest of a finite map whatever the
        // order of the comparisons), so that the scan runs in vector lanes.
        constexpr std::size_t Lanes = 8;
        std::array<float, Lanes> m;
        m.fill(r[0]);
        std::size_t p = 0;
        for (; p + Lanes <= plane; p += Lanes)
            for (std::size_t j = 0; j < Lanes; ++j) m[j] = m[j] < r[p + j] ? r[p + j] : m[j];
        for (; p < plane; ++p) m[0] = m[0] < r[p] ? r[p] : m[0];
        float t = m[0];
        for (std::size_t j = 1; j < Lanes; ++j) t = t < m[j] ? m[j] : t;
        planeTop[static_cast<std::size_t>(z)] = t;
    });
    float top = planeTop[0];
    for (std::size_t z = 1; z < planes; ++z)
        if (top < planeTop[z]) top = planeTop[z];
    if (!(top > 0.0f)) return 0.0f;
    const float scale = static_cast<float>(HistogramBins) / top;
    std::vector<uint32_t> planeCount(planes * HistogramBins, 0u);
    ForEachPlane(nz, static_cast<int64_t>(plane), [&, scale](int32_t z) {
        const float* r = rho + static_cast<std::size_t>(z) * plane;
        // The bins of the plane first (a pass in vector lanes), then four
        // interleaved histograms: successive points into the same bin (most
        // go to bin 0) do not wait for each other's count.
        std::vector<uint16_t> bins(plane);
        // Values not above 0 fall in bin 0, which the level never reaches.
        auto binOf = [scale](float x) {
            const float v = x > 0.0f ? x : 0.0f;
            const int b = static_cast<int>(v * scale);
            return static_cast<uint16_t>(b < HistogramBins - 1 ? b : HistogramBins - 1);
        };
        std::size_t q = 0;
        for (; q + Block <= plane; q += Block)
            for (std::size_t j = 0; j < Block; ++j) bins[q + j] = binOf(r[q + j]);
        for (; q < plane; ++q) bins[q] = binOf(r[q]);
        constexpr std::size_t Ways = 4;
        std::array<std::array<uint32_t, HistogramBins>, Ways> way{};
        std::size_t p = 0;
        for (; p + Ways <= plane; p += Ways)
            for (std::size_t j = 0; j < Ways; ++j) ++way[j][bins[p + j]];
        for (; p < plane; ++p) ++way[0][bins[p]];
        uint32_t* count = planeCount.data() + static_cast<std::size_t>(z) * HistogramBins;
        for (std::size_t b = 0; b < HistogramBins; ++b) count[b] = way[0][b] + way[1][b] + way[2][b] + way[3][b];
    });
    std::array<std::size_t, HistogramBins> count{};
    for (std::size_t z = 0; z < planes; ++z)
        for (std::size_t b = 0; b < HistogramBins; ++b) count[b] += planeCount[z * HistogramBins + b];
    std::size_t above = 0;
    int bin = HistogramBins - 1;
    for (; bin > 0; --bin) {
        above += count[static_cast<std::size_t>(bin)];
        if (above >= keep) break;
    }
    return static_cast<float>(bin) / scale;
}

} // namespace

bool ModifiedEMapOnMappa(FomKernelColumns& c, int32_t strong, int32_t modType, float percMap) {
    const auto& g = MapGrids.MapGrid;
    if (g[0] <= 0 || g[1] <= 0 || g[2] <= 0 || !Mappa.MapCurrent.allocated()) return false;
    if (static_cast<int32_t>(Riflessi.hkl.cols()) < c.nrefl) return false;
    Grid3& map = Mappa.MapCurrent;
    FillFftBox(c.MapCoefficient, c.PhaseDeg, std::min(strong, c.nrefl), 0, map, MapFftPlans.Main);
    // Type 1: points not positive or below the level exceeded by the
    // fraction percMap of the grid become 0.
    const std::size_t plane = static_cast<std::size_t>(g[0]) * static_cast<std::size_t>(g[1]);
    float* rho = map.data();
    const float level = modType != 2 ? KeptPointsLevel(rho, g[2], plane, percMap) : 0.0f;
    ForEachPlane(g[2], static_cast<int64_t>(plane), [rho, plane, level](int32_t z) {
        float* r = rho + static_cast<std::size_t>(z) * plane;
        auto cut = [level](float v) { return ((v > 0.0f) & (v >= level)) ? v : 0.0f; };
        std::size_t p = 0;
        for (; p + Block <= plane; p += Block)
            for (std::size_t j = 0; j < Block; ++j) r[p + j] = cut(r[p + j]);
        for (; p < plane; ++p) r[p] = cut(r[p]);
    });
    // The inversion writes the store's weights of reflections 1..nrefl:
    // they are the caller's.
    const auto n = static_cast<std::size_t>(std::max(c.nrefl, 0));
    std::vector<float> weights(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + std::min(n, Riflessi.phaseWeight.size()));
    if (c.ModMapAmplitude.size() < n) c.ModMapAmplitude.assign(n, 0.0f);
    if (c.CalcPhaseDeg.size() < n) c.CalcPhaseDeg.assign(n, 0);
    MapToStructureFactors(c.CalcPhaseDeg, c.ModMapAmplitude, c.nrefl, g[0], g[1], g[2], MapFftPlans.Main, map);
    std::copy(weights.begin(), weights.end(), Riflessi.phaseWeight.data());
    return true;
}

bool WeightsFromModifiedMap(FomKernelColumns& c, FomWeightRule rule) {
    const int32_t n = c.nrefl;
    if (n <= 0) return false;
    std::vector<float> ec(c.ModMapAmplitude.vec());
    if (rule == FomWeightRule::FromECalc) {
        // The DSR weighting with every reflection weighted (mode 1, scale 2):
        // small stores, electron data and substructures by the plain rule,
        // the others with Ecalc matched to the observed E² distribution.
        const auto& C = ReflectionCounts;
        if (C.DerivativeKind != 0 || C.RadiationKind == 2 || n <= 150) {
            if (DirectEWeights(c.NormAmplitude.data(), ec.data(), c.NewWeight.data(), n, 2.0f) < 0)
                c.NewWeight.fill(0.0f);
            return true;
        }
        std::vector<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n)), sorted;
        MatchedEWeightColumns m;
        m.n = n;
        m.nstr = std::max(C.NPhasing, FomInputs.WorkingReflectionCount);
        m.SizeClass = c.SizeClass;
        m.Eobs = c.NormAmplitude.data();
        m.Ecalc = ec.data();
        m.Stol2 = c.SinThetaLambdaSq.size() >= static_cast<std::size_t>(n) ? c.SinThetaLambdaSq.data() : nullptr;
        m.Weight = c.NewWeight.data();
        m.WorkA = a.data();
        m.WorkB = b.data();
        WeightsFromMatchedE(m, n, 2.0f, 1, sorted);
        return true;
    }
    // Rescaled to unit mean square.
    double s = 0;
    for (float v : ec) s += static_cast<double>(v) * v;
    const float k = s > 0 ? static_cast<float>(std::sqrt(n / s)) : 0.0f;
    for (float& v : ec) v *= k;
    for (int32_t i = 1; i <= n; ++i) c.NewWeight(i) = BesselRatio(2.0f * c.NormAmplitude(i) * ec[static_cast<std::size_t>(i - 1)]);
    return true;
}

bool FFomKernel(FomKernelColumns& c, int32_t mode) {
    FomInputs.WeightRestart = 1;
    if (FomInputs.ImportKind == 1) FomInputs.WorkingReflectionCount = static_cast<int32_t>(0.7f * static_cast<float>(c.nrefl));
    const int32_t n = c.nrefl;
    const int32_t L = FomInputs.WorkingReflectionCount;
    c.SizeOutputs();
    for (int32_t i = 1; i <= n; ++i) c.MapCoefficient(i) = c.PhaseWeight(i) * c.NormAmplitude(i);
    FomState.MapModType = 1;
    FomState.PercMap = 0.035f;
    auto mapService = FomKernelServices.ModifiedMap ? FomKernelServices.ModifiedMap : ModifiedEMapOnMappa;
    if (!mapService(c, L, FomState.MapModType, FomState.PercMap)) return false;

    if (mode == 1) {
        // The four classes in one pass over the reflections, each summed in
        // reflection order.
        PairStatistics every, strongest, middle, weak;
        for (int32_t i = 1; i <= n; ++i) {
            const float e = c.NormAmplitude(i), m = c.ModMapAmplitude(i);
            every.Add(e, m);
            if (i <= L) {
                strongest.Add(e, m);
                if (e >= 0.1f && e <= 1.2f) middle.Add(e, m);
            } else {
                weak.Add(e, m);
            }
        }
        FomState.CC(1) = every.Correlation(0.0f);
        FomState.CC(2) = strongest.Correlation(0.0f);
        FomState.CC(3) = middle.Correlation(0.0f);
        FomState.CC(4) = weak.Correlation(0.0f);
        const float all = FomState.CC(1), large = FomState.CC(2), w = FomState.CC(4);
        FomState.CC(5) = all + w;
        FomState.CC(6) = large + w;
        FomState.CC(7) = all + 2 * w;
        FomState.CC(8) = large + 2 * w;
        FomState.CC(9) = all + 3 * w;
        FomState.CC(10) = FomInputs.MdmProcedure == 1 ? large : large + 3 * w;
        FomState.CCall_cur = all;
        FomState.CClarge_cur =
            (FomInputs.VldStrategy == 0 && FomInputs.LargeStructureFlag == 1) ? large : FomState.CC(10);
    }

    FomWeightRule rule = FomWeightRule::FromECalc;
    if (!(c.SizeClass < 4 || (FomInputs.VldStrategy == 1 && FomInputs.ImportKind != 1)))
        rule = FomInputs.NonAtomicResolution == 1 ? FomWeightRule::RescaledExt : FomWeightRule::Rescaled;
    auto weightService = FomKernelServices.NewWeights ? FomKernelServices.NewWeights : WeightsFromModifiedMap;
    if (!weightService(c, rule)) return false;

    FomState.numRAT = RatNumerator(c, L);
    const float m0 = WeakClassMeanSquare(c, L);
    const float m = m0 <= 1.0f ? m0 : 0.5f;
    FomState.denomRAT = std::max(0.1f, m);
    FomState.RAT = FomState.numRAT / FomState.denomRAT;
    if (FomState.numRAT == NoFigure) FomState.RAT = NoFigure;
    if (FomInputs.VerboseListing > 0)
        WriteListing(" Trial" + FormatI(FomInputs.CurrentTrial, 6) + FormatI(FomInputs.DsrIterationCount, 4) +
                     FormatI(FomInputs.DsrSubIteration, 4) + " RAT-FOMs" + FormatF(FomState.numRAT, 10, 3) +
                     FormatF(m, 10, 3) + FormatF(FomState.RAT, 10, 3));
    FomState.RatCCall = mode == 1 ? FomState.CCall_cur : NoFigure;
    FomState.Current(1) = FomState.numRAT;
    FomState.Current(2) = FomState.denomRAT;
    FomState.Current(3) = FomState.RAT;
    FomState.Current(4) = FomState.CC(1);
    FomState.Current(5) = FomState.CC(10);
    FomState.Current(6) = FomState.CC(2);
    FomState.Current(7) = FomState.CC(4);
    FomState.Current(8) = 3 * FomState.CC(4);
    return true;
}

namespace {

std::string StageWord(int32_t stage, const char* postDsr) {
    if (stage == 1) return "Random";
    if (FomInputs.PostDsrStage != 0) return postDsr;
    if (FomInputs.P1Working != 0) return "Relax";
    return "Current";
}

std::string F105(float v) { return FormatF(v, 10, 5); }

// A figure built on references that are missing, undefined or near 0.
bool UsableDenominator(float d, std::initializer_list<float> parts) {
    for (float p : parts)
        if (p == NoFigure) return false;
    return std::fabs(d) > 1e-5f;
}

} // namespace

bool ComputeFFom(FomKernelColumns& c, int32_t stage) {
    if (!FFomKernel(c, 1)) return false;
    FFomFromKernelState(stage);
    return true;
}

void FFomFromKernelState(int32_t stage) {
    FomState.FFomReady = 1.0f;
    float d = FomState.CClarge_cur - FomState.Old(2);
    if (FomInputs.LargeStructureFlag == 1 && d > 1e-5f) d = std::sqrt(d);
    FomState.diffCC = d;
    const float num = FomState.CCall_cur * FomState.RAT;
    const float den = FomState.Old(1) * FomState.Old(3);
    if (UsableDenominator(den, {FomState.Old(1), FomState.Old(2), FomState.Old(3), FomState.RAT})) {
        FomState.FFom0 = d * num / den;
        if (FomInputs.LargeStructureFlag == 1) FomState.FFom0 *= 0.5f;
        FomState.TrialFom = FomInputs.FFomScale != 0 ? FomState.FFom0 / FomInputs.FFomScale : NoFigure;
    } else {
        FomState.FFom0 = NoFigure;
        FomState.TrialFom = NoFigure;
    }
    FomState.Current(9) = num;
    FomState.Current(10) = den;
    FomState.Current(11) = d;
    FomState.Current(12) = FomState.FFom0;
    FomState.Current(13) = FomState.TrialFom;
    FomState.Current(14) = FomState.FFomRif;
    FomState.Current(15) = FomInputs.stopFFom;
    if (FomInputs.ReferencePhasesFlag == 1) {
        const std::string w = " " + StageWord(stage, "PostDsr") + " ";
        WriteListing(w + "numRAT, denomRAT, RAT   " + F105(FomState.Current(1)) + F105(FomState.Current(2)) +
                     F105(FomState.Current(3)));
        WriteListing(w + "CCall, CClarge          " + F105(FomState.Current(4)) + F105(FomState.Current(6)));
        WriteListing(w + "numFFom,denomFFom,diffCC" + F105(num) + F105(den) + F105(d));
        WriteListing(w + "FFom0, FFom, FFomRif, stopFFom " + F105(FomState.FFom0) + F105(FomState.TrialFom) +
                     F105(FomState.FFomRif) + F105(FomInputs.stopFFom));
    }
}

void ComputeFFomPair(FomKernelColumns& c, int32_t stage) {
    const float num = FomState.CClarge_cur * FomState.CCall_cur * FomState.RAT;
    const float den = FomState.Old(1) * FomState.Old(2) * FomState.Old(3);
    const bool usable = UsableDenominator(den, {FomState.Old(1), FomState.Old(2), FomState.Old(3), FomState.RAT});
    const float ffom1 = usable ? num / den : NoFigure;
    const float dump = FomState.CCall_cur > 1e-5f ? std::sqrt(FomState.CCall_cur) : 0.001f;
    const float ffom2 = usable ? ffom1 * dump : NoFigure;
    FomState.NewRat = NewRatio(c, 1);
    if (FomInputs.ReferencePhasesFlag == 1) {
        const std::string word = StageWord(stage, "PostDSR");
        const std::string w = " " + word + " ";
        WriteListing(w + "CCall_cur, CClarge_cur, RAT_cur   " + F105(FomState.CCall_cur) + F105(FomState.CClarge_cur) +
                     F105(FomState.RAT));
        WriteListing(w + "CCall_ini, CClarge_ini, RAT_ini   " + F105(FomState.Old(1)) + F105(FomState.Old(2)) +
                     F105(FomState.Old(3)));
        WriteListing(w + "numFOM, denomFOM, CC  " + F105(num) + F105(den) + F105(FomState.CCall_cur));
        WriteListing(w + "FFom1, FFom2, dumpFFom" + F105(ffom1) + F105(ffom2) + F105(dump));
        if (word == "Current")
            WriteListing("   DSR   FFom2, NewRat, MPE" + F105(ffom2) + F105(FomState.NewRat) +
                         FormatF(FomInputs.MeanPhaseError, 7, 2) + FormatF(FomInputs.WeightedMeanPhaseError, 7, 2));
        else
            WriteListing(w + "FFom2, NewRat" + F105(ffom2) + F105(FomState.NewRat));
    }
    FomState.TrialFom = ffom2;
}

float NewRatio(FomKernelColumns& c, int32_t mode) {
    const int32_t n = c.nrefl;
    const int32_t t = static_cast<int32_t>(static_cast<float>(n) * 0.33333334f);
    if (mode == 0) {
        if (t < 1) {
            FomState.NewRatRefSet = 0;
            return 0.0f;
        }
        float s = 0;
        for (int32_t i = 1; i <= t; ++i) s += c.NormAmplitude(i) * c.NormAmplitude(i);
        FomState.NewRatRef = s / static_cast<float>(t) / 0.189f;
        FomState.NewRatRefSet = FomState.NewRatRef > 0 ? 1 : 0;
        return 0.0f;
    }
    if (t < 1 || FomState.NewRatRefSet == 0 || static_cast<int32_t>(c.ModMapAmplitude.size()) < n) return NoFigure;
    float s = 0;
    for (int32_t i = 1; i <= n; ++i) s += c.ModMapAmplitude(i) * c.ModMapAmplitude(i);
    if (s <= 0) return NoFigure;
    const float k = static_cast<float>(n) / s;
    std::vector<float> r(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i)
        r[static_cast<std::size_t>(i - 1)] = std::min(4.0f, std::sqrt(c.ModMapAmplitude(i) * c.ModMapAmplitude(i) * k));
    float top = 0, bottom = 0;
    for (int32_t i = 1; i <= t; ++i) top += r[static_cast<std::size_t>(i - 1)] * r[static_cast<std::size_t>(i - 1)];
    for (int32_t i = n - t + 1; i <= n; ++i)
        bottom += r[static_cast<std::size_t>(i - 1)] * r[static_cast<std::size_t>(i - 1)];
    top /= static_cast<float>(t);
    bottom /= static_cast<float>(t);
    if (bottom <= 0) return NoFigure;
    return (top / bottom) / FomState.NewRatRef;
}

} // namespace vek

namespace vek {

namespace {

int32_t NearerAllowedPhase(int32_t phase, int32_t code) {
    if (code == 1 || code == 0) return phase;
    const int32_t r = 15 * ((std::abs(code) - 1) % 12);
    const int32_t a = AngleDifference(phase, r), b = AngleDifference(phase, r + 180);
    return a <= b ? r : r + 180;
}

void ClearPhases(FomKernelColumns& c) {
    c.PhaseDeg.fill(0);
    c.PhaseWeight.fill(0.0f);
}

void InitialColumn() {
    auto& f = FomState;
    const float v[8] = {f.numRAT, f.denomRAT, f.RAT, f.CC(1), f.CC(10), f.CC(2), f.CC(4), 3 * f.CC(4)};
    for (std::size_t r = 1; r <= 8; ++r) f.FomTable(1, r) = v[r - 1];
}

void InitialLines(bool combined) {
    auto& f = FomState;
    WriteListing(" Initial numRAT,denomRAT,RAT   " + F105(f.numRAT) + F105(f.denomRAT) + F105(f.RAT));
    if (combined) {
        WriteListing(" Initial CCall ,Combined       " + F105(f.CC(1)) + F105(f.CC(10)));
        WriteListing(" Initial CClarge,CCweak,3CCweak" + F105(f.CC(2)) + F105(f.CC(4)) + F105(3 * f.CC(4)));
    } else {
        WriteListing(" Initial CCall , CClarge        " + F105(f.Current(4)) + F105(f.Current(6)));
    }
}

// Random phases from the reference seed through one kernel run; FOMOLD 1-3.
bool RandomReferenceRun(FomKernelColumns& c, int32_t& saved) {
    FomInputs.DsrFomState = 0;
    FomState.FOMOLD = {};
    saved = FomInputs.RandomSeed;
    FomInputs.RandomSeed = ReferenceSeed;
    RandomTrialPhases(c);
    const bool ok = FFomKernel(c, 1);
    if (ok) {
        FomState.Old(1) = FomState.CCall_cur;
        FomState.Old(2) = FomState.CClarge_cur;
        FomState.Old(3) = FomState.RAT;
    }
    return ok;
}

void EndReference(FomKernelColumns& c, int32_t saved) {
    if (Mappa.MapCurrent.allocated()) Mappa.MapCurrent.fill(0.0f);
    FomInputs.RandomSeed = saved;
    ClearPhases(c);
    SaveReflectionCounts();
}

} // namespace

void RandomTrialPhases(FomKernelColumns& c) {
    const auto n = static_cast<std::size_t>(std::max(c.nrefl, 0));
    c.PhaseDeg.assign(n, 0);
    c.PhaseWeight.assign(n, 1.0f);
    for (std::size_t i = 1; i <= n; ++i) {
        float r;
        RanduStep(FomInputs.RandomSeed, FomInputs.RandomSeed, r);
        int32_t p = static_cast<int32_t>(std::lround(r * 360.0f));
        if (i <= c.PhaseCode.size()) p = NearerAllowedPhase(p, c.PhaseCode(i));
        p %= 360;
        c.PhaseDeg(i) = p == 0 ? 360 : p;
    }
    if (FomInputs.VerboseListing > 0) WriteListing(ListWrite({"TRIAL =", FomInputs.CurrentTrial}));
    SaveReflectionCounts();
}

bool RandomFomReference(FomKernelColumns& c) {
    int32_t saved = 0;
    if (!RandomReferenceRun(c, saved)) {
        FomInputs.RandomSeed = saved;
        ClearPhases(c);
        return false;
    }
    FomState.RatNumInitial = FomState.numRAT;
    FomState.Old(5) = NewRatio(c, 0);
    if (FomInputs.ReferencePhasesFlag == 1)
        WriteListing(ListWrite({"FOMOLD", FomState.Old(1), FomState.Old(2), FomState.Old(3), FomState.Old(5)}));
    InitialColumn();
    if (FomInputs.ReferencePhasesFlag == 1) {
        if (FomInputs.VldStrategy == 0) InitialLines(false);
        else if (FomInputs.VldCycleFlag > 0) InitialLines(true);
    }
    if (FomInputs.SizeClass >= 4) {
        FomInputs.FFomScale = 1.0f;
        FomInputs.stopFFom = 3.0f;
        FomState.FFomGoal = 1.9f;
        FomInputs.FFomLimit = 3.0f;
        FomState.FFomRif = 1.9f;
        FomState.FFomStopRif = 3.0f;
    } else {
        FomInputs.FFomScale = 2.0f;
        FomInputs.stopFFom = 1.0f;
        FomInputs.FFomLimit = 1.0f;
        FomState.FFomRif = FomState.FFomGoal;
        FomState.FFomStopRif = 1.0f;
    }
    if (FomInputs.FfomGiven != -99.0f) FomInputs.FFomLimit = FomInputs.FfomValue;
    EndReference(c, saved);
    return true;
}

bool InitialFomReference(FomKernelColumns& c, const RelationListView& lists, int32_t nstr, int32_t nStart,
                         int32_t tangentStart, int32_t scheme) {
    const int32_t saved = FomInputs.RandomSeed;
    const auto n = static_cast<int32_t>(c.PhaseDeg.size());
    nstr = std::clamp(nstr, 0, std::min(n, MaxStrongReflections));
    ClearPhases(c);
    AlphaTables.KappaFactor = AlphaInputs.TripletScale;
    auto start = [&] {
        int32_t seed = TrialSeed(1, nStart);
        AssignRandomPhases(seed, std::min(nStart, nstr), AlphaTables.PhasingOrder.data(),
                           c.PhaseCode.size() >= static_cast<std::size_t>(n) ? c.PhaseCode.data() : nullptr, c.PhaseDeg.data(),
                           c.PhaseWeight.data());
    };
    if (tangentStart == 1) {
        start();
        for (int32_t i = nstr + 1; i <= n; ++i) c.PhaseWeight(static_cast<std::size_t>(i)) = 0.0f;
        std::fill(AlphaTables.PhasedFlags.begin(), AlphaTables.PhasedFlags.begin() + nstr, 0);
        TrialPhaseArrays set;
        set.nPhased = nstr;
        set.phases = c.PhaseDeg.data();
        set.weights = c.PhaseWeight.data();
        set.codes = c.PhaseCode.size() >= static_cast<std::size_t>(n) ? c.PhaseCode.data() : nullptr;
        set.order = AlphaTables.PhasingOrder.data();
        MdmTangentCycles(set, lists, 0, nstr, scheme);
        for (int32_t i = 1; i <= nstr; ++i)
            if (c.PhaseWeight(static_cast<std::size_t>(i)) < 1e-6f) AlphaTables.AlphaSq[static_cast<std::size_t>(i - 1)] = 0.0f;
        RescaleWeightsFromAlpha(c.PhaseWeight.data(), AlphaTables.AlphaSq.data(), nstr, nstr,
                                static_cast<int32_t>(0.1f * static_cast<float>(nstr)), 0.3f);
    }
    float total = 0;
    for (int32_t i = 1; i <= nstr; ++i) total += c.PhaseWeight(static_cast<std::size_t>(i));
    if (tangentStart != 1 || total < 0.01f) {
        for (int32_t i = 1; i <= nstr; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
        start();
        RandomWeights(TrialSeed(1, nStart), c.PhaseWeight.data(), n, nstr, FomInputs.ReferencePhasesFlag);
    }
    FomState.FomTable.fill(0.0f);
    const bool ok = FFomKernel(c, 1);
    if (ok) {
        FomState.Old(1) = FomState.CCall_cur;
        FomState.Old(2) = FomState.CClarge_cur;
        FomState.Old(3) = FomState.RAT;
        if (FomInputs.ReferencePhasesFlag == 1)
            WriteListing(ListWrite({"FOMOLD", FomState.Old(1), FomState.Old(2), FomState.Old(3), FomState.Old(4),
                                    FomState.Old(5)}));
        InitialColumn();
        if (FomInputs.ReferencePhasesFlag > 0 || FomInputs.VerboseListing > 0) InitialLines(true);
        FomInputs.FFomScale = 2.0f;
        FomInputs.stopFFom = 1.0f;
        FomInputs.FFomLimit = 99.9f;
    }
    FomInputs.RandomSeed = saved;
    ClearPhases(c);
    SaveReflectionCounts();
    return ok;
}

bool RandomFomReferenceMr(FomKernelColumns& c) {
    int32_t saved = 0;
    if (!RandomReferenceRun(c, saved)) {
        FomInputs.RandomSeed = saved;
        ClearPhases(c);
        return false;
    }
    InitialColumn();
    if (FomInputs.ReferencePhasesFlag == 1) {
        WriteListing(ListWrite({"FOMOLD", FomState.Old(1), FomState.Old(2), FomState.Old(3)}));
        InitialLines(false);
    }
    FomInputs.FFomScale = 1.0f;
    FomState.FFomGoal = 1.9f;
    FomInputs.stopFFom = 3.0f;
    FomInputs.FFomLimit = FomInputs.FfomGiven != -99.0f ? FomInputs.FfomValue : 3.0f;
    FomState.FFomRif = 1.9f;
    FomState.FFomStopRif = 3.0f;
    EndReference(c, saved);
    NewRatio(c, 0);
    FomState.Old(5) = FomState.NewRatRefSet ? 1.0f : NoFigure;
    return true;
}

} // namespace vek
