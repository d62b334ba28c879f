// The "Ellipsoids" style of the 2D display: each non-hydrogen atom as the
// silhouette of its displacement ellipsoid seen along the viewing axis, with
// the front halves of its three principal ellipses and axes; bonds end on
// the ellipsoid surfaces.
//
// The ellipsoid of an atom is the 50 % probability surface x' U⁻¹ x = c²,
// c = 1.5382, of its Cartesian displacement tensor U_cart = (A N) U (A N)',
// A the orthogonalisation matrix and N = diag(a*, b*, c*) (Grosse-Kunstleve
// & Adams, J. Appl. Cryst. 35 (2002) 477).
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"

namespace vek {

Mat3f SymmetryCodeCartesian(int32_t code) {
    const int32_t op = code / 1000;
    if (op <= 1 || op > SymmetryData.generalPositionCount || op > kMaxGeneralPositions) return Mat3f::Identity();
    const Mat3i& r = SymmetryData.rot(op);
    Mat3f rf;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rf(i, j) = static_cast<float>(r(i, j));
    const Mat3f& m = DisplayOrthMatrix();
    if (m.Determinant() == 0) return Mat3f::Identity();
    return m * rf * m.Inverse();
}

void SymmetryImageTensor(Mat3f& t, int32_t code) {
    const Mat3f c = SymmetryCodeCartesian(code);
    t = c * t * c.Transposed();
}

void SymmetryImageVector(Vec3f& v, int32_t code) { v = SymmetryCodeCartesian(code) * v; }

void RotateTensor(Mat3f& t, const Mat3f& q) { t = q * t * q.Transposed(); }

void RotateTensorToView(Mat3f& t) { RotateTensor(t, Display2D.ViewRotation); }

bool InvertMatrix3(const Mat3f& a, Mat3f& inverse) {
    if (std::fabs(a.Determinant()) < 1e-15f) return false;
    inverse = a.Inverse();
    return true;
}

void InvertOrthogonalisation() { CrystalData.fracMatrixAX = CrystalData.orthMatrixAX.Inverse(); }
void OrthogonalisationFromInverse() { CrystalData.orthMatrixAX = CrystalData.fracMatrixAX.Inverse(); }

namespace {

constexpr float kProbability50 = 1.5382f;
constexpr float kEightPiSquared = 78.956835f;

// Cartesian form C = M R M⁻¹ of the rotation of the item's operator (the
// identity for operator 1 or an operator the symmetry data do not hold).
Mat3f OperatorCartesian(int32_t item) { return SymmetryCodeCartesian(Molcom.McSymmetry(static_cast<std::size_t>(item))); }

// Cartesian displacement tensor of a model atom (Å²).
constexpr double kTwoPiSquaredD = 2.0 * 3.14159265358979323846 * 3.14159265358979323846;

Mat3d CartesianU(int32_t atom) {
    Mat3d u;
    const auto a = static_cast<std::size_t>(atom);
    if (Atomi.AtThermalKind(a) == 1) {
        // Shared terms: beta 11, 2 beta 12, 2 beta 13, beta 22, 2 beta 23,
        // beta 33; beta / 2 pi² is U on the fractional axes, U(ij) a(i)* a(j)*.
        const auto t = [&](std::size_t k) { return static_cast<double>(Atomi.AtAniso(k, a)) / kTwoPiSquaredD; };
        Mat3d uf = Mat3d::FromRows(t(1), t(2) / 2, t(3) / 2, t(2) / 2, t(4), t(5) / 2, t(3) / 2, t(5) / 2, t(6));
        Mat3d m;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) m(i, j) = static_cast<double>(DisplayOrthMatrix()(i, j));
        u = m * uf * m.Transposed();
    } else {
        const double uiso = std::max(std::fabs(static_cast<double>(Atomi.AtBiso(a))), 0.01) / kEightPiSquared;
        u = Mat3d::FromRows(uiso, 0, 0, 0, uiso, 0, 0, 0, uiso);
    }
    return u;
}

} // namespace

bool AtomEllipsoid(int32_t atom, Mat3f& e, std::array<Vec3f, 3>& axes) {
    if (!Atomi.Exists() || atom < 1 || atom > Atomi.Columns()) return false;
    const Mat3d u = CartesianU(atom);
    double values[3];
    Mat3d vectors;
    SymmetricEigen3(u, values, vectors);
    if (!(values[0] > 0 && values[1] > 0 && values[2] > 0)) {
        // Not positive definite: the sphere of the isotropic B stands in.
        const float uiso = std::max(std::fabs(Atomi.AtBiso(static_cast<std::size_t>(atom))), 0.01f) / kEightPiSquared;
        e = Mat3f::Identity();
        for (int i = 1; i <= 3; ++i) e(i, i) = 1.0f / (uiso * kProbability50 * kProbability50);
        axes = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1)};
        return true;
    }
    const double c2 = static_cast<double>(kProbability50) * kProbability50;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0;
            for (int k = 1; k <= 3; ++k) s += vectors(i, k) * vectors(j, k) / (values[k - 1] * c2);
            e(i, j) = static_cast<float>(s);
        }
    for (int k = 1; k <= 3; ++k)
        axes[static_cast<std::size_t>(k - 1)] = Vec3f(static_cast<float>(vectors(1, k)), static_cast<float>(vectors(2, k)),
                                                      static_cast<float>(vectors(3, k)));
    return true;
}

Vec3f EllipsoidSurfacePoint(const Vec3f& v, const Mat3f& e) {
    const float len = std::max(std::sqrt(v.dot(v)), 1e-4f);
    const Vec3f h = v * (1.0f / len);
    const float q = std::max(std::fabs(h.dot(e * h)), 1e-6f);
    return h * (1.0f / std::sqrt(q));
}

// The ellipsoid matrix of a display item in the display frame: its parent's
// matrix turned by the item's operator and by ViewRotation.
bool ItemEllipsoid(int32_t item, Mat3f& ed, std::array<Vec3f, 3>& axes) {
    const int32_t parent = std::abs(Molcom.McParent(static_cast<std::size_t>(item)));
    Mat3f e;
    if (!AtomEllipsoid(parent, e, axes)) return false;
    const Mat3f c = OperatorCartesian(item);
    const Mat3f v = Display2D.ViewRotation * c;
    ed = v * e * v.Transposed();
    for (auto& a : axes) a = v * a;
    return true;
}

void BondEndsOnEllipsoids(int32_t itemA, int32_t itemB, float fA, float fB) {
    auto& d = Display2D;
    const Vec3f ca = ItemXYZ(itemA), cb = ItemXYZ(itemB);
    const auto hydrogen = [](int32_t i) {
        const int32_t s = ItemSpeciesOf(i);
        return s >= 1 && s <= CrystalData.nSpecies && CrystalData.speciesZ(s) == 1;
    };
    Mat3f e;
    std::array<Vec3f, 3> axes;
    if (!hydrogen(itemA) && ItemEllipsoid(itemA, e, axes)) {
        const Vec3f s = EllipsoidSurfacePoint(cb * (1.0f / fB) - ca * (1.0f / fA), e);
        d.BondEnd = {(ca(1) + s(1)) / fA, (ca(2) + s(2)) / fA};
    }
    if (!hydrogen(itemB) && ItemEllipsoid(itemB, e, axes)) {
        const Vec3f s = EllipsoidSurfacePoint(ca * (1.0f / fA) - cb * (1.0f / fB), e);
        d.BondStart = {(cb(1) + s(1)) / fB, (cb(2) + s(2)) / fB};
    }
}

void DrawEllipsoid2D(int32_t item, int32_t x, int32_t y, int32_t colour) {
    auto& d = Display2D;
    Mat3f e;
    std::array<Vec3f, 3> axes;
    if (!ItemEllipsoid(item, e, axes)) return;
    const Vec3f centre = ItemXYZ(item);
    const float f = 1.0f - centre(3) / d.ViewingDistance;
    const auto pixel = [&](const Vec3f& p) {
        return std::array<int32_t, 2>{Nint2D(((centre(1) + p(1)) / f + d.PlotOffsetX) * d.PlotScaleX),
                                      d.DeviceRect[3] - Nint2D(((centre(2) + p(2)) / f + d.PlotOffsetY) * d.PlotScaleY)};
    };
    const auto S = [&](const Vec3f& v) { return EllipsoidSurfacePoint(v, e); };
    // Silhouette: a vector conjugate to the viewing axis and its partner,
    // refined by halving three times to 32 points.
    const Vec3f m = e * Vec3f(0, 0, 1);
    const float mz = std::fabs(m(3)) > 1e-12f ? m(3) : 1e-12f;
    std::array<Vec3f, 33> ring{};
    ring[1] = S(Vec3f(1, 1, -(m(1) + m(2)) / mz));
    ring[9] = S(CrossProduct(m, e * ring[1]));
    ring[17] = ring[1] * -1.0f;
    ring[25] = ring[9] * -1.0f;
    for (int step : {8, 4, 2})
        for (int i = 1; i <= 32; i += step) {
            const int j = i + step > 32 ? 1 : i + step;
            ring[static_cast<std::size_t>(i + step / 2)] = S(ring[static_cast<std::size_t>(i)] + ring[static_cast<std::size_t>(j)]);
        }
    for (int i = 1; i <= 32; ++i) {
        const auto p = pixel(ring[static_cast<std::size_t>(i)]);
        GuiCall.PixelX[static_cast<std::size_t>(i - 1)] = p[0];
        GuiCall.PixelY[static_cast<std::size_t>(i - 1)] = p[1];
    }
    int32_t count = 32;
    DrawPolygon(count, d.BackgroundColour, 1);
    count = 32;
    DrawPolygon(count, colour, 0);
    // Front halves of the principal ellipses and axes.
    for (const Vec3f& v : axes) {
        Vec3f t = S(v);
        const Vec3f c1 = S(CrossProduct(m, v));
        Vec3f c2 = S(CrossProduct(v, e * c1));
        if (c2(3) <= 0) c2 = c2 * -1.0f;
        std::array<Vec3f, 18> half{};
        half[1] = c1;
        half[9] = c2;
        half[17] = c1 * -1.0f;
        for (int step : {8, 4, 2})
            for (int i = 1; i + step <= 17; i += step)
                half[static_cast<std::size_t>(i + step / 2)] =
                    S(half[static_cast<std::size_t>(i)] + half[static_cast<std::size_t>(i + step)]);
        for (int i = 1; i <= 17; ++i) {
            const auto p = pixel(half[static_cast<std::size_t>(i)]);
            GuiCall.PixelX[static_cast<std::size_t>(i - 1)] = p[0];
            GuiCall.PixelY[static_cast<std::size_t>(i - 1)] = p[1];
        }
        count = 17;
        DrawPolygon(count, colour, -1);
        if (t(3) <= 0) t = Vec3f(-t(1), -t(2), t(3));
        const auto tip = pixel(t);
        DrawLine(x, y, tip[0], tip[1], colour);
    }
}

} // namespace vek
