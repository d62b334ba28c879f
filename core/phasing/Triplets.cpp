// Sigma2 and psi-zero triplets among the working reflections: the table of
// symmetry equivalents of the strong reflections, the index-code lookup,
// the search over pairs, and the relation words of TripletList.
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"

namespace vek {

InvariantsControlBlock InvariantsControl;
RelationSummaryBlock RelationSummary;
RelationSlotsBlock RelationSlots;
InvariantsHooksBlock InvariantsHooks;

namespace inv {

int Nint(double x) { return static_cast<int>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

int OperatorCount() { return std::max(1, static_cast<int>(SymmetryData.opCount)); }

Vec3i Indices(int i) {
    const auto ii = static_cast<std::size_t>(i);
    return Vec3i{Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)};
}

Vec3i ImageUnderOperator(const Vec3i& h, int op) {
    if (op == 1 || SymmetryData.opCount <= 0) return h;
    return ImageOfIndex(h, SymmetryData.rot(static_cast<std::size_t>(op)));
}

int ShiftOf(const Vec3i& h, int op) {
    if (SymmetryData.opCount <= 0) return 0;
    const Vec3f& t = SymmetryData.trans(static_cast<std::size_t>(op));
    const double ht = h(1) * static_cast<double>(t(1)) + h(2) * static_cast<double>(t(2)) + h(3) * static_cast<double>(t(3));
    int s = Nint(24.0 * ht) % 24;
    if (s < 0) s += 24;
    return s;
}

float EValue(int i) {
    const float e = Riflessi.eObs(static_cast<std::size_t>(i));
    return ReflectionCounts.DerivativeKind != 0 ? ETwoDecimals(i) : e;
}

float ETwoDecimals(int i) { return std::trunc(100.0f * Riflessi.eObs(static_cast<std::size_t>(i)) + 0.5f) / 100.0f; }

int32_t& IsrAt(int32_t code) { return Isr(static_cast<std::size_t>(code)); }

bool InIsr(int32_t code) { return code >= 1 && code <= IndexCodeCounts.MaxIndexCode && static_cast<std::size_t>(code) <= Isr.size(); }

int EquivEntry(int i, int op) { return (i - 1) * OperatorCount() + op; }

void BuildStrongEquivalentLookup(const std::function<int32_t(int i, int op)>& strongValue) {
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
            const bool repeat = std::find(seen.begin(), seen.end(), std::abs(code)) != seen.end();
            seen.push_back(std::abs(code));
            S.EquivCode(entry) = repeat ? 0 : code;
            S.EquivH(entry) = e(1);
            S.EquivK(entry) = e(2);
            S.EquivL(entry) = e(3);
            S.EquivShift(entry) = ShiftOf(h, n);
            if (InIsr(std::abs(code))) IsrAt(std::abs(code)) = strongValue(i, n);
        }
    }
    for (int i = C.NPhasing + 1; i <= C.nrefl; ++i) {
        const Vec3i h = Indices(i);
        const int32_t v = static_cast<int32_t>(std::trunc(100.0f * std::max(Riflessi.eObs(static_cast<std::size_t>(i)), 0.01f) + 0.05f));
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            const int32_t a = std::abs(PackedIndexCode(e(1), e(2), e(3)));
            if (InIsr(a)) IsrAt(a) = v;
        }
    }
}

} // namespace inv

using namespace inv;

int32_t PackRelationWord(int a, int b, int c) { return (a + 4096) * 262144 + (b + 4096) * 32 + (c + 1); }

int32_t PackedIndexCode(int h, int k, int l) {
    return h * IndexCodeCounts.IndexCodeStrideH + k * IndexCodeCounts.IndexCodeStrideK + l;
}

void UnpackRelation(int j, float& w2, float& w3, int& c2, int& phase) {
    UnpackRelationInto(j, RelationSlots, w2, w3, c2, phase);
}

void UnpackRelationInto(int j, RelationSlotsBlock& S, float& w2, float& w3, int& c2, int& phase) {
    auto& L = InvarStuff.TripletList;
    const auto jj = static_cast<std::size_t>(j);
    const int32_t d = std::abs(L(1, jj));
    const int f = d / 262144;
    std::array<int, 3> signedNumber{};
    signedNumber[0] = InvariantsControl.PsiZeroFlag != 0 ? ReflectionCounts.nrefl - f + 4096 : f - 4096;
    signedNumber[1] = d / 32 - 8192 * f - 4096;
    const int c1 = d % 32 - 1;
    int b2 = 0, a3 = 0, b3 = 0, c3 = 0;
    UnpackIndexCode(L(2, jj), signedNumber[2], b2, c2);
    UnpackIndexCode(L(3, jj), a3, b3, c3);
    S.Operator = {1, (a3 + 4096) / 32, (a3 + 4096) % 32};
    for (std::size_t m = 0; m < 3; ++m) {
        S.Sign[m] = signedNumber[m] < 0 ? -1 : 1;
        S.Reflection[m] = std::abs(signedNumber[m]);
        const float e = S.Reflection[m] >= 1 && static_cast<std::size_t>(S.Reflection[m]) <= Riflessi.eObs.size()
                            ? EValue(S.Reflection[m])
                            : 0.0f;
        S.Eps[m] = e * e - 1.0f;
    }
    w2 = static_cast<float>(b2) / 100.0f;
    w3 = static_cast<float>(b3) / 100.0f;
    phase = 15 * c1 + c3;
}

namespace {
void SwapColumns(int p, int q) {
    auto& s = InvarStuff;
    const auto pp = static_cast<std::size_t>(p), qq = static_cast<std::size_t>(q);
    std::swap(s.TripletWeight(pp), s.TripletWeight(qq));
    std::swap(s.TripletKappa(pp), s.TripletKappa(qq));
    for (std::size_t w = 1; w <= 3; ++w) std::swap(s.TripletList(w, pp), s.TripletList(w, qq));
}
} // namespace

void SortRelationsByWeight(int n) {
    if (n <= 1) return;
    auto& W = InvarStuff.TripletWeight;
    for (int d = 2;; d *= 2) {
        const int gap = std::max(1, n / d);
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (int p = 1; p <= n - gap; ++p)
                if (W(static_cast<std::size_t>(p + gap)) > W(static_cast<std::size_t>(p))) {
                    SwapColumns(p, p + gap);
                    exchanged = true;
                }
        }
        if (gap == 1) break;
    }
}

void SortQuartetRows(int n, int32_t* rows) {
    if (n <= 1 || rows == nullptr) return;
    auto key = [&](int i) { return static_cast<int>(static_cast<float>(rows[(i - 1) * 7 + 5]) / 1000.0f); };
    for (int d = 2;; d *= 2) {
        const int gap = std::max(1, n / d);
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (int i = 1; i <= n - gap; ++i)
                if (key(i) < key(i + gap)) {
                    std::swap_ranges(rows + (i - 1) * 7, rows + i * 7, rows + (i + gap - 1) * 7);
                    exchanged = true;
                }
        }
        if (gap == 1) break;
    }
}

namespace {

// The smallest weight over a range of slots and its last slot, kept up to
// date while the weakest relations of a full list are replaced.
class WeakestSlots {
public:
    void Build(int n) {
        n_ = n;
        size_ = 1;
        while (size_ < n) size_ *= 2;
        node_.assign(static_cast<std::size_t>(2 * size_), {1.0e30f, 0});
        for (int k = 1; k <= n; ++k) node_[static_cast<std::size_t>(size_ + k - 1)] = {InvarStuff.TripletWeight(static_cast<std::size_t>(k)), k};
        for (int i = size_ - 1; i >= 1; --i) node_[static_cast<std::size_t>(i)] = Better(node_[static_cast<std::size_t>(2 * i)], node_[static_cast<std::size_t>(2 * i + 1)]);
    }
    void Update(int slot) {
        int i = size_ + slot - 1;
        node_[static_cast<std::size_t>(i)] = {InvarStuff.TripletWeight(static_cast<std::size_t>(slot)), slot};
        for (i /= 2; i >= 1; i /= 2) node_[static_cast<std::size_t>(i)] = Better(node_[static_cast<std::size_t>(2 * i)], node_[static_cast<std::size_t>(2 * i + 1)]);
    }
    // Smallest weight over slots lo..n, the last slot holding it.
    std::pair<float, int> Query(int lo) const {
        std::pair<float, int> best{1.0e30f, 0};
        int l = size_ + lo - 1, r = size_ + n_ - 1 + 1;
        while (l < r) {
            if (l & 1) best = Better(best, node_[static_cast<std::size_t>(l++)]);
            if (r & 1) best = Better(best, node_[static_cast<std::size_t>(--r)]);
            l /= 2;
            r /= 2;
        }
        return best;
    }

private:
    static std::pair<float, int> Better(const std::pair<float, int>& a, const std::pair<float, int>& b) {
        if (a.first < b.first) return a;
        if (b.first < a.first) return b;
        return a.second > b.second ? a : b;
    }
    int n_ = 0, size_ = 1;
    std::vector<std::pair<float, int>> node_;
};

} // namespace

void SetUpRelationships(int psiFlag, RelationCountsRecord& counts, int quiet, int& status) {
    auto& X = InvariantsControl;
    auto& S = InvarStuff;
    const auto& C = ReflectionCounts;
    const int nops = OperatorCount();
    const bool centro = SymmetryData.centro == 1;
    const int nStrong = C.NPhasing, nrefl = C.nrefl, nWeak = C.NWeak;
    const float f = X.CochranFactor;
    X.PsiZeroFlag = psiFlag;
    ShowStatus(psiFlag == 0 ? "Computing triplet relationships." : "Computing psi-zero relationships.");
    if (centro) {
        InitCentricSignTable();
        InitCentricGDistribution();
    } else {
        InitAcentricSignTable();
        InitAcentricGDistribution();
    }
    S.EquivCode.fill(0);
    Isr.fill(0);
    const auto tableSize = static_cast<int>(S.EquivCode.size());
    if (static_cast<int64_t>(nStrong) * nops > tableSize) VEK_PROGRAMMING_ERROR("SetUpRelationships");
    for (int i = 1; i <= nStrong; ++i) {
        const Vec3i h = Indices(i);
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            int32_t code = PackedIndexCode(e(1), e(2), e(3));
            const auto entry = static_cast<std::size_t>(EquivEntry(i, n));
            for (int p = 1; p < n; ++p)
                if (PackedIndexCode(S.EquivH(static_cast<std::size_t>(EquivEntry(i, p))), S.EquivK(static_cast<std::size_t>(EquivEntry(i, p))),
                                    S.EquivL(static_cast<std::size_t>(EquivEntry(i, p)))) == code) {
                    S.EquivCode(entry) = 0;
                    code = 0;
                    break;
                }
            const int32_t full = PackedIndexCode(e(1), e(2), e(3));
            if (code != 0) S.EquivCode(entry) = code;
            S.EquivH(entry) = e(1);
            S.EquivK(entry) = e(2);
            S.EquivL(entry) = e(3);
            S.EquivShift(entry) = ShiftOf(h, n);
            const int32_t a = std::abs(full);
            if (InIsr(a) && IsrAt(a) == 0) IsrAt(a) = (full < 0 ? -1 : 1) * (100 * i + n);
        }
    }
    const int capacity = psiFlag == 0 ? InvarStuffSet::TripletCapacity : std::min(X.MaxPsiZero, InvarStuffSet::TripletCapacity);
    for (int k = 1; k <= capacity; ++k)
        for (std::size_t w = 1; w <= 3; ++w) S.TripletList(w, static_cast<std::size_t>(k)) = 0;
    X.TripletScale = 0.0f;
    if (InvariantsHooks.ShowStatusProgress)
        InvariantsHooks.ShowStatusProgress(psiFlag == 0 ? "Set up sigma2 relationships" : "Set up psi-zero relationships", 0, -1);
    if (X.PrintLevel > 0) {
        WriteListing("");
        WriteListing(psiFlag == 0 ? " set up sigma2 relationships" : " set up psi-zero relationships");
    }

    const int maxK = C.HklMax[1], maxL = C.HklMax[2];
    int stored = 0, foundWhileFull = 0, inconsistent = 0;
    bool full = false;
    int minSlot = 0, lowestReplaced = 0;
    float minWeight = 0.0f;
    WeakestSlots weakest;
    std::vector<int> thirds;
    std::string line;
    int onLine = 0;
    auto flushLine = [&] {
        if (onLine > 0) WriteListing(line);
        line.clear();
        onLine = 0;
    };
    const int iFirst = psiFlag == 0 ? 1 : nrefl;
    const int iLast = psiFlag == 0 ? nStrong - 2 : nrefl - nWeak + 1;
    const int iStep = psiFlag == 0 ? 1 : -1;
    bool ended = false;
    for (int i = iFirst; !ended && (iStep > 0 ? i <= iLast : i >= iLast); i += iStep) {
        const auto ii = static_cast<std::size_t>(i);
        const float ei = EValue(i);
        const int ci = Riflessi.phaseCode(ii);
        int ki = 0, li = 0;
        int32_t codei = 0;
        if (psiFlag == 0) {
            const auto e1 = static_cast<std::size_t>(EquivEntry(i, 1));
            ki = S.EquivK(e1);
            li = S.EquivL(e1);
            codei = PackedIndexCode(S.EquivH(e1), ki, li);
        } else {
            const Vec3i h = Indices(i);
            ki = h(2);
            li = h(3);
            codei = PackedIndexCode(h(1), h(2), h(3));
        }
        if (psiFlag == 0 && full && Nint(100.0 * f * ei * ei * ei) < static_cast<int>(std::trunc(100.0f * S.TripletWeight(static_cast<std::size_t>(stored))))) break;
        if (X.PrintLevel >= 2) {
            const Vec3i h = Indices(i);
            WriteListing("");
            WriteListing(" reflection " + FormatI(h(1), 4) + FormatI(h(2), 4) + FormatI(h(3), 4) + std::string(10, ' ') +
                         "code = " + FormatI(i, 4) + std::string(10, ' ') + "e = " + FormatF(ei, 7, 2) +
                         std::string(10, ' ') + "phase =" + FormatI(Riflessi.phase2(ii), 7));
            WriteListing("");
        }
        int foundForI = 0;
        for (int j = psiFlag == 0 ? i + 1 : 1; !ended && j <= nStrong - 1; ++j) {
            thirds.clear();
            const auto jj = static_cast<std::size_t>(j);
            bool nextJ = false;
            for (int n = 1; n <= nops && !nextJ && !ended; ++n) {
                const auto ej = static_cast<std::size_t>(EquivEntry(j, n));
                if (S.EquivCode(ej) == 0) continue;
                for (int s = -1; s <= 1 && !nextJ && !ended; s += 2) {
                    int32_t code3 = s * S.EquivCode(ej) + codei;
                    if (code3 == 0) continue;
                    int sigma = 1;
                    if (code3 < 0) {
                        sigma = -1;
                        code3 = -code3;
                    }
                    if (!InIsr(code3)) continue;
                    const int32_t t = IsrAt(code3);
                    if (t == 0 || std::abs(s * S.EquivK(ej) + ki) > maxK || std::abs(s * S.EquivL(ej) + li) > maxL) continue;
                    if (t < 0) sigma = -sigma;
                    const int m = std::abs(t) / 100, op3 = std::abs(t) % 100;
                    if (m <= j || m > nStrong) continue;
                    if (std::find(thirds.begin(), thirds.end(), m) != thirds.end()) continue;
                    thirds.push_back(m);
                    const auto mm = static_cast<std::size_t>(m);
                    const int sh = (sigma * S.EquivShift(static_cast<std::size_t>(EquivEntry(m, op3))) - s * S.EquivShift(ej) + 48) % 24;
                    int phi = Riflessi.phase2(ii) + 15 * sh + s * Riflessi.phase2(jj) - sigma * Riflessi.phase2(mm);
                    if (phi < 0) phi += 3600;
                    phi %= 360;
                    const int cj = Riflessi.phaseCode(jj), cm = Riflessi.phaseCode(mm);
                    if (!centro && ci > 1 && cj > 1 && cm > 1 &&
                        (15 * sh + 15 * (ci - 1) + 15 * s * (cj - 1) - 15 * sigma * (cm - 1)) % 180 != 0) {
                        ++inconsistent;
                        continue;
                    }
                    float a = f * ei * EValue(j) * EValue(m);
                    if (!centro) a *= 2.0f;
                    const int aint = Nint(100.0 * std::min(a, 20.47f));
                    ++foundForI;
                    if (psiFlag != 0 && foundForI > 80) {
                        nextJ = true;
                        break;
                    }
                    if (X.PrintLevel >= 2) {
                        line += "  " + FormatI(-s * j, 6) + FormatI(sigma * m, 6) + FormatF(a, 7, 2) + FormatI(phi, 5);
                        if (++onLine == 3) flushLine();
                    }
                    const int32_t w1 = PackRelationWord(psiFlag == 0 ? i : nrefl - i, s * j, phi / 15);
                    const int32_t w2 = PackRelationWord(-sigma * m, aint, sh);
                    const int32_t w3 = (phi % 15 + 1) + (aint + 4096) * 32 + op3 * 262144 + n * 8388608;
                    auto put = [&](int slot) {
                        const auto k = static_cast<std::size_t>(slot);
                        S.TripletList(1, k) = w1;
                        S.TripletList(2, k) = w2;
                        S.TripletList(3, k) = w3;
                        S.TripletWeight(k) = a;
                    };
                    if (stored < capacity) {
                        put(++stored);
                        X.TripletScale += a;
                        continue;
                    }
                    if (psiFlag != 0) {
                        ended = true;
                        break;
                    }
                    if (!full) {
                        full = true;
                        SortRelationsByWeight(stored);
                        minSlot = stored;
                        lowestReplaced = stored;
                        minWeight = S.TripletWeight(static_cast<std::size_t>(stored));
                        weakest.Build(stored);
                    }
                    ++foundWhileFull;
                    if (a < minWeight) continue;
                    X.TripletScale += a - S.TripletWeight(static_cast<std::size_t>(minSlot));
                    put(minSlot);
                    weakest.Update(minSlot);
                    // The last slot of the smallest weight from the lowest
                    // replaced slot on (a running minimum from 100).
                    const auto [run, slot] = weakest.Query(std::max(1, lowestReplaced - 1));
                    if (run <= 100.0f) {
                        minSlot = slot;
                        minWeight = run;
                    } else {
                        minWeight = 100.0f;
                    }
                    lowestReplaced = std::min(lowestReplaced, minSlot);
                }
            }
        }
        if (X.PrintLevel >= 2) {
            flushLine();
            WriteListing(" number of contributors =" + FormatI(foundForI, 6));
        }
    }

    if (psiFlag == 0 && inconsistent > 0 && quiet == 0) {
        WriteListing("");
        WriteListing(" Number of symmetry inconsistent triplets rejected:" + FormatI(inconsistent, 5));
        WriteListing("");
    }
    if (psiFlag != 0) {
        X.PsiZeroFound = stored;
        if (X.PrintLevel > 0) {
            WriteListing("");
            WriteListing(FormatI(stored, 8) + " psi-zero triplets calculated and" + FormatI(stored, 8) + " stored" +
                         FormatI(0, 6) + " rejected");
        }
        counts.Calculated(4) = stored;
        counts.Stored(4) = stored;
        return;
    }
    if (X.Verbose != 0) {
        const bool known = ReflectionCounts.PhasesPresent == 1;
        for (int k = 1; k <= stored; ++k) {
            float w2 = 0, w3 = 0;
            int c2 = 0, phase = 0;
            UnpackRelation(k, w2, w3, c2, phase);
            AddToStatisticsTableInUse(S.TripletWeight(static_cast<std::size_t>(k)), phase, centro, known);
        }
        WriteListing("");
        WriteListing(std::string(25, ' ') + "Cochran statistic ");
        WriteListing("");
        PrintStatisticsTableInUse(centro, known);
        WriteListing("");
        WriteListing(FormatI(stored + foundWhileFull, 8) + " triplets calculated and" + FormatI(stored, 8) + " stored");
    }
    counts.Calculated(1) = stored + foundWhileFull;
    counts.Stored(1) = stored;
    if (stored == 0) {
        X.TripletsFound = 0;
        ShowMessage("Error", "No triplets found. Increase the number of strong reflections.", 8);
        status = -1;
        return;
    }
    SortRelationsByWeight(stored);
    X.TripletsFound = stored;
}

} // namespace vek
