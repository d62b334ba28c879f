#include "core/phasing/TangentCycles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhasingState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

TangentSettingsBlock TangentSettings;
TangentServicesBlock TangentServices;
std::array<float, MaxStrongReflections> AlphaSqWeighted{};

namespace {

constexpr float Rad = 0.017453292f;
inline std::size_t U(int32_t i) { return static_cast<std::size_t>(i - 1); }

void Project(int32_t code, float& A, float& B) {
    if (code == 1 || code == 0) return;
    const float r = static_cast<float>(15 * ((std::abs(code) - 1) % 12)) * Rad;
    const float p = A * std::cos(r) + B * std::sin(r);
    A = p * std::cos(r);
    B = p * std::sin(r);
}

int32_t PhaseOf(float A, float B) {
    int32_t psi = static_cast<int32_t>(std::lround(std::atan2(B, A) / Rad));
    psi = (psi + 3600) % 360;
    return psi == 0 ? 360 : psi;
}

enum class Outcome { Left, Below, Accepted };

// The state of one call that the update of a reflection reads and keeps.
struct CycleState {
    std::vector<char>& accepted;
    int32_t trial, sizeClass;
    bool large;
    float meanWeight = 1.0f, weightSum = 0;
    int32_t weightCount = 0;
    int32_t cycle = 0;
    float t = 0;
    // Per cycle: largest alpha², sum of the accepted alpha², their count
    // and weight sum.
    float maxA2 = 0, sum = 0, wSum = 0;
    int32_t nAcc = 0;
    CycleState(std::vector<char>& a, int32_t tr, int32_t sc) : accepted(a), trial(tr), sizeClass(sc), large(sc >= 4) {}
    void StartCycle(int32_t c, float threshold) {
        cycle = c;
        t = threshold;
        maxA2 = sum = wSum = 0;
        nAcc = 0;
    }
};

// The resultant (A, B) of reflection h with its expected alpha: alpha², the
// new phase, the acceptance against the threshold, the weight by scheme
// and size class, and the store.
Outcome ApplyResultant(TangentColumns& c, int32_t h, float A, float B, float alphaE, CycleState& cs) {
    auto& T = AlphaTables;
    const auto& S = TangentSettings;
    const float a2 = A * A + B * B;
    if (a2 < 1e-11f) return Outcome::Left;
    T.AlphaSq[U(h)] = a2;
    const int32_t psi = PhaseOf(A, B);
    cs.maxA2 = std::max(cs.maxA2, a2);
    const bool accept = a2 >= cs.t;
    if (!accept && (cs.trial == 0 || cs.cycle == 1 || T.PhasedFlags[U(h)] != 0)) return Outcome::Left;
    float alpha = std::sqrt(a2), ae = alphaE;
    if (S.AlphaRescaleOn == 1) {
        alpha *= S.AlphaRescaleFactor;
        ae *= S.AlphaRescaleFactor;
    }
    float w = TangentWeight(alpha, ae, S.TangentWeightScheme);
    if (!accept && cs.sizeClass >= 1 && cs.sizeClass <= 3) w *= 0.5f;
    if (cs.large && cs.trial != 0 && cs.cycle >= 2) {
        if (accept) {
            cs.weightSum += w;
            ++cs.weightCount;
            cs.meanWeight = cs.weightSum / static_cast<float>(cs.weightCount);
        } else {
            w = 0.6f * cs.meanWeight;
        }
    }
    c.PhaseWeight(static_cast<std::size_t>(h)) = w;
    c.PhaseDeg(static_cast<std::size_t>(h)) = psi;
    if (!accept) return Outcome::Below;
    cs.wSum += w;
    cs.sum += a2;
    ++cs.nAcc;
    cs.accepted[static_cast<std::size_t>(h)] = 1;
    if (cs.trial != 0) T.PhasedFlags[U(h)] = 1;
    return Outcome::Accepted;
}

// The weighted tangent sums of reflection h over its triplets (and its
// quartets when asked): relations with a partner weight below 0.1 in
// magnitude are left out; |P| |G'| sin and cos of the relation angle with
// G' = min(6, G) and P the product of the partner weights; alphaE the sum
// of |G'| I1/I0(G'). Returns the number of relations used.
int32_t WeightedRelationSums(const TangentColumns& c, const RelationListView& lists, int32_t h, bool quartets, float& C,
                             float& S, float& alphaE) {
    auto weight = [&](int32_t i) {
        i = std::abs(i);
        return i >= 1 && i <= c.nrefl ? c.PhaseWeight(static_cast<std::size_t>(i)) : 0.0f;
    };
    auto phase = [&](int32_t i) {
        const int32_t a = std::abs(i);
        const int32_t p = a >= 1 && a <= c.nrefl ? std::abs(c.PhaseDeg(static_cast<std::size_t>(a))) : 0;
        return i < 0 ? -p : p;
    };
    int32_t counted = 0;
    auto relation = [&](std::initializer_list<int32_t> partners, int32_t g100, int32_t shift) {
        float P = 1.0f;
        int32_t angle = 15 * shift;
        for (int32_t k : partners) {
            if (std::fabs(weight(k)) < 0.1f) return;
            P *= weight(k);
            angle += phase(k);
        }
        const float G = std::min(6.0f, static_cast<float>(g100) / 100.0f);
        const float theta = static_cast<float>((angle + 36000) % 360) * Rad;
        S += std::fabs(P) * std::fabs(G) * std::sin(theta);
        C += std::fabs(P) * std::fabs(G) * std::cos(theta);
        alphaE += std::fabs(G) * BesselRatio(G);
        ++counted;
    };
    for (int32_t r = lists.Start(1, h) + 1; r <= lists.Start(1, h + 1); ++r)
        relation({lists.Triplet(r, 1), lists.Triplet(r, 2)}, lists.Triplet(r, 3), lists.Triplet(r, 4));
    if (quartets)
        for (int32_t r = lists.Start(2, h) + 1; r <= lists.Start(2, h + 1); ++r)
            relation({lists.Quartet(r, 1), lists.Quartet(r, 2), lists.Quartet(r, 3)}, lists.Quartet(r, 4), lists.Quartet(r, 5));
    return counted;
}

// The first threshold: the k-th largest alpha² of the survey (N div 2
// when k exceeds N), or the value at the largest position up to k above
// 0.01 when the k-th is below it.
float FirstThreshold(int32_t k, int32_t N, int32_t nstr, float t) {
    const auto& T = AlphaTables;
    std::vector<float> a2(T.AlphaSq.begin(), T.AlphaSq.begin() + nstr);
    std::sort(a2.begin(), a2.end(), std::greater<float>());
    if (k > N) k = N / 2;
    k = std::min(k, nstr);
    // A one-reflection set: its own alpha².
    if (k < 1) k = std::min(1, nstr);
    if (k < 1) return t;
    t = a2[U(k)];
    if (t < 0.01f)
        for (int32_t j = k; j >= 1; --j)
            if (a2[U(j)] > 0.01f) return a2[U(j)];
    return t;
}

// The alpha scale of the flagged reflections and the next one, with its
// listing line; np the flagged count, f their fraction of N.
void ScaleLine(int32_t cycle, int32_t N, int32_t nstr, int32_t& np, float& f) {
    auto& T = AlphaTables;
    auto& S = TangentSettings;
    const float m = InverseBesselRatio(0.6f);
    float sa = 0;
    for (int32_t j = 1; j <= N && j <= nstr; ++j)
        if (T.PhasedFlags[U(j)]) {
            sa += std::sqrt(T.AlphaSq[U(j)]);
            ++np;
        }
    const float mean = np > 0 ? sa / static_cast<float>(np) : 0.0f;
    const float s = mean > 0 ? m / mean : 0.0f;
    f = static_cast<float>(np) / static_cast<float>(std::max(N, 1));
    float next = 0;
    if (f < 0.2f) {
        S.AlphaRescaleOn = 0;
        S.AlphaRescaleFactor = 0;
    } else {
        next = f < 0.65f ? 1.25f * s : (f < 0.8f ? 1.15f * s : 1.1f * s);
        S.AlphaRescaleFactor = next;
    }
    float wtm = 0;
    for (int32_t j = 1; j <= N && j <= nstr; ++j)
        if (T.PhasedFlags[U(j)]) wtm += BesselRatio(s * std::sqrt(T.AlphaSq[U(j)]));
    wtm = np > 0 ? wtm / static_cast<float>(np) : 0.0f;
    WriteListing(" ciclo,%,Sc_alfa, <Wt>, Sc_alfanp1" + FormatI(cycle, 5) + FormatF(f, 10, 5) + FormatF(s, 10, 5) +
                 FormatF(wtm, 10, 5) + FormatF(next, 10, 5));
}

// Reflections never accepted lose phase and weight; the determined-phases
// line of the MDM recycling.
void FinishCycles(TangentColumns& c, const std::vector<char>& accepted, int32_t nstr) {
    int32_t ndet = 0, nw = 0;
    float ws = 0;
    for (int32_t h = 1; h <= nstr; ++h) {
        if (!accepted[static_cast<std::size_t>(h)]) {
            c.PhaseWeight(static_cast<std::size_t>(h)) = 0;
            c.PhaseDeg(static_cast<std::size_t>(h)) = 0;
        } else {
            ++ndet;
        }
        if (c.PhaseWeight(static_cast<std::size_t>(h)) != 0) {
            ws += c.PhaseWeight(static_cast<std::size_t>(h));
            ++nw;
        }
    }
    if (FomInputs.MdmProcedure == 1 && FomInputs.VldCycleFlag > 0)
        WriteListing(" Fasi determinate con <wt> = " + FormatI(ndet, 7) + FormatF(nw > 0 ? ws / static_cast<float>(nw) : 0.0f, 12, 5));
}

} // namespace

float TangentWeight(float alpha, float alphaExpected, int32_t scheme) {
    if (alphaExpected <= 1e-5f) return 1.0f;
    float w;
    if (alpha <= alphaExpected) {
        w = scheme == 1 ? 1.0f : BesselRatio(alpha);
    } else {
        const float e = std::exp(-(alpha - alphaExpected) / alphaExpected);
        switch (scheme) {
        case 2: w = e; break;
        case 3: w = std::sqrt(e); break;
        case 4: w = BesselRatio(alpha); break;
        case 5: w = std::pow(e, 0.333f); break;
        case 6: w = std::pow(e, 0.25f); break;
        case 7: w = std::pow(e, 0.1f); break;
        default: w = 1.0f; break;
        }
    }
    return std::max(w, 0.2f);
}

bool ModelTangentCycles(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t N) {
    auto& T = AlphaTables;
    auto& S = TangentSettings;
    const int32_t nstr = std::min({ReflectionCounts.NPhasing, c.nrefl, MaxStrongReflections});
    N = std::min(N, MaxStrongReflections);
    if (!TangentServices.PrepareModel) {
        WriteListing(" Model of the truncated map for the tangent cycles: not available in this build");
        return false;
    }
    const std::vector<float> saved(c.PhaseWeight.vec());
    const int32_t reference = FomInputs.ReferencePhasesFlag;
    FomInputs.ReferencePhasesFlag = 0;
    const bool ok = TangentServices.PrepareModel(c);
    FomInputs.ReferencePhasesFlag = reference;
    c.PhaseWeight.vec() = saved;
    if (!ok) return false;

    S.StatPrintLevel = 1;
    T.PhasedFlags.fill(0);
    T.AlphaSq.fill(0.0f);
    std::vector<char> accepted(MaxStrongReflections + 1, 0);
    S.AlphaRescaleOn = 0;
    float t = 1e7f, tmin = 0.5f, R = 1.0f;
    float f = 0;
    const int32_t sizeClass = PhasingDriver.ProcedureSizeClass;
    const bool large = sizeClass >= 4;
    CycleState cs(accepted, trial, sizeClass);
    const float kappa = AlphaInputs.TripletScale;
    float sumPrev = 0, sum = 0;
    auto E = [&](int32_t i) { return c.NormAmplitude(static_cast<std::size_t>(i)); };
    auto sig = [&](int32_t i) { return static_cast<std::size_t>(i) <= c.SigmaA.size() ? c.SigmaA(static_cast<std::size_t>(i)) : 0.0f; };
    auto code = [&](int32_t i) { return static_cast<std::size_t>(i) <= c.PhaseCode.size() ? c.PhaseCode(static_cast<std::size_t>(i)) : 1; };
    auto Ep = [&](int32_t i) { return static_cast<std::size_t>(i) <= c.ModelE.size() ? c.ModelE(static_cast<std::size_t>(i)) : 0.0f; };
    auto phip = [&](int32_t i) { return static_cast<std::size_t>(i) <= c.ModelPhase.size() ? c.ModelPhase(static_cast<std::size_t>(i)) : 0; };

    for (int32_t cycle = 1;; ++cycle) {
        sumPrev = sum;
        sum = 0;
        float maxA2 = 0, simSum = 0, tripSum = 0, wSum = 0;
        int32_t nAcc = 0, firstCount = 0;
        cs.StartCycle(cycle, t);
        for (int32_t i = 1; i <= N; ++i) {
            const int32_t h = T.PhasingOrder[U(i)];
            if (h < 1 || h > nstr) continue;
            const float sh = sig(h);
            const float M = 2.0f * E(h) * sh * Ep(h) / (1.0f - sh * sh);
            float As = M * std::cos(static_cast<float>(phip(h)) * Rad), Bs = M * std::sin(static_cast<float>(phip(h)) * Rad);
            Project(code(h), As, Bs);
            const float simMod = std::sqrt(As * As + Bs * Bs);
            const int32_t first = lists.Start(1, h) + 1, last = lists.Start(1, h + 1);
            if (first > last) continue;
            float C = 0, Ssum = 0, alphaE = 0;
            for (int32_t r = first; r <= last; ++r) {
                const float G = static_cast<float>(lists.Triplet(r, 3)) / 100.0f;
                alphaE += std::fabs(G) * BesselRatio(G);
                const int32_t ks = lists.Triplet(r, 1), ls = lists.Triplet(r, 2);
                const int32_t k = std::abs(ks), l = std::abs(ls);
                if (k < 1 || l < 1 || k > c.nrefl || l > c.nrefl) continue;
                const float wk = c.PhaseWeight(static_cast<std::size_t>(k)), wl = c.PhaseWeight(static_cast<std::size_t>(l));
                if (wk == 0.0f || wl == 0.0f) continue;
                const int32_t sk = ks < 0 ? -1 : 1, sl = ls < 0 ? -1 : 1;
                const float a = sh, b = sig(k), cc = sig(l);
                const float Q = kappa * (1.0f - a * b * cc) / ((1.0f - a * a) * (1.0f - b * b) * (1.0f - cc * cc));
                const float d = static_cast<float>(15 * lists.Triplet(r, 4)) * Rad;
                const float pk = static_cast<float>(sk * c.PhaseDeg(static_cast<std::size_t>(k))) * Rad;
                const float pl = static_cast<float>(sl * c.PhaseDeg(static_cast<std::size_t>(l))) * Rad;
                const float ppk = static_cast<float>(sk * phip(k)) * Rad, ppl = static_cast<float>(sl * phip(l)) * Rad;
                // (Ek e^{i pk} - b Ep,k e^{i ppk}) (El e^{i pl} - c Ep,l e^{i ppl}) e^{i d}
                const float xr = E(k) * std::cos(pk) - b * Ep(k) * std::cos(ppk), xi = E(k) * std::sin(pk) - b * Ep(k) * std::sin(ppk);
                const float yr = E(l) * std::cos(pl) - cc * Ep(l) * std::cos(ppl), yi = E(l) * std::sin(pl) - cc * Ep(l) * std::sin(ppl);
                const float pr = xr * yr - xi * yi, pi = xr * yi + xi * yr;
                const float q = Q * wk * wl;
                C += q * (pr * std::cos(d) - pi * std::sin(d));
                Ssum += q * (pr * std::sin(d) + pi * std::cos(d));
            }
            float At = 2.0f * E(h) * C, Bt = 2.0f * E(h) * Ssum;
            float A = As + R * At, B = Bs + R * Bt;
            Project(code(h), A, B);
            Project(code(h), At, Bt);
            const float tripMod = std::sqrt(At * At + Bt * Bt);
            if (cycle == 1) {
                simSum += simMod;
                tripSum += tripMod;
                ++firstCount;
            }
            const Outcome o = ApplyResultant(c, h, A, B, alphaE, cs);
            if (o == Outcome::Accepted && cycle > 1) {
                simSum += simMod;
                tripSum += tripMod;
            }
        }
        maxA2 = cs.maxA2;
        sum = cs.sum;
        nAcc = cs.nAcc;
        wSum = cs.wSum;
        int32_t np = 0;
        if (cycle == 1) {
            const float sim = firstCount > 0 ? simSum / static_cast<float>(firstCount) : 0.0f;
            const float trip = firstCount > 0 ? tripSum / static_cast<float>(firstCount) : 0.0f;
            R = trip > 0 ? std::min(1.0f, 2.0f * sim / trip) : 1.0f;
            WriteListing("");
            WriteListing("ciclo =" + FormatI(cycle, 3) + "   <Sim> =" + FormatF(sim, 7, 3) + " <Tripletti> =" + FormatF(trip, 9, 3) +
                         " Rapp_Sim_Trip =" + FormatF(R, 9, 3));
            t = FirstThreshold(large ? 30 : static_cast<int32_t>(0.5f * static_cast<float>(N)), N, nstr, t);
            if (tmin > t) tmin = 0.3f * maxA2;
        } else {
            const float sim = nAcc > 0 ? simSum / static_cast<float>(nAcc) : 0.0f;
            const float trip = nAcc > 0 ? tripSum / static_cast<float>(nAcc) : 0.0f;
            const float wt = nAcc > 0 ? wSum / static_cast<float>(nAcc) : 0.0f;
            R = nAcc > 0 && trip > 0 ? std::min(1.0f, 2.0f * sim / trip) : 1.0f;
            const std::string line = "ciclo =" + FormatI(cycle, 3) + "   <Sim> =" + FormatF(sim, 7, 3) + " <Tripletti> =" +
                                     FormatF(trip, 9, 3) + " <WT> =" + FormatF(wt, 9, 3) + " Rapp_Sim_Trip =" + FormatF(R, 9, 3);
            WriteListing("");
            WriteListing(line);
            if (trial > 0) ScaleLine(cycle, N, nstr, np, f);
            if (large && f > 0.2f) WriteListing(line);
        }
        if (FomInputs.ReferencePhasesFlag == 1 && S.CompareWithReference != 0 && S.StatPrintLevel > 0) {
            WriteListing(" ncy=" + FormatI(cycle, 3) + " nnn=" + FormatI(N, 4) + " alpham=" + FormatF(std::sqrt(t), 8, 3) +
                         " er=" + FormatF(cycle == 1 ? 0.0f : FomInputs.MeanPhaseError, 8, 3) + " w-er=" +
                         FormatF(cycle == 1 ? 0.0f : FomInputs.WeightedMeanPhaseError, 8, 3) + " det.ph=" + FormatI(nAcc, 4) +
                         " max alfa=" + FormatF(std::sqrt(maxA2), 10, 3));
            WriteListing("");
        }
        if (f >= 0.2f) S.AlphaRescaleOn = 1;
        if (static_cast<float>(np) >= 0.5f * static_cast<float>(N) && trial > 0) break;
        t = std::max(0.05f, 0.9f * R * t);
        if (cycle <= 300 && (t > 1.5f || t > tmin)) continue;
        if (sum > 1e-4f && (sum - sumPrev) / sum > 0.02f) continue;
        break;
    }
    FinishCycles(c, accepted, nstr);
    S.StatPrintLevel = 0;
    return true;
}

void WeightedTangentCycles(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t N) {
    auto& T = AlphaTables;
    auto& S = TangentSettings;
    const int32_t nstr = std::min({ReflectionCounts.NPhasing, c.nrefl, MaxStrongReflections});
    N = std::min(N, MaxStrongReflections);
    const float tcap = TrialFilingInputs.PhasingStrategy == 1 ? 0.01f : 1.5f;
    T.PhasedFlags.fill(0);
    T.AlphaSq.fill(0.0f);
    AlphaSqWeighted.fill(0.0f);
    std::vector<char> accepted(MaxStrongReflections + 1, 0);
    float t = 1e7f, tmin = 0.5f, f = 0, sum = 0, sumPrev = 0;
    const int32_t sizeClass = PhasingDriver.ProcedureSizeClass;
    CycleState cs(accepted, trial, sizeClass);
    const float q = ReflectionCounts.DerivativeKind != 0 ? 0.8f : 0.5f;
    auto code = [&](int32_t i) { return static_cast<std::size_t>(i) <= c.PhaseCode.size() ? c.PhaseCode(static_cast<std::size_t>(i)) : 1; };
    for (int32_t cycle = 1;; ++cycle) {
        S.StatPrintLevel = FomInputs.MdmProcedure == 1 ? 1 : 0;
        sumPrev = sum;
        cs.StartCycle(cycle, t);
        for (int32_t i = 1; i <= N; ++i) {
            const int32_t h = T.PhasingOrder[U(i)];
            if (h < 1 || h > nstr) continue;
            float C = 0, Ssum = 0, alphaE = 0;
            const int32_t counted = WeightedRelationSums(c, lists, h, true, C, Ssum, alphaE);
            if (counted == 0) continue;
            Project(code(h), C, Ssum);
            if (ApplyResultant(c, h, C, Ssum, alphaE, cs) != Outcome::Left && c.PhaseWeight(static_cast<std::size_t>(h)) > 1e-11f)
                AlphaSqWeighted[U(h)] = T.AlphaSq[U(h)];
        }
        sum = cs.sum;
        int32_t np = 0;
        if (cycle == 1) {
            t = FirstThreshold(static_cast<int32_t>(0.75f * static_cast<float>(N)), N, nstr, t);
            if (tmin > t) tmin = 0.3f * cs.maxA2;
        } else if (trial > 0) {
            ScaleLine(cycle, N, nstr, np, f);
        }
        if (f >= 0.2f) S.AlphaRescaleOn = 1;
        S.StatPrintLevel = 0;
        const bool growing = sum > 1e-4f && (sum - sumPrev) / sum > 0.02f;
        if (static_cast<float>(cs.nAcc) >= q * static_cast<float>(N)) {
            if (!growing) break;
            continue;
        }
        t = std::max(0.05f, 0.9f * t);
        const bool decide = t <= tcap ? (cycle > 300 || t <= tmin) : cycle > 300;
        if (decide && !growing) break;
    }
    FinishCycles(c, accepted, nstr);
    S.StatPrintLevel = 0;
}

namespace {

// The tangent step of one reflection of a single pass: phase, weight and
// flag from its triplets with phased partners; false when it keeps them.
bool PassStep(TangentColumns& c, const RelationListView& lists, int32_t h, std::vector<char>& flag) {
    float C = 0, S = 0, W = 0;
    if (WeightedRelationSums(c, lists, h, false, C, S, W) == 0) return false;
    const int32_t code = static_cast<std::size_t>(h) <= c.PhaseCode.size() ? c.PhaseCode(static_cast<std::size_t>(h)) : 1;
    Project(code, C, S);
    if (std::fabs(S) < 1e-11f && std::fabs(C) < 1e-11f) return false;
    const float a2 = S * S + C * C;
    if (a2 < 1e-11f) return false;
    if (h <= MaxStrongReflections) AlphaTables.AlphaSq[U(h)] = a2;
    flag[static_cast<std::size_t>(h)] = 1;
    c.PhaseWeight(static_cast<std::size_t>(h)) = TangentWeight(std::sqrt(a2), W, TangentSettings.TangentWeightScheme);
    c.PhaseDeg(static_cast<std::size_t>(h)) = PhaseOf(C, S);
    return true;
}

// Flags of the phased strong reflections; last clipped to the store and
// the pass tables.
std::vector<char> StartPass(const TangentColumns& c, int32_t& last) {
    AlphaTables.AlphaSq.fill(0.0f);
    TangentSettings.StatPrintLevel = 1;
    last = std::min({last, c.nrefl, TangentPassCapacity});
    std::vector<char> flag(static_cast<std::size_t>(TangentPassCapacity) + 1, 0);
    const int32_t nstr = std::min({ReflectionCounts.NPhasing, c.nrefl, TangentPassCapacity});
    for (int32_t i = 1; i <= nstr; ++i) flag[static_cast<std::size_t>(i)] = c.PhaseWeight(static_cast<std::size_t>(i)) > 0 ? 1 : 0;
    return flag;
}

void ClearUnflagged(TangentColumns& c, const std::vector<char>& flag, int32_t last) {
    for (int32_t i = 1; i <= last; ++i)
        if (!flag[static_cast<std::size_t>(i)]) {
            c.PhaseWeight(static_cast<std::size_t>(i)) = 0;
            c.PhaseDeg(static_cast<std::size_t>(i)) = 0;
        }
}

void ComparisonNotAvailable() {
    if (FomInputs.ReferencePhasesFlag == 1 && TangentSettings.CompareWithReference != 0)
        WriteListing(" Comparison with the reference phases: not available in this build");
}

} // namespace

void PsiETangentPass(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t first, int32_t last) {
    (void)trial;
    WriteListing("");
    WriteListing(" Tangente Psi-E =");
    WriteListing("");
    std::vector<char> flag = StartPass(c, last);
    for (int32_t h = std::max(first, 0) + 1; h <= last; ++h) PassStep(c, lists, h, flag);
    ComparisonNotAvailable();
    ClearUnflagged(c, flag, last);
    const int32_t n = last - first;
    int32_t count = 0;
    if (n >= 1) {
        std::vector<float> w;
        for (int32_t i = first + 1; i <= last; ++i) w.push_back(c.PhaseWeight(static_cast<std::size_t>(i)));
        std::sort(w.begin(), w.end(), std::greater<float>());
        const float theta = w[static_cast<std::size_t>((n + 1) / 2 - 1)];
        for (int32_t i = first + 1; i <= last; ++i) {
            if (flag[static_cast<std::size_t>(i)] && c.PhaseWeight(static_cast<std::size_t>(i)) > theta) ++count;
            else c.PhaseWeight(static_cast<std::size_t>(i)) = 0;
        }
    }
    WriteListing("");
    WriteListing(" Psi-E prese 50% con wt maggiore =" + FormatI(count, 6));
    WriteListing("");
    TangentSettings.StatPrintLevel = 0;
}

void ExtensionTangentPass(TangentColumns& c, const RelationListView& lists, int32_t trial, int32_t last) {
    (void)trial;
    WriteListing("");
    WriteListing(" Tangente Estensione =");
    WriteListing("");
    std::vector<char> flag = StartPass(c, last);
    for (int32_t h = 1; h <= last; ++h)
        if (!flag[static_cast<std::size_t>(h)]) PassStep(c, lists, h, flag);
    ComparisonNotAvailable();
    ClearUnflagged(c, flag, last);
    TangentSettings.StatPrintLevel = 0;
}

} // namespace vek
