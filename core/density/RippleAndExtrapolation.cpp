#include "core/density/RippleAndExtrapolation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/density/DensityInputs.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

float TruncationRipple(float r) {
    const float d = DensityInputs.EffectiveResolution;
    if (!(d > 0)) return 0;
    const float a = 2.0f * 3.14159265f * r / d;
    if (a <= 0.01f) return 0;
    return 3.0f * (std::sin(a) - a * std::cos(a)) / (a * a * a);
}

void MassimiSecondari(float& max1, float& max2, float& max3) {
    constexpr int kPoints = 1000;
    std::vector<float> x(kPoints + 1), g(kPoints + 1);
    for (int i = 1; i <= kPoints; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(i - 1) * 10.0f / 999.0f;
        g[static_cast<size_t>(i)] = TruncationRipple(x[static_cast<size_t>(i)]);
    }
    int i = 1;
    // One maximum: past a negative lobe, into the positive one, to its top.
    auto search = [&](float& out) {
        while (i <= kPoints && !(g[static_cast<size_t>(i)] < 0)) ++i;
        while (i <= kPoints && !(g[static_cast<size_t>(i)] > 0)) ++i;
        float prev = -99999.0f, prevX = 0;
        for (; i <= kPoints; ++i) {
            if (g[static_cast<size_t>(i)] < prev) {
                out = prevX;
                return;
            }
            prev = g[static_cast<size_t>(i)], prevX = x[static_cast<size_t>(i)];
        }
    };
    search(max1);
    if (max1 > 8.0f) return;
    search(max2);
    if (max2 > 8.0f) return;
    search(max3);
    WriteRecord(6, ListWrite({"Massimi secondari: ", max1, max2, max3}));
}

void FilterExtrapolatedWeights(float fraction, float threshold, const Array1<float>& E, Array1<float>& w,
                               const Array1<float>& s2, int32_t nobs, int32_t ntot) {
    ntot = std::min<int32_t>(ntot, static_cast<int32_t>(std::min({E.size(), w.size(), s2.size()})));
    if (ntot <= nobs) return;
    std::vector<float> buf;
    for (int i = nobs + 1; i <= ntot; ++i)
        if (E(i) > threshold) buf.push_back(w(i));
    if (!buf.empty()) {
        std::sort(buf.begin(), buf.end(), std::greater<float>());
        const int at = std::clamp(static_cast<int>(0.75f * static_cast<float>(buf.size()) + 1.0f), 1, static_cast<int>(buf.size()));
        const float cut = buf[static_cast<size_t>(at - 1)];
        for (int i = nobs + 1; i <= ntot; ++i)
            if (E(i) > threshold && w(i) < cut) w(i) = 0;
    }
    buf.clear();
    for (int i = nobs + 1; i <= ntot; ++i) buf.push_back(w(i));
    std::sort(buf.begin(), buf.end(), std::greater<float>());
    const int pos = static_cast<int>(static_cast<float>(buf.size()) * fraction);
    if (pos >= 1) { // below the first position there is no cut
        const float cut = buf[static_cast<size_t>(std::min(pos, static_cast<int>(buf.size())) - 1)];
        for (int i = nobs + 1; i <= ntot; ++i)
            if (E(i) < threshold && w(i) < cut) w(i) = 0;
    }
    float s2min = std::numeric_limits<float>::max();
    for (size_t i = 1; i <= s2.size(); ++i) s2min = std::min(s2min, s2(i));
    const float dlow = s2min > 0 ? 0.5f / std::sqrt(s2min) : 20.0f;
    const float factor = std::min(dlow, 20.0f) * 0.023f + 0.93f;
    for (int i = nobs + 1; i <= ntot; ++i)
        if (w(i) > 0 && E(i) > 3.0f) w(i) = std::min(w(i) * factor, 1.0f);
}

void MetricFormsFromMatrices() {
    auto& D = CrystalData;
    const Mat3f& M = D.orthMatrixAX;
    const Mat3f& F = D.fracMatrixAX;
    D.orthMatrix4.fill(0.0f);
    D.fracMatrix4.fill(0.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            D.orthMatrix4[static_cast<std::size_t>((j - 1) * 4 + (i - 1))] = M(i, j);
            D.fracMatrix4[static_cast<std::size_t>((j - 1) * 4 + (i - 1))] = F(i, j);
        }
    auto column = [&](int j) { return Vec3f(M(1, j), M(2, j), M(3, j)); };
    auto row = [&](int i) { return Vec3f(F(i, 1), F(i, 2), F(i, 3)); };
    const Vec3f m1 = column(1), m2 = column(2), m3 = column(3);
    const Vec3f r1 = row(1), r2 = row(2), r3 = row(3);
    const float direct[6] = {m1.dot(m1), 2 * m1.dot(m2), 2 * m1.dot(m3), m2.dot(m2), 2 * m2.dot(m3), m3.dot(m3)};
    const float recip[6] = {r1.dot(r1), 2 * r1.dot(r2), 2 * r1.dot(r3), r2.dot(r2), 2 * r2.dot(r3), r3.dot(r3)};
    for (int k = 1; k <= 6; ++k) {
        D.directQuadCoef(k) = direct[k - 1];
        D.recipQuadCoef(k) = recip[k - 1];
    }
}

} // namespace vek
