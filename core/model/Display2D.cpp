// State of the 2D structure display, the view window and fit, the turns of
// the view and the display list set-up of the current model.
#include "core/model/Display2D.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/ModelDisplayStart.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"

namespace vek {

Display2DBlock Display2D;
Display2DInputsBlock Display2DInputs;
Display2DHooksBlock Display2DHooks;

void Display2DBlock::Reset() { *this = Display2DBlock{}; }

namespace {

constexpr float kDegToRad = 0.017453294f;
constexpr float kRadToDeg = 57.29578f;

Display2DBlock& D() { return Display2D; }

void EmptyLimits() {
    D().ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
}

bool HaveItem(int32_t i) { return Molcom.Exists() && i >= 1 && i <= Molcom.MolcomCapacity; }

float Perspective(float z) { return 1.0f - z / D().ViewingDistance; }

// Margins and aspect of the limits for a view-change mode (no window change).
void WidenLimits(std::array<float, 4>& l, int32_t mode, float a) {
    if (mode != 2) {
        const float q = mode == 5 ? 4.0f : 20.0f;
        const float dx = (l[2] - l[0]) / q, dy = (l[3] - l[1]) / q;
        l[0] -= dx;
        l[2] += dx;
        l[1] -= dy;
        l[3] += dy;
    }
    const float w = l[2] - l[0], h = l[3] - l[1];
    if (a * h >= w) {
        const float w2 = a * h;
        l[0] -= (w2 - w) / 2;
        l[2] = l[0] + w2;
    } else {
        const float h2 = w / a;
        l[1] -= (h2 - h) / 2;
        l[3] = l[1] + h2;
    }
}

// The 1-Å minimum size of a window for aspect a.
void MinimumSize(float& xmin, float& ymin, float& xmax, float& ymax, float a) {
    if (std::fabs(xmin - xmax) < 1.0f) {
        const float cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
        xmin = cx - 0.5f;
        xmax = cx + 0.5f;
        ymin = cy - 0.5f / a;
        ymax = cy + 0.5f / a;
    }
    if (std::fabs(ymin - ymax) < 1.0f) {
        const float cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
        ymin = cy - 0.5f;
        ymax = cy + 0.5f;
        xmin = cx - a / 2;
        xmax = cx + a / 2;
    }
}

// Plot transform from ViewWindow and the device size.
void TransformFromWindow() {
    auto& d = D();
    const float w = d.ViewWindow[2] - d.ViewWindow[0], h = d.ViewWindow[3] - d.ViewWindow[1];
    d.UnitsPerPixelX = w / static_cast<float>(d.DeviceWidth);
    d.UnitsPerPixelY = h / static_cast<float>(d.DeviceHeight);
    d.PlotScaleX = static_cast<float>(d.DeviceWidth) / w;
    d.PlotScaleY = static_cast<float>(d.DeviceHeight) / h;
    d.PlotOffsetX = -d.ViewWindow[0];
    d.PlotOffsetY = -d.ViewWindow[1];
}

// Refreshes LastDeviceRect, DeviceWidth and DeviceHeight; false when the
// rectangle has no area (no aspect can be taken from it).
bool DeviceSetup() {
    auto& d = D();
    d.LastDeviceRect = d.DeviceRect;
    d.DeviceWidth = d.DeviceRect[2] - d.DeviceRect[0];
    d.DeviceHeight = d.DeviceRect[3] - d.DeviceRect[1];
    return d.DeviceWidth > 0 && d.DeviceHeight > 0;
}

float Aspect() { return static_cast<float>(D().DeviceWidth) / static_cast<float>(D().DeviceHeight); }

bool Fitted(int32_t i) {
    return ItemRadius(i) >= 0 && (ItemSpeciesOf(i) != 0 || D().ShowAllAtoms == 1);
}

// The turn that brings v onto +z, prepared in StepAngle, StepAxis and
// FreeAxes(1).
void PrepareTurnTowardsViewer(const Vec3f& v) {
    auto& d = D();
    const float len = std::sqrt(v.dot(v));
    const float s = len > 0 ? std::sqrt(v(1) * v(1) + v(2) * v(2)) / len : 0.0f;
    const float theta = s >= 0.999f ? 90.0f : std::atan(s / std::sqrt(1 - s * s)) * kRadToDeg;
    d.StepAngle = v(3) >= 0 ? theta : 180.0f - theta;
    d.FreeAxisIndex = 1;
    d.StepAxis = 4;
    d.FreeAxes[0] = Vec3f(v(2), -v(1), 0);
    if (std::fabs(v(1)) < 1e-5f && std::fabs(v(2)) < 1e-5f) d.FreeAxes[0] = Vec3f(v(2), -v(1), 1);
}

} // namespace

int32_t Nint2D(float x) {
    if (!(x == x)) return 0;
    const float lim = 2.0e9f;
    if (x > lim) return static_cast<int32_t>(lim);
    if (x < -lim) return -static_cast<int32_t>(lim);
    return static_cast<int32_t>(std::lround(x));
}

namespace {
// Second-moment tensor eigen-decomposition by Jacobi rotations (double).
void SymmetricEigenArrays(double a[3][3], double values[3], double vectors[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vectors[k][p], vkq = vectors[k][q];
                    vectors[k][p] = c * vkp - s * vkq;
                    vectors[k][q] = s * vkp + c * vkq;
                }
            }
    }
    for (int i = 0; i < 3; ++i) values[i] = a[i][i];
}

} // namespace

void SymmetricEigen3(const Mat3d& t, double values[3], Mat3d& vectors) {
    double a[3][3], v[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = t(i + 1, j + 1);
    SymmetricEigenArrays(a, values, v);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) vectors(i + 1, j + 1) = v[i][j];
}

void SortDrawOrderByDepth(int32_t first, int32_t last, bool nearestFirst) {
    if (!Molcom.Exists() || last <= first) return;
    std::vector<std::pair<float, int32_t>> keyed;
    keyed.reserve(static_cast<std::size_t>(last - first + 1));
    for (int32_t p = first; p <= last; ++p) {
        const int32_t item = Molcom.McOrder(static_cast<std::size_t>(p));
        keyed.push_back({ItemXYZ(item)(3), item});
    }
    if (nearestFirst)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t p = first; p <= last; ++p)
        Molcom.McOrder(static_cast<std::size_t>(p)) = keyed[static_cast<std::size_t>(p - first)].second;
}

// ---------------------------------------------------------------------------
// Display list access

int32_t DisplayItemCount() { return D().DisplayAtomCount + D().ExtraPointCount + 9; }

Vec3f ItemXYZ(int32_t i) {
    if (!HaveItem(i)) return {};
    const auto k = static_cast<std::size_t>(i);
    return {Molcom.McXyz(1, k), Molcom.McXyz(2, k), Molcom.McXyz(3, k)};
}

void SetItemXYZ(int32_t i, const Vec3f& v) {
    if (!HaveItem(i)) return;
    const auto k = static_cast<std::size_t>(i);
    Molcom.McXyz(1, k) = v(1);
    Molcom.McXyz(2, k) = v(2);
    Molcom.McXyz(3, k) = v(3);
}

float ItemRadius(int32_t i) { return HaveItem(i) ? Molcom.McRadius(static_cast<std::size_t>(i)) : -1.0f; }

int32_t ItemSpeciesOf(int32_t i) {
    const auto& s = D().ItemSpecies;
    return i >= 1 && static_cast<std::size_t>(i) <= s.size() ? s[static_cast<std::size_t>(i - 1)] : 0;
}

int32_t ItemColour(int32_t i) { return HaveItem(i) ? Molcom.McColumn13(static_cast<std::size_t>(i)).i() : 0; }

int32_t ItemStyle(int32_t i) { return HaveItem(i) ? Molcom.McColour(static_cast<std::size_t>(i)) : 0; }

bool ItemIsHydrogen(int32_t i) { return D().HydrogenSpeciesIndex != 0 && ItemSpeciesOf(i) == D().HydrogenSpeciesIndex; }

bool ItemIsHiddenHydrogen(int32_t i) { return ItemIsHydrogen(i) && D().ShowHydrogens == 0; }

// ---------------------------------------------------------------------------
// View window, projection and fit

void TransformDisplayList2D(const Mat3f& m, int32_t mode) {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t n = d.DisplayAtomCount, e = d.ExtraPointCount;
    const int32_t total = std::min(DisplayItemCount(), Molcom.MolcomCapacity);
    for (int32_t i = 1; i <= total; ++i) {
        const Vec3f v = m * ItemXYZ(i);
        if (mode == 1) {
            SetItemXYZ(i, v);
        } else if (mode == 2) {
            const float r = ItemRadius(i);
            if (r >= 0 && (i <= n || d.FitExtraPoints > 0)) {
                d.ViewLimits[0] = std::min(d.ViewLimits[0], v(1) - r);
                d.ViewLimits[2] = std::max(d.ViewLimits[2], v(1) + r);
                d.ViewLimits[1] = std::min(d.ViewLimits[1], v(2) - r);
                d.ViewLimits[3] = std::max(d.ViewLimits[3], v(2) + r);
            }
        }
    }
    if (d.DisplayKind == 2 && d.TestAtomCount > 0 && mode == 1) {
        const std::size_t nt = std::min(d.TestModelXYZ.size(), static_cast<std::size_t>(d.TestAtomCount));
        for (std::size_t t = 0; t < nt; ++t) d.TestModelXYZ[t] = m * d.TestModelXYZ[t];
    }
    if (mode == 1) {
        // Sort by increasing z. With hidden items the exchange sort runs, in
        // which the radius tests look at the item numbered by the position;
        // otherwise a stable sort gives the same order of depths.
        const int32_t ne = std::min(n + e, Molcom.MolcomCapacity);
        bool anyHidden = false;
        for (int32_t i = 1; i <= ne && !anyHidden; ++i) anyHidden = ItemRadius(i) < 0;
        if (!anyHidden && ne > 1) {
            SortDrawOrderByDepth(1, ne, false);
        } else {
            for (int32_t i = 1; i < ne; ++i) {
                if (ItemRadius(i) < 0) continue;
                for (int32_t k = i + 1; k <= ne; ++k) {
                    if (ItemRadius(k) < 0) continue;
                    auto& oi = Molcom.McOrder(static_cast<std::size_t>(i));
                    auto& ok = Molcom.McOrder(static_cast<std::size_t>(k));
                    if (ItemXYZ(oi)(3) > ItemXYZ(ok)(3)) std::swap(oi, ok);
                }
            }
        }
    }
    if (d.MapMode == 1 && d.MapPointCount > 0 && mode == 1)
        for (auto& p : d.MapDisplayXYZ) p = m * p;
    if (d.BoxState == 9) {
        const int32_t c = n + e + 9;
        const Vec3f centre = ItemXYZ(c);
        const Vec3f turned = m * centre;
        const Vec3f& keep = mode == 1 ? turned : centre;
        d.BoxCentre = {keep(1), keep(2), keep(3)};
    }
}

void FitViewWindow2D() {
    auto& d = D();
    const int32_t n = d.DisplayAtomCount, e = d.ExtraPointCount;
    const int32_t total = std::min(DisplayItemCount(), Molcom.Exists() ? Molcom.MolcomCapacity : 0);
    if (d.MapMode == 1) {
        if (Display2DHooks.CentreMapSection2D) Display2DHooks.CentreMapSection2D();
        const std::size_t m = static_cast<std::size_t>(std::max(d.MapPointCount, 0));
        if (n >= 1 && m + 4 <= d.MapDisplayXYZ.size()) {
            const Vec3f shift = ItemXYZ(n + 4) - d.MapDisplayXYZ[m + 3];
            for (int32_t i = 1; i <= std::min(n + e, total); ++i) SetItemXYZ(i, ItemXYZ(i) - shift);
        }
        return;
    }
    // Centre of the fitted items' x, y box.
    const int32_t n1 = n > 0 ? n : e;
    float xmin = kEmptyLimitLow, ymin = kEmptyLimitLow, xmax = kEmptyLimitHigh, ymax = kEmptyLimitHigh;
    bool any = false;
    for (int32_t i = 1; i <= std::min(n1, total); ++i) {
        if (!Fitted(i)) continue;
        const Vec3f v = ItemXYZ(i);
        xmin = std::min(xmin, v(1));
        xmax = std::max(xmax, v(1));
        ymin = std::min(ymin, v(2));
        ymax = std::max(ymax, v(2));
        any = true;
    }
    const float cx = any ? (xmin + xmax) / 2 : 0.0f, cy = any ? (ymin + ymax) / 2 : 0.0f;
    d.ModelCentre2D = {cx, cy};
    for (int32_t i = 1; i <= total; ++i) SetItemXYZ(i, ItemXYZ(i) - Vec3f(cx, cy, 0));
    if (d.DisplayKind == 2)
        for (auto& t : d.TestModelXYZ) t = t - Vec3f(cx, cy, 0);
    const int32_t n2 = n > 0 ? (d.FitExtraPoints == 1 ? n + e : n) : e;
    EmptyLimits();
    if (n2 < 1) return;
    for (int32_t i = 1; i <= std::min(n2, total); ++i) {
        if (!Fitted(i)) continue;
        const Vec3f v = ItemXYZ(i);
        const float r = ItemRadius(i), p = Perspective(v(3));
        d.ViewLimits[0] = std::min(d.ViewLimits[0], (v(1) - r) / p);
        d.ViewLimits[2] = std::max(d.ViewLimits[2], (v(1) + r) / p);
        d.ViewLimits[1] = std::min(d.ViewLimits[1], (v(2) - r) / p);
        d.ViewLimits[3] = std::max(d.ViewLimits[3], (v(2) + r) / p);
    }
}

void SetViewWindow2D(int32_t mode) {
    auto& d = D();
    if (!DeviceSetup()) return;
    const float a = Aspect();
    if (mode != 0) {
        WidenLimits(d.ViewLimits, mode, a);
        if (mode == 4) return;
        d.ViewWindow = d.ViewLimits;
    }
    MinimumSize(d.ViewWindow[0], d.ViewWindow[1], d.ViewWindow[2], d.ViewWindow[3], a);
    TransformFromWindow();
}

void ResetView2D() {
    EmptyLimits();
    TransformDisplayList2D(D().ViewRotation, 1);
    FitViewWindow2D();
}

void ZoomView2D(int32_t mode, float percent) {
    auto& d = D();
    d.ViewLimits = d.ViewWindow;
    auto& l = d.ViewLimits;
    const float g = (l[2] - l[0]) * percent / 100, h = (l[3] - l[1]) * percent / 100;
    switch (mode) {
    case 1: l[0] += g; l[2] += g; break;
    case 2: l[0] -= g; l[2] -= g; break;
    case 3: l[1] += h; l[3] += h; break;
    case 4: l[1] -= h; l[3] -= h; break;
    case 5: l[0] -= g; l[2] += g; l[1] -= h; l[3] += h; break;
    case 6: l[0] += g; l[2] -= g; l[1] += h; l[3] -= h; break;
    default: break;
    }
    if (!DeviceSetup()) return;
    std::array<float, 4> w = l;
    MinimumSize(w[0], w[1], w[2], w[3], Aspect());
    d.ViewWindow = w;
    TransformFromWindow();
}

void SetPlotTransform2D(float& xmin, float& ymin, float& xmax, float& ymax, float aspect) {
    auto& d = D();
    MinimumSize(xmin, ymin, xmax, ymax, aspect);
    d.PlotScaleX = static_cast<float>(d.DeviceRect[2] - d.DeviceRect[0]) / (xmax - xmin);
    d.PlotScaleY = static_cast<float>(d.DeviceRect[3] - d.DeviceRect[1]) / (ymax - ymin);
    d.PlotOffsetX = -xmin;
    d.PlotOffsetY = -ymin;
}

void ProjectDisplayList2D() {
    auto& d = D();
    const int32_t n = d.DisplayAtomCount;
    const int32_t total = Molcom.Exists() ? std::min(DisplayItemCount(), Molcom.MolcomCapacity) : 0;
    float sum = 0;
    int32_t count = 0;
    for (int32_t i = 1; i <= total; ++i) {
        const Vec3f v = ItemXYZ(i);
        const float p = Perspective(v(3));
        const float rho = ItemRadius(i) / p * d.PlotScaleX;
        const auto k = static_cast<std::size_t>(i);
        Molcom.McPixel(1, k) = Nint2D((v(1) / p + d.PlotOffsetX) * d.PlotScaleX);
        Molcom.McPixel(2, k) = d.DeviceRect[3] - Nint2D((v(2) / p + d.PlotOffsetY) * d.PlotScaleY);
        Molcom.McPixel(3, k) = Nint2D(rho);
        if (i <= n && rho > 0) {
            sum += rho;
            ++count;
        }
    }
    if (d.DisplayKind == 2 && d.TestAtomCount > 0) {
        d.TestModelPixels.resize(d.TestModelXYZ.size());
        for (std::size_t t = 0; t < d.TestModelXYZ.size(); ++t) {
            const Vec3f& v = d.TestModelXYZ[t];
            const float p = Perspective(v(3));
            d.TestModelPixels[t] = {Nint2D((v(1) / p + d.PlotOffsetX) * d.PlotScaleX),
                                    d.DeviceRect[3] - Nint2D((v(2) / p + d.PlotOffsetY) * d.PlotScaleY)};
        }
    }
    d.MeanAtomPixelRadius = count > 0 && n >= 1 ? sum / static_cast<float>(count) : 0.0f;
}

// ---------------------------------------------------------------------------
// Turning and orienting

void RotateView2D(Mat3f& m) {
    auto& d = D();
    const int k = static_cast<int>(std::lround(d.StepAxis));
    if (k == 0) return;
    const float t = d.StepAngle * kDegToRad, c = std::cos(t), s = std::sin(t);
    Mat3f q;
    switch (k) {
    case 1: q = Mat3f::FromRows(1, 0, 0, 0, c, -s, 0, s, c); break;
    case 2: q = Mat3f::FromRows(c, 0, s, 0, 1, 0, -s, 0, c); break;
    case 3: q = Mat3f::FromRows(c, -s, 0, s, c, 0, 0, 0, 1); break;
    case 4: {
        const int idx = std::clamp(static_cast<int>(std::lround(d.FreeAxisIndex)), 1, 10);
        Vec3f u = d.FreeAxes[static_cast<std::size_t>(idx - 1)];
        float len = std::sqrt(u.dot(u));
        if (std::fabs(len) < 0.001f) len = 0.001f;
        RotationAboutUnitAxis(u * (1.0f / len), c, s, q);
        break;
    }
    default: break; // Q stays zero
    }
    m = q * m;
}

void AxisAngleMatrix(const Vec3f& u0, float angle, Mat3f& q) {
    const float len = std::sqrt(u0.dot(u0));
    RotationAboutUnitAxis(len > 0 ? u0 * (1.0f / len) : u0, std::cos(angle), std::sin(angle), q);
}

void RotationAboutUnitAxis(const Vec3f& u, float c, float s, Mat3f& q) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) q(i, j) = (1 - c) * u(i) * u(j) + (i == j ? c : 0.0f);
    q(1, 2) -= s * u(3);
    q(1, 3) += s * u(2);
    q(2, 1) += s * u(3);
    q(2, 3) -= s * u(1);
    q(3, 1) -= s * u(2);
    q(3, 2) += s * u(1);
}

void ComposeViewRotation2D(const Mat3f& m) {
    const Mat3f product = m * D().ViewRotation;
    D().ViewRotation = product;
}

void TurnView2D(int32_t angle, int32_t axis, Mat3f& m) {
    auto& d = D();
    d.StepAngle = static_cast<float>(angle);
    d.StepAxis = static_cast<float>(std::abs(axis));
    if (axis > 0) m = Mat3f::Identity();
    RotateView2D(m);
    ComposeViewRotation2D(m);
    EmptyLimits();
    TransformDisplayList2D(m, 1);
    if (d.ViewChange != 0) FitViewWindow2D();
}

void OrientAlongAxis2D(int32_t code) {
    auto& d = D();
    const int32_t n = d.DisplayAtomCount;
    // Atoms left out of the axes are lowered by 100 and given back their
    // exact radii afterwards (adding 100 back would round them).
    std::vector<std::pair<int32_t, float>> lowered;
    if (code == 7) {
        const auto sel = static_cast<std::size_t>(std::clamp(d.SelectionCount, 0, static_cast<int32_t>(d.SelectionList.size())));
        for (int32_t i = 1; i <= n && HaveItem(i); ++i) {
            if (std::find(d.SelectionList.begin(), d.SelectionList.begin() + static_cast<std::ptrdiff_t>(sel), i) !=
                d.SelectionList.begin() + static_cast<std::ptrdiff_t>(sel))
                continue;
            lowered.push_back({i, Molcom.McRadius(static_cast<std::size_t>(i))});
            Molcom.McRadius(static_cast<std::size_t>(i)) -= 100.0f;
        }
    }
    const auto restore = [&] {
        for (const auto& [i, r] : lowered) Molcom.McRadius(static_cast<std::size_t>(i)) = r;
    };
    const int32_t c = code == 7 ? 1 : code;
    Vec3f v(0, 0, 0);
    if (c >= 1 && c <= 3) {
        // The axes are taken about the centroid without moving the display.
        std::vector<Vec3f> saved;
        const int32_t total = Molcom.Exists() ? std::min(DisplayItemCount(), Molcom.MolcomCapacity) : 0;
        for (int32_t i = 1; i <= total; ++i) saved.push_back(ItemXYZ(i));
        int32_t used = 0;
        MoleculePrincipalAxes(used, 1);
        for (int32_t i = 1; i <= total; ++i) SetItemXYZ(i, saved[static_cast<std::size_t>(i - 1)]);
        if (used == 0) {
            restore();
            return;
        }
        v = Vec3f(d.PrincipalAxes(1, c), d.PrincipalAxes(2, c), d.PrincipalAxes(3, c));
    } else if (c >= 4 && c <= 6) {
        v = ItemXYZ(n + c - 3) - ItemXYZ(n + 4);
    }
    restore();
    if (code < 8) PrepareTurnTowardsViewer(v);
    if (d.MapMode != 1) {
        Mat3f m;
        OrientView2D(m, code);
    }
}

void OrientView2D(Mat3f& m, int32_t code) {
    auto& d = D();
    const int32_t n = d.DisplayAtomCount;
    m = Mat3f::Identity();
    Mat3f best = Mat3f::Identity();
    RotateView2D(m);
    ComposeViewRotation2D(m);
    TransformDisplayList2D(m, 1);
    FitViewWindow2D();
    const bool device = DeviceSetup();
    const float a = device ? Aspect() : 1.0f;
    WidenLimits(d.ViewLimits, 1, a);
    if (code >= 4 && code <= 6) {
        const int32_t j = code == 4 ? 2 : code == 5 ? 3 : 1;
        const Vec3f w = ItemXYZ(n + j) - ItemXYZ(n + 4);
        float len = std::sqrt(w(1) * w(1) + w(2) * w(2));
        if (!(len > 1e-20f)) len = 1e-20f;
        const float cphi = std::clamp(w(1) / len, -1.0f, 1.0f);
        float phi = std::acos(cphi) * kRadToDeg;
        if (w(2) > 0) phi = -std::fabs(phi);
        d.StepAngle = phi;
        d.StepAxis = 3;
        RotateView2D(best);
        ComposeViewRotation2D(best);
        TransformDisplayList2D(best, 1);
        FitViewWindow2D();
    } else {
        const float r1 = ItemRadius(1);
        float bestValue = std::fabs((d.ViewLimits[2] - d.ViewLimits[0]) / r1);
        d.StepAngle = 0;
        for (int step = 0; step < 18; ++step) {
            d.StepAngle += 10;
            d.StepAxis = 3;
            Mat3f trial = Mat3f::Identity();
            RotateView2D(trial);
            EmptyLimits();
            TransformDisplayList2D(trial, 2);
            WidenLimits(d.ViewLimits, 1, a);
            const float value = std::fabs((d.ViewLimits[2] - d.ViewLimits[0]) / r1);
            if (value < bestValue) {
                best = trial;
                bestValue = value;
            }
        }
        EmptyLimits();
        TransformDisplayList2D(best, 1);
        ComposeViewRotation2D(best);
        FitViewWindow2D();
    }
    SetViewWindow2D(1);
}

// ---------------------------------------------------------------------------
// Display set-up of the current model

const Mat3f& DisplayOrthMatrix() { return CrystalData.orthMatrixAX; }
const Mat3f& DisplayFracMatrix() { return CrystalData.fracMatrixAX; }

void DisplayCellMatrices(const float cell[6], Mat3f& orth, Mat3f& frac) {
    const double r = 3.14159265358979 / 180.0;
    const double a = cell[0], b = cell[1], c = cell[2];
    const double ca = std::cos(cell[3] * r), cb = std::cos(cell[4] * r), cg = std::cos(cell[5] * r);
    const double sa = std::sin(cell[3] * r), sb = std::sin(cell[4] * r), sg = std::sin(cell[5] * r);
    const double cas = std::clamp((cb * cg - ca) / (sb * sg), -1.0, 1.0);
    const double cbs = std::clamp((ca * cg - cb) / (sa * sg), -1.0, 1.0);
    const double v = a * b * c * std::sqrt(std::max(0.0, sa * sa + sb * sb + sg * sg - 2 + 2 * ca * cb * cg));
    const double as = b * c * sa / v, bs = c * a * sb / v, cs = a * b * sg / v;
    Mat3f f;
    f(1, 1) = static_cast<float>(1 / a);
    f(1, 2) = static_cast<float>(-cg / (a * sg));
    f(1, 3) = static_cast<float>(as * cbs);
    f(2, 2) = static_cast<float>(1 / (b * sg));
    f(2, 3) = static_cast<float>(bs * cas);
    f(3, 3) = static_cast<float>(cs);
    frac = f;
    orth = f.Inverse();
}

void InitModelDisplay() {
    auto& d = D();
    // Palette slots by the background (the first palette index is the
    // word the GUI sets to the first configurable colour when it opens).
    const int32_t p = GuiState.OpenedWordA;
    for (int32_t k = 0; k < 5; ++k)
        d.PaletteSlots[static_cast<std::size_t>(k)] = GuiState.BackgroundToggle == 0 ? p + 15 - k : p + 4 + k;
    // The drawing steps and the Cartesian frame of the working cell.
    float cell[6];
    for (int k = 0; k < 6; ++k) cell[k] = CrystalData.cell(k + 1);
    if (cell[0] > 0 && cell[1] > 0 && cell[2] > 0 && cell[3] > 0 && cell[4] > 0 && cell[5] > 0) {
        for (int k = 0; k < 3; ++k) d.DrawingSteps[static_cast<std::size_t>(k)] = std::min(0.5f, 3.0f / cell[k]);
        DisplayCellMatrices(cell, CrystalData.orthMatrixAX, CrystalData.fracMatrixAX);
    }
    d.LatticeLetter = "pabcfir"[std::clamp(latticeType, 1, 7) - 1];
    d.PeakSymbol = "Pk  ";
    d.DisplayOperatorCount = SymmetryData.opCount * (SymmetryData.centro == 1 ? 2 : 1);
    d.HydrogenSpeciesIndex = HydrogenSpecies();
    d.KeepLabelPositions = 0;
    d.SelectionCount = 0;
    d.SelectionList.clear();
    d.PickMarkList.clear();
    d.SelectedLabelList.clear();
    d.ExcludedTailCount = 0;
    d.PackCells = {1, 1, 1};
    d.PackedDisplay = 0;
    // The contour settings start again from the new display: levels,
    // slots in the palette's colours, the world box and its thinnest axis.
    if (ModelDisplayServices.StartContourSettings) ModelDisplayServices.StartContourSettings(ModelDisplayContourStart());
    SendSpeciesLegend();
    if (!Molcom.Exists()) AllocMolcom(1);
    if (Molcom.McOrder.allocated())
        for (std::size_t j = 1; j <= Molcom.McOrder.size(); ++j) Molcom.McOrder(j) = static_cast<int32_t>(j);
    // The contour map starts again with the new model.
    if (Display2DHooks.ContourReset) Display2DHooks.ContourReset();
    if (!Atomi.Exists()) return;
    // Every entry shown in the current style; colours and radii come with
    // the display list.
    const int32_t n = std::clamp(AtomCounts.AtomCount, 0, std::max(0, Molcom.MolcomCapacity - 17));
    for (int32_t i = 1; i <= n && i <= Atomi.Columns(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        Molcom.McColour(k) = d.CurrentStyle;
        Molcom.McLabelShown(k) = 1;
    }
}

void SendSpeciesLegend() {
    auto& d = D();
    if (d.LegendSwitch <= 0) return;
    const int32_t n = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    d.LegendSpeciesCount = n;
    d.LegendAtomicNumbers.assign(static_cast<std::size_t>(n), 0);
    d.LegendCellCounts.assign(static_cast<std::size_t>(n), 0);
    std::string names, symbols;
    for (int32_t s = 1; s <= n; ++s) {
        d.LegendAtomicNumbers[static_cast<std::size_t>(s - 1)] = CrystalData.speciesZ(s);
        d.LegendCellCounts[static_cast<std::size_t>(s - 1)] = CrystalData.speciesInCell(s);
        std::string name = CrystalData.speciesName(s);
        name.resize(12, ' ');
        std::string symbol = CrystalData.speciesSymbol(s);
        symbol.resize(4, ' ');
        symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
        if (s > 1) {
            names += '@';
            symbols += '@';
        }
        names += name;
        symbols += symbol;
    }
    int32_t result = 0;
    DrawCommand(result, GuiOpLegend, names, n, 0);
    for (std::size_t k = 0; k < GuiCall.PixelX.size(); ++k) {
        GuiCall.PixelX[k] = k < d.LegendAtomicNumbers.size() ? d.LegendAtomicNumbers[k] : 0;
        GuiCall.PixelY[k] = k < d.LegendCellCounts.size() ? d.LegendCellCounts[k] : 0;
    }
    result = 0;
    DrawCommand(result, GuiOpLegend, symbols, n, 1);
    d.LegendSwitch = 2;
}

namespace {
// The frame's fractional points, index 1.. (corners 1-8 first).
std::vector<Vec3f> gFramePoints;
} // namespace

const std::vector<Vec3f>& CellFramePoints() { return gFramePoints; }

void AddCellCornerAtoms() {
    auto& d = D();
    d.ExtraPointCount = 0;
    d.ExtraBondCount = 0;
    gFramePoints.clear();
    if (!Molcom.Exists()) return;
    static constexpr float kCorner[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
                                            {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    static constexpr float kPiece = 2.5f; // Å between frame points
    const int32_t n = d.DisplayAtomCount;
    // Nine slots after the frame stay for the view's reference points.
    const int32_t capacity = Molcom.MolcomCapacity - 9;
    const int32_t bondRows = Molcom.MolcomCapacity2;
    d.BondCapacity = bondRows;
    const Mat3f& m = DisplayOrthMatrix();
    auto addPoint = [&](const Vec3f& frac) {
        if (n + d.ExtraPointCount + 1 > capacity) return false;
        ++d.ExtraPointCount;
        const int32_t item = n + d.ExtraPointCount;
        const auto k = static_cast<std::size_t>(item);
        SetItemXYZ(item, m * frac);
        Molcom.McOrder(k) = item;
        Molcom.McLabel.Set(k, "");
        Molcom.McLabelShown(k) = 0;
        Molcom.McColumn13(k).SetInt(5); // the cell-frame colour
        Molcom.McRadius(k) = 0.01f;
        Molcom.McParent(k) = 0;
        Molcom.McSymmetry(k) = 1555;
        if (d.ItemSpecies.size() < k + 9) d.ItemSpecies.resize(k + 9, 0);
        d.ItemSpecies[k - 1] = 0;
        gFramePoints.push_back(frac);
        return true;
    };
    // Reserved bonds fill the bond table from its end backwards.
    auto addBond = [&](int32_t i, int32_t j) {
        const int32_t row = bondRows - d.ExtraBondCount;
        if (row <= d.BondCount + 1) return false;
        const auto r = static_cast<std::size_t>(row);
        Molcom.McBonds(1, r) = i;
        Molcom.McBonds(2, r) = j;
        Molcom.McBonds(3, r) = 0;
        ++d.ExtraBondCount;
        return true;
    };
    bool full = false;
    for (const auto& c : kCorner)
        if (!addPoint(Vec3f(c[0], c[1], c[2]))) {
            full = true;
            break;
        }
    if (!full)
        for (const auto& e : CellEdgeTable) {
            const Vec3f p(kCorner[e[0] - 1][0], kCorner[e[0] - 1][1], kCorner[e[0] - 1][2]);
            const Vec3f q(kCorner[e[1] - 1][0], kCorner[e[1] - 1][1], kCorner[e[1] - 1][2]);
            const Vec3f pq = m * q - m * p;
            const float length = std::sqrt(pq.dot(pq));
            // Points every 2.5 Å strictly inside the edge: the count comes
            // from the length once, so none lands on or beyond the far corner.
            int32_t pieces = length > 1e-3f ? static_cast<int32_t>(std::ceil((length - 1e-3f) / kPiece)) : 1;
            pieces = std::max(pieces, 1);
            int32_t previous = n + e[0];
            for (int32_t k = 1; k < pieces && !full; ++k) {
                const float t = static_cast<float>(k) * kPiece / length;
                if (!addPoint(p + (q - p) * t) || !addBond(previous, n + d.ExtraPointCount)) full = true;
                previous = n + d.ExtraPointCount;
            }
            if (full || !addBond(previous, n + e[1])) {
                full = true;
                break;
            }
        }
    // A blank row below the reserved ones.
    const int32_t blank = bondRows - d.ExtraBondCount;
    if (blank > d.BondCount && blank >= 1)
        for (std::size_t r = 1; r <= 3; ++r) Molcom.McBonds(r, static_cast<std::size_t>(blank)) = 0;
    // Packed cells: the frame repeated over the block of cells shown, as
    // far as the list and the bond table hold it.
    if (d.PackedDisplay != 0 && !full)
        for (int axis = 1; axis <= 3 && !full; ++axis) {
            const int32_t cells = d.PackCells[static_cast<std::size_t>(axis - 1)];
            if (cells <= 1) continue;
            const std::vector<float> shifts = cells == 2 ? std::vector<float>{1.0f} : std::vector<float>{-1.0f, 1.0f};
            const int32_t points = d.ExtraPointCount, bonds = d.ExtraBondCount;
            for (float shift : shifts) {
                const int32_t offset = d.ExtraPointCount;
                for (int32_t k = 1; k <= points && !full; ++k) {
                    Vec3f frac = gFramePoints[static_cast<std::size_t>(k - 1)];
                    frac(axis) += shift;
                    full = !addPoint(frac);
                }
                for (int32_t r = 0; r < bonds && !full; ++r) {
                    const auto row = static_cast<std::size_t>(bondRows - r);
                    full = !addBond(Molcom.McBonds(1, row) + offset, Molcom.McBonds(2, row) + offset);
                }
                if (full) break;
            }
        }
}

// The reserved frame bonds appended after the display bonds in use.
void AppendReservedBonds() {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t rows = Molcom.MolcomCapacity2;
    for (int32_t r = 0; r < d.ExtraBondCount; ++r) {
        if (d.BondCount + 1 >= rows - d.ExtraBondCount + 1) break;
        ++d.BondCount;
        const auto to = static_cast<std::size_t>(d.BondCount), from = static_cast<std::size_t>(rows - r);
        for (std::size_t w = 1; w <= 3; ++w) Molcom.McBonds(w, to) = Molcom.McBonds(w, from);
    }
}

void BuildBondTable(int32_t mode) {
    auto& d = D();
    if (mode != 1) return; // the connectivity through symmetry is the structure model core's
    // The display list of the model with its ellipsoids and the cell frame.
    FillDisplayList(1);
    const int32_t n = d.DisplayAtomCount;
    const bool haveAtoms = n > 0;
    // The frame with its reserved bonds, then the model's bonds between its
    // atoms as display bonds, then the frame bonds after them.
    d.BondCount = 0;
    d.BondCapacity = Molcom.MolcomCapacity2;
    if (haveAtoms && Atomi.AtBondList.allocated()) {
        const int32_t nb = Atomi.AtBondList(1);
        for (int32_t b = 1; b <= nb && 3 * b + 1 <= static_cast<int32_t>(Atomi.AtBondList.size()); ++b) {
            const int32_t i = Atomi.AtBondList(static_cast<std::size_t>(3 * b - 1));
            const int32_t j = Atomi.AtBondList(static_cast<std::size_t>(3 * b));
            const int32_t flag = Atomi.AtBondList(static_cast<std::size_t>(3 * b + 1));
            if (flag < 0 || i < 1 || j < 1 || i > n || j > n || i == j) continue;
            if (d.BondCount >= d.BondCapacity - 2 * d.ExtraBondCount) break;
            ++d.BondCount;
            const auto k = static_cast<std::size_t>(d.BondCount);
            Molcom.McBonds(1, k) = i;
            Molcom.McBonds(2, k) = j;
            Molcom.McBonds(3, k) = 1;
        }
    }
    AppendReservedBonds();
    // The bonds of the asymmetric unit.
    d.AsymBondCount = d.BondCount;
    for (int32_t b = 1; b <= d.BondCount; ++b)
        for (std::size_t r = 1; r <= 3; ++r)
            Molcom.McColumn9(r, static_cast<std::size_t>(b)).SetInt(Molcom.McBonds(r, static_cast<std::size_t>(b)));
    // The nine map-box points stay where the box set-up put them.
}

void MoleculePrincipalAxes(int32_t& n, int32_t mode) {
    auto& d = D();
    n = 0;
    if (mode != 1 || !Molcom.Exists()) return;
    double c[3] = {0, 0, 0};
    for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i) {
        if (ItemRadius(i) <= 0) continue;
        const Vec3f v = ItemXYZ(i);
        for (int k = 0; k < 3; ++k) c[k] += v(k + 1);
        ++n;
    }
    if (n == 0) return;
    for (double& x : c) x /= n;
    double t[3][3] = {};
    for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i) {
        if (ItemRadius(i) <= 0) continue;
        const Vec3f v = ItemXYZ(i);
        const double p[3] = {v(1) - c[0], v(2) - c[1], v(3) - c[2]};
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) t[a][b] += p[a] * p[b] / n;
    }
    double values[3], vectors[3][3];
    SymmetricEigenArrays(t, values, vectors);
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return values[a] < values[b]; });
    for (int k = 0; k < 3; ++k) {
        d.PrincipalValues[static_cast<std::size_t>(k)] = static_cast<float>(values[order[k]]);
        for (int r = 0; r < 3; ++r) d.PrincipalAxes(r + 1, k + 1) = static_cast<float>(vectors[r][order[k]]);
    }
    d.ViewingVector = Vec3f(d.PrincipalAxes(1, 1), d.PrincipalAxes(2, 1), d.PrincipalAxes(3, 1));
    d.AxesCentre = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
    const Vec3f centre(d.AxesCentre[0], d.AxesCentre[1], d.AxesCentre[2]);
    const int32_t total = std::min(DisplayItemCount(), Molcom.MolcomCapacity);
    for (int32_t i = 1; i <= total; ++i) SetItemXYZ(i, ItemXYZ(i) - centre);
}

std::array<float, 6> DrawingTransformOf(const Vec3f& v) {
    const double xy = std::sqrt(static_cast<double>(v(1)) * v(1) + static_cast<double>(v(2)) * v(2));
    const double len = std::sqrt(xy * xy + static_cast<double>(v(3)) * v(3));
    const double s = len > 0 ? std::clamp(xy / len, -1.0, 1.0) : 0.0;
    float tilt = static_cast<float>(std::asin(s) * 57.29577951308232);
    if (v(3) < 0) tilt = -tilt;
    return {tilt, v(2), -v(1), 0.0f, 4.0f, 1.0f};
}

void RebuildDrawingBonds() {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t n = std::min(d.DisplayAtomCount, Molcom.MolcomCapacity);
    const auto codes = static_cast<int32_t>(Atomi.AtCode.size());
    d.BondCount = 0;
    d.BondCapacity = Molcom.MolcomCapacity2;
    auto& list = Atomi.AtBondList;
    const int32_t stored = list.allocated() && list.size() > 0 ? list(1) : 0;
    for (int32_t b = 1; b <= stored && static_cast<std::size_t>(3 * b + 1) <= list.size(); ++b) {
        const int32_t i = list(static_cast<std::size_t>(3 * b - 1)), j = list(static_cast<std::size_t>(3 * b));
        int32_t& order = list(static_cast<std::size_t>(3 * b + 1));
        if (order == 0) order = 1;
        if (i < 1 || j < 1 || i > n || j > n || i > codes || j > codes) continue;
        if (Atomi.AtCode(static_cast<std::size_t>(i)) == 0 || Atomi.AtCode(static_cast<std::size_t>(j)) <= 0) continue;
        if (d.BondCount >= Molcom.MolcomCapacity2 - 2 * d.ExtraBondCount) break;
        ++d.BondCount;
        const auto k = static_cast<std::size_t>(d.BondCount);
        Molcom.McBonds(1, k) = i;
        Molcom.McBonds(2, k) = j;
        // Orders 3-5 (triple, conjugated) are contacts and highlighted bonds
        // to the drawing: they are drawn as single bonds. A negative order
        // (a deleted bond) stays negative and is not drawn.
        Molcom.McBonds(3, k) = order < 0 ? order : (order == 2 ? 2 : 1);
    }
    // The reserved frame bonds after the model's.
    AppendReservedBonds();
    d.AsymBondCount = d.BondCount;
    for (int32_t b = 1; b <= d.BondCount; ++b)
        for (std::size_t r = 1; r <= 3; ++r)
            Molcom.McColumn9(r, static_cast<std::size_t>(b)).SetInt(Molcom.McBonds(r, static_cast<std::size_t>(b)));
}

void InitDrawingAtoms(int32_t mode) {
    auto& d = D();
    if (mode != 99) PrepareTurnTowardsViewer(d.ViewingVector);
    d.DrawingTransform = DrawingTransformOf(d.ViewingVector);
    if (!Molcom.Exists()) return;
    const int32_t ne = std::min(d.DisplayAtomCount + d.ExtraPointCount, Molcom.MolcomCapacity);
    for (int32_t i = 1; i <= ne; ++i) {
        const auto k = static_cast<std::size_t>(i);
        Molcom.McOrder(k) = i;
        if (Molcom.McColumn13(k).i() == 0) Molcom.McColumn13(k).SetInt(4);
        if (std::fabs(Molcom.McRadius(k)) < 0.00001f) Molcom.McRadius(k) = 0.22f;
    }
    if (mode != 2) RebuildDrawingBonds();
}

void InitDrawingWithBonds(int32_t mode) {
    auto& d = D();
    InitDrawingAtoms(mode);
    if (mode != 2 && mode != 3) ShowStatus("Building bond table");
    if (!Molcom.Exists()) return;
    const int32_t n = d.DisplayAtomCount;
    const int32_t cap = Molcom.MolcomCapacity2;
    d.BondCount = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t si = ItemSpeciesOf(i);
        if (si == 0 || si == d.PeakSpecies || si > kMaxSpecies) continue;
        for (int32_t j = i + 1; j <= n; ++j) {
            const int32_t sj = ItemSpeciesOf(j);
            if (sj == 0 || sj == d.PeakSpecies || sj > kMaxSpecies) continue;
            if (d.BondCount >= cap - 2 * d.ExtraBondCount) break;
            const Vec3f v = ItemXYZ(i) - ItemXYZ(j);
            const float dist = std::sqrt(v.dot(v));
            if (dist < CrystalData.BondMin(si, sj) - 0.01f || dist > CrystalData.BondMax(si, sj) + 0.01f) continue;
            ++d.BondCount;
            const auto k = static_cast<std::size_t>(d.BondCount);
            Molcom.McBonds(1, k) = i;
            Molcom.McBonds(2, k) = j;
            Molcom.McBonds(3, k) = 1;
        }
    }
    // The cell frame's bonds after the model's.
    AppendReservedBonds();
    if (mode == 1) {
        d.AsymBondCount = d.BondCount;
        for (int32_t b = 1; b <= d.BondCount; ++b)
            for (std::size_t r = 1; r <= 3; ++r)
                Molcom.McColumn9(r, static_cast<std::size_t>(b)).SetInt(Molcom.McBonds(r, static_cast<std::size_t>(b)));
    }
}

void PackBondCoordinates() {
    // The bond-end table of the display set holds the ends of the bonds for
    // the scene writers; the 2D drawing reads the items themselves.
}

// ---------------------------------------------------------------------------
// Reset of the display for a model

void ResetModelDisplay2D(int32_t style, int32_t keep) {
    auto& d = D();
    auto& in = Display2DInputs;
    // 1. Run flag and a pending map-derived model.
    if (in.RunFlag != 0) {
        d.RunStyleFlag = 1;
    } else {
        d.RunStyleFlag = 0;
        if (in.MapModelSwitch == 0 && d.MapModelPointCount != 0 && Display2DHooks.ModelFromMapPoints)
            Display2DHooks.ModelFromMapPoints();
    }
    // 2-3. Cell metric and symmetry copies.
    SetupCellMetric();
    d.CentroCopy = SymmetryData.centro;
    d.AcentricP1Flag = SymmetryData.crystalSystem == 1 && SymmetryData.centro != 1 ? 1 : 0;
    // 4-6. Style.
    if (style == 1 || style == 3) {
        d.CurrentStyle = style;
    } else {
        if (d.CurrentStyle == 0) d.CurrentStyle = 3;
        d.StyleAccepted = 0;
    }
    if (in.MapModelSwitch == 0 && d.MapModelPointCount != 0) {
        if (Display2DHooks.ModelFromMapPoints) Display2DHooks.ModelFromMapPoints();
        d.CurrentStyle = 1;
    }
    d.ResetStyle = d.CurrentStyle;
    // 7-8. Device and perspective.
    DeviceSetup();
    d.ViewingDistance = kNoPerspective;
    // 9. Display list and bonds.
    BuildBondTable(d.MapModelPointCount != 0 ? 0 : 1);
    // 10-11.
    const float remembered = d.ViewRotation(1, 1);
    if (in.PeakModelCount > 0) d.CurrentStyle = 4;
    // 12. Principal axes; nothing more without atoms.
    int32_t used = 0;
    MoleculePrincipalAxes(used, 1);
    if (used == 0) return;
    // 13. Drawing set-up.
    if (Atomi.Exists() && Atomi.AtBondList.allocated() && Atomi.AtBondList(1) == -1) {
        InitDrawingWithBonds(1);
        PackBondCoordinates();
    } else {
        InitDrawingAtoms(1);
    }
    // 14. View.
    if (remembered < 100.0f) {
        EmptyLimits();
        TransformDisplayList2D(d.ViewRotation, 1);
        FitViewWindow2D();
    } else {
        EmptyLimits();
        d.ViewRotation = Mat3f::Identity();
        Mat3f m;
        OrientView2D(m, d.MapViewCode);
    }
    // 15-20.
    d.ViewChange = 1;
    if (!Molcom.Exists()) return;
    SetEventPumping(0);
    if (keep == 0)
        for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i)
            Molcom.McColour(static_cast<std::size_t>(i)) = d.CurrentStyle;
    DrawModel2D(d.ViewChange);
    SetEventPumping(1);
}

} // namespace vek
