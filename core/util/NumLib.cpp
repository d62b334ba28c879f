// General routines of the numerical library (see NumLib.h).
#include "core/util/NumLib.h"

#include "core/util/NumericalAssert.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace vek {

namespace {
constexpr double Tiny = 1.0e-20;

std::int32_t Size(std::size_t n) { return std::int32_t(n); }
} // namespace

// ---- LU -------------------------------------------------------------------------

void ludcmp(Array2<double>& a, Array1<std::int32_t>& indx, double& d, int& status) {
    status = 0;
    const int n = assert_eq3(Size(a.rows()), Size(a.cols()), Size(indx.size()), "ludcmp");
    // Implicit pivoting: each row weighted by 1 / its largest element.
    std::vector<double> vv(std::size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        double big = 0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(a(i, j)));
        if (big == 0) {
            status = -1;
            return;
        }
        vv[std::size_t(i)] = 1 / big;
    }
    d = 1;
    for (int j = 1; j <= n; ++j) {
        int imax = j;
        double best = -1;
        for (int i = j; i <= n; ++i) {
            const double w = vv[std::size_t(i)] * std::fabs(a(i, j));
            if (w > best) {
                best = w;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 1; k <= n; ++k) std::swap(a(imax, k), a(j, k));
            d = -d;
            vv[std::size_t(imax)] = vv[std::size_t(j)];
        }
        indx(std::size_t(j)) = imax;
        if (a(j, j) == 0) a(j, j) = Tiny;
        for (int i = j + 1; i <= n; ++i) a(i, j) /= a(j, j);
        for (int k = j + 1; k <= n; ++k)
            for (int i = j + 1; i <= n; ++i) a(i, k) -= a(i, j) * a(j, k);
    }
}

void lubksb(const Array2<double>& a, const Array1<std::int32_t>& indx, Array1<double>& b) {
    const int n = assert_eq3(Size(a.rows()), Size(a.cols()), Size(indx.size()), "lubksb");
    assert(b.size() >= std::size_t(n));
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
        const std::size_t ll = std::size_t(indx(std::size_t(i)));
        double sum = b(ll);
        b(ll) = b(std::size_t(i));
        if (ii != 0) {
            for (int j = ii; j <= i - 1; ++j) sum -= a(i, j) * b(std::size_t(j));
        } else if (sum != 0) {
            ii = i;
        }
        b(std::size_t(i)) = sum;
    }
    for (int i = n; i >= 1; --i) {
        double sum = b(std::size_t(i));
        for (int j = i + 1; j <= n; ++j) sum -= a(i, j) * b(std::size_t(j));
        b(std::size_t(i)) = sum / a(i, i);
    }
}

void lu_inverse(const Array2<double>& a, Array2<double>& inverse, int& status) {
    status = 0;
    const std::size_t n = a.cols();
    assert(a.rows() >= n);
    Array2<double> lu(n, n);
    for (std::size_t j = 1; j <= n; ++j)
        for (std::size_t i = 1; i <= n; ++i) lu(i, j) = a(i, j);
    Array1<std::int32_t> indx(n);
    double d = 1;
    ludcmp(lu, indx, d, status);
    if (status != 0) return;
    inverse.assign(n, n, 0.0);
    Array1<double> col(n);
    for (std::size_t j = 1; j <= n; ++j) {
        col.fill(0.0);
        col(j) = 1;
        lubksb(lu, indx, col);
        for (std::size_t i = 1; i <= n; ++i) inverse(i, j) = col(i);
    }
}

// ---- Cholesky ---------------------------------------------------------------------

void choldc(Array2<double>& a, Array1<double>& p, int& status) {
    const int n = assert_eq3(Size(a.rows()), Size(a.cols()), Size(p.size()), "choldc");
    for (int i = 1; i <= n; ++i) {
        double s = a(i, i);
        for (int k = 1; k < i; ++k) s -= a(i, k) * a(i, k);
        if (s < 0) {
            status = 1;
            return;
        }
        p(std::size_t(i)) = std::sqrt(s);
        for (int j = i + 1; j <= n; ++j) {
            double t = a(i, j);
            for (int k = 1; k < i; ++k) t -= a(j, k) * a(i, k);
            a(j, i) = t / p(std::size_t(i));
        }
    }
}

void cholsl(const Array2<double>& a, const Array1<double>& p, const Array1<double>& b, Array1<double>& x) {
    const std::int32_t sizes[] = {Size(a.rows()), Size(a.cols()), Size(p.size()), Size(b.size()), Size(x.size())};
    const int n = assert_eqn(sizes, 5, "cholsl");
    for (int i = 1; i <= n; ++i) {
        double s = b(std::size_t(i));
        for (int k = 1; k < i; ++k) s -= a(i, k) * x(std::size_t(k));
        x(std::size_t(i)) = s / p(std::size_t(i));
    }
    for (int i = n; i >= 1; --i) {
        double s = x(std::size_t(i));
        for (int k = i + 1; k <= n; ++k) s -= a(k, i) * x(std::size_t(k));
        x(std::size_t(i)) = s / p(std::size_t(i));
    }
}

Array2<double> chol_factor_inverse(int n, const Array2<double>& a, const Array1<double>& p) {
    const std::size_t un = std::size_t(std::max(n, 0));
    Array2<double> r(un, un, 0.0);
    for (std::size_t j = 1; j <= un; ++j) {
        r(j, j) = 1 / p(j);
        for (std::size_t i = j + 1; i <= un; ++i) {
            double s = 0;
            for (std::size_t k = j; k < i; ++k) s -= a(i, k) * r(k, j);
            r(i, j) = s / p(i);
        }
    }
    return r;
}

void normal_eq_lsq(const Array2<double>& a, const Array1<double>& b, Array1<double>& x, int& status) {
    status = 0;
    const std::size_t m = a.rows(), n = a.cols();
    assert(b.size() >= m && x.size() >= n);
    Array2<double> nm(n, n, 0.0);
    Array1<double> r(n, 0.0), p(n, 0.0), sol(n, 0.0);
    for (std::size_t j = 1; j <= n; ++j) {
        for (std::size_t i = 1; i <= n; ++i) {
            double s = 0;
            for (std::size_t k = 1; k <= m; ++k) s += a(k, i) * a(k, j);
            nm(i, j) = s;
        }
        double s = 0;
        for (std::size_t k = 1; k <= m; ++k) s += a(k, j) * b(k);
        r(j) = s;
    }
    choldc(nm, p, status);
    if (status != 0) return;
    cholsl(nm, p, r, sol);
    for (std::size_t i = 1; i <= n; ++i) x(i) = sol(i);
}

void augmented_inverse_sp(const Array2<float>& a, Array2<float>& inverse, int n, int& status) {
    const std::size_t un = std::size_t(std::max(n, 0));
    assert(a.rows() >= un && a.cols() >= un);
    Array2<float> g(un, 2 * un, 0.f);
    for (std::size_t i = 1; i <= un; ++i) {
        for (std::size_t j = 1; j <= un; ++j) g(i, j) = a(i, j);
        g(i, un + i) = 1;
    }
    auto fail = [&] {
        std::fputs("Matrix is non - invertible\n", stdout);
        inverse.assign(un, un, 0.f);
        status = -1;
    };
    for (std::size_t k = 1; k <= un; ++k) {
        if (g(k, k) == 0) {
            if (k == un || g(k + 1, k) == 0) return fail();
            for (std::size_t j = 1; j <= 2 * un; ++j) g(k, j) += g(k + 1, j);
        }
        for (std::size_t i = k + 1; i <= un; ++i) {
            const float f = g(i, k) / g(k, k);
            for (std::size_t j = k; j <= 2 * un; ++j) g(i, j) -= f * g(k, j);
        }
    }
    for (std::size_t k = 1; k <= un; ++k)
        if (g(k, k) == 0) return fail();
    for (std::size_t i = 1; i <= un; ++i) {
        const float piv = g(i, i);
        for (std::size_t j = 1; j <= 2 * un; ++j) g(i, j) /= piv;
    }
    for (std::size_t k = un; k >= 2; --k)
        for (std::size_t i = 1; i < k; ++i) {
            const float f = g(i, k);
            for (std::size_t j = 1; j <= 2 * un; ++j) g(i, j) -= f * g(k, j);
        }
    inverse.assign(un, un, 0.f);
    for (std::size_t j = 1; j <= un; ++j)
        for (std::size_t i = 1; i <= un; ++i) inverse(i, j) = g(i, un + j);
    status = 0;
}

// ---- Chebyshev and Ridders ----------------------------------------------------

float cheb_eval(float a, float b, std::span<const float> c, float x) {
    const float y = (2 * x - a - b) / (b - a), y2 = 2 * y;
    float d = 0, dd = 0;
    for (std::size_t j = c.size(); j >= 2; --j) {
        const float sv = d;
        d = y2 * d - dd + c[j - 1];
        dd = sv;
    }
    return y * d - dd + 0.5f * (c.empty() ? 0.f : c[0]);
}

std::vector<float> cheb_fit(float a, float b, int n,
                            const std::function<std::vector<float>(std::span<const float>)>& f) {
    if (n < 1) return {};
    const std::size_t un = std::size_t(n);
    const double bma = 0.5 * (double(b) - double(a)), bpa = 0.5 * (double(b) + double(a));
    std::vector<double> theta(un);
    std::vector<float> xs(un);
    for (std::size_t k = 0; k < un; ++k) {
        theta[k] = std::numbers::pi * (double(k) + 0.5) / n;
        xs[k] = float(std::cos(theta[k]) * bma + bpa);
    }
    const std::vector<float> fv = f(xs);
    assert_eq2(Size(fv.size()), n, "cheb_fit");
    std::vector<float> c(un);
    for (std::size_t j = 0; j < un; ++j) {
        double s = 0;
        for (std::size_t k = 0; k < un; ++k) s += double(fv[k]) * std::cos(double(j) * theta[k]);
        c[j] = float(2.0 / n * s);
    }
    return c;
}

std::vector<float> cheb_deriv(float a, float b, std::span<const float> c) {
    const int n = int(c.size());
    std::vector<float> d(c.size(), 0.f);
    if (n < 2) return d;
    // d(j) = d(j + 2) + 2 j c(j + 1), running separately over the two parities.
    auto temp = [&](int j) { return 2.f * float(j - 1) * c[std::size_t(j - 1)]; };
    float sum = 0;
    for (int j = n - 1; j >= 1; j -= 2) d[std::size_t(j - 1)] = (sum += temp(j + 1));
    sum = 0;
    for (int j = n - 2; j >= 1; j -= 2) d[std::size_t(j - 1)] = (sum += temp(j + 1));
    const float con = 2.f / (b - a);
    for (float& v : d) v *= con;
    return d;
}

float dfridr(const std::function<float(float)>& f, float x, float h, float& err) {
    constexpr int NTab = 10;
    constexpr float Con = 1.4f, Con2 = Con * Con, Safe = 2;
    assert1(h != 0, "dfridr arg");
    float tab[NTab + 1][NTab + 1] = {};
    float fac[NTab] = {};
    fac[1] = Con2;
    for (int j = 2; j < NTab; ++j) fac[j] = fac[j - 1] * Con2;
    float hh = h;
    tab[1][1] = (f(x + hh) - f(x - hh)) / (2 * hh);
    err = std::numeric_limits<float>::max();
    float ans = tab[1][1];
    for (int i = 2; i <= NTab; ++i) {
        hh /= Con;
        tab[1][i] = (f(x + hh) - f(x - hh)) / (2 * hh);
        for (int j = 2; j <= i; ++j) tab[j][i] = (tab[j - 1][i] * fac[j - 1] - tab[j - 1][i - 1]) / (fac[j - 1] - 1);
        int best = 1;
        float bestErr = std::numeric_limits<float>::infinity();
        for (int j = 2; j <= i; ++j) {
            const float e = std::max(std::fabs(tab[j][i] - tab[j - 1][i]), std::fabs(tab[j][i] - tab[j - 1][i - 1]));
            if (e < bestErr) {
                bestErr = e;
                best = j;
            }
        }
        if (bestErr <= err) {
            err = bestErr;
            ans = tab[best][i];
        }
        if (std::fabs(tab[i][i] - tab[i - 1][i - 1]) >= Safe * err) break;
    }
    return ans;
}

// ---- small vector routines ------------------------------------------------------

int first_min_index_sp(std::span<const float> v) {
    if (v.empty()) return 1;
    return int(std::min_element(v.begin(), v.end()) - v.begin()) + 1;
}

int first_max_index_dp(std::span<const double> v) {
    if (v.empty()) return 1;
    return int(std::max_element(v.begin(), v.end()) - v.begin()) + 1;
}

std::vector<float> geometric_series_sp(float first, float q, int n) {
    std::vector<float> r(std::size_t(std::max(n, 0)));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = i == 0 ? first : r[i - 1] * q;
    return r;
}

namespace {
template <class T> std::vector<T> Arith(T first, T d, int n) {
    std::vector<T> r(std::size_t(std::max(n, 0)));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = i == 0 ? first : r[i - 1] + d;
    return r;
}
template <class T> std::vector<T> Running(std::span<const T> v, std::optional<T> start) {
    std::vector<T> r(v.begin(), v.end());
    if (r.empty()) return r;
    r[0] += start.value_or(T(0));
    for (std::size_t i = 1; i < r.size(); ++i) r[i] += r[i - 1];
    return r;
}
} // namespace

std::vector<float> arith_series_sp(float first, float d, int n) { return Arith(first, d, n); }
std::vector<double> arith_series_dp(double first, double d, int n) { return Arith(first, d, n); }
std::vector<std::int32_t> arith_series_int(std::int32_t first, std::int32_t d, int n) { return Arith(first, d, n); }

std::vector<std::int32_t> running_sum_int(std::span<const std::int32_t> v, std::optional<std::int32_t> start) {
    return Running(v, start);
}
std::vector<float> running_sum_sp(std::span<const float> v, std::optional<float> start) { return Running(v, start); }

Array2<double> outer_product_dp(std::span<const double> a, std::span<const double> b) {
    Array2<double> r(a.size(), b.size());
    for (std::size_t j = 1; j <= b.size(); ++j)
        for (std::size_t i = 1; i <= a.size(); ++i) r(i, j) = a[i - 1] * b[j - 1];
    return r;
}

void exchange_int(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }
void exchange_sp(float& a, float& b) { std::swap(a, b); }

void exchange_vec4(std::span<std::uint32_t> a, std::span<std::uint32_t> b) {
    assert_eq2(Size(a.size()), Size(b.size()), "swap");
    std::swap_ranges(a.begin(), a.end(), b.begin());
}

void exchange_vec8(std::span<std::uint64_t> a, std::span<std::uint64_t> b) {
    assert_eq2(Size(a.size()), Size(b.size()), "swap");
    std::swap_ranges(a.begin(), a.end(), b.begin());
}

} // namespace vek
