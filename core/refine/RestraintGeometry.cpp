#include "core/refine/RestraintGeometry.h"

#include <algorithm>
#include <cmath>

namespace vek {

void CountAtomBonds(std::vector<int32_t>& bonds, std::vector<int32_t>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    const int64_t n = bonds.empty() ? 0 : std::clamp<int64_t>(bonds[0], 0, (static_cast<int64_t>(bonds.size()) - 1) / 3);
    for (int64_t k = 1; k <= n; ++k) {
        int32_t& a = bonds[static_cast<std::size_t>(3 * k - 2)];
        int32_t& b = bonds[static_cast<std::size_t>(3 * k - 1)];
        if (a > b)
            std::swap(a, b);
        for (const int32_t atom : {a, b})
            if (atom >= 1 && static_cast<std::size_t>(atom) <= counts.size())
                ++counts[static_cast<std::size_t>(atom - 1)];
    }
}

float AngleAtAtom(const std::vector<Vec3f>& positions, int i, int j, const Vec3f& point) {
    const Vec3f& centre = positions[static_cast<std::size_t>(j - 1)];
    const Vec3f u = positions[static_cast<std::size_t>(i - 1)] - centre, v = point - centre;
    double dot = 0, uu = 0, vv = 0;
    for (int k = 1; k <= 3; ++k) {
        dot += static_cast<double>(u(k)) * v(k);
        uu += static_cast<double>(u(k)) * u(k);
        vv += static_cast<double>(v(k)) * v(k);
    }
    const double c = std::clamp(dot / std::sqrt(uu * vv), -0.999999, 0.999999);
    return static_cast<float>(std::acos(c) * 180.0 / M_PI);
}

std::vector<std::array<int32_t, 3>> BondAngleTriples(const std::vector<int32_t>& bonds,
                                                     const std::vector<int32_t>& counts, int32_t limit) {
    std::vector<std::array<int32_t, 3>> out;
    const int64_t nb = bonds.empty() ? 0 : std::clamp<int64_t>(bonds[0], 0, (static_cast<int64_t>(bonds.size()) - 1) / 3);
    limit = std::min<int32_t>(limit, static_cast<int32_t>(counts.size()));
    const auto bond = [&](int64_t k, int w) { return bonds[static_cast<std::size_t>(3 * k - 2 + w)]; };
    for (int32_t i = 1; i <= limit; ++i) {
        if (counts[static_cast<std::size_t>(i - 1)] < 1)
            continue;
        for (int64_t k1 = 1; k1 <= nb; ++k1) {
            const int32_t a = bond(k1, 0), b = bond(k1, 1);
            if (a != i && b != i)
                continue;
            const int32_t j = a == i ? b : a;
            if (j < 1 || j > limit || counts[static_cast<std::size_t>(j - 1)] < 2)
                continue;
            for (int64_t k2 = 1; k2 <= nb; ++k2) {
                const int32_t c = bond(k2, 0), e = bond(k2, 1);
                if (c != j && e != j)
                    continue;
                const int32_t k = c == j ? e : c;
                if (k < 1 || k > limit || k <= i)
                    continue;
                out.push_back({i, j, k});
            }
        }
    }
    return out;
}

} // namespace vek
