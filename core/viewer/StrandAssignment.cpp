// Strands and bridges of the secondary-structure analysis: bridge patterns
// of two backbone hydrogen bonds between two chains (or within one),
// weighted by the strand probability, merged, linked into ladders across
// bulges, filled as strands, and isolated patterns marked as bridges.
#include "core/viewer/SecondaryStructure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

// Strand probabilities by [phiBin][psiBin]: the published rows 0 and 17;
// the other rows are not held (0), which leaves the residues there the
// weight 0.8 of a zero probability.
const std::array<std::array<float, 18>, 18>& StrandTable() {
    static const std::array<std::array<float, 18>, 18> table = [] {
        std::array<std::array<float, 18>, 18> t{};
        t[0] = {0.277f, 0.141f, 0.046f, 0.007f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f,
                0.005f, 0.022f, 0.057f, 0.125f, 0.234f, 0.351f, 0.436f, 0.458f, 0.401f};
        t[17] = {0.115f, 0.050f, 0.013f, 0.002f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f,
                 0.001f, 0.005f, 0.016f, 0.045f, 0.094f, 0.145f, 0.186f, 0.202f, 0.176f};
        return t;
    }();
    return table;
}

using Res = SheetResidue;

struct SheetPattern {
    int hbond1 = -1, hbond2 = -1;
    int neighbour1 = -1, neighbour2 = -1;
    bool valid = true;
    std::string name;
};

constexpr std::size_t kMaxPatterns = 50000;

struct SheetContext {
    SecondaryStructureWork& w;
    int first1, len1, first2, len2;
    bool same;
    // Per chain: antiparallel and parallel arrays (one chain as both
    // chains has one pair).
    std::vector<char> anti[2], par[2];
    std::vector<char>& Arr(bool chain1, bool parallel) {
        const int k = chain1 || same ? 0 : 1;
        return parallel ? par[k] : anti[k];
    }
    std::vector<SheetPattern> listN, listP;

    Res Of(int global) const {
        // The position within its chain: chain 1 or chain 2 of the pair.
        const SsResidue& r = w.Residues[static_cast<std::size_t>(global)];
        const int first = global >= first1 && global < first1 + len1 ? first1 : first2;
        return {global - first, r.ChainName.empty() ? ' ' : r.ChainName[0]};
    }
    Res P(const SheetPattern& s) const { return Of(w.Bonds[static_cast<std::size_t>(s.hbond1)].Donor); }
    Res Q(const SheetPattern& s) const { return Of(w.Bonds[static_cast<std::size_t>(s.hbond1)].Acceptor); }
    Res R(const SheetPattern& s) const { return Of(w.Bonds[static_cast<std::size_t>(s.hbond2)].Donor); }
    Res S(const SheetPattern& s) const { return Of(w.Bonds[static_cast<std::size_t>(s.hbond2)].Acceptor); }
    bool InChain1(int global) const { return global >= first1 && global < first1 + len1; }

    // x -> y with x, y positions in chain 1 (c1) or chain 2.
    int Bond(int x, bool xIn1, int y, bool yIn1) const {
        const int lx = xIn1 ? len1 : len2, ly = yIn1 ? len1 : len2;
        if (x < 0 || y < 0 || x >= lx || y >= ly) return -1;
        return EnergyHBondBetween(w, (xIn1 ? first1 : first2) + x, (yIn1 ? first1 : first2) + y);
    }
    float Strand(int global, bool& ok) const {
        const ResidueConformation& c = w.Conformation[static_cast<std::size_t>(global)];
        if (c.PhiBin < 0 || c.PsiBin < 0) {
            ok = false;
            return 0;
        }
        return StrandTable()[static_cast<std::size_t>(c.PhiBin)][static_cast<std::size_t>(c.PsiBin)];
    }
    // r1, r2: global indices (r2 < 0: absent).
    bool Link(int b1, int b2, int r1, int r2, std::vector<SheetPattern>* list, const char* name, float threshold,
              bool testOnly) {
        if (b1 < 0 || b2 < 0) return false;
        bool ok = true;
        float p = Strand(r1, ok);
        if (r2 >= 0) p = 0.5f * (p + Strand(r2, ok));
        if (!ok) return false;
        const float g = 0.2f * p + 0.8f;
        if (!(w.Bonds[static_cast<std::size_t>(b1)].Energy * g < threshold) ||
            !(w.Bonds[static_cast<std::size_t>(b2)].Energy * g < threshold))
            return false;
        if (testOnly) return true;
        if (list && list->size() < kMaxPatterns) {
            SheetPattern s;
            s.hbond1 = b1;
            s.hbond2 = b2;
            s.name = name;
            list->push_back(s);
        }
        return true;
    }
};

bool In(int x, int a, int b) { return a <= x && x <= b; }
int Ne(int a, int b) { return a != b ? 1 : 0; }

using GapResult = SheetGap;

GapResult Finish(int gap1, int gap2, int span1, int span2) {
    GapResult g;
    g.pass = gap1 >= 0 && gap2 >= 0 && span1 >= 0 && span2 >= 0 && ((gap1 <= 2 && gap2 <= 5) || (gap1 <= 5 && gap2 <= 2));
    g.minGap = std::min(gap1, gap2);
    g.maxSpan = std::max(span1, span2);
    return g;
}

} // namespace

GapResult AntiparallelGap(Res A, Res X, Res Y, Res B, Res Z, Res W, Res C, Res D) {
    if (Y.letter != B.letter) return {};
    if (!(X.pos <= A.pos && Z.pos <= X.pos && A.pos <= C.pos && B.pos <= Y.pos && B.pos <= W.pos && D.pos <= B.pos)) return {};
    const int a = A.pos + Ne(A.pos, C.pos), x = X.pos - Ne(Z.pos, X.pos), y = Y.pos + Ne(Y.pos, W.pos),
              b = B.pos - Ne(B.pos, D.pos);
    const int gap1 = a - x, gap2 = y - b;
    return Finish(gap1, gap2, std::max(gap1, a - Z.pos), std::max(gap2, W.pos - b));
}

GapResult ParallelGap(Res A, Res X, Res Y, Res B, Res Z, Res W, Res C, Res D) {
    if (Y.letter != B.letter) return {};
    if (X.pos <= A.pos && Z.pos <= X.pos && A.pos <= C.pos && Y.pos <= B.pos && W.pos <= B.pos && B.pos <= D.pos) {
        const int a = A.pos + Ne(A.pos, C.pos), x = X.pos - Ne(Z.pos, X.pos), b = B.pos + Ne(B.pos, D.pos),
                  y = Y.pos - Ne(Y.pos, W.pos);
        const int gap1 = a - x, gap2 = b - y;
        return Finish(gap1, gap2, std::max(gap1, a - Z.pos), std::max(gap2, b - W.pos));
    }
    if (X.pos < A.pos) return {};
    if (X.pos <= Z.pos && C.pos <= A.pos && B.pos <= Y.pos && B.pos <= W.pos && D.pos <= B.pos) {
        const int x = X.pos + Ne(Z.pos, X.pos), a = A.pos - Ne(A.pos, C.pos), y = Y.pos + Ne(Y.pos, W.pos),
                  b = B.pos - Ne(B.pos, D.pos);
        const int gap1 = x - a, gap2 = y - b;
        return Finish(gap1, gap2, std::max(gap1, A.pos - C.pos), std::max(gap2, y - D.pos));
    }
    return {};
}

namespace {


bool Beats(int mn, int mx, int bestMin, int bestMax) { return (mn < bestMin && mx <= bestMax) || (mn <= bestMin && mx < bestMax); }

bool Narrow(const SheetContext& c, const SheetPattern& s) {
    const Res p = c.P(s), q = c.Q(s), r = c.R(s), ss = c.S(s);
    return q.pos == r.pos && q.letter == r.letter && p.pos == ss.pos && p.letter == ss.letter;
}

void Merge(SheetContext& c, std::vector<SheetPattern>& list, bool parallel) {
    for (std::size_t qi = 0; qi < list.size(); ++qi) {
        if (!list[qi].valid) continue;
        const Res p = c.P(list[qi]), q = c.Q(list[qi]), r = c.R(list[qi]), s = c.S(list[qi]);
        for (std::size_t ri = 0; ri < list.size(); ++ri) {
            if (ri == qi || !list[ri].valid || !list[qi].valid) continue;
            const Res p2 = c.P(list[ri]), q2 = c.Q(list[ri]), r2 = c.R(list[ri]), s2 = c.S(list[ri]);
            auto test = [&](int lo1, int hi1, int lo2, int hi2) {
                return (In(q2.pos, lo1, hi1) && In(r2.pos, lo1, hi1) && In(s2.pos, lo2, hi2) && In(p2.pos, lo2, hi2) &&
                        p.letter == r2.letter && r.letter == p2.letter) ||
                       (In(s2.pos, lo1, hi1) && In(p2.pos, lo1, hi1) && In(q2.pos, lo2, hi2) && In(r2.pos, lo2, hi2) &&
                        p.letter == p2.letter && r.letter == r2.letter);
            };
            if (!parallel) {
                const bool rNarrow = s2.pos == p2.pos && q2.pos == r2.pos;
                const bool qWide = p.pos != s.pos && q.pos != r.pos;
                auto same = [&](const Res& a, const Res& b) { return p2.pos == a.pos && q2.pos == b.pos; };
                if (rNarrow && qWide && (same(p, q) || same(q, p) || same(s, r) || same(r, s))) continue;
                if ((p.pos < s.pos || r.pos < q.pos) && test(p.pos, s.pos, r.pos, q.pos)) {
                    list[ri].valid = false;
                    continue;
                }
                if ((s.pos < p.pos || q.pos < r.pos) && test(s.pos, p.pos, q.pos, r.pos)) list[ri].valid = false;
            } else {
                if (q.pos >= r.pos && p.pos >= s.pos && test(s.pos, p.pos, r.pos, q.pos)) {
                    list[ri].valid = false;
                    continue;
                }
                if (s.pos >= p.pos && r.pos >= q.pos && test(p.pos, s.pos, q.pos, r.pos)) list[ri].valid = false;
            }
        }
    }
}

void Connect(SheetContext& c, std::vector<SheetPattern>& list, bool parallel) {
    auto gap = [&](Res A, Res X, Res Y, Res B, Res Z, Res W, Res C, Res D) {
        return parallel ? ParallelGap(A, X, Y, B, Z, W, C, D) : AntiparallelGap(A, X, Y, B, Z, W, C, D);
    };
    for (std::size_t qi = 0; qi < list.size(); ++qi) {
        SheetPattern& Qp = list[qi];
        if (!Qp.valid) continue;
        const Res p = c.P(Qp), q = c.Q(Qp), r = c.R(Qp), s = c.S(Qp);
        const bool narrow = Narrow(c, Qp);
        auto firstSide = [&](const Res& x, const Res& y) {
            if (narrow) return true;
            if (!parallel)
                return (q.pos < r.pos && y.pos <= q.pos) || (r.pos < q.pos && y.pos >= q.pos) || (p.pos < s.pos && x.pos <= p.pos) ||
                       (s.pos < p.pos && x.pos >= p.pos);
            return (q.pos < r.pos && y.pos < r.pos && y.pos <= q.pos && p.pos <= s.pos && x.pos <= s.pos && x.pos <= p.pos) ||
                   (r.pos < q.pos && r.pos < y.pos && q.pos <= y.pos && s.pos <= p.pos && s.pos <= x.pos && p.pos <= x.pos) ||
                   (p.pos < s.pos && x.pos < s.pos && x.pos <= p.pos && q.pos <= r.pos && y.pos <= r.pos && y.pos <= q.pos) ||
                   (s.pos < p.pos && s.pos < x.pos && p.pos <= x.pos && r.pos <= q.pos && r.pos <= y.pos && q.pos <= y.pos);
        };
        // Neighbour 1.
        int bestMin = 1000, bestMax = 1000, w1 = -1, z1 = -1;
        const std::array<std::array<Res, 4>, 2> views1 = {{{p, q, s, r}, {q, p, r, s}}};
        for (std::size_t ri = 0; ri < list.size(); ++ri) {
            if (ri == qi || !list[ri].valid) continue;
            const Res p2 = c.P(list[ri]), q2 = c.Q(list[ri]), r2 = c.R(list[ri]), s2 = c.S(list[ri]);
            const std::array<std::array<Res, 4>, 4> layouts = {{{p2, q2, s2, r2}, {q2, p2, r2, s2}, {r2, s2, q2, p2}, {s2, r2, p2, q2}}};
            for (const auto& v : views1)
                for (const auto& l : layouts) {
                    if (l[0].letter != v[0].letter) continue;
                    const GapResult g = gap(v[0], l[0], l[1], v[1], l[2], l[3], v[2], v[3]);
                    if (!g.pass || !Beats(g.minGap, g.maxSpan, bestMin, bestMax) || !firstSide(l[0], l[1])) continue;
                    Qp.neighbour1 = static_cast<int>(ri);
                    bestMin = g.minGap;
                    bestMax = g.maxSpan;
                    w1 = l[3].pos;
                    z1 = l[2].pos;
                }
        }
        // Neighbour 2.
        auto secondSide = [&](int u1, int u2) {
            const bool all = (p.pos <= s.pos || p.pos < u2 || s.pos < u2) && (s.pos <= p.pos || u2 < p.pos || u2 < s.pos) &&
                             (q.pos <= r.pos || q.pos < u1 || r.pos < u2) && (r.pos <= q.pos || u1 < q.pos || u1 < r.pos);
            if (!all) return true;
            if (!narrow) return false;
            if (w1 != -1 && u1 <= r.pos && w1 <= r.pos && s.pos <= u2 && s.pos <= z1) return false;
            if (w1 != -1 && !(u1 < r.pos) && r.pos <= w1 && u2 <= s.pos && z1 <= s.pos) return false;
            return true;
        };
        int best2Min = 1000, best2Max = 1000;
        const std::array<std::array<Res, 4>, 2> views2 = {{{r, s, q, p}, {s, r, p, q}}};
        for (std::size_t ri = 0; ri < list.size(); ++ri) {
            if (ri == qi || !list[ri].valid || static_cast<int>(ri) == Qp.neighbour1) continue;
            const Res p2 = c.P(list[ri]), q2 = c.Q(list[ri]), r2 = c.R(list[ri]), s2 = c.S(list[ri]);
            const std::array<std::array<Res, 4>, 4> layouts = {{{p2, q2, s2, r2}, {q2, p2, r2, s2}, {r2, s2, q2, p2}, {s2, r2, p2, q2}}};
            for (std::size_t vi = 0; vi < 2; ++vi)
                for (const auto& l : layouts) {
                    const auto& v = views2[vi];
                    if (l[0].letter != v[0].letter) continue;
                    const GapResult g = gap(v[0], l[0], l[1], v[1], l[2], l[3], v[2], v[3]);
                    if (!g.pass || !Beats(g.minGap, g.maxSpan, best2Min, best2Max)) continue;
                    const int u1 = vi == 0 ? l[2].pos : l[3].pos, u2 = vi == 0 ? l[3].pos : l[2].pos;
                    if (!secondSide(u1, u2)) continue;
                    Qp.neighbour2 = static_cast<int>(ri);
                    best2Min = g.minGap;
                    best2Max = g.maxSpan;
                }
        }
    }
}

struct Extent {
    bool ok = false;
    int start1 = 0, end1 = 0, start2 = 0, end2 = 0;
};

Extent PatternExtent(const SheetContext& c, const std::array<Res, 8>& x, const std::vector<SheetPattern>& list) {
    Extent e;
    if (!(x[0].pos <= x[1].pos && x[1].pos <= x[3].pos && x[3].pos <= x[2].pos && x[4].pos <= x[5].pos &&
          x[5].pos <= x[7].pos && x[7].pos <= x[6].pos && x[0].letter == x[2].letter && x[4].letter == x[6].letter))
        return e;
    e.ok = true;
    e.start1 = x[0].pos;
    e.end1 = x[2].pos;
    e.start2 = x[4].pos;
    e.end2 = x[6].pos;
    auto same = [](const Res& a, const Res& b) { return a.pos == b.pos && a.letter == b.letter; };
    auto joins = [&](const Res& a, const Res& b) {
        for (const SheetPattern& s : list) {
            if (!Narrow(c, s)) continue;
            const Res d = c.P(s), k = c.Q(s);
            if ((same(d, a) && same(k, b)) || (same(d, b) && same(k, a))) return true;
        }
        return false;
    };
    if (!joins(x[0], x[6])) {
        if (x[0].pos != x[1].pos) e.start1 = x[0].pos + 1;
        if (x[6].pos != x[7].pos) e.end2 = x[6].pos - 1;
    }
    if (!joins(x[4], x[2])) {
        if (x[2].pos != x[3].pos) e.end1 = x[2].pos - 1;
        if (x[4].pos != x[5].pos) e.start2 = x[4].pos + 1;
    }
    return e;
}

void Fill(SheetContext& c, std::vector<SheetPattern>& list, bool parallel) {
    const char letter = parallel ? 'P' : 'N';
    std::vector<char>& arr1 = c.Arr(true, parallel);
    std::vector<char>& arr2 = c.Arr(false, parallel);
    auto linksBack = [&](int from, int to) {
        return from >= 0 && (list[static_cast<std::size_t>(from)].neighbour1 == to || list[static_cast<std::size_t>(from)].neighbour2 == to);
    };
    for (std::size_t qi = 0; qi < list.size(); ++qi) {
        SheetPattern& Q = list[qi];
        const bool one = (Q.neighbour1 >= 0) != (Q.neighbour2 >= 0);
        if (!one) continue;
        int prev = static_cast<int>(qi), cur = Q.neighbour1 >= 0 ? Q.neighbour1 : Q.neighbour2;
        for (std::size_t guard = 0; guard <= list.size(); ++guard) {
            const SheetPattern& C = list[static_cast<std::size_t>(cur)];
            if (!parallel) {
                if (C.neighbour1 < 0 || C.neighbour2 < 0) break;
                const bool lead1 = linksBack(C.neighbour1, cur) && C.neighbour1 != prev;
                const bool lead2 = linksBack(C.neighbour2, cur) && C.neighbour2 != prev;
                if (!lead1 && !lead2) break;
                const int next = lead1 ? C.neighbour1 : C.neighbour2;
                prev = cur;
                cur = next;
                if (list[static_cast<std::size_t>(cur)].neighbour1 < 0) break;
            } else {
                if (C.neighbour1 < 0 || C.neighbour2 < 0) break;
                const int next = linksBack(C.neighbour1, cur) && C.neighbour1 != prev ? C.neighbour1 : C.neighbour2;
                prev = cur;
                cur = next;
            }
        }
        SheetPattern& Rp = list[static_cast<std::size_t>(cur)];
        const Res p = c.P(Q), q = c.Q(Q), r = c.R(Q), s = c.S(Q);
        const Res p2 = c.P(Rp), q2 = c.Q(Rp), r2 = c.R(Rp), s2 = c.S(Rp);
        // Rows 1-8 with Q = (p, q, r, s) and R = (p', q', r', s'); rows
        // 9-16 with the two exchanged.
        auto rows = [&](const Res& P, const Res& Qr, const Res& Rr, const Res& S, const Res& P2, const Res& Q2, const Res& R2,
                        const Res& S2) {
            std::array<std::array<Res, 8>, 8> t;
            if (!parallel) {
                t = {{{P, S, S2, P2, R2, Q2, Qr, Rr},
                      {P, S, P2, S2, Q2, R2, Qr, Rr},
                      {P, S, Q2, R2, P2, S2, Qr, Rr},
                      {P, S, R2, Q2, S2, P2, Qr, Rr},
                      {Qr, Rr, R2, Q2, S2, P2, P, S},
                      {Qr, Rr, Q2, R2, P2, S2, P, S},
                      {Qr, Rr, P2, S2, Q2, R2, P, S},
                      {Qr, Rr, S2, P2, R2, Q2, P, S}}};
            } else {
                t = {{{P, S, S2, P2, Qr, Rr, R2, Q2},
                      {P, S, P2, S2, Qr, Rr, Q2, R2},
                      {P, S, Q2, R2, Qr, Rr, P2, S2},
                      {P, S, R2, Q2, Qr, Rr, S2, P2},
                      {Qr, Rr, R2, Q2, P, S, S2, P2},
                      {Qr, Rr, Q2, R2, P, S, P2, S2},
                      {Qr, Rr, P2, S2, P, S, Q2, R2},
                      {Qr, Rr, S2, P2, P, S, R2, Q2}}};
            }
            return t;
        };
        const auto first8 = rows(p, q, r, s, p2, q2, r2, s2);
        const auto second8 = rows(p2, q2, r2, s2, p, q, r, s);
        auto guard = [&](int row) { // row 0..15
            if (!c.same) return true;
            const int pair = row / 2; // 0..7
            if (!parallel) {
                switch (pair) {
                case 0: case 3: return p2.pos < r2.pos;
                case 1: case 2: return r2.pos < p2.pos;
                case 4: case 7: return p.pos < r.pos;
                default: return r.pos < p.pos;
                }
            }
            switch (pair) {
            case 0: case 2: return std::abs(p2.pos - s.pos) < std::abs(r2.pos - s.pos);
            case 1: case 3: return std::abs(r2.pos - s.pos) < std::abs(p2.pos - s.pos);
            case 4: case 6: return std::abs(p.pos - s2.pos) < std::abs(r.pos - s2.pos);
            default: return std::abs(r.pos - s2.pos) < std::abs(p.pos - s2.pos);
            }
        };
        Extent e;
        std::array<Res, 8> used{};
        for (int row = 0; row < 16 && !e.ok; ++row) {
            if (!guard(row)) continue;
            used = row < 8 ? first8[static_cast<std::size_t>(row)] : second8[static_cast<std::size_t>(row - 8)];
            e = PatternExtent(c, used, list);
        }
        if (!e.ok) continue;
        const char chain1Letter = c.w.Residues[static_cast<std::size_t>(c.first1)].ChainName.empty()
                                      ? ' '
                                      : c.w.Residues[static_cast<std::size_t>(c.first1)].ChainName[0];
        std::vector<char>& a = chain1Letter == used[0].letter ? arr1 : arr2;
        std::vector<char>& b = chain1Letter == used[0].letter ? arr2 : arr1;
        for (int k = e.start1; k <= e.end1; ++k)
            if (k >= 0 && k < static_cast<int>(a.size())) a[static_cast<std::size_t>(k)] = letter;
        for (int k = e.start2; k <= e.end2; ++k)
            if (k >= 0 && k < static_cast<int>(b.size())) b[static_cast<std::size_t>(k)] = letter;
        Q.neighbour1 = Q.neighbour2 = -1;
        Rp.neighbour1 = Rp.neighbour2 = -1;
    }
}

void MarkBridges(SheetContext& c, const std::vector<SheetPattern>& list, bool parallel) {
    std::vector<char>& arr1 = c.Arr(true, parallel);
    std::vector<char>& arr2 = c.Arr(false, parallel);
    auto mark = [](std::vector<char>& arr, int x, char m) {
        if (x >= 0 && x < static_cast<int>(arr.size()) && arr[static_cast<std::size_t>(x)] == 'C') arr[static_cast<std::size_t>(x)] = m;
    };
    auto toward = [](int x, int named) { return named < x ? x - 1 : x + 1; };
    for (const SheetPattern& s : list) {
        if (s.neighbour1 >= 0 || s.neighbour2 >= 0) continue;
        const int pg = c.w.Bonds[static_cast<std::size_t>(s.hbond1)].Donor;
        const Res p = c.P(s), q = c.Q(s), r = c.R(s), ss = c.S(s);
        const bool differ = !c.same;
        const bool pIn1 = c.InChain1(pg);
        // First and second mark: (array of the p mark, position, code), (other).
        if (s.name == "1331") {
            if (!(differ || std::abs(p.pos - q.pos) > 2)) continue;
            mark(pIn1 ? arr1 : arr2, p.pos, 'B');
            mark(pIn1 ? arr2 : arr1, q.pos, 'B');
        } else if (s.name == "3124") {
            if (!(differ || (std::abs(p.pos - q.pos) > 1 && std::abs(r.pos - ss.pos) > 1))) continue;
            mark(pIn1 ? arr1 : arr2, toward(p.pos, ss.pos), 'B');
            mark(pIn1 ? arr2 : arr1, toward(r.pos, q.pos), 'B');
        } else {
            const bool bridge = s.name == "3123" || s.name == "1341";
            const int limit = bridge ? 3 : 4;
            if (!(differ || (std::abs(p.pos - q.pos) > limit && std::abs(r.pos - ss.pos) > limit)) || !pIn1) continue;
            if (p.pos == ss.pos) {
                mark(arr1, p.pos, 'B');
                mark(arr2, toward(r.pos, q.pos), 'B');
            } else {
                const char m = bridge ? 'B' : 'b';
                if (r.pos == q.pos) mark(arr2, r.pos, m);
                mark(arr1, toward(p.pos, ss.pos), m);
            }
        }
    }
}

} // namespace

void AssignSheets(SecondaryStructureWork& w, int first1, int len1, int first2, int len2) {
    SheetContext c{w, first1, len1, first2, len2, first1 == first2, {}, {}, {}, {}};
    for (int k = 0; k < 2; ++k) {
        const auto n = static_cast<std::size_t>(k == 0 ? len1 : len2);
        c.anti[k].assign(n, 'C');
        c.par[k].assign(n, 'C');
    }
    auto bins = [&](int global) {
        const ResidueConformation& r = w.Conformation[static_cast<std::size_t>(global)];
        return r.PhiBin >= 0 && r.PsiBin >= 0;
    };
    auto bonded = [&](int global) {
        const ResidueHBondIndex& x = w.Index[static_cast<std::size_t>(global)];
        return x.DonorCount > 0 || x.AcceptorCount > 0;
    };
    const bool same = c.same;
    auto g1 = [&](int i) { return first1 + i; };
    auto g2 = [&](int j) { return first2 + j; };
    for (int i = 0; i <= len1 - 3; ++i) {
        if (!bonded(g1(i)) || !(same || w.Index[static_cast<std::size_t>(g1(i))].InterChain)) continue;
        if (!bins(g1(i)) || !bins(g1(i + 1)) || !bins(g1(i + 2))) continue;
        for (int j = same ? i + 1 : 0; j < len2; ++j) {
            if (!bonded(g2(j)) || !(same || w.Index[static_cast<std::size_t>(g2(j))].InterChain)) continue;
            // x -> y: donor x, acceptor y (chain 1 positions first).
            auto b12 = [&](int x, int y) { return c.Bond(x, true, y, false); };
            auto b21 = [&](int x, int y) { return c.Bond(x, false, y, true); };
            auto r2 = [&](int j2) { return j2 >= 0 && j2 < len2 ? g2(j2) : -2; };
            auto r1 = [&](int i1) { return i1 >= 0 && i1 < len1 ? g1(i1) : -2; };
            auto link = [&](int b1, int b2, int ra, int rb, std::vector<SheetPattern>* list, const char* name, float t,
                            bool test) {
                if (ra == -2 || rb == -2) return false;
                return c.Link(b1, b2, ra, rb, list, name, t, test);
            };
            if (!same || j - i > 2) link(b12(i, j), b21(j, i), g1(i), g2(j), &c.listN, "1331", -240, false);
            if ((!same && j >= 2) || j - i > 5)
                link(b21(j, i), b12(i + 2, j - 2), r2(j - 1), r1(i + 1), &c.listN, "3124", -240, false);
            const bool test13B1 = link(b12(i, j), b21(j - 1, i), g1(i), -1, nullptr, "13B1", -240, true);
            if ((!same && j >= 1) || j - i >= 6) {
                const bool t1 = link(b12(i, j), b21(j, i + 1), g2(j), -1, nullptr, "", -240, true);
                const bool t2 = i >= 1 && link(b12(i - 1, j - 1), b21(j - 1, i), r2(j - 1), -1, nullptr, "", -240, true);
                if (!t1 && !t2) link(b12(i, j), b21(j - 1, i), g1(i), -1, &c.listN, "13B1", -240, false);
            }
            const bool allowed133A = same ? (j - i >= 6 && !test13B1) : (j == 0 || !test13B1);
            if (allowed133A) {
                const bool last = j == len2 - 1;
                const bool a33a = !last && link(b12(i + 1, j + 1), b21(j, i + 1), r1(i + 1), -1, nullptr, "A3+3A", -240, true);
                if (!a33a) link(b12(i, j), b21(j, i + 1), g2(j), -1, &c.listN, "133A", -240, false);
            }
            if ((!same || std::abs(j - i) > 3) && j + 2 < len2) {
                if (!same || std::abs(i + 2 - j) > 3) link(b21(j, i), b12(i + 2, j), g2(j), r1(i + 1), &c.listP, "3123", -310, false);
                if (!same || std::abs(j - i + 2) > 3) link(b12(i, j), b21(j + 2, i), g1(i), r2(j + 1), &c.listP, "1341", -310, false);
            }
        }
    }
    Merge(c, c.listN, false);
    Merge(c, c.listP, true);
    Connect(c, c.listN, false);
    Connect(c, c.listP, true);
    Fill(c, c.listN, false);
    Fill(c, c.listP, true);
    MarkBridges(c, c.listN, false);
    MarkBridges(c, c.listP, true);
    auto code = [&](int global) -> char& { return w.Conformation[static_cast<std::size_t>(global)].Code; };
    for (int i = 0; i < len1; ++i) {
        const char a = c.Arr(true, false)[static_cast<std::size_t>(i)], p = c.Arr(true, true)[static_cast<std::size_t>(i)];
        if (a == 'N' || p == 'P') code(g1(i)) = 'E';
        else if (a == 'B' || p == 'B') code(g1(i)) = 'B';
        else if (a == 'b' || p == 'b') code(g1(i)) = 'b';
    }
    for (int j = 0; j < len2; ++j) {
        if (code(g2(j)) == 'E') continue;
        const char a = c.Arr(false, false)[static_cast<std::size_t>(j)], p = c.Arr(false, true)[static_cast<std::size_t>(j)];
        if (a == 'N' || p == 'P') code(g2(j)) = 'E';
        else if (a == 'B' || p == 'B') code(g2(j)) = 'B';
        else if (a == 'b' || p == 'b') code(g2(j)) = 'b';
    }
}

} // namespace vek
