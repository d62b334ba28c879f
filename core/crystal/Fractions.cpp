// Fractions nearest a real (mediant search) and small numeric routines.
#include "core/crystal/Fractions.h"

#include <algorithm>
#include <cmath>

#include "core/util/Text.h"

namespace vek {

void FractionRecord::SetFromReal(double xIn) {
    if (xIn == 0) {
        SetFraction();
        return;
    }
    const double x = std::fabs(xIn);
    double a = std::floor(x), b = 1, c = std::floor(x) + 1, d = 1;
    for (int guard = 0; guard < 200; ++guard) {
        double lambda = 0;
        if (a != b * x) {
            lambda = (c - x * d) / (b * x - a);
            if (lambda <= 1) {
                std::swap(a, c);
                std::swap(b, d);
            }
        }
        double e = std::fabs(1 - a / (b * x));
        if (e > 1e-5) {
            double t = 10;
            while (e * t < 1) t *= 10;
            e = std::floor(e * t + 0.5) / t;
        }
        if (e <= 1e-5 || lambda == 0) break;
        const double k = lambda > 1 ? std::floor(lambda) : std::floor(1 / lambda);
        c += k * a;
        d += k * b;
        a += c;
        b += d;
    }
    num = static_cast<int>(a);
    den = static_cast<int>(b);
}

std::string FractionRecord::FractionText() const {
    std::string t = num == 0 ? "0" : num == den ? "1" : std::to_string(num) + "/" + std::to_string(den);
    return Padded(t, std::max<std::size_t>(10, t.size()));
}

FractionRecord FractionOfReal(double x) {
    FractionRecord f;
    f.SetFromReal(x);
    return f;
}

std::vector<FractionRecord> FractionsOfReals(const std::vector<float>& x) {
    std::vector<FractionRecord> r;
    for (float v : x) r.push_back(FractionOfReal(v));
    return r;
}

long Gcd(long a, long b) {
    a = std::labs(a);
    b = std::labs(b);
    while (b != 0) {
        const long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

long Lcm(long a, long b) {
    const long g = Gcd(a, b);
    return g == 0 ? 0 : a * b / g;
}

long LcmOfArray(const std::vector<int>& a) {
    if (a.empty()) return 0;
    long l = a[0];
    for (std::size_t i = 1; i < a.size(); ++i) l = Lcm(l, a[i]);
    return l;
}

bool IntSubsetOf(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() < b.size()) return false;
    for (int v : b)
        if (std::find(a.begin(), a.end(), v) == a.end()) return false;
    return true;
}

void RealToNumDen(double x, int& num, int& den) {
    const FractionRecord f = FractionOfReal(x);
    num = f.num;
    den = f.den;
}

FractionRecord ReducedFraction(const FractionRecord& f) {
    const long g = Gcd(f.num, f.den);
    if (g == 0) return f;
    return {static_cast<int>(f.num / g), static_cast<int>(f.den / g)};
}

std::vector<float> CentralDifferences(const std::vector<float>& y) {
    const std::size_t n = y.size();
    std::vector<float> d(n, 0.f);
    if (n < 2) return d;
    d[0] = y[1] - y[0];
    d[n - 1] = y[n - 1] - y[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = (y[i + 1] - y[i - 1]) / 2;
    return d;
}

std::pair<float, float> LineSlopeIntercept(float x1, float y1, float x2, float y2) {
    const float m = (y2 - y1) / (x2 - x1);
    return {m, y1 - m * x1};
}

int LineCoefficients(float x1, float y1, float x2, float y2, float& a, float& b) {
    if (std::fabs(x1 - x2) <= 1.1920929e-7f) {
        a = b = 0;
        return 1;
    }
    a = (y2 - y1) / (x1 - x2);
    b = (x1 * y2 - x2 * y1) / (x1 - x2);
    return 0;
}

float TrapezoidIntegral(const std::vector<float>& x, const std::vector<float>& y, int i1, int i2) {
    if (i2 < i1) return 0.f;
    if (i1 == i2) return y[static_cast<std::size_t>(i1 - 1)];
    float s = 0;
    for (int i = i1 + 1; i <= i2; ++i)
        s += (x[static_cast<std::size_t>(i - 1)] - x[static_cast<std::size_t>(i - 2)]) *
             (y[static_cast<std::size_t>(i - 1)] + y[static_cast<std::size_t>(i - 2)]);
    return s / 2;
}

int NearestIndex(const std::vector<float>& x, float v) {
    const int n = static_cast<int>(x.size());
    if (n == 0) return 0;
    if (v <= x[0]) return 1;
    if (v >= x[static_cast<std::size_t>(n - 1)]) return n;
    int lo = 1, hi = n;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (x[static_cast<std::size_t>(mid - 1)] <= v) lo = mid;
        else hi = mid;
    }
    return v - x[static_cast<std::size_t>(lo - 1)] < x[static_cast<std::size_t>(hi - 1)] - v ? lo : hi;
}

void CropPointList(PointList& list, const float* lower, const float* upper) {
    if (list.empty()) return;
    std::vector<float> x;
    for (const auto& p : list) x.push_back(p.first);
    int i1 = 1, i2 = static_cast<int>(list.size());
    if (lower) {
        i1 = NearestIndex(x, *lower);
        if (x[static_cast<std::size_t>(i1 - 1)] < *lower && i1 < i2) ++i1;
    }
    if (upper) {
        i2 = NearestIndex(x, *upper);
        if (x[static_cast<std::size_t>(i2 - 1)] > *upper && i2 > 1) --i2;
    }
    if (i2 < i1) {
        list.clear();
        return;
    }
    list = PointList(list.begin() + (i1 - 1), list.begin() + i2);
}

void InsertPoint(PointList& list, std::pair<float, float> p, int position) {
    if (position >= 1 && position <= static_cast<int>(list.size())) list.insert(list.begin() + (position - 1), p);
    else list.push_back(p);
}

void InsertPoints(PointList& list, const PointList& points, int position) {
    if (position >= 1 && position <= static_cast<int>(list.size())) list.insert(list.begin() + (position - 1), points.begin(), points.end());
    else list.insert(list.end(), points.begin(), points.end());
}

void DeletePoint(PointList& list, int position) {
    if (position >= 1 && position <= static_cast<int>(list.size())) list.erase(list.begin() + (position - 1));
}

} // namespace vek
