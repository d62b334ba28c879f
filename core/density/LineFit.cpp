#include "core/density/LineFit.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

// Regularised upper incomplete gamma Q(a, x).
double GammaQ(double a, double x) {
    if (x <= 0 || a <= 0) return 1.0;
    const double lnPre = -x + a * std::log(x) - std::lgamma(a);
    if (x < a + 1) {
        double ap = a, sum = 1.0 / a, del = sum;
        for (int k = 0; k < 500; ++k) {
            ap += 1, del *= x / ap, sum += del;
            if (std::fabs(del) < std::fabs(sum) * 1e-12) break;
        }
        return std::clamp(1.0 - sum * std::exp(lnPre), 0.0, 1.0);
    }
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int k = 1; k < 500; ++k) {
        const double an = -k * (k - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-12) break;
    }
    return std::clamp(std::exp(lnPre) * h, 0.0, 1.0);
}

} // namespace

bool FitStraightLine(const float* x, const float* y, int n, const float* sig, int weighted, float& a, float& b,
                     float& sigA, float& sigB, float& chi2, float& q) {
    a = b = sigA = sigB = chi2 = 0;
    q = 1;
    if (n <= 0) return false;
    double sx = 0, sy = 0, ss = 0;
    for (int i = 0; i < n; ++i) {
        const double w = weighted != 0 ? 1.0 / (double(sig[i]) * sig[i]) : 1.0;
        ss += w, sx += w * x[i], sy += w * y[i];
    }
    if (n < 3) {
        a = static_cast<float>(sy / ss);
        return false;
    }
    const double sxoss = sx / ss;
    double st2 = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
        const double w = weighted != 0 ? 1.0 / sig[i] : 1.0;
        const double t = (x[i] - sxoss) * w;
        st2 += t * t;
        bb += t * y[i] * w;
    }
    if (st2 <= 0) { // every x alike: no slope
        a = static_cast<float>(sy / ss);
        return false;
    }
    bb /= st2;
    const double aa = (sy - sx * bb) / ss;
    double sa = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss), sb = std::sqrt(1.0 / st2);
    double c2 = 0;
    for (int i = 0; i < n; ++i) {
        const double r = (y[i] - aa - bb * x[i]) / (weighted != 0 ? sig[i] : 1.0);
        c2 += r * r;
    }
    if (weighted == 0) {
        const double f = std::sqrt(c2 / (n - 2));
        sa *= f, sb *= f;
    } else {
        q = static_cast<float>(GammaQ(0.5 * (n - 2), 0.5 * c2));
    }
    a = static_cast<float>(aa), b = static_cast<float>(bb);
    sigA = static_cast<float>(sa), sigB = static_cast<float>(sb), chi2 = static_cast<float>(c2);
    return true;
}

void LinearInterpClamped(float x, float x1, float x2, float& y, float y1, float y2) {
    if (std::fabs(x - x1) < 0.001f || x2 == x1) {
        y = y1;
        return;
    }
    y = y1 + (y2 - y1) * (x - x1) / (x2 - x1);
    y = std::clamp(y, std::min(y1, y2), std::max(y1, y2));
}

void LuBackSubstitution(const Array2<float>& a, int n, int /*np*/, const Array1<int>& indx, Array1<float>& b) {
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        const int l = indx(i);
        float sum = b(l);
        b(l) = b(i);
        if (k != 0) {
            for (int j = k; j <= i - 1; ++j) sum -= a(i, j) * b(j);
        } else if (sum != 0) {
            k = i;
        }
        b(i) = sum;
    }
    for (int i = n; i >= 1; --i) {
        float sum = b(i);
        for (int j = i + 1; j <= n; ++j) sum -= a(i, j) * b(j);
        b(i) = sum / a(i, i);
    }
}

} // namespace vek
