#include "gui/viewer/DrawingPrimitives.h"

#include "gui/viewer/ViewerMath.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

int SphereSlices(int n) {
    if (n < 2) return 0;
    return std::min(n, 239);
}

int CylinderAngleStep(int n) {
    if (n <= 180) return 5;
    return std::max(900 / n, 1);
}

void DrawSphere(int slices, bool textured, double r) {
    const int n = SphereSlices(slices);
    if (n == 0 || r < 0) return;
    std::vector<double> ct(static_cast<std::size_t>(n + 1)), st(ct.size()), cp(ct.size()), sp(ct.size());
    for (int i = 0; i <= n; ++i) {
        const double theta = (i == n ? 0 : i) * 2 * M_PI / n, phi = i * M_PI / n;
        ct[static_cast<std::size_t>(i)] = std::cos(theta);
        st[static_cast<std::size_t>(i)] = std::sin(theta);
        cp[static_cast<std::size_t>(i)] = std::cos(phi);
        sp[static_cast<std::size_t>(i)] = std::sin(phi);
    }
    auto vertex = [&](int i, int j) {
        const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
        const double x = ct[a] * sp[b], y = st[a] * sp[b], z = cp[b];
        glNormal3d(x, y, z);
        glVertex3d(r * x, r * y, r * z);
    };
    if (textured) {
        for (int j = 0; j < n; ++j) {
            glBegin(GL_QUAD_STRIP);
            for (int i = 0; i <= n; ++i) {
                glTexCoord2d(1 - double(i) / n, 1 - double(j + 1) / n);
                vertex(i, j + 1);
                glTexCoord2d(1 - double(i) / n, 1 - double(j) / n);
                vertex(i, j);
            }
            glEnd();
        }
        return;
    }
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(0, 0, 1);
    glVertex3d(0, 0, r);
    for (int i = n; i >= 0; --i) vertex(i, 1);
    glEnd();
    glBegin(GL_TRIANGLE_FAN);
    glNormal3d(0, 0, -1);
    glVertex3d(0, 0, -r);
    for (int i = 0; i <= n; ++i) vertex(i, n - 1);
    glEnd();
    for (int j = 1; j <= n - 2; ++j) {
        glBegin(GL_QUAD_STRIP);
        for (int i = 0; i <= n; ++i) {
            vertex(i, j);
            vertex(i, j + 1);
        }
        glEnd();
    }
}

void DrawCylinderSide(int slices, double radius, double length) {
    const int step = CylinderAngleStep(slices);
    glBegin(GL_QUAD_STRIP);
    for (int a = 0; a <= 360; a += step) {
        const double c = std::cos(a * M_PI / 180), s = std::sin(a * M_PI / 180);
        glNormal3d(c, s, 0);
        glVertex3d(radius * c, radius * s, length);
        glVertex3d(radius * c, radius * s, 0);
    }
    glEnd();
}

void DrawDisc(int slices, double radius, double thickness) {
    DrawCylinderSide(slices, radius, thickness);
    const int step = CylinderAngleStep(slices);
    for (double z : {0.0, thickness}) {
        glBegin(GL_TRIANGLE_FAN);
        glNormal3d(0, 0, z == 0 ? -1 : 1);
        glVertex3d(0, 0, z);
        for (int a = 0; a <= 360; a += step) glVertex3d(radius * std::cos(a * M_PI / 180), radius * std::sin(a * M_PI / 180), z);
        glEnd();
    }
}

void DrawCone(double radius, double height) {
    glBegin(GL_TRIANGLES);
    for (int a = 0; a < 360; a += 5) {
        const double a0 = a * M_PI / 180, a1 = (a + 5) * M_PI / 180;
        glNormal3d(0, 0, 1);
        glVertex3d(0, 0, height);
        glNormal3d(std::cos(a0), std::sin(a0), 0);
        glVertex3d(radius * std::cos(a0), radius * std::sin(a0), 0);
        glNormal3d(std::cos(a1), std::sin(a1), 0);
        glVertex3d(radius * std::cos(a1), radius * std::sin(a1), 0);
    }
    glEnd();
    glRotated(90, 1, 0, 0);
    glBegin(GL_TRIANGLES);
    for (int a = 0; a < 360; a += 5) {
        const double a0 = a * M_PI / 180, a1 = (a + 5) * M_PI / 180;
        glNormal3d(0, -1, 0);
        glVertex3d(0, 0, 0);
        glVertex3d(radius * std::cos(a0), 0, radius * std::sin(a0));
        glVertex3d(radius * std::cos(a1), 0, radius * std::sin(a1));
    }
    glEnd();
}

void DrawArrow3D(double radius, const std::array<double, 3>& start, const std::array<double, 3>& end) {
    Matrix4 frame;
    double length = 0;
    if (!BondFrameMatrix(start, end, {0, 0, 0}, frame, length)) return;
    glPushMatrix();
    glTranslated(start[0], start[1], start[2]);
    glMultMatrixd(frame.data());
    DrawCylinderSide(10, radius, 0.65 * length);
    glTranslated(0, 0, 0.65 * length);
    DrawCone(2 * radius, 0.35 * length);
    glPopMatrix();
}

void DrawShadedCylinder(const float* colour, double radius, const std::array<double, 3>& start,
                        const std::array<double, 3>& end) {
    const std::array<double, 3> d{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (l <= 0) return;
    const auto u = PerpendicularVector(d[0] / l, d[1] / l, d[2] / l);
    std::array<double, 3> w{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const double lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (double& c : w) c /= lw;
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    std::array<std::array<double, 3>, 33> ring{};
    std::array<std::array<float, 4>, 33> colours{};
    for (int k = 0; k <= 32; ++k) {
        const double a = 2 * M_PI * (k % 32) / 32.0;
        for (std::size_t c = 0; c < 3; ++c) ring[static_cast<std::size_t>(k)][c] = radius * (std::sin(a) * w[c] + std::cos(a) * u[c]);
        const auto& n = ring[static_cast<std::size_t>(k)];
        const double nz = mv[2] * n[0] + mv[6] * n[1] + mv[10] * n[2];
        const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double f = colour ? 0.9 * std::max(std::fabs(nz) / (nn > 0 ? nn : 1), 0.1) : 1.0;
        auto& col = colours[static_cast<std::size_t>(k)];
        if (colour) col = {float(colour[0] * f), float(colour[1] * f), float(colour[2] * f), colour[3]};
        else col = {1.0f, 0.85f, 1.0f, 0.5f};
    }
    auto point = [&](int k, const std::array<double, 3>& base) {
        glColor4fv(colours[static_cast<std::size_t>(k)].data());
        const auto& o = ring[static_cast<std::size_t>(k)];
        glVertex3d(base[0] + o[0], base[1] + o[1], base[2] + o[2]);
    };
    for (const auto* base : {&start, &end}) {
        glBegin(GL_TRIANGLE_FAN);
        glVertex3dv(base->data());
        for (int k = 0; k <= 32; ++k) point(k, *base);
        glEnd();
    }
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k <= 32; ++k) {
        point(k, start);
        point(k, end);
    }
    glEnd();
}

void DrawShadedBond(const float* colour, const std::array<double, 3>& start, const std::array<double, 3>& end,
                    double radius) {
    glDisable(GL_LIGHTING);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawShadedCylinder(colour, radius, start, end);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
}

void DrawSmoothSphere(const float* colour, const std::array<double, 3>& centre, double radius) {
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4fv(colour);
    glPushMatrix();
    glTranslated(centre[0], centre[1], centre[2]);
    for (int i = 0; i <= 10; ++i) {
        const double lat0 = ((i - 1) / 10.0 - 0.5) * M_PI, lat1 = (i / 10.0 - 0.5) * M_PI;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= 10; ++j) {
            const double lng = 2 * M_PI * (j - 1) / 10.0;
            for (double lat : {lat0, lat1}) {
                const double x = std::cos(lng) * std::cos(lat), y = std::sin(lng) * std::cos(lat), z = std::sin(lat);
                glNormal3d(x, y, z);
                glVertex3d(radius * x, radius * y, radius * z);
            }
        }
        glEnd();
    }
    glPopMatrix();
}

void SetTranslucentColour(const float* rgb, int mode, float alpha) {
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    glLineWidth(1);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, mode == 1 ? GL_SRC_COLOR : GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace vek
