// Small 3-vectors and 3x3 matrices. Storage is column-major and hidden
// behind m(i, j) with 1-based row i and column j, as the core's Fortran-
// heritage formulas are written.
#pragma once

#include <array>
#include <cmath>

namespace vek {

template <class T> struct Vec3 {
    std::array<T, 3> v{};
    constexpr Vec3() = default;
    constexpr Vec3(T x, T y, T z) : v{x, y, z} {}
    constexpr T& operator()(int i) { return v[i - 1]; }
    constexpr const T& operator()(int i) const { return v[i - 1]; }
    constexpr Vec3 operator+(const Vec3& o) const { return {v[0] + o.v[0], v[1] + o.v[1], v[2] + o.v[2]}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {v[0] - o.v[0], v[1] - o.v[1], v[2] - o.v[2]}; }
    constexpr Vec3 operator*(T s) const { return {v[0] * s, v[1] * s, v[2] * s}; }
    constexpr T dot(const Vec3& o) const { return v[0] * o.v[0] + v[1] * o.v[1] + v[2] * o.v[2]; }
    constexpr bool operator==(const Vec3&) const = default;
};

template <class T> struct Mat3 {
    // a[(j-1)*3 + (i-1)] is row i, column j.
    std::array<T, 9> a{};

    static constexpr Mat3 Identity() {
        Mat3 r;
        r.a[0] = r.a[4] = r.a[8] = T(1);
        return r;
    }
    // Rows given as in a printed matrix.
    static constexpr Mat3 FromRows(T a11, T a12, T a13, T a21, T a22, T a23, T a31, T a32, T a33) {
        Mat3 r;
        r(1, 1) = a11; r(1, 2) = a12; r(1, 3) = a13;
        r(2, 1) = a21; r(2, 2) = a22; r(2, 3) = a23;
        r(3, 1) = a31; r(3, 2) = a32; r(3, 3) = a33;
        return r;
    }
    constexpr T& operator()(int i, int j) { return a[(j - 1) * 3 + (i - 1)]; }
    constexpr const T& operator()(int i, int j) const { return a[(j - 1) * 3 + (i - 1)]; }

    constexpr Mat3 operator*(const Mat3& o) const {
        Mat3 r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                T s = 0;
                for (int k = 1; k <= 3; ++k) s += (*this)(i, k) * o(k, j);
                r(i, j) = s;
            }
        return r;
    }
    // Matrix times column vector.
    constexpr Vec3<T> operator*(const Vec3<T>& x) const {
        Vec3<T> r;
        for (int i = 1; i <= 3; ++i) r(i) = (*this)(i, 1) * x(1) + (*this)(i, 2) * x(2) + (*this)(i, 3) * x(3);
        return r;
    }
    constexpr Mat3 Transposed() const {
        Mat3 r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = (*this)(j, i);
        return r;
    }
    constexpr T Determinant() const {
        const Mat3& m = *this;
        return m(1, 1) * (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) -
               m(1, 2) * (m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1)) +
               m(1, 3) * (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1));
    }
    // Inverse by cofactors; the caller checks the determinant first.
    constexpr Mat3 Inverse() const {
        const Mat3& m = *this;
        const T d = Determinant();
        Mat3 r;
        r(1, 1) = (m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2)) / d;
        r(1, 2) = (m(1, 3) * m(3, 2) - m(1, 2) * m(3, 3)) / d;
        r(1, 3) = (m(1, 2) * m(2, 3) - m(1, 3) * m(2, 2)) / d;
        r(2, 1) = (m(2, 3) * m(3, 1) - m(2, 1) * m(3, 3)) / d;
        r(2, 2) = (m(1, 1) * m(3, 3) - m(1, 3) * m(3, 1)) / d;
        r(2, 3) = (m(1, 3) * m(2, 1) - m(1, 1) * m(2, 3)) / d;
        r(3, 1) = (m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1)) / d;
        r(3, 2) = (m(1, 2) * m(3, 1) - m(1, 1) * m(3, 2)) / d;
        r(3, 3) = (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) / d;
        return r;
    }
    constexpr bool operator==(const Mat3&) const = default;
};

// Row vector times matrix: the image of Miller indices, h' = h R.
template <class T> constexpr Vec3<T> RowTimes(const Vec3<T>& h, const Mat3<T>& m) {
    Vec3<T> r;
    for (int j = 1; j <= 3; ++j) r(j) = h(1) * m(1, j) + h(2) * m(2, j) + h(3) * m(3, j);
    return r;
}

using Vec3f = Vec3<float>;
using Vec3d = Vec3<double>;
using Vec3i = Vec3<int>;
using Mat3f = Mat3<float>;
using Mat3d = Mat3<double>;
using Mat3i = Mat3<int>;

} // namespace vek
