#include "core/model/RingRegularisation2D.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

using Z = std::size_t;

// The direction of least spread of the points about their centroid.
Vec3f LeastSpreadDirection(const std::array<Vec3f, 6>& p, const Vec3f& c) {
    Mat3d t{};
    for (const Vec3f& q : p) {
        const Vec3f d = q - c;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) t(i, j) += static_cast<double>(d(i)) * static_cast<double>(d(j));
    }
    double values[3];
    Mat3d vectors;
    SymmetricEigen3(t, values, vectors);
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (values[i] < values[k]) k = i;
    return Vec3f(static_cast<float>(vectors(1, k + 1)), static_cast<float>(vectors(2, k + 1)),
                 static_cast<float>(vectors(3, k + 1)));
}

} // namespace

void RegularHexagonPass(std::array<Vec3f, 6>& ring, float length) {
    Vec3f c(0, 0, 0);
    for (const Vec3f& q : ring) c = c + q;
    c = c * (1.0f / 6.0f);
    Vec3f n = LeastSpreadDirection(ring, c);
    const float nn = std::sqrt(n.dot(n));
    if (!(nn > 0)) return;
    n = n * (1.0f / nn);
    const Vec3f a = ring[0];
    const Vec3f ca = c - a;
    const float d = std::sqrt(ca.dot(ca));
    if (!(d > 0)) return;
    const Vec3f centre = a + ca * (length / d);
    Mat3f r;
    RotationAboutUnitAxis(n, 0.5f, std::sqrt(3.0f) / 2.0f, r); // 60 degrees
    Vec3f p = a - centre;
    for (int step = 0; step < 5; ++step) {
        p = r * p;
        const Vec3f corner = p + centre;
        int nearest = -1;
        float best = 9999.0f;
        for (int k = 0; k < 6; ++k) {
            const Vec3f e = ring[Z(k)] - corner;
            const float d2 = e.dot(e);
            if (d2 < best) best = d2, nearest = k;
        }
        if (nearest >= 0) ring[Z(nearest)] = corner;
    }
}

bool RegulariseSixRing(float length) {
    auto& d = Display2D;
    if (!Molcom.Exists() || !Atomi.Exists() || d.SelectionCount < 6 || d.SelectionList.size() < 6 || !(length > 0))
        return false;
    std::array<int32_t, 6> items{};
    for (Z k = 0; k < 6; ++k) {
        const int32_t i = d.SelectionList[k];
        if (i < 1 || i > std::min({d.AsymAtomCount, AtomCounts.AtomCount, Molcom.MolcomCapacity})) return false;
        if (std::find(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(k), i) !=
            items.begin() + static_cast<std::ptrdiff_t>(k))
            return false;
        items[k] = i;
    }
    // The display positions.
    std::array<Vec3f, 6> ring;
    for (Z k = 0; k < 6; ++k) ring[k] = ItemXYZ(items[k]);
    for (int pass = 0; pass < 2; ++pass) RegularHexagonPass(ring, length);
    for (Z k = 0; k < 6; ++k) SetItemXYZ(items[k], ring[k]);
    // The model's atoms, in the display's Cartesian frame of the cell.
    const Mat3f& orth = DisplayOrthMatrix();
    const Mat3f& frac = DisplayFracMatrix();
    for (Z k = 0; k < 6; ++k) {
        const Z a = Z(items[k]);
        ring[k] = orth * Vec3f(Atomi.AtPosition(1, a), Atomi.AtPosition(2, a), Atomi.AtPosition(3, a));
    }
    for (int pass = 0; pass < 2; ++pass) RegularHexagonPass(ring, length);
    for (Z k = 0; k < 6; ++k) {
        const Z a = Z(items[k]);
        const Vec3f f = frac * ring[k];
        for (int c = 1; c <= 3; ++c) Atomi.AtPosition(Z(c), a) = f(c);
        if (a <= d.AtomMarks.size()) d.AtomMarks[a - 1] = 6;
    }
    return true;
}

} // namespace vek
