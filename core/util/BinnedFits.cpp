// Equal-count binned fits, target quantiles and splines (see BinnedFits.h).
#include "core/util/BinnedFits.h"

#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek {

BinnedFitBlock BinnedFit;

namespace {

constexpr int RowLength = 4;
constexpr int MaxLevels = 10;
// Bisection steps per edge: far more than a float bracket can take before
// it stops moving; the bound only ends searches the tolerance cannot end.
constexpr int MaxBisectionSteps = 1000;

float& Row(int r, int item) { return BinnedFit.RowData[std::size_t((r - 1) * RowLength + item - 1)]; }

FitTableProvider& TableProvider() {
    static FitTableProvider p;
    return p;
}

// A cleared work table of at least n rows.
float* WorkTable(int n) {
    if (TableProvider()) return TableProvider()(n);
    BinnedFitBlock& f = BinnedFit;
    const std::size_t need = std::size_t(std::max(n, 1)) * RowLength;
    if (f.Rows.size() < need) f.Rows.resize(need);
    std::fill(f.Rows.begin(), f.Rows.end(), 0.f);
    return f.Rows.data();
}

bool Taken(float x, int mode) { return mode == 0 ? std::fabs(x) < 9000 : x > 1e-10f; }

// Whole number nearest to v, halves away from zero.
int Nearest(float v) { return int(std::lround(v)); }

// Simpson's rule from successive trapezoid levels (Numerical Recipes
// qsimp): stops when an estimate is within 0.001 of the one before.
// Returns false when 10 levels did not converge (s holds the last estimate).
template <class Step> bool Simpson(float a, float b, Step step, float& result) {
    float st = 0, ost = 0, os = 0;
    for (int level = 1; level <= MaxLevels; ++level) {
        step(a, b, st, level);
        if (level >= 2) {
            const float s = (4 * st - ost) / 3;
            if (level >= 3 && (std::fabs(s - os) < 0.001f * std::fabs(os) || (s == 0 && os == 0))) {
                result = s;
                return true;
            }
            os = s;
        }
        ost = st;
    }
    result = os;
    return false;
}

float IntegrateTarget(float a, float b) {
    float s = 0;
    if (BinnedFit.FitMode == 0) return QSIMP(a, b);
    Simpson(a, b, DensityTrapezoidStep, s);
    return s;
}

template <class F> void TrapezoidStep(float a, float b, float& s, int level, F f) {
    if (level == 1) {
        s = 0.5f * (b - a) * (f(a) + f(b));
        return;
    }
    const int it = 1 << (level - 2);
    const float del = (b - a) / float(it);
    float x = a + 0.5f * del, sum = 0;
    for (int j = 0; j < it; ++j, x += del) sum += f(x);
    s = 0.5f * (s + (b - a) * sum / float(it));
}

void Fill(Array1<float>& a, std::size_t n) { a.assign(n, 0.f); }

} // namespace

void SetFitTableProvider(FitTableProvider provider) { TableProvider() = std::move(provider); }

// ---- densities ---------------------------------------------------------------

float AcentricDensity(float x) { return 2 * x * std::exp(-x * x); }

float BesselDensity(float x) {
    const float a = BinnedFit.BesselA, b = BinnedFit.BesselB;
    const float z = 2 * x * (x + a);
    const float expo = -(2 * x * x + b * x * x + 2 * a * x + a * a);
    const float az = std::fabs(z);
    // Above 3.75 BesselI0Split gives sqrt|z| exp(-|z|) I0(z): fold exp(|z|)
    // into the exponent.
    if (az < 3.75f) return 4 * b * x * (x + a) * std::exp(expo) * BesselI0Split(z);
    return 4 * b * x * (x + a) * std::exp(expo + az) * BesselI0Split(z) / std::sqrt(az);
}

float TargetDensity(float x) {
    switch (BinnedFit.FitMode) {
    case 3: return 0.4f * (x + 0.3f) * (x + 0.3f) * std::exp(-3 * x);
    case 4: return AcentricDensity(x);
    case 31: return 4 * (x + 0.2f) * (x + 0.2f) * std::exp(-1.5f * x);
    case 0: {
        const int n = int(BinnedFit.KnotX.size());
        if (n < 2 || BinnedFit.KnotY2.size() != std::size_t(n)) return 0;
        return SPLINT(BinnedFit.KnotX, BinnedFit.KnotY, BinnedFit.KnotY2, n, x);
    }
    default: return 0;
    }
}

float TargetDensityOrZero(float x) { return std::max(0.f, TargetDensity(x)); }

void DensityTrapezoidStep(float a, float b, float& s, int level) { TrapezoidStep(a, b, s, level, TargetDensityOrZero); }

// ---- splines --------------------------------------------------------------------

void SplineSecondDerivatives(std::span<const float> xa, std::span<const float> ya, int n, float yp1, float ypn,
                             std::span<float> y2) {
    if (n < 2) return;
    assert(xa.size() >= std::size_t(n) && ya.size() >= std::size_t(n) && y2.size() >= std::size_t(n));
    auto x = [&](int i) { return xa[std::size_t(i - 1)]; };
    auto y = [&](int i) { return ya[std::size_t(i - 1)]; };
    auto d2 = [&](int i) -> float& { return y2[std::size_t(i - 1)]; };
    std::vector<float> u(std::size_t(n) + 1, 0.f);
    if (yp1 > 0.99e30f) {
        d2(1) = 0;
        u[1] = 0;
    } else {
        d2(1) = -0.5f;
        u[1] = (3 / (x(2) - x(1))) * ((y(2) - y(1)) / (x(2) - x(1)) - yp1);
    }
    for (int i = 2; i <= n - 1; ++i) {
        const float sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
        const float p = sig * d2(i - 1) + 2;
        d2(i) = (sig - 1) / p;
        u[std::size_t(i)] = (y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1));
        u[std::size_t(i)] = (6 * u[std::size_t(i)] / (x(i + 1) - x(i - 1)) - sig * u[std::size_t(i - 1)]) / p;
    }
    float qn = 0, un = 0;
    if (!(ypn > 0.99e30f)) {
        qn = 0.5f;
        un = (3 / (x(n) - x(n - 1))) * (ypn - (y(n) - y(n - 1)) / (x(n) - x(n - 1)));
    }
    d2(n) = (un - qn * u[std::size_t(n - 1)]) / (qn * d2(n - 1) + 1);
    for (int k = n - 1; k >= 1; --k) d2(k) = d2(k) * d2(k + 1) + u[std::size_t(k)];
}

float SPLINT(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x) {
    assert(n >= 1 && xa.size() >= std::size_t(n) && ya.size() >= std::size_t(n) && y2a.size() >= std::size_t(n));
    if (n < 2) return ya[0];
    int klo = 1, khi = n;
    while (khi - klo > 1) {
        const int k = (khi + klo) / 2;
        if (xa[std::size_t(k - 1)] > x)
            khi = k;
        else
            klo = k;
    }
    const std::size_t lo = std::size_t(klo - 1), hi = std::size_t(khi - 1);
    const float h = xa[hi] - xa[lo];
    if (h == 0) FatalStop("Bad XA in SPLINT");
    const float a = (xa[hi] - x) / h, b = (x - xa[lo]) / h;
    return a * ya[lo] + b * ya[hi] + ((a * a * a - a) * y2a[lo] + (b * b * b - b) * y2a[hi]) * (h * h) / 6;
}

void SPLINT(std::span<const float> xa, std::span<const float> ya, std::span<const float> y2a, int n, float x,
            float& y) {
    y = SPLINT(xa, ya, y2a, n, x);
}

void SplineTrapezoidStep(float a, float b, float& s, int level, std::span<const float> xa, std::span<const float> ya,
                         std::span<const float> y2a, int n) {
    TrapezoidStep(a, b, s, level, [&](float x) { return std::max(0.f, SPLINT(xa, ya, y2a, n, x)); });
}

float QSIMP(float a, float b) {
    BinnedFitBlock& f = BinnedFit;
    const int n = int(std::min(f.KnotX.size(), f.KnotY.size()));
    f.KnotY2.assign(std::size_t(n), 0.f);
    if (n < 2) return 0;
    SplineSecondDerivatives(f.KnotX, f.KnotY, n, 1e30f, 1e30f, f.KnotY2);
    float s = 0;
    const bool ok = Simpson(
        a, b, [&](float lo, float hi, float& st, int level) { SplineTrapezoidStep(lo, hi, st, level, f.KnotX, f.KnotY, f.KnotY2, n); },
        s);
    if (!ok) FatalStop("Too mny steps in QSIMP");
    return s;
}

// ---- target edges ------------------------------------------------------------

namespace {

// Edges of the analytic densities (modes 3, 4 and 31) depend on the mode,
// the bin count and the range only: found once, then reused.
struct QuantileEdges {
    int mode, bins;
    float lower, upper;
    std::vector<float> edges; // T(1..bins+1)
};

std::vector<QuantileEdges>& KnownQuantileEdges() {
    thread_local std::vector<QuantileEdges> known;
    return known;
}

} // namespace

void TargetQuantileEdges(float lower, float upper) {
    BinnedFitBlock& f = BinnedFit;
    const int bins = std::max(f.BinCount, 1);
    if (f.TargetEdges.size() < std::size_t(bins + 1)) f.TargetEdges.resize(std::size_t(bins + 1), 0.f);
    const bool analytic = f.FitMode == 3 || f.FitMode == 4 || f.FitMode == 31;
    if (analytic) {
        for (const QuantileEdges& q : KnownQuantileEdges()) {
            if (q.mode != f.FitMode || q.bins != bins || q.lower != lower || q.upper != upper) continue;
            for (int j = 1; j <= bins + 1; ++j) f.TargetEdges(std::size_t(j)) = q.edges[std::size_t(j - 1)];
            return;
        }
    }
    const float area = IntegrateTarget(lower, upper) / float(bins);
    float k = lower;
    for (int j = 1; j < bins; ++j) {
        float l = upper, u = upper;
        for (int step = 0; step < MaxBisectionSteps; ++step) {
            const float nArea = IntegrateTarget(k, l);
            if (std::fabs(nArea - area) < 1e-6f) break;
            if (nArea > area) {
                u = l;
                l = (k + l) / 2;
            } else {
                l = (l + u) / 2;
            }
        }
        f.TargetEdges(std::size_t(j + 1)) = l;
        k = l;
    }
    f.TargetEdges(1) = lower;
    f.TargetEdges(std::size_t(bins + 1)) = upper;
    if (analytic && KnownQuantileEdges().size() < 64) {
        QuantileEdges q{f.FitMode, bins, lower, upper, {}};
        for (int j = 1; j <= bins + 1; ++j) q.edges.push_back(f.TargetEdges(std::size_t(j)));
        KnownQuantileEdges().push_back(std::move(q));
    }
}

// ---- the fit ------------------------------------------------------------------

void ComputeBinMaps() {
    BinnedFitBlock& f = BinnedFit;
    const int b = f.BinCount;
    Fill(f.Slopes, std::size_t(std::max(b, 1)));
    Fill(f.Intercepts, std::size_t(std::max(b, 1)));
    for (int j = 1; j <= b; ++j) {
        const std::size_t uj = std::size_t(j);
        const float e0 = f.XEdges(uj), e1 = f.XEdges(uj + 1);
        const float t0 = f.TargetEdges(uj), t1 = f.TargetEdges(uj + 1);
        const float w = e1 - e0;
        if (w >= 1e-9f) {
            f.Slopes(uj) = (t1 - t0) / w;
            f.Intercepts(uj) = (t0 * e1 - t1 * e0) / w;
        } else if (j > 1) {
            f.Slopes(uj) = f.Slopes(uj - 1);
            f.Intercepts(uj) = f.Intercepts(uj - 1);
        }
    }
}

void ApplyBinMaps(std::span<float> x) {
    BinnedFitBlock& f = BinnedFit;
    int bin = 1;
    for (int r = 1; r <= f.RowCount; ++r) {
        const float xr = Row(r, 1);
        if (xr > f.XEdges(std::size_t(bin + 1)) && bin < f.BinCount) ++bin;
        float fitted = f.Slopes(std::size_t(bin)) * xr + f.Intercepts(std::size_t(bin));
        if (fitted < 1e-8f) fitted = 0;
        Row(r, 4) = fitted;
        const std::size_t pos = std::size_t(Row(r, 3)) - 1;
        if (pos < x.size()) x[pos] = fitted;
    }
}

namespace {

// Key of a float whose unsigned order is the order of the floats (-0 just
// below +0; the fit never takes NaN).
inline uint32_t OrderedKey(float v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

inline float FromOrderedKey(uint32_t k) {
    const uint32_t u = (k & 0x80000000u) ? (k & 0x7fffffffu) : ~k;
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Stable three-pass radix sort of items by their 32-bit key.
template <class T, class Key>
void RadixSort(std::vector<T>& items, std::vector<T>& spare, Key key) {
    constexpr int Bits = 11, Buckets = 1 << Bits;
    spare.resize(items.size());
    std::vector<uint32_t> count(Buckets);
    for (int shift = 0; shift < 32; shift += Bits) {
        std::fill(count.begin(), count.end(), 0u);
        for (const T& e : items) ++count[(key(e) >> shift) & (Buckets - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const T& e : items) spare[count[(key(e) >> shift) & (Buckets - 1)]++] = e;
        items.swap(spare);
    }
}

// Rows 1..m in ascending order of x: a radix sort of the keys for long
// tables, a partition sort for short ones (equal x in an order of their
// own: the fit does not depend on it).
void SortRowsByX(int m) {
    struct KeyRow {
        uint32_t key;
        int row;
    };
    thread_local std::vector<KeyRow> order, spare;
    thread_local std::vector<float> rows;
    order.resize(std::size_t(m));
    for (int r = 1; r <= m; ++r) order[std::size_t(r - 1)] = {OrderedKey(Row(r, 1)), r};
    if (m < 256) std::sort(order.begin(), order.end(), [](const KeyRow& a, const KeyRow& b) { return a.key < b.key; });
    else RadixSort(order, spare, [](const KeyRow& e) { return e.key; });
    rows.assign(BinnedFit.RowData, BinnedFit.RowData + std::size_t(m) * RowLength);
    for (int r = 1; r <= m; ++r) {
        const float* from = rows.data() + std::size_t(order[std::size_t(r - 1)].row - 1) * RowLength;
        std::copy(from, from + RowLength, &Row(r, 1));
    }
}

// Values 1..m of an item of the rows, sorted ascending into v (no NaN).
void SortedItem(int item, int m, std::vector<float>& v) {
    v.resize(std::size_t(m));
    if (m < 256) {
        for (int r = 1; r <= m; ++r) v[std::size_t(r - 1)] = Row(r, item);
        std::sort(v.begin(), v.end());
        return;
    }
    thread_local std::vector<uint32_t> keys, spare;
    keys.resize(std::size_t(m));
    for (int r = 1; r <= m; ++r) keys[std::size_t(r - 1)] = OrderedKey(Row(r, item));
    RadixSort(keys, spare, [](uint32_t k) { return k; });
    for (std::size_t i = 0; i < keys.size(); ++i) v[i] = FromOrderedKey(keys[i]);
}

// Walking the sorted rows as ApplyBinMaps does, every run of equal x stays
// in one bin, and no x is zero (whose sign the order would choose).
bool TiesShareBins(int m) {
    const BinnedFitBlock& f = BinnedFit;
    int bin = 1;
    for (int r = 1; r <= m; ++r) {
        const float xr = Row(r, 1);
        if (xr == 0 || std::isnan(xr)) return false;
        const int before = bin;
        if (xr > f.XEdges(std::size_t(bin + 1)) && bin < f.BinCount) ++bin;
        if (r > 1 && xr == Row(r - 1, 1) && bin != before) return false;
    }
    return true;
}

std::vector<float>& TakenRowsWork() {
    thread_local std::vector<float> w;
    return w;
}

// The item's values, sorted, read the same whatever the order of equal
// ones: no NaN, and no zeros of both signs.
bool ValuesUnambiguous(int item, int m) {
    bool positiveZero = false, negativeZero = false;
    for (int r = 1; r <= m; ++r) {
        const float v = Row(r, item);
        if (std::isnan(v)) return false;
        if (v == 0) (std::signbit(v) ? negativeZero : positiveZero) = true;
    }
    return !(positiveZero && negativeZero);
}

std::vector<float>& SortedValuesWork() {
    thread_local std::vector<float> w;
    return w;
}

} // namespace

void EqualCountBinFit(std::span<float> x, std::span<const float> y, int n, int binCount, int minPerBin, int mode) {
    BinnedFitBlock& f = BinnedFit;
    assert(n <= 0 || (x.size() >= std::size_t(n) && y.size() >= std::size_t(n)));
    f.FitMode = mode;
    f.RowData = WorkTable(n);
    int m = 0;
    for (int i = 1; i <= n; ++i) {
        const float xi = x[std::size_t(i - 1)];
        if (!Taken(xi, mode)) continue;
        ++m;
        Row(m, 1) = xi;
        Row(m, 2) = y[std::size_t(i - 1)];
        Row(m, 3) = float(i);
    }
    f.RowCount = m;
    if (m == 0 || binCount < 1) return;
    std::span<float> table(f.RowData, std::size_t(m) * RowLength);
    std::vector<float>& taken = TakenRowsWork();
    taken.assign(table.begin(), table.end());
    SortRowsByX(m);

    // Halve the bin count until the bins hold the minimum; one bin cannot
    // be halved further.
    int b = binCount;
    int k = Nearest(float(m) / float(b));
    while (0 < k && k < minPerBin && b > 1) {
        b = Nearest(float(b) / 2);
        k = Nearest(float(m) / float(b));
    }
    f.BinCount = b;
    // Row of the last element of bin j; bins past the rows are empty.
    auto lastRow = [&](int j) { return std::clamp(j * k, 1, m); };

    const std::size_t edges = std::size_t(b) + 1;
    Fill(f.XEdges, edges);
    Fill(f.TargetEdges, edges);
    auto xEdges = [&] {
        f.XEdges(1) = Row(1, 1);
        f.XEdges(edges) = Row(m, 1);
        for (int j = 1; j <= b - 1; ++j) f.XEdges(std::size_t(j + 1)) = Row(lastRow(j), 1);
    };
    xEdges();
    // The fitted values do not depend on where equal x stand among
    // themselves when every run of equal x falls in one bin (and y, for
    // mode 1, sorts to the same values whatever their order); otherwise
    // the rows take the order of the insertion passes.
    const bool anyOrder = TiesShareBins(m) && (mode != 1 || ValuesUnambiguous(2, m));
    if (!anyOrder) {
        std::copy(taken.begin(), taken.end(), table.begin());
        SortRecords(table, RowLength, 1, m, -1);
        xEdges();
    }

    switch (mode) {
    case 1:
        if (anyOrder) {
            std::vector<float>& ys = SortedValuesWork();
            SortedItem(2, m, ys);
            f.TargetEdges(1) = ys.front();
            f.TargetEdges(edges) = ys.back();
            for (int j = 1; j <= b - 1; ++j) f.TargetEdges(std::size_t(j + 1)) = ys[std::size_t(lastRow(j) - 1)];
            break;
        }
        SortRecords(table, RowLength, 2, m, -1);
        f.TargetEdges(1) = Row(1, 2);
        f.TargetEdges(edges) = Row(m, 2);
        for (int j = 1; j <= b - 1; ++j) f.TargetEdges(std::size_t(j + 1)) = Row(lastRow(j), 2);
        SortRecords(table, RowLength, 1, m, -1);
        break;
    case 3:
    case 31: TargetQuantileEdges(0, 1); break;
    case 4: TargetQuantileEdges(0, 4.5f); break;
    case 0: TargetQuantileEdges(-2, 2); break;
    default: break;
    }
    ComputeBinMaps();
    ApplyBinMaps(x);
}

} // namespace vek
