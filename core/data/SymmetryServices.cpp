// Operator application with image bookkeeping, and the centring and
// rotation set-up from coded operators.
#include "core/data/SymmetryServices.h"

#include "core/crystal/SymOps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/SymmetryData.h"

namespace vek {

OperatorImagesBlock OperatorImages;

void ApplyOperator(int32_t n, const Vec3f& position, Vec3f& image, int32_t& match) {
    if (n < 1 || n > kMaxGeneralPositions) {
        match = 0;
        return;
    }
    image = ApplyToPosition(SymmetryData.rot(n), SymmetryData.trans(n), position);
    if (match == -1) {
        match = 0;
        return;
    }
    OperatorImagesBlock& im = OperatorImages;
    if (n == 1) {
        const int total = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
        for (int k = 0; k < total; ++k) im.x[k] = im.y[k] = im.z[k] = 0.0f;
    }
    const auto e = static_cast<std::size_t>(n - 1);
    im.x[e] = image(1);
    im.y[e] = image(2);
    im.z[e] = image(3);
    match = 0;
    for (std::size_t m = 0; m < e; ++m) {
        if (std::fabs(im.x[m] - image(1)) < 0.0001f && std::fabs(im.y[m] - image(2)) < 0.0001f &&
            std::fabs(im.z[m] - image(3)) < 0.0001f) {
            match = 1;
            return;
        }
    }
}

void SetCentringAndRotations() {
    static const float third = 0.333333f, twoThirds = 0.666667f;
    static const Vec3f table[7] = {
        Vec3f(0, 0, 0),          Vec3f(0, 0.5f, 0.5f),               Vec3f(0.5f, 0, 0.5f),
        Vec3f(0.5f, 0.5f, 0),    Vec3f(0.5f, 0.5f, 0.5f),            Vec3f(third, twoThirds, twoThirds),
        Vec3f(twoThirds, third, third),
    };
    SymmetryMatricesBlock& sm = SymmetryMatrices;
    const int l = latticeType;
    for (int k = 1; k <= 4; ++k) sm.cenVectors(k) = Vec3f{};
    sm.cenVectors(1) = table[0];
    int count = 1;
    if (l >= 2 && l <= 5) {
        sm.cenVectors(2) = table[l - 1];
        count = 2;
    } else if (l == 6) {
        for (int k = 2; k <= 4; ++k) sm.cenVectors(k) = table[k - 1];
        count = 4;
    } else if (l == 7) {
        sm.cenVectors(2) = table[5];
        sm.cenVectors(3) = table[6];
        count = 3;
    }
    sm.cenCount = count;
    for (int k = 1; k <= 4; ++k) SymmetryData.centringVectors(k) = sm.cenVectors(k);

    const int n = std::clamp(SymmetryData.opCount, 0, kMaxIndependentOps);
    for (int j = 1; j <= n; ++j) {
        Mat3f& m = sm.rotMatrices(j);
        const std::array<int32_t, 6>& code = SymmetryData.compactRot(j);
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) m(r, c) = 0.0f;
            for (int s = 0; s < 2; ++s) {
                const int32_t k = code[static_cast<std::size_t>(2 * (r - 1) + s)];
                if (k != 0 && std::abs(k) <= 3) m(r, std::abs(k)) = k > 0 ? 1.0f : -1.0f;
            }
        }
    }
    SymmetryData.generalPositionCount = (SymmetryData.centro + 1) * count * SymmetryData.opCount;
}

} // namespace vek
