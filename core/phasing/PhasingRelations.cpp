// The relation arrays of the tangent phasing: the selected triplets (iet),
// the psi-zero relations (imat) and the negative quartets (ieq) moved out
// of the invariants work arrays, and their filing by reflection in iph.
#include "core/phasing/Invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"

namespace vek {

PhasingRelationsBlock PhasingRelations;
ReflectionFilterStateBlock ReflectionFilterState;

namespace {

template <class A> void AllocateColumns(A& array, int columns, const char* message) {
    if (array.allocated()) array.Release();
    if (array.Allocate(6, std::max(0, columns)) != 0) {
        WriteListing(ListWrite({message}));
        FatalStop(" ");
    }
}

bool Eliminated(int r) {
    const auto& f = ReflectionFilterState.Eliminated;
    const auto a = static_cast<std::size_t>(std::abs(r));
    return a < f.size() && f[a] == 1;
}

// A reflection number the offsets table can file; anything else is an
// internal inconsistency of the relation lists.
int OffsetRow(int r) {
    const int a = std::abs(r);
    if (a < 1 || a > MaxInvariantReflections) VEK_PROGRAMMING_ERROR("BuildPhasingRelations");
    return a;
}

void BuildTriplets() {
    auto& P = PhasingRelations;
    auto& RS = RelationSummary;
    const auto& L = InvarStuff.TripletList;
    const bool centro = SymmetryData.centro == 1;
    P.RelationTotal = RS.PositiveTriplets + RS.NegativeTriplets;
    AllocateColumns(P.iet, P.RelationTotal, "iet Allocation error");
    int column = 0;
    int positives = 0;
    for (int t = 1; t <= RS.PositiveTriplets; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        int r1 = 0, r2 = 0, c1 = 0, r3 = 0, w = 0, s = 0;
        UnpackIndexCode(L(1, tt), r1, r2, c1);
        if (L(1, tt) < 0) r1 = -r1;
        UnpackIndexCode(L(2, tt), r3, w, s);
        int wp = centro ? 2 * w : w;
        wp = std::min(wp, 2047);
        if (wp <= 0) continue;
        const auto cc = static_cast<std::size_t>(++column);
        P.iet(1, cc) = r1;
        P.iet(2, cc) = r2;
        P.iet(3, cc) = r3;
        P.iet(4, cc) = wp;
        P.iet(5, cc) = s;
        P.iet(6, cc) = L(3, tt) / 32;
        ++positives;
    }
    int negatives = 0;
    for (int t = RS.FirstNegative; RS.FirstNegative > 0 && t < RS.FirstNegative + RS.NegativeTriplets; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        int r1 = 0, r2 = 0, c1 = 0, r3 = 0, w = 0, s = 0;
        UnpackIndexCode(L(1, tt), r1, r2, c1);
        UnpackIndexCode(L(2, tt), r3, w, s);
        if (w <= 59) continue;
        const int wp = -std::min(centro ? 2 * w : w, 2047);
        const auto cc = static_cast<std::size_t>(++column);
        P.iet(1, cc) = r1;
        P.iet(2, cc) = r2;
        P.iet(3, cc) = r3;
        P.iet(4, cc) = wp;
        P.iet(5, cc) = (s + 12) % 24;
        ++negatives;
    }
    RS.PositiveTriplets = positives;
    RS.NegativeTriplets = negatives;
    P.RelationTotal = positives + negatives;
    P.RelationsBuilt = 1;
}

void BuildPsiZero() {
    auto& P = PhasingRelations;
    const auto& L = InvarStuff.TripletList;
    const int count = RelationSummary.PsiZeroRelations;
    const int nrel = ReflectionCounts.NPhasing + ReflectionCounts.NWeak;
    AllocateColumns(P.imat, count, "imat Allocation error");
    P.PsiZeroHeads.assign(static_cast<std::size_t>(std::max(0, count)), 0);
    int previous = 0;
    for (int i = 1; i <= count; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        for (std::size_t w = 1; w <= 3; ++w) P.imat(w, ii) = L(w, ii);
        int a = 0, b = 0, c = 0, a2 = 0, b2 = 0, c2 = 0;
        UnpackIndexCode(L(1, ii), a, b, c);
        UnpackIndexCode(L(2, ii), a2, b2, c2);
        const int rank = a + 1;
        if (rank <= nrel) {
            P.imat(2, ii) = PackRelationWord(rank, b, c2);
            int32_t head = PackRelationWord(b, a2, c2);
            if (rank != previous) head = -head;
            P.imat(1, ii) = head;
            previous = rank;
        }
        P.PsiZeroHeads[ii - 1] = P.imat(1, ii);
    }
}

void BuildQuartets() {
    auto& P = PhasingRelations;
    auto& RS = RelationSummary;
    const auto& Q = InvarStuff.QuartetList;
    if (RS.NegativeQuartets <= 0) return;
    const int n = std::min(RS.NegativeQuartets, 1000);
    AllocateColumns(P.ieq, n, "ieq Allocation error");
    const bool primitive = SymmetryData.latticeMultiplicity <= 1.0f;
    const int wmin = ReflectionCounts.ResolutionLimit < InvariantsControl.AtomicResolutionLimit ? 20 : (primitive ? 20 : 10);
    RS.QuartetThreshold = static_cast<float>(wmin) / 100.0f;
    const bool centro = SymmetryData.centro == 1;
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        int r1 = 0, r2 = 0, x = 0, r3 = 0, r4 = 0, y = 0, z = 0, w = 0, s = 0;
        UnpackIndexCode(Q(1, ii), r1, r2, x);
        UnpackIndexCode(Q(2, ii), r3, r4, y);
        UnpackIndexCode(Q(3, ii), z, w, s);
        if (w < wmin) continue;
        const int w2 = std::min(centro ? 2 * w : w, 2047);
        const auto cc = static_cast<std::size_t>(++count);
        P.ieq(1, cc) = r1;
        P.ieq(2, cc) = r2;
        P.ieq(3, cc) = r3;
        P.ieq(4, cc) = r4;
        P.ieq(5, cc) = -static_cast<int>(0.8f * static_cast<float>(w2));
        P.ieq(6, cc) = ((s % 24) + 12) % 24;
    }
    P.QuartetCount = count;
    RS.NegativeQuartets = count;
}

void FileByReflection(int nReflections) {
    auto& P = PhasingRelations;
    auto& RS = RelationSummary;
    const auto& F = ReflectionFilterState;
    const int nq = std::min(std::max(P.QuartetCount, 0), 1000);
    // iph sized from this call's own counts; a kept array of another size
    // is released first.
    PhaseStuff.IphSize = RelationListSize(P.RelationTotal, nq);
    if (PhaseStuff.iph.allocated() && static_cast<int64_t>(PhaseStuff.iph.size()) != PhaseStuff.IphSize) AllocPhaseStuff(2);
    AllocPhaseStuff(1);
    P.RelationTotal = std::min(RS.PositiveTriplets + RS.NegativeTriplets, static_cast<int>(P.iet.cols()));
    for (auto& row : P.Offsets) row = {0, 0};
    const int n = std::clamp(nReflections, 0, MaxInvariantReflections);
    const bool known = ReflectionCounts.PhasesPresent == 1;
    int elimPos = 0, elimNeg = 0;
    std::vector<char> tripletKept(static_cast<std::size_t>(P.RelationTotal) + 1, 0);
    for (int t = 1; t <= P.RelationTotal; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        if (Eliminated(P.iet(1, tt)) || Eliminated(P.iet(2, tt)) || Eliminated(P.iet(3, tt))) {
            (t <= RS.PositiveTriplets ? elimPos : elimNeg) += 1;
            continue;
        }
        tripletKept[tt] = 1;
        for (std::size_t m = 1; m <= 3; ++m) P.RelationOffsets(OffsetRow(P.iet(m, tt)), 1) += 1;
    }
    if (F.Pass == 2) {
        if (known) {
            WriteRecord(6, "");
            WriteRecord(6, ListWrite({" Num. tripl. Pos. eliminati", elimPos, " su ", RS.PositiveTriplets}));
            WriteRecord(6, ListWrite({" Num. tripl. Neg. eliminati", elimNeg, " su ", RS.NegativeTriplets}));
        }
        RS.PositiveTriplets -= elimPos;
        RS.NegativeTriplets -= elimNeg;
    }
    const int quartets = std::min(P.QuartetCount, static_cast<int>(P.ieq.cols()));
    int elimQ = 0;
    std::vector<char> quartetKept(static_cast<std::size_t>(std::max(quartets, 0)) + 1, 0);
    for (int q = 1; q <= quartets; ++q) {
        const auto qq = static_cast<std::size_t>(q);
        bool out = false;
        for (std::size_t m = 1; m <= 4; ++m) out = out || Eliminated(P.ieq(m, qq));
        if (out) {
            ++elimQ;
            continue;
        }
        quartetKept[qq] = 1;
        for (std::size_t m = 1; m <= 4; ++m) P.RelationOffsets(OffsetRow(P.ieq(m, qq)), 2) += 1;
    }
    if (F.Pass == 2) {
        if (known) WriteRecord(6, ListWrite({" Num. quart. Neg. eliminati", elimQ, " su ", RS.NegativeQuartets}));
        RS.NegativeQuartets -= elimQ;
    }
    (void)n;
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= MaxInvariantReflections; ++r) P.RelationOffsets(r, c) += P.RelationOffsets(r - 1, c);
    std::array<std::vector<int32_t>, 2> next;
    for (int c = 0; c < 2; ++c) {
        next[static_cast<std::size_t>(c)].resize(static_cast<std::size_t>(MaxInvariantReflections) + 1);
        for (int r = 1; r <= MaxInvariantReflections; ++r)
            next[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = P.RelationOffsets(r - 1, c + 1);
    }
    auto& iph = PhaseStuff.iph;
    auto put = [&](int64_t position, int32_t value) {
        if (position < 1 || position > static_cast<int64_t>(iph.size())) VEK_PROGRAMMING_ERROR("BuildPhasingRelations");
        iph(static_cast<std::size_t>(position)) = value;
    };
    for (int t = 1; t <= P.RelationTotal; ++t) {
        const auto tt = static_cast<std::size_t>(t);
        if (!tripletKept[tt]) continue;
        const std::array<int, 3> r{P.iet(1, tt), P.iet(2, tt), P.iet(3, tt)};
        constexpr std::array<std::array<std::size_t, 2>, 3> partners{{{1, 2}, {0, 2}, {0, 1}}};
        for (std::size_t k = 0; k < 3; ++k) {
            const int a = r[partners[k][0]];
            const int b = r[partners[k][1]];
            const int sigma = r[k] > 0 ? -1 : 1;
            int s = sigma * P.iet(5, tt);
            if (s < 0) s += 24;
            const int32_t record = ++next[0][static_cast<std::size_t>(std::abs(r[k]))] - 1;
            put(4 * static_cast<int64_t>(record) + 1, sigma * a);
            put(4 * static_cast<int64_t>(record) + 2, sigma * b);
            put(4 * static_cast<int64_t>(record) + 3, P.iet(4, tt));
            put(4 * static_cast<int64_t>(record) + 4, s);
        }
    }
    P.IphQuartetStart = 12 * P.RelationTotal;
    for (int q = 1; q <= quartets; ++q) {
        const auto qq = static_cast<std::size_t>(q);
        if (!quartetKept[qq]) continue;
        const std::array<int, 4> r{P.ieq(1, qq), P.ieq(2, qq), P.ieq(3, qq), P.ieq(4, qq)};
        for (std::size_t k = 0; k < 4; ++k) {
            std::array<int, 3> others{};
            std::size_t o = 0;
            for (std::size_t m = 0; m < 4; ++m)
                if (m != k) others[o++] = r[m];
            const int sigma = r[k] > 0 ? -1 : 1;
            int s = sigma * P.ieq(6, qq);
            if (s < 0) s += 24;
            const int32_t record = ++next[1][static_cast<std::size_t>(std::abs(r[k]))] - 1;
            const int64_t base = P.IphQuartetStart + 5 * static_cast<int64_t>(record);
            put(base + 1, sigma * others[0]);
            put(base + 2, sigma * others[1]);
            put(base + 3, sigma * others[2]);
            put(base + 4, P.ieq(5, qq));
            put(base + 5, s);
        }
    }
    if (F.Pass == F.PassLimit + 1) {
        if (P.iet.Release() == 0 && P.ieq.allocated()) P.ieq.Release();
    }
}

} // namespace

void BuildPhasingRelations(int mode, int n) {
    switch (mode) {
    case 1: BuildTriplets(); return;
    case 2: BuildPsiZero(); return;
    case 3: BuildQuartets(); return;
    case 4: FileByReflection(n); return;
    default: return;
    }
}

} // namespace vek
