// Relation figures of a phasing trial (tangent moduli against their
// expectations), the map figures of a trial and their standardised ranking.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentAlphas.h"
#include "core/data/WorkSets.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

inline std::size_t U(int32_t i) { return static_cast<std::size_t>(i - 1); }

constexpr float DegToRad = 0.017453292f;

float SinDeg(int32_t d) { return std::sin(static_cast<float>(d) * DegToRad); }
float CosDeg(int32_t d) { return std::cos(static_cast<float>(d) * DegToRad); }

int32_t Code(const FomKernelColumns& c, int32_t i) {
    return i >= 1 && static_cast<std::size_t>(i) <= c.PhaseCode.size() ? c.PhaseCode(static_cast<std::size_t>(i)) : 1;
}
float Ecol(const FomKernelColumns& c, int32_t i) {
    i = std::abs(i);
    return i >= 1 && i <= c.nrefl ? c.NormAmplitude(static_cast<std::size_t>(i)) : 0.0f;
}
float Wcol(const FomKernelColumns& c, int32_t i) {
    i = std::abs(i);
    return i >= 1 && i <= c.nrefl ? c.PhaseWeight(static_cast<std::size_t>(i)) : 0.0f;
}
int32_t SignedPhase(const FomKernelColumns& c, int32_t k) {
    const int32_t a = std::abs(k);
    const int32_t p = a >= 1 && a <= c.nrefl ? std::abs(c.PhaseDeg(static_cast<std::size_t>(a))) : 0;
    return k < 0 ? -p : p;
}

// Sums of the psi-zero terms of positions first..last over the phases of
// c: sine part, cosine part and the sum of the squared term coefficients;
// a term with a partner without phase is left out.
void Psi0GroupSums(const FomKernelColumns& c, int32_t first, int32_t last, float kappa, float& sinSum, float& cosSum,
                   float& b2Sum) {
    const auto& codes = AlphaTables.Psi0TermCodes;
    for (int32_t j = first; j <= last && U(j) < codes.size(); ++j) {
        int k, l, s;
        UnpackIndexCode(codes[U(j)], k, l, s);
        if (SignedPhase(c, k) == 0 || SignedPhase(c, l) == 0) continue;
        const float theta = static_cast<float>(15 * s + SignedPhase(c, k) + SignedPhase(c, l)) * DegToRad;
        const float b = kappa * Ecol(c, k) * Ecol(c, l);
        sinSum += b * std::sin(theta);
        cosSum += b * std::cos(theta);
        b2Sum += b * b;
    }
}

// The resultant projected on the allowed phase line of a restricted phase.
void Restrict(int32_t code, float& C, float& S) {
    if (code == 1) return;
    const float p = static_cast<float>(15 * ((std::abs(code) - 1) % 12)) * DegToRad;
    const float P = C * std::sin(p) + S * std::cos(p);
    C = P * std::sin(p);
    S = P * std::cos(p);
}

// Pearson correlation of E² and W² over the selected reflections; NoFigure
// when undefined.
template <class Pick>
float SquaredCorrelation(const FomKernelColumns& c, const std::vector<float>& w, Pick pick) {
    PairStatistics p;
    for (int32_t i = 1; i <= c.nrefl; ++i) {
        if (!pick(i)) continue;
        const float e = c.NormAmplitude(static_cast<std::size_t>(i));
        p.Add(e * e, w[U(i)] * w[U(i)]);
    }
    return p.Correlation(NoFigure);
}

} // namespace

void TrialRelationSums(FomKernelColumns& c, const RelationListView& lists) {
    auto& T = AlphaTables;
    auto& rf = RelationFoms;
    const auto& in = TrialFilingInputs;
    const bool other = in.DataKind != 0 && in.DataKind != 1;
    const float T0 = other ? 0.1f : 0.0f, Tp = other ? 0.1f : 1e-6f, T2 = other ? 0.01f : 1e-5f;
    const float kappa = AlphaInputs.CentricFlag <= 0 ? 2.0f * T.KappaFactor : T.KappaFactor;
    const int32_t nstr = std::min({in.nstr, c.nrefl, MaxStrongReflections});
    int32_t und = 0, ndet = 0;
    float e = 0, cs = 0;
    for (int32_t i = 1; i <= nstr; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        T.AlphaTermCount[U(i)] = 0;
        T.AlphaPerTerm[U(i)] = 0;
        const int32_t first = lists.Start(1, i) + 1, last = lists.Start(1, i + 1);
        const int32_t n = std::max(0, last - first + 1);
        if (n == 0) {
            ++und;
            T.AlphaSq[U(i)] = 0;
            c.PhaseWeight(ui) = std::fabs(c.PhaseWeight(ui));
            continue;
        }
        if (std::fabs(c.PhaseWeight(ui)) <= T0) {
            ++und;
            T.AlphaSq[U(i)] = 0;
            c.PhaseDeg(ui) = 0;
            c.PhaseWeight(ui) = 0;
            T.AlphaTermCount[U(i)] = n;
            continue;
        }
        c.PhaseWeight(ui) = std::fabs(c.PhaseWeight(ui));
        float C = 0, S = 0;
        for (int32_t r = first; r <= last; ++r) {
            const int32_t k = lists.Triplet(r, 1), l = lists.Triplet(r, 2), s = lists.Triplet(r, 4);
            if (!(Wcol(c, k) > Tp && Wcol(c, l) > Tp)) continue;
            const int32_t theta = (15 * s + SignedPhase(c, k) + SignedPhase(c, l) + 36000) % 360;
            const float b = kappa * Ecol(c, k) * Ecol(c, l);
            C += b * SinDeg(theta);
            S += b * CosDeg(theta);
        }
        Restrict(Code(c, i), C, S);
        if (std::fabs(C) < 1e-16f) C = 0;
        if (std::fabs(S) < 1e-16f) S = 0;
        const float alpha = std::sqrt(C * C + S * S);
        T.AlphaSq[U(i)] = alpha;
        ++ndet;
        T.AlphaTermCount[U(i)] = n;
        e += alpha;
        cs += T.AlphaEstimate[U(i)];
    }
    rf.nund = und;
    rf.error = FomInputs.MeanPhaseError;
    rf.werr = FomInputs.WeightedMeanPhaseError;
    if (und >= nstr / 2 && in.RadiationType != 2) {
        // A void trial: its own degenerate figures, not the previous trial's.
        rf.mabs = 0;
        rf.zabs = 0;
        rf.ralpha = 1e-5f;
        rf.zsq = 0;
        rf.zsqdev = 0;
        Rxy = -9999.0f;
        return;
    }

    // Old figures: the observed psi-zero sums of the weak reflections.
    const bool old = in.OldFomMode == 1;
    const int32_t groups = old ? std::min(T.Psi0WeakCount, MaxStrongReflections) : 0;
    int32_t t = 0;
    for (int32_t g = 1; g <= groups; ++g) {
        T.Psi0PerTerm[U(g)] = 0;
        const int32_t first = T.Psi0GroupStart[U(g)] + 1;
        const int32_t last = T.Psi0GroupStart[static_cast<std::size_t>(g)];
        if ((T.Psi0Expected[U(g)] < 1e-6f && T.Psi0Sigma[U(g)] < 1e-6f) || first > last) {
            T.Psi0TermCount[U(g)] = 0;
            T.Psi0Modulus[U(g)] = 0;
            continue;
        }
        float C = 0, S = 0, B = 0;
        Psi0GroupSums(c, first, last, kappa, C, S, B);
        Restrict(Code(c, T.Psi0Reflection[U(g)]), C, S);
        if (std::fabs(C) < 1e-16f) C = 0;
        if (std::fabs(S) < 1e-16f) S = 0;
        T.Psi0Modulus[U(g)] = std::sqrt(C * C + S * S);
        T.Psi0TermCount[U(g)] = last - first + 1;
        ++t;
    }

    const float m = cs > 1e-4f ? e / cs : 0.0f;
    rf.mabs = m;
    float O = 0, M = 0, R = 0, P = 0, Q = 0, N = 0;
    for (int32_t i = 1; i <= nstr; ++i) {
        T.AlphaPerTerm[U(i)] = 0;
        if (T.AlphaTermCount[U(i)] == 0 || c.PhaseWeight(static_cast<std::size_t>(i)) < T2) continue;
        const float alpha = T.AlphaSq[U(i)];
        const float q = alpha / static_cast<float>(T.AlphaTermCount[U(i)]);
        T.AlphaPerTerm[U(i)] = q;
        float a1 = alpha;
        if (m > 1e-4f) {
            a1 = alpha / m;
            T.AlphaSq[U(i)] = a1;
        }
        O += q;
        M += Ecol(c, i);
        const float d = T.AlphaEstimate[U(i)] - a1;
        R += d * d;
        if (T.AlphaSigma[U(i)] >= 1e-4f) {
            const float z = d / T.AlphaSigma[U(i)];
            P += z * z;
            Q += std::fabs(z);
            N += std::fabs(z * z - 1.0f);
        }
    }
    float O0 = 0, M0 = 0, R0 = 0, P0 = 0, Q0 = 0, N0 = 0;
    for (int32_t g = 1; g <= groups; ++g) {
        const int32_t n = T.Psi0TermCount[U(g)];
        if (n == 0) {
            T.Psi0PerTerm[U(g)] = 0;
            continue;
        }
        const float q0 = T.Psi0Modulus[U(g)] / static_cast<float>(n);
        T.Psi0PerTerm[U(g)] = q0;
        O0 += q0;
        const float d0 = T.Psi0Expected[U(g)] - T.Psi0Modulus[U(g)];
        R0 += d0 * d0;
        M0 += Ecol(c, T.Psi0Reflection[U(g)]);
        if (T.Psi0Sigma[U(g)] >= 1e-4f) {
            const float z0 = d0 / T.Psi0Sigma[U(g)];
            P0 += z0 * z0;
            N0 += std::fabs(z0 * z0 - 1.0f);
            Q0 += std::fabs(z0);
        }
    }
    if (m > 1e-4f) {
        R0 /= m;
        P0 /= m;
        N0 /= m;
        Q0 /= m;
    }
    const float d = static_cast<float>(ndet + t);
    const float u = d > 0.1f ? (O + O0) / d : 0.0f, v = d > 0.1f ? (M + M0) / d : 0.0f;
    float sxy = 0, sxx = 0, syy = 0;
    for (int32_t i = 1; i <= nstr; ++i) {
        if (T.AlphaTermCount[U(i)] <= 0) continue;
        const float x = T.AlphaPerTerm[U(i)] - u, y = Ecol(c, i) - v;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        T.AlphaPerTerm[U(i)] = T.AlphaSq[U(i)] / (static_cast<float>(T.AlphaTermCount[U(i)]) * T.AlphaRefRatio);
    }
    for (int32_t g = 1; g <= groups; ++g) {
        const int32_t n = T.Psi0TermCount[U(g)];
        if (n == 0) continue;
        const float x = T.Psi0PerTerm[U(g)] - u, y = Ecol(c, T.Psi0Reflection[U(g)]) - v;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        T.Psi0PerTerm[U(g)] = T.Psi0Modulus[U(g)] / (static_cast<float>(n) * T.Psi0RefRatio);
    }
    Rxy = sxx * syy > 0 ? sxy / std::sqrt(sxx * syy) : -9999.0f;
    rf.ralpha = T.TotalAlphaVariance > 1e-4f ? (R + R0) / T.TotalAlphaVariance : 1e-5f;
    rf.zsq = d > 0 ? (P + P0) / d : 0.0f;
    rf.zsqdev = d > 0 ? (N + N0) / d : 0.0f;
    rf.zabs = d > 0 ? (Q + Q0) / d : 0.0f;
}

namespace {

struct Ranking {
    float t1, t2, c, v;
};

Ranking Rank(const std::array<float, 6>& x) {
    const auto& F = MapFoms;
    const float q[7] = {x[1], x[2], x[4] != 0 ? x[3] / x[4] : 0.0f, x[3], x[4] != 0 ? 1.0f / x[4] : 0.0f, x[5], x[0]};
    float z[7];
    for (int j = 0; j < 7; ++j) z[j] = F.Spreads[static_cast<std::size_t>(j)] > 0 ? (q[j] - F.Means[static_cast<std::size_t>(j)]) / F.Spreads[static_cast<std::size_t>(j)] : 0.0f;
    const bool patterson = TrialFilingInputs.PhasingStrategy == 1;
    Ranking r{};
    r.t1 = z[5] > 0 ? 0.0f : -10.0f;
    r.t2 = patterson ? std::max(z[6], 0.0f) : (z[6] > -0.667f ? 0.0f : -10.0f);
    r.c = z[1] >= 0 ? z[4] : (z[0] >= 0 ? z[2] : z[3]);
    if (TrialFilingInputs.ModelStageCount == 0) r.c = z[2];
    r.v = patterson ? (r.t2 > 0 ? std::fabs(r.c) + r.t2 : r.c) : r.c + r.t2;
    return r;
}

} // namespace

void MapFomZScores(int32_t mode) {
    if (TrialFilingInputs.RecycleUnit != 0) return;
    auto& F = MapFoms;
    if (mode == 0) {
        if (F.Means[0] <= 0) {
            F.TrialRankValue = F.MapFomValues[5];
            return;
        }
        F.FirstMapFom = F.MapFomValues[0];
        const Ranking r = Rank(F.MapFomValues);
        F.ScoreTerm1 = r.t1;
        F.ScoreTerm2 = r.t2;
        F.ScoreTerm3 = r.c;
        F.TrialRankValue = r.v;
        return;
    }
    const int32_t n = std::clamp(PhasingDriver.KeptTrialCapacity, 0, TrialFomRows);
    if (n < 2) return;
    auto& H = TrialFoms.MapFomHistory;
    auto q = [&](int j, int32_t k) {
        const auto uk = static_cast<std::size_t>(k);
        const float x1 = H(1, uk), x2 = H(2, uk), x3 = H(3, uk), x4 = H(4, uk), x5 = H(5, uk), x6 = H(6, uk);
        switch (j) {
        case 0: return x2;
        case 1: return x3;
        case 2: return x5 != 0 ? x4 / x5 : 0.0f;
        case 3: return x4;
        case 4: return x5 != 0 ? 1.0f / x5 : 0.0f;
        case 5: return x6;
        default: return x1;
        }
    };
    for (int j = 0; j < 7; ++j) {
        float s = 0;
        for (int32_t k = 1; k <= n; ++k) s += q(j, k);
        const float mean = s / static_cast<float>(n);
        float v = 0;
        for (int32_t k = 1; k <= n; ++k) v += (q(j, k) - mean) * (q(j, k) - mean);
        F.Means[static_cast<std::size_t>(j)] = mean;
        F.Spreads[static_cast<std::size_t>(j)] = std::sqrt(v / static_cast<float>(n - 1));
    }
    TrialFoms.TrialFomRanges(1, 21) = -9999.0f;
    TrialFoms.TrialFomRanges(2, 21) = 9999.0f;
    float best = -9999.9f;
    auto& chart = RfacMatrix.TrialChartTable;
    for (int32_t k = 1; k <= n; ++k) {
        std::array<float, 6> x{};
        for (std::size_t f = 0; f < 6; ++f) x[f] = H(f + 1, static_cast<std::size_t>(k));
        const Ranking r = Rank(x);
        TrialFoms.TrialFomTable(5, static_cast<std::size_t>(k)) = r.v;
        const int32_t block = TrialFilingInputs.CurrentBlock;
        if (chart.extent(1) >= 2 && chart.extent(2) >= k && chart.extent(3) >= block && block >= 1)
            chart(2, k, block) = r.v;
        best = std::max(best, r.v);
        if (k == n) {
            F.MapFomValues = x;
            F.FirstMapFom = x[0];
            F.ScoreTerm1 = r.t1;
            F.ScoreTerm2 = r.t2;
            F.ScoreTerm3 = r.c;
            F.TrialRankValue = r.v;
        }
    }
    F.BestTrialFom = best;
}

namespace {

// Rescaled calculated amplitudes and weights I1/I0(2 E Ec) of the map figures.
std::vector<float> MapPhaseWeights(FomKernelColumns& c) {
    const int32_t n = c.nrefl;
    std::vector<float> ec(c.ModMapAmplitude.vec());
    double s2 = 0;
    for (float v : ec) s2 += static_cast<double>(v) * v;
    const float k = s2 > 0 ? static_cast<float>(std::sqrt(n / s2)) : 0.0f;
    double se = 0, sc = 0;
    for (int32_t i = 1; i <= n; ++i) {
        float& v = ec[U(i)];
        v = std::min(v * k, 4.5f);
        sc += v;
        se += c.NormAmplitude(static_cast<std::size_t>(i));
    }
    const float k2 = sc > 0 ? static_cast<float>(se / sc) : 0.0f;
    std::vector<float> w(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        ec[U(i)] *= k2;
        c.ModMapAmplitude(static_cast<std::size_t>(i)) = ec[U(i)];
        w[U(i)] = BesselRatio(2.0f * c.NormAmplitude(static_cast<std::size_t>(i)) * ec[U(i)]);
    }
    return w;
}

float WeakMean(const FomKernelColumns& c, int32_t wrc) {
    float s = 0;
    int32_t m = 0;
    for (int32_t i = std::max(wrc, 0) + 1; i <= c.nrefl; ++i)
        if (c.NormAmplitude(static_cast<std::size_t>(i)) > 0.1f) {
            s += c.ModMapAmplitude(static_cast<std::size_t>(i)) * c.ModMapAmplitude(static_cast<std::size_t>(i));
            ++m;
        }
    return m > 0 ? s / static_cast<float>(m) : 0.0f;
}

float ResolutionBound(const FomKernelColumns& c) {
    return c.ResolutionLimit > 0 ? (0.5f / c.ResolutionLimit) * (0.5f / c.ResolutionLimit) : 1e30f;
}

bool RatFigures(FomKernelColumns& c, float& cc) {
    const int32_t n = c.nrefl, wrc = FomInputs.WorkingReflectionCount;
    const int32_t nstr = std::min(TrialFilingInputs.nstr, n);
    c.SizeOutputs();
    for (int32_t i = 1; i <= n; ++i) c.MapCoefficient(static_cast<std::size_t>(i)) = c.NormAmplitude(static_cast<std::size_t>(i)) * c.PhaseWeight(static_cast<std::size_t>(i));
    auto mapService = FomKernelServices.ModifiedMap ? FomKernelServices.ModifiedMap : ModifiedEMapOnMappa;
    auto weightService = FomKernelServices.NewWeights ? FomKernelServices.NewWeights : WeightsFromModifiedMap;
    FomState.MapModType = 1;
    FomKernelColumns work = c;  // the trial's phases and weights stay as they are
    int32_t count = nstr;
    if (FomInputs.MdmProcedure == 1) {
        FomState.PercMap = 0.015f;
        if (!mapService(work, nstr, 1, FomState.PercMap) || !weightService(work, FomWeightRule::FromECalc)) return false;
        for (int32_t i = 1; i <= n; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            work.MapCoefficient(ui) = work.NormAmplitude(ui) * work.NewWeight(ui);
            work.PhaseDeg(ui) = work.CalcPhaseDeg(ui);
        }
        count = n;
    }
    FomState.MapModType = 1;
    FomState.PercMap = 0.035f;
    if (!mapService(work, count, 1, FomState.PercMap) || !weightService(work, FomWeightRule::FromECalc)) return false;
    c.ModMapAmplitude = work.ModMapAmplitude;
    c.CalcPhaseDeg = work.CalcPhaseDeg;
    c.MapCoefficient = work.MapCoefficient;
    const std::vector<float>& w = work.NewWeight.vec();
    const float bound = ResolutionBound(c);
    auto base = [&](int32_t i) {
        return c.SinThetaLambdaSq(static_cast<std::size_t>(i)) <= bound && i <= wrc && w[U(i)] >= 1e-5f;
    };
    FomState.RatCCall = SquaredCorrelation(c, w, base);
    FomState.numRAT = SquaredCorrelation(c, w, [&](int32_t i) {
        const float e = c.NormAmplitude(static_cast<std::size_t>(i));
        return base(i) && e >= 0.1f && e <= 100.0f;
    });
    const float m = WeakMean(c, wrc);
    FomState.denomRAT = m > 1.0f ? 0.5f : m;
    FomState.RAT = FomState.numRAT / (FomState.denomRAT > 0.1f ? FomState.denomRAT : 0.1f);
    if (FomState.numRAT == NoFigure) FomState.RAT = NoFigure;
    // Test mode: the trial's phases with the new weights against the
    // reference map.
    if (FomInputs.ReferencePhasesFlag != 0 && FomInputs.NoMapCompare == 0 && FomKernelServices.ReferenceMapCorrelation) {
        cc = FomKernelServices.ReferenceMapCorrelation(c.PhaseDeg, w, nstr);
        WriteListing(" Trial #" + FormatI(FomInputs.CurrentTrial, 6) + "   RAT-FOMs" + FormatF(FomState.numRAT, 7, 3) +
                     FormatF(FomState.denomRAT, 7, 3) + FormatF(FomState.RAT, 7, 3) + "  Initial CC_Map = " + FormatF(cc, 6, 3));
    }
    return true;
}

// Visits the triplets of the strong reflections in phasing order whose
// reflection and partners carry weights of at least 0.1, with the cosine
// of phi(h) - (the partners' phases and shift) - 1 degree.
template <class Visit>
void ForEachPhasedTriplet(const FomKernelColumns& c, const RelationListView& lists, Visit visit) {
    for (int32_t k = 1; k <= std::min(TrialFilingInputs.nstr, MaxStrongReflections); ++k) {
        const int32_t h = AlphaTables.PhasingOrder[U(k)];
        if (h < 1 || h > c.nrefl || std::fabs(Wcol(c, h)) < 0.1f) continue;
        for (int32_t r = lists.Start(1, h) + 1; r <= lists.Start(1, h + 1); ++r) {
            const int32_t k1 = lists.Triplet(r, 1), k2 = lists.Triplet(r, 2), s = lists.Triplet(r, 4);
            if (std::fabs(Wcol(c, k1)) < 0.1f || std::fabs(Wcol(c, k2)) < 0.1f) continue;
            const int32_t t = (15 * s + SignedPhase(c, k1) + SignedPhase(c, k2) + 36000) % 360;
            visit(h, r, CosDeg(c.PhaseDeg(static_cast<std::size_t>(h)) - t - 1));
        }
    }
}

} // namespace

float PositiveTripletFraction(const FomKernelColumns& c, const RelationListView& lists) {
    const auto& in = TrialFilingInputs;
    if (in.PrimitiveOperatorCount == 1 && AlphaInputs.CentricFlag == 0) return 99.9f;
    int32_t npos = 0, nneg = 0;
    ForEachPhasedTriplet(c, lists, [&](int32_t, int32_t, float cosPhi) { (cosPhi > 0 ? npos : nneg) += 1; });
    // No counted relation: no evidence either way.
    if (in.LastSpeciesAtomicNumber >= 20) return static_cast<float>(npos) / 10000.0f;
    return npos + nneg > 0 ? static_cast<float>(npos) / static_cast<float>(npos + nneg) : 0.0f;
}

void StandardisedTrialFom(int32_t n) {
    auto& F = MapFoms;
    F.FirstMapFom = F.MapFomValues[0];
    const Ranking r = Rank(F.MapFomValues);
    F.ScoreTerm1 = r.t1;
    F.ScoreTerm2 = r.t2;
    F.ScoreTerm3 = r.c;
    F.TrialRankValue = r.v;
    auto& chart = RfacMatrix.TrialChartTable;
    const int32_t block = TrialFilingInputs.CurrentBlock;
    if (n >= 1 && chart.extent(1) >= 2 && static_cast<int32_t>(chart.extent(2)) >= n &&
        static_cast<int32_t>(chart.extent(3)) >= block && block >= 1)
        chart(2, n, block) = r.v;
}

float WeakCalcIntensityMean(const FomKernelColumns& c, int32_t n, float& level) {
    level = 0.1f;
    const float m = WeakClassMeanSquare(c, n);
    return m > 1.0f ? 0.5f : m;
}

float WeightEobsSqCorrelation(const FomKernelColumns& c, int32_t nmax, int32_t mode) {
    const float bound = ResolutionBound(c);
    PairStatistics p;
    for (int32_t i = 1; i <= c.nrefl; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const float w = c.PhaseWeight(ui), e = c.NormAmplitude(ui);
        if (w < 1e-5f) continue;
        const bool inRange = c.SinThetaLambdaSq(ui) <= bound;
        const bool take = mode == 0 ? inRange
                          : mode == 1 ? inRange && i <= nmax
                          : mode == 2 ? inRange && i <= nmax && e >= 0.1f && e <= 100.0f
                                      : true;
        if (take) p.Add(w * w, e * e);
    }
    return p.Correlation(NoFigure);
}

float SubsetAmplitudeCorrelation(const FomKernelColumns& c, int32_t n, int32_t mode) {
    PairStatistics p;
    for (int32_t i = 1; i <= c.nrefl; ++i) {
        const float e = c.NormAmplitude(static_cast<std::size_t>(i));
        const bool take = mode == 2 ? i <= n : mode == 3 ? i <= n && e >= 0.1f && e <= 1.2f : mode == 4 ? i > n : true;
        if (take) p.Add(e, c.ModMapAmplitude(static_cast<std::size_t>(i)));
    }
    return p.Correlation(0.0f);
}

void SplitAmplitudeAgreement(const FomKernelColumns& c, int32_t n, float& q1, float& q2, float& ratio, float& m1, float& m2) {
    const float d = TrialFilingInputs.DataKind == 0 ? 0.1f : 0.0f;
    float diff1 = 0, sum1 = 0, wc1 = 0, diff2 = 0, sum2 = 0, wc2 = 0;
    int32_t n1 = 0, n2 = 0;
    for (int32_t i = 1; i <= c.nrefl; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const float ec = c.ModMapAmplitude(ui), w = c.PhaseWeight(ui);
        if (i <= n) {
            const float e = c.NormAmplitude(ui);
            diff1 += std::fabs(ec - e);
            sum1 += e;
            wc1 += w * ec;
            ++n1;
        } else {
            const float e = std::max(c.NormAmplitude(ui), d);
            diff2 += std::fabs(ec - e);
            sum2 += e;
            wc2 += w * ec;
            ++n2;
        }
    }
    // Sides without reflections or without spread give no figure.
    q1 = diff1 > 0 ? sum1 / diff1 : NoFigure;
    q2 = diff2 > 0 ? sum2 / diff2 : NoFigure;
    m1 = n1 > 0 ? wc1 / static_cast<float>(n1) : 0.0f;
    m2 = (n2 > 0 ? wc2 / static_cast<float>(n2) : 0.0f) + d;
    ratio = m2 != 0 ? m1 / m2 : NoFigure;
}

float TripletCosineResidual(const FomKernelColumns& c, const RelationListView& lists, int32_t crystalFamily) {
    const auto& in = TrialFilingInputs;
    float K = 0, Q = 0;
    int32_t npos = 0;
    ForEachPhasedTriplet(c, lists, [&](int32_t h, int32_t r, float cosPhi) {
        const int32_t k1 = lists.Triplet(r, 1), k2 = lists.Triplet(r, 2);
        const float kappa = std::fabs(Wcol(c, h) * Wcol(c, k1) * Wcol(c, k2)) * std::fabs(static_cast<float>(lists.Triplet(r, 3)) / 100.0f);
        const float v = BesselRatio(kappa);
        K += kappa;
        Q += kappa * (cosPhi - v) * (cosPhi - v);
        npos += cosPhi > 0 ? 1 : 0;
    });
    // Without positive relations or without spread: no figure.
    const float byCount = crystalFamily == 1 ? (npos > 0 ? 10000.0f / static_cast<float>(npos) : NoFigure)
                                             : static_cast<float>(npos) / 10000.0f;
    if (in.LastSpeciesAtomicNumber >= 20) return byCount;
    const float r = Q > 0 ? K / Q : NoFigure;
    if (PhasingDriver.ProcedureSizeClass > 4 && crystalFamily > 1)
        return FomInputs.NonAtomicResolution != 0 ? r : (K > 0 ? Q / K : NoFigure);
    return crystalFamily == 1 ? byCount : r;
}

bool TrialFiguresOfMerit(FomKernelColumns& c, const RelationListView& lists, float& cc) {
    auto& F = MapFoms;
    const auto& in = TrialFilingInputs;
    const int32_t sizeClass = c.SizeClass;
    if ((sizeClass <= 3 && in.DataKind == 0) || FomInputs.MdmProcedure == 1) {
        F.FirstMapFom = 0;
        if (!RatFigures(c, cc)) return false;
        F.TrialRankValue = FomState.RAT;
        return true;
    }
    if (in.DataKind == 0 && in.PhasingStrategy == 0) {
        const float x1 = in.RecycleUnit == 0 ? PositiveTripletFraction(c, lists) : 0.0f;
        F.MapFomValues[0] = x1;
        F.FirstMapFom = x1;
    } else {
        F.FirstMapFom = 0;
    }

    // Map step on a scoped copy of the trial: the weights given back.
    const int32_t n = c.nrefl, wrc = FomInputs.WorkingReflectionCount;
    FomKernelColumns work = c;
    work.SizeOutputs();
    for (int32_t i = 1; i <= n; ++i)
        work.MapCoefficient(static_cast<std::size_t>(i)) = c.NormAmplitude(static_cast<std::size_t>(i)) * c.PhaseWeight(static_cast<std::size_t>(i));
    auto mapService = FomKernelServices.ModifiedMap ? FomKernelServices.ModifiedMap : ModifiedEMapOnMappa;
    FomState.MapModType = 2;
    if (!mapService(work, wrc, 2, FomState.PercMap)) return false;
    const std::vector<float> w = MapPhaseWeights(work);
    c.ModMapAmplitude = work.ModMapAmplitude;
    c.CalcPhaseDeg = work.CalcPhaseDeg;
    c.MapCoefficient = work.MapCoefficient;
    const float eps = in.DataKind == 0 ? 0.1f : 0.0f;
    const int32_t k1 = std::min(wrc, n), k2 = n - std::max(wrc, 0);
    float A = 0, B = 0, C = 0, D = 0, G = 0, Fs = 0;
    for (int32_t i = 1; i <= k1; ++i) {
        const float e = c.NormAmplitude(static_cast<std::size_t>(i)), ec = work.ModMapAmplitude(static_cast<std::size_t>(i));
        A += w[U(i)] * ec;
        B += std::fabs(ec - e);
        C += e;
    }
    for (int32_t i = std::max(wrc, 0) + 1; i <= n; ++i) {
        const float e = std::max(c.NormAmplitude(static_cast<std::size_t>(i)), eps), ec = work.ModMapAmplitude(static_cast<std::size_t>(i));
        D += e;
        G += w[U(i)] * ec;
        Fs += std::fabs(ec - e);
    }
    // Without working or other reflections the ratios have no value: 0.
    if (k1 < 1 || k2 < 1)
        WriteListing(" Trial" + FormatI(FomInputs.CurrentTrial, 6) +
                     (k1 < 1 ? ": no working reflection, the strong-reflection map figures are 0"
                             : ": no reflection beyond the working set, the weak-reflection map figures are 0"));
    const float R1 = B > 0 ? C / B : 0.0f, R2 = Fs > 0 ? D / Fs : 0.0f;
    const float M1 = k1 > 0 ? A / static_cast<float>(k1) : 0.0f, M2 = (k2 > 0 ? G / static_cast<float>(k2) : 0.0f) + eps;
    if (in.DataKind == 0) {
        F.MapFomValues[1] = R1;
        F.MapFomValues[2] = R2;
        F.MapFomValues[3] = M1;
        F.MapFomValues[4] = M2;
        const float bound = ResolutionBound(c);
        const float cc1 = SquaredCorrelation(c, w, [&](int32_t i) {
            const float e = c.NormAmplitude(static_cast<std::size_t>(i));
            return e >= 0.1f && e <= 100.0f && c.SinThetaLambdaSq(static_cast<std::size_t>(i)) <= bound && i <= wrc && w[U(i)] >= 1e-5f;
        });
        const float f = WeakMean(work, wrc);
        const float f1 = f > 1.0f ? 0.5f : f;
        F.MapFomValues[5] = cc1 / (f1 > 0.1f ? f1 : 0.1f);
        if (in.LastSwitch >= 2) F.MapFomValues[5] = c.ResolutionLimit;
        MapFomZScores(0);
        FomState.RAT = F.MapFomValues[5];
    } else {
        F.ScoreTerm1 = M1;
        F.ScoreTerm2 = M2;
        F.ScoreTerm3 = 0;
        F.TrialRankValue = M2 != 0 ? M1 / M2 : NoFigure;
        if (FomInputs.VerboseListing > 0)
            WriteListing(" Trial" + FormatI(FomInputs.CurrentTrial, 6) + FormatI(FomInputs.DsrCycle, 4) + " FOMs" +
                         FormatF(F.ScoreTerm1, 10, 3) + FormatF(F.ScoreTerm2, 10, 3) + FormatF(F.ScoreTerm3, 10, 3) +
                         FormatF(F.TrialRankValue, 10, 3));
    }
    cc = 0;
    return true;
}

} // namespace vek

namespace vek {

void CombineOldFoms(const FomKernelColumns& c) {
    auto& T = TrialFoms;
    auto& rf = RelationFoms;
    const auto& A = AlphaTables;
    auto merge = [&](int32_t pair, float v) {
        const auto p = static_cast<std::size_t>(pair);
        T.TrialFomRanges(1, p) = std::max(T.TrialFomRanges(1, p), v);
        T.TrialFomRanges(2, p) = std::min(T.TrialFomRanges(2, p), v);
    };
    const bool centric = AlphaInputs.CentricFlag == 1;
    rf.zsqdev /= T.OldFomExpected[0] != 0 ? T.OldFomExpected[0] : 1.0f;
    rf.zabs /= T.OldFomExpected[1] != 0 ? T.OldFomExpected[1] : 1.0f;
    T.alcomb = (std::sqrt(std::max(rf.zsq, 0.0f)) + std::sqrt(std::max(rf.zsqdev, 0.0f)) +
                std::sqrt(std::max(rf.ralpha, 0.0f)) + rf.zabs) / 4.0f;
    T.cFom = 0;
    merge(1, rf.mabs);
    merge(2, rf.ralpha);
    merge(3, rf.zsq);
    merge(4, rf.zsqdev);
    merge(5, rf.zabs);
    merge(16, T.alcomb);
    merge(8, 0);
    rf.psi0 = 0;
    T.pscomb = 0;
    const float kappa = centric ? A.KappaFactor : 2.0f * A.KappaFactor;
    const int32_t w = std::min(A.Psi0WeakCount, MaxStrongReflections);
    float SS1 = 0, SS2 = 0, SR = 0;
    if (w > 0) {
        const float c0 = centric ? 0.798f : 0.886f;
        float R = 0, sumSigma = 0, A1 = 0, A2 = 0, A3 = 0;
        for (int32_t g = 1; g <= w; ++g) {
            const int32_t first = A.Psi0GroupStart[U(g)] + 1, last = A.Psi0GroupStart[static_cast<std::size_t>(g)];
            if (first > last) continue;
            float S = 0, C = 0, B = 0;
            Psi0GroupSums(c, first, last, kappa, S, C, B);
            const float r = std::sqrt(C * C + S * S), sigma = std::sqrt(B);
            const float rho = sigma > 1e-4f ? r / sigma : 0.0f;
            R += r;
            sumSigma += sigma;
            A1 += (rho - c0) * (rho - c0);
            A2 += std::fabs(rho * rho - 1.0f);
            A3 += rho * rho;
        }
        const float fw = static_cast<float>(w);
        SS1 = A1 / fw / 0.215f;
        SS2 = A2 / fw / 0.736f;
        SR = A3 / fw;
        if (sumSigma > 1e-4f) rf.psi0 = R / (0.886f * sumSigma);
        if (rf.mabs > 0.001f) T.pscomb = (std::sqrt(SS1) + rf.psi0 + std::sqrt(SS2) + std::sqrt(SR)) / 4.0f / rf.mabs;
    }
    merge(10, rf.psi0);
    merge(13, SS1);
    merge(14, SS2);
    merge(15, SR);
    merge(9, 0);
    if (!centric) {
        merge(11, 0);
        merge(12, 0);
    }
    const float cphase = 0;
    for (std::size_t p = 1; p <= 16; ++p) {
        if (T.TrialFomRanges(1, p) < -1e19f) T.TrialFomRanges(1, p) = 0;
        if (T.TrialFomRanges(2, p) > 1e19f) T.TrialFomRanges(2, p) = 0;
    }
    if (rf.nund >= TrialFilingInputs.nstr / 2) {
        T.alcomb = T.pscomb = T.eFom = T.cFom = 0;
        MapFoms.TrialRankValue = 0;
        return;
    }
    const float a = T.alcomb;
    if (a <= 0.8f) {
        T.alcomb = 1.0f;
    } else {
        const float u = std::pow(a - 0.8f, 1.5f);
        T.alcomb = u > 87.0f ? 0.0f : std::exp(-u);
    }
    const float p = T.pscomb;
    T.pscomb = p > 0.8f ? std::exp(-std::pow(p - 0.8f, 1.5f)) : (w != 0 ? 1.0f : 0.0f);
    T.eFom = cphase;
    merge(17, T.pscomb);
    merge(18, T.alcomb);
    merge(19, Rxy);
    merge(20, cphase);
    T.cFom = T.alcomb;
    merge(21, T.cFom);
    MapFoms.TrialRankValue = T.cFom;
}

} // namespace vek
