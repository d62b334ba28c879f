// Negative quartets from pairs of psi-zero relations that share their weak
// reflection: the quartet lookup (strong, weak, listed, extinct and
// symmetry-special indices in one table entry), the classification of the
// cross terms, the estimate and the kept list.
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/phasing/Quartets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

using namespace inv;

QuartetVectorsBlock QuartetVectors;
EquivRowsBlock EquivRows;
QuartetSearchBlock QuartetSearch;

namespace {

constexpr int32_t kK = 268435456; // 2^28
constexpr int32_t kF = 134217728; // 2^27
constexpr int32_t kM = 131072;    // 2^17
constexpr double kTwoPi = 6.283185307179586;

// An impossible tally of the quartet search: the routine's lines, then the
// programming-error path (the section ends in error, the program stays up).
[[noreturn]] void InvariantProgrammingError(const char* routineLine, const char* routine) {
    WriteRecord(UnitNumbers.Output, ListWrite({routineLine}));
    WriteRecord(UnitNumbers.Output, ListWrite({"**** programming  error ****"}));
    ProgrammingError(routine, __FILE__, __LINE__);
}

void StoreRow(int row, const Vec3i& v) {
    auto& r = QuartetVectors.Rows[static_cast<std::size_t>(row - 1)];
    r = {PackedIndexCode(v(1), v(2), v(3)), v(1), v(2), v(3)};
}

Vec3i RowVector(int row) {
    const auto& r = QuartetVectors.Rows[static_cast<std::size_t>(row - 1)];
    return Vec3i(r[1], r[2], r[3]);
}

} // namespace

void QuartetLookupSetUp() {
    auto& S = InvarStuff;
    const auto& C = ReflectionCounts;
    const int nops = OperatorCount();
    S.EquivCode.fill(0);
    Isr.fill(0);
    for (int i = 1; i <= C.NPhasing; ++i) {
        const Vec3i h = Indices(i);
        std::vector<int32_t> seen;
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            const int32_t code = PackedIndexCode(e(1), e(2), e(3));
            const auto entry = static_cast<std::size_t>(EquivEntry(i, n));
            S.EquivH(entry) = e(1);
            S.EquivK(entry) = e(2);
            S.EquivL(entry) = e(3);
            S.EquivShift(entry) = ShiftOf(h, n);
            const bool repeat = std::find(seen.begin(), seen.end(), std::abs(code)) != seen.end();
            seen.push_back(std::abs(code));
            S.EquivCode(entry) = repeat ? 0 : code;
            if (InIsr(std::abs(code)) && IsrAt(std::abs(code)) == 0) IsrAt(std::abs(code)) = -(kK + i);
        }
    }
    for (int i = C.nrefl; i >= C.nrefl - C.NWeak + 1 && i >= 1; --i) {
        const Vec3i h = Indices(i);
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            const int32_t a = std::abs(PackedIndexCode(e(1), e(2), e(3)));
            if (InIsr(a) && IsrAt(a) == 0) IsrAt(a) = -(2 * kK + i);
        }
    }
    for (int i = 1; i <= std::min(C.nrefl, kM - 1); ++i) {
        int e100 = static_cast<int>(100.0f * ETwoDecimals(i) + 0.5f);
        if (ETwoDecimals(i) <= 0.0f) e100 = 1;
        // The E field holds up to 10.23.
        e100 = std::clamp(e100, 1, 1023);
        const Vec3i h = Indices(i);
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            const int32_t a = std::abs(PackedIndexCode(e(1), e(2), e(3)));
            if (InIsr(a) && IsrAt(a) == 0) IsrAt(a) = e100 * kM + i;
        }
    }
}

namespace {

enum AxisMark { Free, Coupled, Fixed };

bool Print3() { return InvariantsControl.PrintLevel == 3; }
bool Print2() { return InvariantsControl.PrintLevel == 2; }
// h, k, l of a row of the current quartet (3I3).
std::string Hkl3(int row) {
    const auto& r = QuartetVectors.Rows[static_cast<std::size_t>(row - 1)];
    return FormatI(r[1], 3) + FormatI(r[2], 3) + FormatI(r[3], 3);
}
// The four members of an arrangement and the gap after them (4(3I3, 5X), 3X).
std::string ArrangementMembers() {
    std::string s;
    for (int r = 1; r <= 4; ++r) s += Hkl3(r) + std::string(5, ' ');
    return s + "   ";
}
std::string HklText(const Vec3i& v) { return FormatI(v(1), 4) + FormatI(v(2), 4) + FormatI(v(3), 4); }

// An index of a special set: extinct when not allowed, else marked by its kind.
void MarkIndex(const Vec3i& v, bool allowed) {
    const int32_t a = std::abs(PackedIndexCode(v(1), v(2), v(3)));
    if (a == 0 || !InIsr(a)) return;
    if (!allowed) {
        IsrAt(a) = -4 * kK;
        if (Print3()) WriteListing(" rifl. estinto  " + HklText(v));
        return;
    }
    MarkOneSpecialReflection(v(1), v(2), v(3));
}

int Period(float t) {
    if (t < 0.001f) return 0;
    for (int m = 1; m <= 8; ++m) {
        const double x = m / static_cast<double>(t) + 0.0001;
        if (x - std::floor(x) <= 0.001) return static_cast<int>(x);
    }
    return 0;
}

bool MultipleOf(int value, int period) { return period == 0 ? true : value % period == 0; }

// The axis marks and class of the pair (sign, operator): the indices that
// h (s R) leaves invariant.
struct OperatorClass {
    std::array<AxisMark, 3> mark{};
    int cls = 0, P = 1, cu = -1, cv = -1;
    std::array<float, 3> t{};
    std::array<int, 3> p{};
    std::vector<int> freeAxes;
};

OperatorClass ClassOf(int s, int n) {
    OperatorClass o;
    const Mat3i& R = SymmetryData.rot(static_cast<std::size_t>(n));
    const Vec3f& t = SymmetryData.trans(static_cast<std::size_t>(n));
    for (int u = 0; u < 3; ++u) {
        o.t[static_cast<std::size_t>(u)] = t(u + 1) - std::floor(t(u + 1));
        o.p[static_cast<std::size_t>(u)] = Period(o.t[static_cast<std::size_t>(u)]);
    }
    int A[3][3];
    for (int u = 0; u < 3; ++u)
        for (int v = 0; v < 3; ++v) A[u][v] = (u == v ? 1 : 0) - s * R(v + 1, u + 1);
    for (int u = 0; u < 3; ++u) {
        bool decoupled = true;
        for (int v = 0; v < 3; ++v)
            if (v != u && (A[u][v] != 0 || A[v][u] != 0)) decoupled = false;
        const bool zero = A[u][u] == 0;
        const AxisMark m = zero && decoupled ? Free : (!zero && !decoupled ? Coupled : Fixed);
        o.mark[static_cast<std::size_t>(u)] = m;
        o.cls += m == Free ? 1 : (m == Coupled ? 3 : 0);
    }
    if (o.cls >= 6) {
        for (int u = 0; u < 3; ++u)
            if (o.mark[static_cast<std::size_t>(u)] == Coupled) {
                if (o.cu < 0) o.cu = u;
                else if (o.cv < 0) o.cv = u;
            }
        auto sg = [](int x) { return x < 0 ? -1 : 1; };
        const int u = o.cu, v = o.cv;
        if (sg(A[u][u]) + sg(A[v][v]) + sg(A[v][u]) + sg(A[u][v]) != 0) o.P = -1;
        if (A[v][u] * A[u][v] - A[u][u] * A[v][v] != 0) {
            o.cls -= 6;
            o.mark[static_cast<std::size_t>(u)] = o.mark[static_cast<std::size_t>(v)] = Fixed;
        }
    }
    if (o.cls == 3 || o.cls == 4) {
        for (int u = 0; u < 3; ++u)
            if (o.mark[static_cast<std::size_t>(u)] == Coupled) {
                o.mark[static_cast<std::size_t>(u)] = Fixed;
                o.cls -= 3;
                break;
            }
    }
    for (int u = 0; u < 3; ++u)
        if (o.mark[static_cast<std::size_t>(u)] == Free) o.freeAxes.push_back(u);
    return o;
}

int IndexLimit(int axis) { return ReflectionCounts.HklMax[axis]; }
std::size_t Su(int u) { return static_cast<std::size_t>(u); }

} // namespace

void MarkOneSpecialReflection(int h, int k, int l) {
    const int32_t a = std::abs(PackedIndexCode(h, k, l));
    if (a == 0 || !InIsr(a)) return;
    int32_t& entry = IsrAt(a);
    const std::string hkl = HklText(Vec3i(h, k, l));
    const int limit = static_cast<int>(100.0f * std::max(InvariantsControl.QuartetELow, InvariantsControl.QuartetEHigh) + 0.5f);
    if (entry == 0) {
        entry = -5 * kK;
        if (Print3()) WriteListing(std::string(20, ' ') + "rifl. assente speciale  " + hkl);
    } else if (entry < 0 && entry > -4 * kK) {
        if (entry / kK == -2 && ((-entry) / kF) % 2 == 0) entry -= kF;
        if (Print3()) WriteListing(std::string(20, ' ') + "rifl. speciale debolissimo  " + hkl);
    } else if (entry > 0 && entry / kM <= limit) {
        entry = -(entry + 3 * kK + kF);
        if (Print3()) WriteListing(std::string(20, ' ') + "rifl. speciale debole  " + hkl);
    }
}

void MarkSpecialAxis(int sign, int op) {
    const OperatorClass o = ClassOf(sign, op);
    if (o.cls != 1) return;
    const int u = o.freeAxes[0];
    for (int j = 1; j <= IndexLimit(u); ++j) {
        Vec3i v(0, 0, 0);
        v(u + 1) = j;
        MarkIndex(v, MultipleOf(j, o.p[Su(u)]));
    }
}

void MarkSpecialPlane(int sign, int op) {
    const OperatorClass o = ClassOf(sign, op);
    if (o.cls != 2) return;
    const int a = o.freeAxes[0], b = o.freeAxes[1];
    const int pa = o.p[Su(a)], pb = o.p[Su(b)];
    const int P2 = pb != 0 ? pb : (pa != 0 ? pa : 1);
    for (int ja = 0; ja <= IndexLimit(a); ++ja)
        for (int jb = -IndexLimit(b); jb <= IndexLimit(b); ++jb) {
            const int test = (pa != 0 && pb != 0) ? ja + jb : (pb != 0 ? jb : (pa != 0 ? ja : 0));
            Vec3i v(0, 0, 0);
            v(a + 1) = ja;
            v(b + 1) = jb;
            MarkIndex(v, test % P2 == 0);
        }
}

void MarkSpecialRowGeneral(int sign, int op) {
    const OperatorClass o = ClassOf(sign, op);
    if (o.cls != 6 && o.cls != 7) return;
    const int u = o.cu, v = o.cv, w = 3 - o.cu - o.cv;
    const bool wFree = o.mark[Su(w)] == Free;
    const int pu = o.p[Su(u)], pv = o.p[Su(v)], pw = o.p[Su(w)];
    int L = 1, multU = 0, multW = 0;
    bool all = false;
    const double sum = o.P * o.t[Su(v)] + o.t[Su(u)];
    if (sum - std::floor(sum) > 0.001) {
        const int q = std::fabs(o.t[Su(u)] - o.t[Su(v)]) <= 0.001f ? pu / 2 : (pu == pv ? pu / 2 : std::max(pu, pv));
        if (wFree && pw != 0) {
            L = std::max(pw, q);
            multU = q != 0 ? L / q : 0;
            multW = L / pw;
        } else {
            L = q;
            multU = 1;
            multW = 0;
        }
    } else if (wFree && pw != 0) {
        L = pw;
        multU = 0;
        multW = 1;
    } else {
        all = true;
    }
    const int jmax = std::min(IndexLimit(u), IndexLimit(v));
    const int wFirst = wFree ? 1 : 0, wLast = wFree ? IndexLimit(w) : 0;
    for (int j = 0; j <= jmax; ++j)
        for (int jw = wFirst; jw <= wLast; ++jw) {
            Vec3i x(0, 0, 0);
            x(u + 1) = j;
            x(v + 1) = o.P * j;
            x(w + 1) = jw;
            MarkIndex(x, all || L == 0 || (j * multU + jw * multW) % L == 0);
        }
}

void MarkSpecialReflections() {
    const int nops = OperatorCount();
    const bool centro = SymmetryData.centro == 1;
    for (int n = 1; n <= nops; ++n)
        for (int s = 1; s >= (centro ? -1 : 1); s -= 2) {
            const int cls = ClassOf(s, n).cls;
            if (cls == 1) MarkSpecialAxis(s, n);
            else if (cls == 2) MarkSpecialPlane(s, n);
            else if (cls == 6 || cls == 7) MarkSpecialRowGeneral(s, n);
        }
}

void BuildQuartetLookup() {
    QuartetLookupSetUp();
    if (OperatorCount() != 1) MarkSpecialReflections();
}

int iedeb(int n, int weakRef, int mode) {
    auto& Q = QuartetVectors;
    const auto& C = ReflectionCounts;
    const float eLim = mode == 0 ? InvariantsControl.QuartetELow : InvariantsControl.QuartetEHigh;
    for (int k = n; k <= 3; ++k) Q.Eps[static_cast<std::size_t>(k - 1)] = 0.0f;
    for (int r = n + 4; r <= 7; ++r) Q.Rows[static_cast<std::size_t>(r - 1)] = {0, 0, 0, 0};
    const Vec3i a = RowVector(1), b = RowVector(n + 1);
    const Vec3i c(a(1) + b(1), a(2) + b(2), a(3) + b(3));
    const int32_t code = PackedIndexCode(c(1), c(2), c(3));
    int32_t v = 0;
    if (code != 0 && InIsr(std::abs(code)) && std::abs(c(2)) <= C.HklMax[1] && std::abs(c(3)) <= C.HklMax[2])
        v = IsrAt(std::abs(code));
    auto& eps = Q.Eps[static_cast<std::size_t>(n - 1)];
    if (v == 0) {
        ++Q.NotFound;
        eps = 0.0f;
        return 0;
    }
    int result = 0, ref = 0;
    if (v > 0) {
        const float e = static_cast<float>(v / kM) / 100.0f;
        ref = v % kM;
        eps = e * e - 1.0f;
        result = mode == 0 && e > eLim ? 1 : 0;
    } else if (v == -4 * kK) {
        eps = 0.0f;
        ++Q.Extinct;
        ++Q.Special;
    } else if (v == -5 * kK) {
        eps = 0.0f;
        ++Q.UnitE;
        ++Q.Special;
    } else {
        const int kind = v / kK;
        if (kind == -1) {
            const int i = (-v) % kM;
            ref = -i;
            const float e = EValue(i);
            eps = e * e - 1.0f;
            result = 1 - mode;
        } else if (kind == -2) {
            const int i = (-v) % kM;
            ref = -i;
            if (i > weakRef) {
                result = -1;
            } else {
                const float e = EValue(i);
                eps = e * e - 1.0f;
                if (((-v) / kF) % 2 == 1) ++Q.Special;
            }
        } else if (kind == -3) {
            const int r = v % kF;
            const int e100 = r / kM;
            ref = r % kM;
            eps = (static_cast<float>(e100) / 100.0f) * (static_cast<float>(e100) / 100.0f) - 1.0f;
            ++Q.Special;
        } else {
            InvariantProgrammingError("**** function iedeb  ****", "iedeb");
        }
    }
    StoreRow(n + 4, c);
    const int slot = n + Q.RefBase;
    if (slot >= 2 && slot <= 181) Q.Ref[static_cast<std::size_t>(slot)] = ref;
    return result;
}

namespace {

Vec3i Scaled(const Vec3i& v, int s) { return Vec3i(s * v(1), s * v(2), s * v(3)); }

// Row s of member table b (1-based).
const std::array<int32_t, 5>& MemberRow(int b, int s) {
    return EquivRows.Rows[static_cast<std::size_t>(b - 1)][static_cast<std::size_t>(s)];
}
Vec3i MemberVector(int b, int s) {
    const auto& r = MemberRow(b, s);
    return Vec3i(r[1], r[2], r[3]);
}
int32_t MemberCode(int b, int s) {
    const auto& r = MemberRow(b, s);
    return PackedIndexCode(r[1], r[2], r[3]);
}

} // namespace

void CopyMemberEquivalents(int reflection, int table, int operators) {
    const auto& S = InvarStuff;
    auto& t = EquivRows.Rows[static_cast<std::size_t>(table - 1)];
    for (int s = 1; s <= operators && s <= 24; ++s) {
        const auto e = static_cast<std::size_t>((reflection - 1) * operators + s);
        t[static_cast<std::size_t>(s)] = {S.EquivCode(e), S.EquivH(e), S.EquivK(e), S.EquivL(e), S.EquivShift(e)};
    }
}

int EvaluateQuartet(int weak, int limit) {
    auto& Q = QuartetVectors;
    const auto saved = Q.Rows;
    const auto savedEps = Q.Eps;
    const std::array<int32_t, 4> counters{Q.NotFound, Q.UnitE, Q.Extinct, Q.Special};
    for (int s = 5; s <= 181; ++s) Q.Ref[static_cast<std::size_t>(s)] = 0;
    Q.RefBase = 4;
    const int nops = OperatorCount();
    const bool centro = SymmetryData.centro == 1;
    const auto& op = Q.MemberOp;
    const auto& sigma = Q.MemberSign;
    const int code1 = sigma[0] * MemberCode(1, op[0]);
    int result = 0;
    for (int a2 = 1; a2 <= nops && result == 0; ++a2) {
        if (MemberRow(2, a2)[0] == 0) continue;
        for (int u2 = 1; u2 >= (centro ? -1 : 1) && result == 0; u2 -= 2)
            for (int a3 = 1; a3 <= nops && result == 0; ++a3) {
                if (MemberRow(3, a3)[0] == 0) continue;
                for (int u3 = 1; u3 >= (centro ? -1 : 1) && result == 0; u3 -= 2) {
                    int c4 = code1 + u2 * sigma[1] * MemberCode(2, a2) + u3 * sigma[2] * MemberCode(3, a3);
                    if (c4 == 0) continue;
                    c4 *= sigma[3];
                    int a4 = 0, tsign = 0;
                    for (int r = 1; r <= nops && a4 == 0; ++r) {
                        if (-MemberCode(4, r) == c4) {
                            a4 = r;
                            tsign = 1;
                        } else if (centro && MemberCode(4, r) == c4) {
                            a4 = r;
                            tsign = -1;
                        }
                    }
                    if (a4 == 0) continue;
                    StoreRow(2, Scaled(MemberVector(2, a2), u2 * sigma[1]));
                    StoreRow(3, Scaled(MemberVector(3, a3), u3 * sigma[2]));
                    StoreRow(4, Scaled(MemberVector(4, a4), tsign * sigma[3]));
                    double phiA = -15.0 * (sigma[0] * MemberRow(1, op[0])[4] + u2 * sigma[1] * MemberRow(2, a2)[4] +
                                           u3 * sigma[2] * MemberRow(3, a3)[4] + tsign * sigma[3] * MemberRow(4, a4)[4]);
                    phiA = std::fmod(phiA + 720.0, 360.0);
                    for (int n = 1; n <= 3 && result == 0; ++n) {
                        const int rejected = iedeb(n, weak, 1);
                        if (rejected == 0) continue;
                        result = -1;
                        if (Print2()) {
                            std::string line = "  " + ArrangementMembers();
                            for (int r = 5; r <= 7; ++r)
                                line += Hkl3(r) + FormatF(Q.Eps[static_cast<std::size_t>(r - 5)], 5, 2);
                            WriteListing(line + "quart. rejected  iedeb=" + FormatI(rejected, 3));
                        }
                    }
                    if (result != 0) break;
                    std::array<char, 3> mark{' ', ' ', ' '};
                    for (int n = 1; n <= 3; ++n) {
                        const int slot = n + Q.RefBase;
                        const int ref = Q.Ref[static_cast<std::size_t>(slot)];
                        if (ref == 0) continue;
                        bool repeat = false;
                        for (int s = 2; s < Q.RefBase + 1 && !repeat; ++s) repeat = Q.Ref[static_cast<std::size_t>(s)] == ref;
                        if (repeat) {
                            Q.Eps[static_cast<std::size_t>(n - 1)] = 0.0f;
                            Q.Ref[static_cast<std::size_t>(slot)] = 0;
                            mark[static_cast<std::size_t>(n - 1)] = '*';
                        }
                    }
                    const double sa = Q.Eps[0] + Q.Eps[1] + Q.Eps[2];
                    Q.SumC += sa * std::cos(phiA * kTwoPi / 360.0);
                    Q.SumS += sa * std::sin(phiA * kTwoPi / 360.0);
                    Q.ArrangementEpsTotal += sa;
                    if (Print2()) {
                        std::string line = "  " + ArrangementMembers();
                        for (int r = 5; r <= 7; ++r)
                            line += Hkl3(r) + FormatF(Q.Eps[static_cast<std::size_t>(r - 5)], 5, 2) + mark[static_cast<std::size_t>(r - 5)];
                        WriteListing(line + FormatI(static_cast<long long>(std::lround(phiA)), 5));
                        const double radians = phiA * kTwoPi / 360.0;
                        WriteListing(" sume=" + FormatG(Q.ArrangementEpsTotal, 10, 2) + "sumeps= " + FormatG(sa, 10, 2) +
                                     " sumcos= " + FormatG(Q.SumC, 10, 2) + " sumsin= " + FormatG(Q.SumS, 10, 2) +
                                     " cos=" + FormatG(std::cos(radians), 10, 2) + " sin=" + FormatG(std::sin(radians), 10, 2) +
                                     FormatF(radians, 10, 2) + FormatI(static_cast<long long>(std::lround(phiA)), 10));
                    }
                    Q.RefBase += 3;
                    if (Q.RefBase >= limit) result = -1;
                }
            }
    }
    Q.Rows = saved;
    Q.Eps = savedEps;
    Q.NotFound = counters[0];
    Q.UnitE = counters[1];
    Q.Extinct = counters[2];
    Q.Special = counters[3];
    return result;
}

void negq(RelationCountsRecord& counts, int quiet) {
    auto& X = InvariantsControl;
    auto& S = InvarStuff;
    auto& QS = QuartetSearch;
    auto& Q = QuartetVectors;
    const auto& C = ReflectionCounts;
    const int nops = OperatorCount();
    const bool centro = SymmetryData.centro == 1;
    const bool known = C.PhasesPresent == 1;
    QuartetLookupSetUp();
    if (nops != 1) MarkSpecialReflections();
    InitStatisticsTableInUse(centro, known);
    const float c = X.CochranFactor;
    const float na = c > 0.0f ? 1.0f / (c * c) : 1.0e6f;
    float T = na < 70.0f ? 0.35f : (na < 700.0f ? 0.35f * std::exp(-(na - 70.0f) / 500.0f) : 0.1f);
    const float Tp = centro ? -9999.0f : T;
    X.QuartetThreshold = T;
    int stored = 0, extra = 0;
    const int cap = std::min(X.QuartetCapacity, InvarStuffSet::QuartetCapacity);
    for (int r = 1; r <= std::min(5000, InvarStuffSet::QuartetCapacity); ++r)
        for (std::size_t w = 1; w <= 7; ++w) S.QuartetList(w, static_cast<std::size_t>(r)) = 0;
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress("Set up negative quartets  ", 0, 0);
    bool full = false, ended = false;
    int floor = 0, lowRow = 0, replaceRow = 0;
    auto rowPtr = [&](int r) { return &S.QuartetList(1, static_cast<std::size_t>(r)); };
    const int nPsi = X.PsiZeroFound;
    const int step = nPsi / 100;
    for (int j = 1; j <= nPsi - 1 && !ended; ++j) {
        if (step >= 1 && j % step == 0 && InvariantsHooks.ShowStatusProgress)
            InvariantsHooks.ShowStatusProgress(" ", j / step, 100);
        const int32_t head = std::abs(S.TripletList(1, static_cast<std::size_t>(j))) / 262144;
        const int w = C.nrefl - head + 4096;
        const Vec3i hw = Indices(w);
        const int32_t wcode = std::abs(PackedIndexCode(hw(1), hw(2), hw(3)));
        const int32_t wEntry = InIsr(wcode) ? IsrAt(wcode) : 0;
        const bool flagW = wEntry < 0 && ((-wEntry) / kF) % 2 == 1;
        float w2 = 0, w3 = 0;
        int c2 = 0, phase = 0;
        UnpackRelation(j, w2, w3, c2, phase);
        const int r1 = RelationSlots.Reflection[1], op1 = RelationSlots.Operator[1], s1 = RelationSlots.Sign[1];
        const int r2 = RelationSlots.Reflection[2], op2 = RelationSlots.Operator[2], s2 = RelationSlots.Sign[2];
        CopyMemberEquivalents(r1, 1, nops);
        CopyMemberEquivalents(r2, 2, nops);
        for (int j2 = j + 1; j2 <= nPsi && !ended; ++j2) {
            if (std::abs(S.TripletList(1, static_cast<std::size_t>(j2))) / 262144 != head) break;
            Q.NotFound = Q.UnitE = Q.Extinct = Q.Special = 0;
            for (int r = 5; r <= 7; ++r) Q.Rows[static_cast<std::size_t>(r - 1)] = {0, 0, 0, 0};
            UnpackRelation(j2, w2, w3, c2, phase);
            const int r3 = RelationSlots.Reflection[1], op3 = RelationSlots.Operator[1];
            const int r4 = RelationSlots.Reflection[2], op4 = RelationSlots.Operator[2];
            if (r3 == r1 || r3 == r2 || r4 == r1 || r4 == r2) continue;
            const int s3 = -RelationSlots.Sign[1], s4 = -RelationSlots.Sign[2];
            CopyMemberEquivalents(r3, 3, nops);
            CopyMemberEquivalents(r4, 4, nops);
            const std::array<int, 4> op{op1, op2, op3, op4}, sigma{s1, s2, s3, s4}, refl{r1, r2, r3, r4};
            Q.MemberOp = op;
            Q.MemberSign = sigma;
            for (int k = 0; k < 4; ++k) StoreRow(k + 1, Scaled(MemberVector(k + 1, op[static_cast<std::size_t>(k)]), sigma[static_cast<std::size_t>(k)]));
            Q.RefBase = 1;
            const float ew = ETwoDecimals(w);
            Q.Eps[0] = ew * ew - 1.0f;
            Q.Ref[2] = -w;
            Q.Ref[3] = Q.Ref[4] = 0;
            {
                const Vec3i a = RowVector(1), b = RowVector(2);
                StoreRow(5, Vec3i(a(1) + b(1), a(2) + b(2), a(3) + b(3)));
            }
            if (flagW) ++Q.Special;
            if (iedeb(2, w, 0) != 0 || iedeb(3, w, 0) != 0) continue;
            if (Q.NotFound > 1 || Q.UnitE > 1) continue;
            const int cnt = 6 - 3 * Q.NotFound - Q.Extinct - 2 * Q.UnitE;
            if (cnt == 0) InvariantProgrammingError("**** subroutine negq ****", "negq");
            if (cnt <= 2) continue;
            int sumShift = 0;
            for (std::size_t k = 0; k < 4; ++k) sumShift += sigma[k] * MemberRow(static_cast<int>(k) + 1, op[k])[4];
            const int p = ((96 - sumShift) % 24 + 24) % 24;
            const double thetaP = kTwoPi * p / 24.0;
            const double sumEps = Q.Eps[0] + Q.Eps[1] + Q.Eps[2];
            if (!(Q.Special > 0 || Q.Extinct > 0 || sumEps <= -1.0)) continue;
            Q.SumC = sumEps * std::cos(thetaP);
            Q.SumS = sumEps * std::sin(thetaP);
            int phiRef = 0;
            for (std::size_t k = 0; k < 4; ++k) phiRef += sigma[k] * Riflessi.phase2(static_cast<std::size_t>(refl[k]));
            if (phiRef < 0) phiRef += 1800;
            phiRef %= 360;
            phiRef += 15 * p;
            if (phiRef < 0) phiRef += 1800;
            phiRef %= 360;
            float B = c * c;
            for (std::size_t k = 0; k < 4; ++k) B *= ETwoDecimals(refl[k]);
            if (Q.Special > 0 && EvaluateQuartet(w, 180) != 0) continue;
            double sumC = Q.SumC, sumS = Q.SumS;
            const int b100 = Nint(100.0 * std::min(B, 20.47f));
            if (Q.Extinct == 0) {
                sumC += std::cos(thetaP);
                sumS += std::sin(thetaP);
            }
            if (std::fabs(sumC) < 1e-11 && std::fabs(sumS) < 1e-11) continue;
            float G = static_cast<float>((centro ? 1.0 : 2.0) * B * std::sqrt(sumC * sumC + sumS * sumS));
            G = std::min(G, 20.47f);
            int g100 = Nint(100.0 * G);
            double phi0 = -std::atan2(sumS, sumC);
            if (phi0 < 0) phi0 += kTwoPi;
            const double phi = phi0 + thetaP;
            if (!(std::cos(phi) < 0.0 && G >= T && (G > Tp || centro))) continue;
            // The phase field keeps below 1000 (the estimate sits above it):
            // only the cosine and sine of the phase are used.
            const int phi100 = Nint(100.0 * std::fmod(phi, kTwoPi)) % 629;
            if (cnt < 5) g100 = Nint(0.85 * G * 100.0);
            std::array<int32_t, 7> words{};
            for (std::size_t k = 0; k < 4; ++k) words[k] = (refl[k] * 32 + op[k]) * sigma[k];
            words[4] = p + 32 * b100;
            words[5] = phi100 + 1000 * g100;
            words[6] = cnt + 80 * phiRef;
            auto put = [&](int row) {
                for (std::size_t k = 0; k < 7; ++k) S.QuartetList(k + 1, static_cast<std::size_t>(row)) = words[k];
            };
            if (stored < cap) {
                put(++stored);
                continue;
            }
            if (!full) {
                full = true;
                SortQuartetRows(stored, rowPtr(1));
                floor = S.QuartetList(6, static_cast<std::size_t>(stored)) / 1000;
                lowRow = replaceRow = stored;
            }
            ++extra;
            if (extra >= X.QuartetFurther) {
                ended = true;
                break;
            }
            if (g100 < floor) continue;
            put(replaceRow);
            int best = 10000, bestRow = replaceRow;
            for (int r = std::max(1, lowRow - 1); r <= stored; ++r) {
                const int key = S.QuartetList(6, static_cast<std::size_t>(r)) / 1000;
                if (key <= best) {
                    best = key;
                    bestRow = r;
                }
            }
            replaceRow = bestRow;
            lowRow = std::min(lowRow, replaceRow);
        }
    }
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress("Sort quartets  ", 0, 0);
    if (stored > 1) SortQuartetRows(stored, rowPtr(1));
    if (InvariantsHooks.ShowStatusProgress) InvariantsHooks.ShowStatusProgress("Perform statistics  ", 0, 0);
    for (int r = 1; r <= stored; ++r) {
        const float x = -static_cast<float>(S.QuartetList(6, static_cast<std::size_t>(r)) / 1000) / 100.0f;
        const int phiRef = std::abs(S.QuartetList(7, static_cast<std::size_t>(r)) / 80);
        AddToStatisticsTableInUse(x, phiRef, centro, known);
    }
    if (quiet == 0) {
        WriteRecord(UnitNumbers.Output, " ");
        WriteRecord(UnitNumbers.Output, "");
        WriteRecord(UnitNumbers.Output, std::string(25, ' ') + "Quartets statistic ");
        WriteRecord(UnitNumbers.Output, "");
        WriteRecord(UnitNumbers.Output, FormatI(stored + extra, 6) + " quartets found (" + FormatI(stored, 5) + " stored )" +
                                            " among " + FormatI(nPsi, 6) + " psi-zero relationships");
        WriteRecord(UnitNumbers.Output, "");
    }
    QS.QuartetsFound = stored;
    counts.Calculated(6) = stored + extra;
    counts.Stored(6) = stored;
    counts.Calculated(7) = counts.Stored(7) = 0;
}

} // namespace vek
