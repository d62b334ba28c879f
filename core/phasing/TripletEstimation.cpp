// Estimates of the sigma2 triplets: the P-10 correction over the strongest
// reflections as free vectors (or the Cochran weight alone), the scale,
// the sort, the selection of positive and negative triplets and the
// reliability statistics.
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Cores.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/WorkerPool.h"

namespace vek {

using namespace inv;

namespace {


// Rebuilds the equivalents table and Isr: -i for any equivalent of strong
// reflection i, the E in hundredths for any other working reflection.
void BuildEstimationLookup() {
    BuildStrongEquivalentLookup([](int i, int) { return -i; });
}

// E of a strong reflection as the cross terms take it: cut to two decimals.
float CrossE(int j) {
    const float e = Riflessi.eObs(static_cast<std::size_t>(j));
    return ReflectionCounts.DerivativeKind != 0 ? std::trunc(100.0f * e + 0.5f) / 100.0f : std::trunc(100.0f * e) / 100.0f;
}

// The P-10 sum S of one triplet with the members R.
float P10Sum(const RelationSlotsBlock& R, const std::array<int32_t, 3>& codes, const std::array<int32_t, 3>& ks,
             const std::array<int32_t, 3>& ls, const std::vector<char>& skip) {
    const auto& X = InvariantsControl;
    const auto& S = InvarStuff;
    const auto& C = ReflectionCounts;
    const int nsym = OperatorCount();
    const float x2 = X.CochranFactor * X.CochranFactor;
    const float e1 = R.Eps[0], e2 = R.Eps[1], e3 = R.Eps[2];
    float sum = 0.0f;
    for (int k = 1; k <= X.FreeVectorCount && k <= C.NPhasing; ++k) {
        if (k == R.Reflection[0] || k == R.Reflection[1] || k == R.Reflection[2]) continue;
        const float ekE = EValue(k);
        const float ek = ekE * ekE - 1.0f;
        float q = 0.0f, t = 0.0f;
        for (int s = 1; s <= nsym; ++s) {
            if (skip[static_cast<std::size_t>(s)]) continue;
            const auto entry = static_cast<std::size_t>(EquivEntry(k, s));
            const int32_t kc = S.EquivCode(entry);
            if (kc == 0) continue;
            const int kk = S.EquivK(entry), kl = S.EquivL(entry);
            std::array<float, 3> P{}, M{};
            bool abandon = false;
            for (std::size_t m = 0; m < 3 && !abandon; ++m)
                for (int sign = 1; sign >= -1 && !abandon; sign -= 2) {
                    const int32_t cross = codes[m] + sign * kc;
                    float value = 0.0f;
                    const int32_t a = std::abs(cross);
                    if (cross != 0 && InIsr(a) && IsrAt(a) != 0 && std::abs(ks[m] + sign * kk) <= C.HklMax[1] &&
                        std::abs(ls[m] + sign * kl) <= C.HklMax[2]) {
                        const int32_t entryValue = IsrAt(a);
                        float e = 0.0f;
                        if (entryValue > 0) {
                            e = static_cast<float>(entryValue) / 100.0f;
                        } else {
                            const int j = -entryValue;
                            if (j <= k || j == R.Reflection[0] || j == R.Reflection[1] || j == R.Reflection[2]) {
                                abandon = true;
                                break;
                            }
                            e = CrossE(j);
                        }
                        value = e * e - 1.0f;
                    }
                    (sign > 0 ? P : M)[m] = value;
                }
            if (abandon) continue;
            const float qs = ek * (P[0] * (M[1] + M[2]) + P[1] * (M[0] + M[2]) + P[2] * (M[0] + M[1]));
            const float ts = e1 * (ek * (P[0] + M[0]) + P[1] * M[2] + M[1] * P[2]) +
                             e2 * (ek * (P[1] + M[1]) + P[0] * M[2] + M[0] * P[2]) +
                             e3 * (ek * (P[2] + M[2]) + P[0] * M[1] + M[0] * P[1]);
            q += x2 * qs;
            t += 0.5f * x2 * ts;
        }
        t += 0.5f * x2 * e1 * e2 * e3;
        sum += q / (1.0f + std::max(0.0f, t));
    }
    return sum;
}

} // namespace

// The triplet statistics over the estimated triplets 1..TripletLimit.
void WriteTripletStatistics(int quiet) {
    const int n = InvariantsControl.TripletLimit;
    const bool centro = SymmetryData.centro == 1;
    const bool known = ReflectionCounts.PhasesPresent == 1;
    InitStatisticsTableInUse(centro, known);
    for (int t = 1; t <= n; ++t) {
        const float g = InvarStuff.TripletWeight(static_cast<std::size_t>(t));
        if (g == 0.0f) continue;
        float w2 = 0, w3 = 0;
        int c2 = 0, phase = 0;
        UnpackRelation(t, w2, w3, c2, phase);
        AddToStatisticsTableInUse(g, phase, centro, known);
    }
    if (quiet != 0) return;
    WriteListing("");
    WriteListing(std::string(25, ' ') + "Triplets statistic ");
    WriteListing("");
    PrintStatisticsTableInUse(centro, known);
}

void ListTripletPhaseErrors() {
    const auto& X = InvariantsControl;
    const bool centro = SymmetryData.centro == 1;
    const bool known = ReflectionCounts.PhasesPresent == 1;
    InitStatisticsTableInUse(centro, known);
    if (X.PositiveListLimit > 0) {
        WriteListing("");
        WriteListing("");
        WriteListing(std::string(10, ' ') + "code" + std::string(14, ' ') + "g(2r)" + std::string(5, ' ') + "g(1r)" +
                     std::string(3, ' ') + "phi(calc)" + std::string(4, ' ') + "phi(ver)" + std::string(7, ' ') + "dphi");
        WriteListing("");
    }
    std::array<double, 2> meanD{}, meanAbs{};
    const std::array<int, 2> first{1, X.NegativeStart};
    const std::array<int, 2> count{X.PositiveCount, X.NegativeCount};
    for (std::size_t b = 0; b < 2; ++b) {
        double sumD = 0, sumAbs = 0;
        for (int j = 1; j <= count[b]; ++j) {
            const int t = first[b] + j - 1;
            if (t < 1) continue;
            float g0 = 0, w2 = 0;
            int c2 = 0, phase = 0;
            UnpackRelation(t, w2, g0, c2, phase);
            const float g = InvarStuff.TripletWeight(static_cast<std::size_t>(t));
            AddToStatisticsTableInUse(g, phase, centro, known);
            float expected = 0.0f;
            if (centro) expected = g >= 0.0f ? 1.0f : -1.0f;
            else RationalSaturation(g, expected);
            if (!known) continue;
            const double calc = std::acos(std::clamp(static_cast<double>(expected), -1.0, 1.0));
            double d = calc - phase * 3.141592653589793 / 180.0;
            if (std::fabs(d) > 3.141592653589793) d = std::fabs(d) - 2.0 * 3.141592653589793;
            sumD += d;
            sumAbs += std::fabs(d);
            if (X.PrintLevel > 0 && (b == 1 || j <= X.PositiveListLimit)) {
                const auto& R = RelationSlots;
                WriteListing("    " + FormatI(R.Sign[0] * R.Reflection[0], 5) + FormatI(R.Sign[1] * R.Reflection[1], 5) +
                             FormatI(R.Sign[2] * R.Reflection[2], 5) + "    " + FormatF(g, 10, 2) + FormatF(g0, 10, 2) +
                             FormatF(calc * 180.0 / 3.141592653589793, 12, 2) + FormatF(phase, 12, 2) +
                             FormatF(d * 180.0 / 3.141592653589793, 12, 2));
            }
        }
        if (known && count[b] > 0) {
            meanD[b] = sumD * 180.0 / (count[b] * 3.141592653589793);
            meanAbs[b] = sumAbs * 180.0 / (count[b] * 3.141592653589793);
        }
    }
    if (X.Verbose == 0) return;
    WriteListing("");
    WriteListing(std::string(15, ' ') + "Triplets statistic (enantiomorph triplets excluded)");
    WriteListing("");
    if (!centro && known) {
        WriteListing("");
        WriteListing(std::string(49, ' ') + "<dphi>" + std::string(5, ' ') + "</dphi/>");
        WriteListing("");
        WriteListing("  " + FormatI(X.PositiveCount, 6) + " positive relationships " + std::string(12, ' ') +
                     FormatF(meanD[0], 10, 3) + FormatF(meanAbs[0], 10, 3));
        WriteListing("  " + FormatI(X.NegativeCount, 6) + " negative relationships " + std::string(12, ' ') +
                     FormatF(meanD[1], 10, 3) + FormatF(meanAbs[1], 10, 3));
        WriteListing("");
        WriteListing("");
        PrintAcentricSignTable();
    } else {
        PrintStatisticsTableInUse(centro, known);
    }
}

void EstimateTriplets(int& warned, RelationCountsRecord& counts, int quiet, int& status) {
    auto& X = InvariantsControl;
    auto& S = InvarStuff;
    const auto& C = ReflectionCounts;
    const bool centro = SymmetryData.centro == 1;
    const int nsym = OperatorCount();
    // Step 1: counts.
    if (centro) X.Gneg = 0.0f;
    const int n = (X.TripletLimit == 0 || X.TripletLimit > X.TripletsFound) ? X.TripletsFound : X.TripletLimit;
    X.TripletLimit = n;
    if (n > 0) X.PositiveListLimit = std::min(X.PositiveListLimit, n);
    // Step 2: the lookup in this routine's encoding.
    BuildEstimationLookup();
    // Step 3.
    const char* text = X.CochranSwitch == 1 ? "Apply Cochran formula     " : "Apply P-10 formula        ";
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress(text, 0, -1);
    // Step 4: the P-10 correction of every triplet, in parallel over the
    // triplets; the sums are formed afterwards in triplet order.
    std::vector<float> g0s(static_cast<std::size_t>(std::max(n, 0)) + 1, 0.0f);
    auto estimate = [&](int t) {
        RelationSlotsBlock R;
        float w2 = 0, g0 = 0;
        int c2 = 0, phase = 0;
        UnpackRelationInto(t, R, w2, g0, c2, phase);
        const auto tt = static_cast<std::size_t>(t);
        g0s[tt] = g0;
        std::array<int32_t, 3> codes{}, ks{}, ls{};
        for (std::size_t m = 0; m < 3; ++m) {
            const auto entry = static_cast<std::size_t>(EquivEntry(R.Reflection[m], R.Operator[m]));
            const int sign = R.Sign[m];
            codes[m] = sign * PackedIndexCode(S.EquivH(entry), S.EquivK(entry), S.EquivL(entry));
            ks[m] = sign * S.EquivK(entry);
            ls[m] = sign * S.EquivL(entry);
        }
        std::vector<char> skip(static_cast<std::size_t>(nsym) + 1, 0);
        for (int s = 1; s <= nsym; ++s) {
            bool all = true;
            for (std::size_t m = 0; m < 3; ++m)
                if (S.EquivCode(static_cast<std::size_t>(EquivEntry(R.Reflection[m], s))) != 0) all = false;
            skip[static_cast<std::size_t>(s)] = all ? 1 : 0;
        }
        const float sum = X.FreeVectorCount > 0 ? P10Sum(R, codes, ks, ls, skip) : 0.0f;
        S.TripletWeight(tt) = g0 * (1.0f + sum);
    };
    const int step = n / 100;
    const int available = X.ThreadCount > 0 ? X.ThreadCount : std::min(16, BoundCoreCount());
    const int threads = n >= 2000 ? available : 1;
    const int chunk = 1000;
    // Each round hands its triplets to the process's pool in small pieces
    // (their costs differ widely); every triplet writes only its own entries.
    constexpr int kPiece = 64;
    for (int first = 1; first <= n; first += chunk * threads) {
        const int last = std::min(n, first + chunk * threads - 1);
        const int pieces = (last - first + kPiece) / kPiece;
        ParallelFor(pieces, [&](int64_t piece) {
            const int lo = first + static_cast<int>(piece) * kPiece;
            for (int t = lo; t <= std::min(last, lo + kPiece - 1); ++t) estimate(t);
        }, threads);
        const int done = last;
        if (step > 0 && InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress(" ", std::min(100, done / step), 100);
    }
    double sumG0 = 0.0, sumAbs = 0.0;
    for (int t = 1; t <= n; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        S.TripletKappa(tt) = g0s[tt];
        sumG0 += g0s[tt];
        sumAbs += std::fabs(S.TripletWeight(tt));
    }
    // Step 5: the scale. All estimates 0 keep the scale 1.
    float scale = sumAbs > 0.0 ? static_cast<float>(sumG0 / sumAbs) : 1.0f;
    X.TripletScale = scale;
    if (X.Verbose != 0) WriteListing(ListWrite({" num. atomi equiv.=", X.EquivalentAtoms, " scala =", scale}));
    if (X.FreeVectorCount <= 0 || (C.DerivativeKind == 0 && SolveOptions.MdmRoute == 0 && scale < 0.8f)) scale = 1.0f;
    X.TripletScale = scale;
    if (X.Verbose != 0) WriteListing(ListWrite({" num. atomi equiv.=", X.EquivalentAtoms, " scala =", scale}));
    // Step 6: clamp and pack.
    for (int t = 1; t <= n; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        const float g = std::clamp(scale * S.TripletWeight(tt), -20.47f, 20.47f);
        S.TripletWeight(tt) = g;
        int a = 0, b = 0, c = 0;
        UnpackIndexCode(S.TripletList(2, tt), a, b, c);
        S.TripletList(2, tt) = PackRelationWord(a, std::abs(static_cast<int>(std::trunc(100.0f * g))), c);
    }
    // Step 7.
    SortRelationsByWeight(n);
    // Step 8: target of triplets per strong reflection.
    int target = 20;
    if (C.SizeClass <= 3) target = C.DerivativeKind == 1 ? 50 : 20;
    else target = C.ResolutionLimit <= X.AtomicResolutionLimit ? 20 : 50;
    // Step 9: positive selection with the lowering of Gmin.
    int p = 0, q = 0, firstNeg = 0;
    float ratio = 0.0f;
    for (;;) {
        p = q = firstNeg = 0;
        for (int t = 1; t <= n; ++t) {
            const float g = S.TripletWeight(static_cast<std::size_t>(t));
            if (g >= X.Gmin) ++p;
            if (g <= X.Gneg) {
                ++q;
                if (firstNeg == 0) firstNeg = t;
            }
        }
        X.PositiveStart = 1;
        ratio = C.NPhasing > 0 ? static_cast<float>(p) / static_cast<float>(C.NPhasing) : 0.0f;
        if (ratio < 10.0f && warned == 0 && SolveOptions.PattersonRoute == 0 && SolveOptions.MdmRoute == 0 &&
            SolveOptions.MdmLine == 0) {
            const std::string message = "Not enough triplets found with G >" + FormatF(X.Gmin, 5, 2) +
                                        ". This threshold will be automatically decreased.\n"
                                        "IN CASE OF FAILURE use directive NREF in %DATA command to increase the number "
                                        "of strong reflections. Actual value of NREF is " +
                                        FormatI(C.NPhasing, 4);
            ShowTimedWarning(message);
            warned = 1;
        }
        if (X.GminGiven == 0 && Nint(ratio) < target && X.Gmin > 0.15f) {
            X.Gmin -= 0.05f;
            continue;
        }
        break;
    }
    X.PositiveCount = p;
    X.NegativeCount = q;
    X.NegativeStart = firstNeg;
    // Step 10.
    if (quiet == 0) {
        WriteListing("");
        WriteListing(" Used " + FormatI(Nint(ratio), 3) + " triplets per reflection.  Gmin =" + FormatF(X.Gmin, 5, 2));
    }
    // Step 11: negative selection.
    const int negativeCalculated = q;
    if (q > 500) {
        X.NegativeStart += q - 500;
        q = 500;
    }
    while (q > X.NegativeLimit) {
        X.Gneg -= 0.05f;
        const int from = X.NegativeStart;
        q = 0;
        int newFirst = 0;
        for (int t = from; t <= n; ++t)
            if (S.TripletWeight(static_cast<std::size_t>(t)) <= X.Gneg) {
                ++q;
                if (newFirst == 0) newFirst = t;
            }
        X.NegativeStart = newFirst;
    }
    X.NegativeCount = q;
    // Step 12: results.
    if (p <= 0) {
        status = -1;
        ShowMessage("ERROR", "Sorry, no triplets found.", 8);
        return;
    }
    counts.Calculated(1) = p;
    counts.Calculated(2) = negativeCalculated;
    counts.Stored(1) = p;
    counts.Stored(2) = q;
    if (X.Verbose != 0) ListTripletPhaseErrors();
    auto& RS = RelationSummary;
    RS.PositiveTriplets = p;
    RS.GminReached = std::trunc(1000.0f * S.TripletWeight(static_cast<std::size_t>(p))) * 0.001f;
    RS.NegativeTriplets = q;
    RS.FirstNegative = X.NegativeStart;
    RS.StrongReflections = C.NPhasing;
    RS.NegativeThreshold = std::fabs(X.Gneg);
    WriteTripletStatistics(quiet);
}

} // namespace vek
