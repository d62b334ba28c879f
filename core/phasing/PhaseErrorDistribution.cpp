// Phase-error tables by classes of a per-reflection key against the
// reference phases, at the origin shift and hand of the latest comparison.
#include "core/phasing/PhaseError.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

namespace vek {

namespace {

float ErrorAtBestShift(const int32_t* hkl, const int32_t* phases, const int32_t* refPhases, int i) {
    const auto& R = PhaseErrorResult;
    const auto b = static_cast<std::size_t>(3 * (i - 1));
    const float a = 360.0f * (static_cast<float>(hkl[b]) * R.OriginShift[0] + static_cast<float>(hkl[b + 1]) * R.OriginShift[1] +
                              static_cast<float>(hkl[b + 2]) * R.OriginShift[2]) +
                    static_cast<float>(phases[i - 1]) - R.HandSign * static_cast<float>(refPhases[i - 1]);
    float d = std::fabs(std::fmod(a, 360.0f));
    if (d > 180.0f) d = 360.0f - d;
    return d;
}

float Nearest(double x) { return static_cast<float>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

struct Selection {
    std::vector<float> keys;
    std::vector<int32_t> refl;
    float kmin = 0, kmax = 0, amin = 0;
};

Selection Select(const float* key, const float* weights, int first, int last, bool positiveWeightOnly) {
    Selection s;
    s.kmin = 1e30f;
    s.kmax = -1e30f;
    s.amin = 1e30f;
    for (int i = first + 1; i <= last; ++i) {
        if (positiveWeightOnly && !(weights[i - 1] > 0.0f)) continue;
        const float k = key[i - 1];
        s.keys.push_back(k);
        s.refl.push_back(i);
        s.kmin = std::min(s.kmin, k);
        s.kmax = std::max(s.kmax, k);
        s.amin = std::min(s.amin, std::fabs(k));
    }
    if (s.keys.empty()) s.kmin = s.kmax = s.amin = 0;
    return s;
}

// Ascending keys with their reflection numbers.
void SortSelection(Selection& s) {
    std::vector<float> keys(s.keys.size() + 1, 0.0f);
    std::vector<int32_t> tags(s.refl.size() + 1, 0);
    std::copy(s.keys.begin(), s.keys.end(), keys.begin() + 1);
    std::copy(s.refl.begin(), s.refl.end(), tags.begin() + 1);
    SortRealsWithInts(1, keys, 1, static_cast<int>(s.keys.size()), tags);
    std::copy(keys.begin() + 1, keys.end(), s.keys.begin());
    std::copy(tags.begin() + 1, tags.end(), s.refl.begin());
}

// Class limits L(0..n+1); n may grow to an even count for signed keys.
std::vector<float> Limits(int& n, float kmin, float kmax, float amin, float upper, bool weightsTable, float rankedUpper) {
    if (kmin < 0) {
        kmax = std::max(kmax, std::fabs(kmin));
        kmin = -kmax;
    }
    const float kmin0 = kmin, kmax0 = kmax;
    const float top = weightsTable ? rankedUpper : upper;
    if (top > 0) {
        kmax = top;
        if (kmin < 0) kmin = -top;
    }
    float range = kmax - kmin;
    if (Nearest(range) >= 1.0f) range = Nearest(range);
    const float width = range / static_cast<float>(n);
    std::vector<float> L(static_cast<std::size_t>(2 * n + 3), 0.0f);
    if (kmin >= 0) {
        const float t = weightsTable ? std::trunc(10.0f * kmin) / 10.0f : kmin0;
        for (int j = 1; j <= n - (weightsTable ? 2 : 1); ++j) L[static_cast<std::size_t>(j)] = t + static_cast<float>(j) * width;
    } else {
        const int m = static_cast<int>(Nearest(n / 2.0));
        n = 2 * m;
        L.assign(static_cast<std::size_t>(2 * n + 3), 0.0f);
        const float w2 = (kmax - amin) / static_cast<float>(m);
        L[0] = Nearest(10.0 * kmin) / 10.0f;
        for (int j = 1; j <= m - 2; ++j) L[static_cast<std::size_t>(j)] = L[0] + static_cast<float>(j) * w2;
        L[static_cast<std::size_t>(m - 1)] = -amin;
        L[static_cast<std::size_t>(m)] = amin;
        for (int j = m + 1; j <= 2 * m - 1; ++j) L[static_cast<std::size_t>(j)] = amin + static_cast<float>(j - m) * w2;
    }
    L[0] = kmin0;
    if (weightsTable) {
        L[static_cast<std::size_t>(n - 1)] = kmax0;
    } else {
        L[static_cast<std::size_t>(n)] = kmax;
        L[static_cast<std::size_t>(n + 1)] = kmax0;
    }
    return L;
}

struct ClassSums {
    int count = 0;
    double d = 0, wd = 0, w = 0;
    ClassSums& operator+=(const ClassSums& o) {
        count += o.count;
        d += o.d;
        wd += o.wd;
        w += o.w;
        return *this;
    }
};

// Sums of the classes first..last.
ClassSums SumOfClasses(const std::vector<ClassSums>& c, int first, int last) {
    ClassSums s;
    for (int k = first; k <= last; ++k) s += c[static_cast<std::size_t>(k)];
    return s;
}

// Classes of the sorted keys: class j holds (L(j-1), L(j)], class 1 also L(0).
std::vector<ClassSums> Classify(const Selection& s, const std::vector<float>& L, int top, const int32_t* hkl,
                                const int32_t* phases, const int32_t* refPhases, const float* weights) {
    std::vector<ClassSums> c(static_cast<std::size_t>(top) + 1);
    int j = 1;
    for (std::size_t p = 0; p < s.keys.size(); ++p) {
        while (j < top && L[static_cast<std::size_t>(j)] < s.keys[p]) ++j;
        const int i = s.refl[p];
        const double d = ErrorAtBestShift(hkl, phases, refPhases, i);
        const double w = weights[i - 1];
        auto& cs = c[static_cast<std::size_t>(j)];
        ++cs.count;
        cs.d += d;
        cs.wd += w * d;
        cs.w += w;
    }
    return c;
}

double Ratio(double a, double b) { return b != 0 ? a / b : 0.0; }
double ExpectedError(double m) { return std::acos(std::min(1.0, m)) * 180.0 / 3.141592653589793; }

} // namespace

namespace {

// The common start of the distribution tables: nothing with request < 0
// or the comparison off; request 0 runs the comparison first; then the
// reflections with a positive weight after position `first`, sorted by
// key. False when there is nothing to table (its line written).
bool SelectDistribution(const float* key, const int32_t* hkl, const int32_t* codes, int last, int first,
                        const int32_t* phases, const int32_t* refPhases, const float* weights, int request,
                        Selection& s) {
    const auto& W = PhaseComparisonSwitches;
    if (request < 0 || W.ReferenceComparison == 0 || W.Timing == 1) return false;
    if (request == 0) PhaseErrorVsReference(-444, codes, hkl, phases, refPhases, last, first, weights, 10);
    if (ReflectionCounts.PhasesPresent == 0) return false;
    if (last < 1) {
        WriteListing(" nrif = 0");
        return false;
    }
    s = Select(key, weights, first, last, true);
    if (s.kmin == s.kmax) {
        WriteListing(" rmax = rmin ");
        return false;
    }
    SortSelection(s);
    return true;
}

// The fixed limits 0.1, 0.2, ... of n classes (L(0) the caller's).
std::vector<float> FixedLimits(int n, float first) {
    std::vector<float> L(static_cast<std::size_t>(n) + 3, 0.0f);
    L[0] = first;
    for (int j = 1; j <= n; ++j) L[static_cast<std::size_t>(j)] = 0.1f * static_cast<float>(j);
    return L;
}

// The first limit of the Free Lunch forms: the smallest key to one decimal
// when it is not negative.
float FreeLunchFirstLimit(const Selection& s) { return s.kmin >= 0 ? std::trunc(10.0f * s.kmin) / 10.0f : 0.0f; }

// The HIS and CUM table of classes 1..top; false (" itot = 0") when no
// reflection is classed.
bool PrintDistribution(const std::string& title, const std::vector<float>& L, const std::vector<ClassSums>& c, int top) {
    ClassSums total;
    for (const auto& x : c) total += x;
    if (total.count == 0) {
        WriteListing(" itot = 0");
        return false;
    }
    WriteListing("");
    WriteListing(std::string(11, ' ') + (title + std::string(11, ' ')).substr(0, 11) + std::string(6, ' ') +
                 " HIS  <err> <w-err> |     CUM  <err> <w-err>");
    for (int j = 1; j <= top; ++j) {
        const auto& x = c[static_cast<std::size_t>(j)];
        if (x.count == 0) continue;
        const ClassSums cum = SumOfClasses(c, j, top);
        WriteListing(FormatF(L[static_cast<std::size_t>(j - 1)], 10, 4) + "  - " + FormatF(L[static_cast<std::size_t>(j)], 10, 4) +
                     FormatI(x.count, 8) + FormatF(Ratio(x.d, x.count), 7, 2) + FormatF(Ratio(x.wd, x.w), 7, 2) + "  |" +
                     FormatI(cum.count, 8) + FormatF(Ratio(cum.d, cum.count), 7, 2) + FormatF(Ratio(cum.wd, cum.w), 7, 2));
    }
    WriteListing(std::string(24, ' ') + std::string(42, '.'));
    WriteListing(std::string(34, ' ') + FormatI(total.count, 8) + FormatF(Ratio(total.d, total.count), 7, 2) +
                 FormatF(Ratio(total.wd, total.w), 7, 2));
    WriteListing("");
    return true;
}

int ClassCount(int classes) { return classes < 1 ? 10 : std::min(classes, 200); }

// The table of the Free Lunch forms: fixed limits 0.1 wide (from the
// smallest key to one decimal when it is not negative), one class more
// than asked for; false when nothing was tabled.
struct FreeLunchTable {
    Selection s;
    std::vector<float> L;
    std::vector<ClassSums> c;
    int top = 0;
};
bool MakeFreeLunchTable(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                        int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                        int request, FreeLunchTable& t) {
    if (!SelectDistribution(key, hkl, codes, last, first, phases, refPhases, weights, request, t.s)) return false;
    const int n = ClassCount(classes);
    t.L = FixedLimits(n, FreeLunchFirstLimit(t.s));
    t.top = n + 1;
    t.c = Classify(t.s, t.L, t.top, hkl, phases, refPhases, weights);
    return PrintDistribution(title, t.L, t.c, t.top);
}

} // namespace

FreeLunchTargetsBlock FreeLunchTargets;

void PherrDisNew(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                 int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                 float upper, int& request) {
    Selection s;
    if (!SelectDistribution(key, hkl, codes, last, first, phases, refPhases, weights, request, s)) return;
    int n = ClassCount(classes);
    std::vector<float> L = Limits(n, s.kmin, s.kmax, s.amin, upper, false, 0.0f);
    if (ReflectionCounts.PhasesPresent == 2) {
        L.assign(static_cast<std::size_t>(std::max(classes, n) + 3), 0.0f);
        for (int j = 1; j <= classes; ++j) L[static_cast<std::size_t>(j)] = 0.1f * static_cast<float>(j);
    }
    const int top = n + 1;
    if (!PrintDistribution(title, L, Classify(s, L, top, hkl, phases, refPhases, weights), top)) return;
    request = 0;
}

void PherrDisFreeLunch(const std::string& title, float* key, const int32_t* hkl, const int32_t* codes, int last,
                       int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                       float, int& request) {
    FreeLunchTable t;
    if (!MakeFreeLunchTable(title, key, hkl, codes, last, first, phases, refPhases, weights, classes, request, t)) return;
    const Selection& s = t.s;
    // The keys reshaped to the recorded class counts, from the top class
    // down to class 3: a class above its target keeps its target number
    // of largest keys; the others drop just below its lower limit, into
    // the class below, where they count when that class is treated.
    auto& T = FreeLunchTargets;
    const int tc = std::min(T.ClassCount, static_cast<int>(std::min(T.Limit.size(), T.Target.size())) - 1);
    const auto m = s.keys.size();
    for (int j = tc; j >= 3; --j) {
        const float lo = T.Limit[static_cast<std::size_t>(j - 1)], hi = T.Limit[static_cast<std::size_t>(j)];
        std::vector<std::size_t> members;  // ascending keys
        for (std::size_t p = 0; p < m; ++p) {
            const float k = key[s.refl[p] - 1];
            if (k > lo && (k <= hi || j == tc)) members.push_back(p);
        }
        std::stable_sort(members.begin(), members.end(),
                         [&](std::size_t a, std::size_t b) { return key[s.refl[a] - 1] < key[s.refl[b] - 1]; });
        const int target = std::max(T.Target[static_cast<std::size_t>(j)], 0);
        if (static_cast<int>(members.size()) <= target) continue;
        const std::size_t drop = members.size() - static_cast<std::size_t>(target);
        for (std::size_t q = 0; q < drop; ++q) key[s.refl[members[q]] - 1] = lo - 0.000001f;
    }
    // Beyond the K largest keys every key becomes 0.
    std::vector<std::size_t> order(m);
    for (std::size_t p = 0; p < m; ++p) order[p] = p;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key[s.refl[a] - 1] > key[s.refl[b] - 1]; });
    for (std::size_t q = static_cast<std::size_t>(std::max(T.KeptCount, 0)); q < m; ++q) key[s.refl[order[q]] - 1] = 0.0f;
    request = 0;
}

void PherrDisRecord(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                    int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                    float, int& request) {
    FreeLunchTable t;
    if (!MakeFreeLunchTable(title, key, hkl, codes, last, first, phases, refPhases, weights, classes, request, t)) return;
    const std::vector<float>& L = t.L;
    const auto& c = t.c;
    const int top = t.top;
    auto& T = FreeLunchTargets;
    T.ClassCount = top;
    T.Limit.assign(L.begin(), L.begin() + top + 1);
    T.Target.assign(static_cast<std::size_t>(top) + 1, 0);
    T.KeptCount = 0;
    for (int j = 1; j <= top; ++j) {
        T.Target[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)].count;
        T.KeptCount += c[static_cast<std::size_t>(j)].count;
    }
    request = 0;
}

void PherrDisAdaptive(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                      int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                      float, int& request, float& nearTop, int signSwitch) {
    if (request == 1) return;
    Selection s;
    if (!SelectDistribution(key, hkl, codes, last, first, phases, refPhases, weights, request, s)) return;
    const auto m = static_cast<int>(s.keys.size());
    nearTop = s.keys[static_cast<std::size_t>(std::max(m - 1 - 100, 0))];
    // Equal widths over the key range.
    int n = ClassCount(classes);
    const float start = s.kmin >= 0 ? std::trunc(10.0f * s.kmin) / 10.0f : s.kmin;
    const float width = (s.kmax - start) / static_cast<float>(n);
    std::vector<float> L(static_cast<std::size_t>(n) + 1);
    for (int j = 0; j <= n; ++j) L[static_cast<std::size_t>(j)] = start + static_cast<float>(j) * width;
    L[static_cast<std::size_t>(n)] = s.kmax;
    // The first class from the second on that holds more than a fifth of
    // the reflections is split at its middle, until none does or the
    // tables are full.
    std::vector<ClassSums> c = Classify(s, L, n, hkl, phases, refPhases, weights);
    while (n < 200) {
        int crowded = 0;
        for (int j = 2; j <= n && crowded == 0; ++j)
            if (5 * c[static_cast<std::size_t>(j)].count > m) crowded = j;
        if (crowded == 0) break;
        const float middle = 0.5f * (L[static_cast<std::size_t>(crowded - 1)] + L[static_cast<std::size_t>(crowded)]);
        L.insert(L.begin() + crowded, middle);
        ++n;
        c = Classify(s, L, n, hkl, phases, refPhases, weights);
    }
    if (signSwitch == 1)
        for (float& x : L) x = -x;
    if (!PrintDistribution(title, L, c, n)) return;
    request = 0;
}

namespace {

// The weight-class table; nonZero leaves out every reflection whose key is
// exactly 0.
void WeightsDistribution(const std::string& title, const float* key, const int32_t* hkl, int last, int first,
                         const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                         int& request, bool nonZero) {
    if (request == 0 || ReflectionCounts.PhasesPresent == 0) return;
    if (last < 1) {
        WriteListing(" nrif = 0");
        return;
    }
    int n = classes < 1 ? 10 : std::min(classes, 200);
    Selection s = Select(key, weights, first, last, false);
    if (nonZero) {
        Selection kept;
        for (std::size_t p = 0; p < s.keys.size(); ++p)
            if (s.keys[p] != 0.0f) {
                kept.keys.push_back(s.keys[p]);
                kept.refl.push_back(s.refl[p]);
            }
        kept.kmin = kept.amin = 1e30f;
        kept.kmax = -1e30f;
        for (const float k : kept.keys) {
            kept.kmin = std::min(kept.kmin, k);
            kept.kmax = std::max(kept.kmax, k);
            kept.amin = std::min(kept.amin, std::fabs(k));
        }
        if (kept.keys.empty()) kept.kmin = kept.kmax = kept.amin = 0;
        s = kept;
    }
    if (s.keys.empty() || s.kmin == s.kmax) return;
    SortSelection(s);
    const int rank = std::clamp(static_cast<int>(Nearest(0.99 * static_cast<double>(s.keys.size()))), 1,
                                static_cast<int>(s.keys.size()));
    const float ranked = s.keys[static_cast<std::size_t>(rank - 1)];
    const std::vector<float> L = Limits(n, s.kmin, s.kmax, s.amin, 0.0f, true, ranked > 0 ? ranked : 0.0f);
    const int top = n - 1;
    const auto c = Classify(s, L, top, hkl, phases, refPhases, weights);
    ClassSums total;
    for (const auto& x : c) total += x;
    if (total.count == 0) return;
    auto cumulativeExpected = [&](int j) {
        double m = 0;
        for (int k = j - 1; k <= top; ++k) m += L[static_cast<std::size_t>(k)];
        return ExpectedError(m / (top - j + 2));
    };
    WriteListing(std::string(11, ' ') + (title + std::string(11, ' ')).substr(0, 11) + std::string(6, ' ') +
                 "HIS <err>c  <err> <w-err>|   CUM  <err>c  <err> <w-err>");
    for (int j = 1; j <= top; ++j) {
        const auto& x = c[static_cast<std::size_t>(j)];
        if (x.count == 0) continue;
        const ClassSums cum = SumOfClasses(c, j, top);
        const double expected = ExpectedError((L[static_cast<std::size_t>(j - 1)] + L[static_cast<std::size_t>(j)]) / 2.0);
        WriteListing(FormatF(L[static_cast<std::size_t>(j - 1)], 10, 4) + "  - " + FormatF(L[static_cast<std::size_t>(j)], 10, 4) +
                     FormatI(x.count, 7) + FormatF(expected, 7, 2) + FormatF(Ratio(x.d, x.count), 7, 2) +
                     FormatF(Ratio(x.wd, x.w), 7, 2) + " |" + FormatI(cum.count, 7) + FormatF(cumulativeExpected(j), 7, 2) +
                     FormatF(Ratio(cum.d, cum.count), 7, 2) + FormatF(Ratio(cum.wd, cum.w), 7, 2));
    }
    WriteListing(std::string(24, ' ') + std::string(42, '.'));
    WriteListing(std::string(24, ' ') + FormatI(total.count, 7) + FormatF(cumulativeExpected(1), 7, 2) +
                 FormatF(Ratio(total.d, total.count), 7, 2) + FormatF(Ratio(total.wd, total.w), 7, 2));
    WriteListing("");
    request = 0;
}

} // namespace

void WeightsDis(const std::string& title, const float* key, const int32_t* hkl, int last, int first,
                const int32_t* phases, const int32_t* refPhases, const float* weights, int classes, float,
                int& request) {
    WeightsDistribution(title, key, hkl, last, first, phases, refPhases, weights, classes, request, false);
}

void WeightsDis_NZ(const std::string& title, const float* key, const int32_t* hkl, int last, int first,
                   const int32_t* phases, const int32_t* refPhases, const float* weights, int classes, float,
                   int& request) {
    WeightsDistribution(title, key, hkl, last, first, phases, refPhases, weights, classes, request, true);
}

} // namespace vek
