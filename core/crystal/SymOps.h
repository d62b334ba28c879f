// The one place where symmetry operators act. Positions: x' = R x + t with
// R acting on column vectors of fractional coordinates. Miller indices:
// h' = h R (row vector times R); the phase shift of the image is -2π h·t.
// Translations are compared as integers over 24.
#pragma once

#include <cmath>

#include "core/util/Matrix3.h"

namespace vek {

template <class T, class R> constexpr Vec3<T> ApplyToPosition(const Mat3<R>& rot, const Vec3<T>& t, const Vec3<T>& x) {
    Vec3<T> r;
    for (int i = 1; i <= 3; ++i)
        r(i) = static_cast<T>(rot(i, 1)) * x(1) + static_cast<T>(rot(i, 2)) * x(2) + static_cast<T>(rot(i, 3)) * x(3) + t(i);
    return r;
}

// Image of indices h under the direct-space operator R: h' = h R.
template <class T, class R> constexpr Vec3<T> ImageOfIndex(const Vec3<T>& h, const Mat3<R>& rot) {
    Vec3<T> r;
    for (int j = 1; j <= 3; ++j)
        r(j) = h(1) * static_cast<T>(rot(1, j)) + h(2) * static_cast<T>(rot(2, j)) + h(3) * static_cast<T>(rot(3, j));
    return r;
}

// Phase shift (radians) of the image: -2π h·t.
template <class T> inline T ImagePhaseShift(const Vec3<T>& h, const Vec3<T>& t) {
    return static_cast<T>(-6.283185307179586) * (h(1) * t(1) + h(2) * t(2) + h(3) * t(3));
}

// A fractional translation component in 1/24 units, reduced to 0..23.
inline int TranslationIn24(double t) {
    int n = static_cast<int>(std::lround(t * 24.0)) % 24;
    return n < 0 ? n + 24 : n;
}
inline Vec3i TranslationIn24(const Vec3f& t) { return {TranslationIn24(t(1)), TranslationIn24(t(2)), TranslationIn24(t(3))}; }
inline bool SameTranslation(const Vec3f& a, const Vec3f& b) { return TranslationIn24(a) == TranslationIn24(b); }

} // namespace vek
