// The last block of the invariants stage for native data: the psi-zero
// triplets and their hand-over, the negative-quartet search, and the
// re-estimate of every quartet through the quintets it forms with the
// positive triplets that share one of its reflections.
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/phasing/Quartets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/WorkerPool.h"

namespace vek {

using namespace inv;

namespace {

// One triplet of the improvement's list, as depac1 returns it.
struct UnpackedTriplet {
    std::array<int, 3> slot{};     // signed reflection numbers
    std::array<int, 3> op{1, 0, 0};
    float weight = 0.0f;
    int shift = 0;
    int requestedOp = 0;
};

UnpackedTriplet depac1(const std::vector<int32_t>& list, int position, int requested) {
    UnpackedTriplet t;
    int c = 0, w = 0;
    auto at = [&](int p) { return list[static_cast<std::size_t>(p - 1)]; };
    UnpackIndexCode(at(position), t.slot[0], t.slot[1], c);
    if (at(position) < 0) t.slot[0] = -t.slot[0];
    if (c >= 0) {
        WriteListing(" error in subroutine depac1" + FormatI(position, 6) + FormatI(t.slot[0], 6) + FormatI(t.slot[1], 6) +
                     FormatI(at(position), 20) + FormatI(c, 4));
        VEK_PROGRAMMING_ERROR("depac1");
    }
    UnpackIndexCode(at(position + 1), t.slot[2], w, c);
    if (at(position + 1) < 0) t.slot[2] = -t.slot[2];
    if (c >= 0) {
        WriteListing(" error in subroutine depac1" + FormatI(position, 6) + FormatI(t.slot[2], 6) + FormatI(w, 6) +
                     FormatI(at(position + 1), 20) + FormatI(c, 4));
        VEK_PROGRAMMING_ERROR("depac1");
    }
    int n = 0, op3 = 0;
    UnpackIndexCode(at(position + 2), n, op3, t.shift);
    t.op = {1, n, op3};
    t.weight = static_cast<float>(w) * 0.01f;
    if (requested == 0) return t;
    int k = -1;
    for (int m = 0; m < 3 && k < 0; ++m)
        if (std::abs(t.slot[static_cast<std::size_t>(m)]) == requested) k = m;
    if (k < 0) {
        WriteListing(std::string(5, ' ') + "*****error in subroutine  depac1 ******" + FormatI(requested, 5) + "   " +
                     FormatI(t.slot[0], 5) + FormatI(t.slot[1], 5) + FormatI(t.slot[2], 5) + FormatI(0, 5));
        VEK_PROGRAMMING_ERROR("depac1");
    }
    UnpackedTriplet r = t;
    std::size_t o = 0;
    r.slot[o] = t.slot[static_cast<std::size_t>(k)];
    r.op[o++] = t.op[static_cast<std::size_t>(k)];
    for (std::size_t m = 0; m < 3; ++m)
        if (static_cast<int>(m) != k) {
            r.slot[o] = t.slot[m];
            r.op[o++] = t.op[m];
        }
    r.requestedOp = t.op[static_cast<std::size_t>(k)];
    if (r.shift < 0) r.shift += 24;
    return r;
}

// Isr in the improvement's encoding: -(1000 i + shift) for the strong
// reflections' equivalents, E in hundredths for the others.
void BuildImprovementLookup() {
    BuildStrongEquivalentLookup([](int i, int n) { return -(1000 * i + ShiftOf(Indices(i), n)); });
}

Vec3i VectorOf(int signedRefl, int op) {
    const Vec3i e = ImageUnderOperator(Indices(std::abs(signedRefl)), op);
    const int s = signedRefl < 0 ? -1 : 1;
    return Vec3i(s * e(1), s * e(2), s * e(3));
}


// What the quintet sums tell about one quartet.
struct QuartetRowResult {
    float bNew = 0.0f;
    int phiQ = 0;
    int shift = 0;
    // A quintet whose indices do not add up to zero: the row and the
    // quintet, for the programming-error report.
    bool failed = false;
    int used = 0;
    std::array<int, 5> qr{};
    std::array<Vec3i, 5> y{};
    std::array<float, 5> E{};
};

// The positive triplets by reflection, shared read-only by the rows.
struct QuintetContext {
    const std::vector<int>& start;
    // The triplets of reflection r, each turned to lead with r, at
    // start[r-1] .. start[r]-1.
    const std::vector<UnpackedTriplet>& byReflection;
    // ETwoDecimals of every reflection (entry 0 unused).
    const std::vector<float>& eTwo;
    int nref;
    float cochran;
    int kMax, lMax;
};

// Re-estimates the quartet of row qrow of the quartet list through every
// quintet it forms with a positive triplet sharing one of its reflections.
QuartetRowResult EvaluateQuartetRow(const QuintetContext& ctx, int qrow) {
    const auto& S = InvarStuff;
    const auto& start = ctx.start;
    auto eTwo = [&](int j) {
        return static_cast<std::size_t>(j) < ctx.eTwo.size() ? ctx.eTwo[static_cast<std::size_t>(j)] : ETwoDecimals(j);
    };
    const int nref = ctx.nref;
    const float f = ctx.cochran;
    QuartetRowResult out;
    const auto qq = static_cast<std::size_t>(qrow);
    // 12.
    std::array<int, 4> r{}, op{};
    int phiQ = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int32_t word = S.QuartetList(k + 1, qq);
        r[k] = word / 32;
        op[k] = std::abs(word % 32);
        phiQ += (r[k] < 0 ? -1 : 1) * Riflessi.phase2(static_cast<std::size_t>(std::abs(r[k])));
    }
    const float bOld = -static_cast<float>(S.QuartetList(6, qq) / 1000) / 100.0f;
    const int shift = S.QuartetList(5, qq) % 32;
    if (phiQ < 0) phiQ += 1800;
    phiQ %= 360;
    phiQ += 15 * shift;
    if (phiQ < 0) phiQ += 1800;
    phiQ %= 360;
    // 13.
    double L = 0.0;
    int used = 0;
    for (std::size_t a = 0; a < 4; ++a) {
        std::array<int, 5> qr{};  // signed quintet reflections
        std::array<int, 5> qop{};
        std::size_t o = 0;
        for (std::size_t m = 0; m < 4; ++m)
            if (m != a) {
                qr[o] = r[m];
                qop[o++] = op[m];
            }
        const int ra = std::abs(r[a]);
        if (ra > nref) continue;
        for (int p = start[static_cast<std::size_t>(ra - 1)]; p < start[static_cast<std::size_t>(ra)]; ++p) {
            const UnpackedTriplet& t = ctx.byReflection[static_cast<std::size_t>(p)];
            if (t.requestedOp != op[a]) continue;
            bool shares = false;
            for (std::size_t m = 1; m < 3; ++m)
                for (std::size_t k = 0; k < 3; ++k) shares = shares || std::abs(t.slot[m]) == std::abs(qr[k]);
            if (shares) continue;
            const int align = ((t.slot[0] < 0) != (r[a] < 0)) ? -1 : 1;
            qr[3] = -align * t.slot[1];
            qr[4] = -align * t.slot[2];
            qop[3] = t.op[1];
            qop[4] = t.op[2];
            std::array<float, 5> E{}, eps{};
            std::array<Vec3i, 5> y{};
            Vec3i sum(0, 0, 0);
            for (std::size_t k = 0; k < 5; ++k) {
                E[k] = eTwo(std::abs(qr[k]));
                eps[k] = E[k] * E[k] - 1.0f;
                y[k] = VectorOf(qr[k], qop[k]);
                sum = Vec3i(sum(1) + y[k](1), sum(2) + y[k](2), sum(3) + y[k](3));
            }
            if (!(sum == Vec3i(0, 0, 0))) {
                out.failed = true;
                out.used = used;
                out.qr = qr;
                out.y = y;
                out.E = E;
                return out;
            }
            // The nine cross terms.
            static constexpr std::array<std::array<int, 2>, 9> pairs{
                {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}};
            std::array<std::array<float, 5>, 5> ce{};
            int foundTerms = 0;
            bool skip = false;
            for (const auto& pr : pairs) {
                const Vec3i& u = y[static_cast<std::size_t>(pr[0])];
                const Vec3i& v = y[static_cast<std::size_t>(pr[1])];
                const Vec3i c(u(1) + v(1), u(2) + v(2), u(3) + v(3));
                const int32_t code = std::abs(PackedIndexCode(c(1), c(2), c(3)));
                float e = 0.0f, ep = 0.0f;
                if (code != 0 && InIsr(code) && std::abs(c(2)) <= ctx.kMax && std::abs(c(3)) <= ctx.lMax && IsrAt(code) != 0) {
                    const int32_t entry = IsrAt(code);
                    if (entry < 0) {
                        const int j = -entry / 1000;
                        for (int q : qr) skip = skip || std::abs(q) == j;
                        if (skip) break;
                        e = eTwo(j);
                    } else {
                        e = static_cast<float>(entry) / 100.0f;
                    }
                    ep = e * e - 1.0f;
                    ++foundTerms;
                }
                ce[static_cast<std::size_t>(pr[0])][static_cast<std::size_t>(pr[1])] = ep;
            }
            if (skip || foundTerms < 5) continue;
            const float e45 = eTwo(ra) * eTwo(ra) - 1.0f;
            auto x = [&](int i, int j) { return ce[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]; };
            const float e1 = eps[0], e2 = eps[1], e3 = eps[2], e4 = eps[3], e5 = eps[4];
            const float s1 = x(1, 4) + x(1, 5) + x(2, 4) + x(2, 5) + x(3, 4) + x(3, 5);
            const float s2 = x(1, 2) * x(3, 4) + x(1, 2) * x(3, 5) + x(1, 3) * x(2, 4) + x(1, 3) * x(2, 5) +
                             x(1, 4) * x(2, 3) + x(1, 4) * x(3, 5) + x(1, 4) * x(2, 5) + x(1, 5) * x(2, 3) +
                             x(2, 4) * x(3, 5) + x(1, 5) * x(2, 4) + x(1, 5) * x(3, 4) + x(2, 5) * x(3, 4);
            const float s3 = e1 * e4 * x(1, 4) + e1 * e5 * x(1, 5) + e1 * x(2, 4) * x(3, 5) + e1 * x(3, 4) * x(2, 5) +
                             e2 * e4 * x(2, 4) + e2 * e5 * x(2, 5) + e2 * x(1, 4) * x(3, 5) + e2 * x(3, 4) * x(1, 5) +
                             e3 * e4 * x(3, 4) + e3 * e5 * x(3, 5) + e3 * x(1, 4) * x(2, 5) + e3 * x(2, 4) * x(1, 5) +
                             e4 * e5 * e45 + e4 * x(1, 2) * x(3, 5) + e4 * x(1, 3) * x(2, 5) + e4 * x(2, 3) * x(1, 5) +
                             e5 * x(1, 2) * x(3, 4) + e5 * x(1, 3) * x(2, 4) + e5 * x(1, 4) * x(2, 3);
            const float Q = std::max(0.0f, 0.5f * f * f * s3);
            const float tq = f * f * f * E[0] * E[1] * E[2] * E[3] * E[4] * (s1 + s2) / (Q + 1.0f) / (6.0f * f + 1.0f);
            const float p1 = 0.5f + 0.5f * std::tanh(tq);
            const float p2 = 0.5f + 0.5f * std::tanh(t.weight);
            const float pp = (1.0f - p2) * p1 + (1.0f - p1) * p2;
            L += std::log(std::max(1.0e-7f, 1.0f - pp)) - std::log(std::max(1.0e-7f, pp));
            ++used;
        }
    }
    out.bNew = static_cast<float>((0.5 * L + bOld) * 0.5);
    out.phiQ = phiQ;
    out.shift = shift;
    return out;
}

} // namespace

void ImproveQuartets(RelationCountsRecord& counts, int quiet) {
    auto& X = InvariantsControl;
    auto& RS = RelationSummary;
    auto& S = InvarStuff;
    const auto& C = ReflectionCounts;
    const bool centro = SymmetryData.centro == 1;
    // 1. Psi-zero triplets to the phasing.
    if (X.UsePsiZero == 1) {
        int st = 0;
        SetUpRelationships(1, counts, quiet, st);
        RS.PsiZeroRelations = X.PsiZeroFound;
        BuildPhasingRelations(2, 0);
    }
    // 2.
    if (X.UseQuartets == 0) return;
    // The quartet lookup packs reflection numbers below 2^17.
    if (C.nrefl >= 131072) {
        if (quiet == 0) WriteListing(" Negative quartets need fewer than 131072 working reflections: none searched.");
        return;
    }
    // 3.
    if (quiet == 0) {
        WriteListing("");
        WriteListing(FormatI(X.PsiZeroFound, 6) + " Psi-zero triplets found among " + FormatI(C.NPhasing, 5) +
                     " strongest reflections");
        WriteListing(std::string(25, ' ') + "and the " + FormatI(C.NWeak, 4) + "  weakest reflections");
        WriteListing("");
        WriteListing(FormatI(C.NWeak > 0 ? X.PsiZeroFound / C.NWeak : 0, 6) + " Psi-zero triplets per (weak) reflection ");
    }
    // 4.
    negq(counts, quiet);
    // 5.
    BuildImprovementLookup();
    // 6.
    const int positives = std::min(RS.PositiveTriplets, PhasingRelations.iet.allocated() ? static_cast<int>(PhasingRelations.iet.cols()) : 0);
    if (positives < 1) {
        WriteListing("");
        WriteListing("");
        WriteListing(" ****  error : no triplets calculated    ****");
        WriteListing("");
        WriteListing(" ****  try with more active reflections ****");
        WriteListing("");
        WriteListing("");
        return;
    }
    // 7. The positive triplets in three words each (a list of this block's
    // own, sized from its count).
    std::vector<int32_t> list(static_cast<std::size_t>(3 * positives), 0);
    const auto& iet = PhasingRelations.iet;
    for (int k = 1; k <= positives; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const int w = std::min(centro ? 2 * iet(4, kk) : iet(4, kk), 2047);
        const int q = iet(6, kk) / 8192;
        list[3 * kk - 3] = PackRelationWord(iet(1, kk), iet(2, kk), -1);
        list[3 * kk - 2] = PackRelationWord(iet(3, kk), w, -1);
        list[3 * kk - 1] = PackRelationWord(q / 32, q % 32, iet(5, kk));
    }
    // 8. Inverted index: the triplets of each reflection.
    const int nref = std::min(C.NPhasing, MaxInvariantReflections);
    std::vector<int> start(static_cast<std::size_t>(nref) + 2, 0);
    for (int k = 1; k <= positives; ++k) {
        const UnpackedTriplet t = depac1(list, 3 * k - 2, 0);
        for (int s : t.slot)
            if (s != 0 && std::abs(s) <= nref) ++start[static_cast<std::size_t>(std::abs(s))];
    }
    for (int r = 1; r <= nref + 1; ++r) start[static_cast<std::size_t>(r)] += start[static_cast<std::size_t>(r - 1)];
    std::vector<int> nbinv(static_cast<std::size_t>(start[static_cast<std::size_t>(nref)]), 0);
    std::vector<int> fill(start.begin(), start.end());
    for (int k = 1; k <= positives; ++k) {
        const UnpackedTriplet t = depac1(list, 3 * k - 2, 0);
        for (int s : t.slot)
            if (s != 0 && std::abs(s) <= nref) nbinv[static_cast<std::size_t>(fill[static_cast<std::size_t>(std::abs(s) - 1)]++)] = 3 * k - 2;
    }
    // 9. Check pass, keeping each reflection's triplets unpacked for the
    // quintets below.
    std::vector<UnpackedTriplet> byReflection(nbinv.size());
    for (int r = 1; r <= nref; ++r)
        for (int p = start[static_cast<std::size_t>(r - 1)]; p < start[static_cast<std::size_t>(r)]; ++p)
            byReflection[static_cast<std::size_t>(p)] = depac1(list, nbinv[static_cast<std::size_t>(p)], r);
    std::vector<float> eTwo(static_cast<std::size_t>(std::max(C.nrefl, 0)) + 1, 0.0f);
    for (int j = 1; j <= C.nrefl; ++j) eTwo[static_cast<std::size_t>(j)] = ETwoDecimals(j);
    // 10, 11.
    const bool known = C.PhasesPresent == 1;
    InitStatisticsTableInUse(centro, known);
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress("Improve quartets", 0, -1);
    const float f = X.CochranFactor;
    const int found = QuartetSearch.QuartetsFound;
    const int step = found / 100;
    // The quintet sums of each quartet read only the lists built above and
    // the reflection tables, so the rows are evaluated in parallel, a batch
    // at a time; the tables, the progress and the kept rows then follow in
    // row order, as one pass would leave them.
    const QuintetContext ctx{start, byReflection, eTwo, nref, f, C.HklMax[1], C.HklMax[2]};
    constexpr int kBatch = 4096;
    std::vector<QuartetRowResult> rows(static_cast<std::size_t>(std::min(found, kBatch)));
    int kept = 0;
    for (int first = 1; first <= found; first += kBatch) {
        const int last = std::min(found, first + kBatch - 1);
        constexpr int kRowsPerPiece = 2;
        const int pieces = (last - first + kRowsPerPiece) / kRowsPerPiece;
        ParallelFor(pieces, [&](int64_t piece) {
            const int lo = first + static_cast<int>(piece) * kRowsPerPiece;
            const int hi = std::min(last, lo + kRowsPerPiece - 1);
            for (int qrow = lo; qrow <= hi; ++qrow) rows[static_cast<std::size_t>(qrow - first)] = EvaluateQuartetRow(ctx, qrow);
        });
        for (int qrow = first; qrow <= last; ++qrow) {
            if (step > 0 && qrow % step == 0 && InvariantsHooks.ShowStatusProgress)
                InvariantsHooks.ShowStatusProgress(" ", qrow / step, 100);
            const auto qq = static_cast<std::size_t>(qrow);
            const QuartetRowResult& row = rows[static_cast<std::size_t>(qrow - first)];
            if (row.failed) {
                WriteListing(ListWrite({" controllo", qrow, row.used}));
                std::string line;
                for (std::size_t k = 0; k < 5; ++k) {
                    line += FormatI(row.qr[k], 4) + "*" + FormatI(row.y[k](1), 3) + FormatI(row.y[k](2), 3) +
                            FormatI(row.y[k](3), 3) + FormatF(row.E[k], 6, 2);
                    if (k % 3 == 2 || k == 4) {
                        WriteListing(line);
                        line.clear();
                    }
                }
                VEK_PROGRAMMING_ERROR("ImproveQuartets");
            }
            const float bNew = row.bNew;
            const int phiQ = row.phiQ;
            const int shift = row.shift;
            // 14, 15.
            const float cq = std::cos(3.14159265f * static_cast<float>(phiQ) / 180.0f);
            if (centro) {
                if (known) AddToCentricSignTable(bNew, cq * bNew, 1);
                AddToCentricGDistribution(bNew, cq * bNew);
            } else {
                const float e = phiQ <= 180 ? static_cast<float>(phiQ) : static_cast<float>(360 - phiQ);
                if (known) AddToAcentricSignTable(bNew, cq, e, 1);
                float d = 0.0f;
                RationalSaturation(std::fabs(bNew), d);
                AddToAcentricGDistribution(bNew, -d, cq);
            }
            // 16.
            if (bNew > 0.0f) continue;
            const auto kk = static_cast<std::size_t>(++kept);
            const float G = std::min(std::fabs(bNew), 20.47f);
            const int bint = Nint(100.0 * G);
            for (std::size_t k = 1; k <= 4; ++k) S.QuartetList(k, kk) = S.QuartetList(k, qq);
            S.QuartetList(5, kk) = shift + 32 * bint;
            S.QuartetList(6, kk) = 1000 * bint + (bNew < 0.0f ? 314 : 0);
            S.QuartetList(7, kk) = 80 * phiQ;
        }
    }
    // 17.
    if (kept > 1) SortQuartetRows(kept, &S.QuartetList(1, 1));
    QuartetSearch.QuartetsFound = kept;
    for (int k = 1; k <= kept; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        std::array<int, 4> rr{};
        for (std::size_t m = 0; m < 4; ++m) rr[m] = S.QuartetList(m + 1, kk) / 32;
        const int bint = S.QuartetList(5, kk) / 32, sh = S.QuartetList(5, kk) % 32;
        S.QuartetList(1, kk) = PackRelationWord(rr[0], rr[1], -1);
        S.QuartetList(2, kk) = PackRelationWord(rr[2], rr[3], -1);
        S.QuartetList(3, kk) = PackRelationWord(1024, bint, sh);
    }
    // 18.
    RS.NegativeQuartets = kept;
    BuildPhasingRelations(3, 0);
    // 19.
    if (kept >= 1 && quiet == 0) PrintStatisticsTableInUse(centro, known);
    // 20.
    counts.Calculated(6) = counts.Stored(6) = kept;
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress(" ", 0, -1);
}

} // namespace vek
