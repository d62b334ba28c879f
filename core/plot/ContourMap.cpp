#include "core/plot/ContourMap.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Maps.h"
#include "core/data/Molcom.h"
#include "core/data/SymmetryServices.h"
#include "core/data/WorkSets.h"
#include "core/maps/Contouring.h"
#include "core/model/Display2D.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

ContourSettingsBlock ContourSettings;
ContourOutlineBlock ContourOutline;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The point list, allocated on first use (the main window allocates it
// with the graphics area; a run without the window contours all the same).
AllocArray2<float>& Points() {
    auto& c = Contorno;
    if (!c.ContourPoints.allocated()) c.ContourPoints.Allocate(4, ContourSettings.PointListSize);
    return c.ContourPoints;
}

int32_t Capacity() { return static_cast<int32_t>(Points().cols()); }

void SetPoint(int32_t p, const Vec3f& v) {
    auto& a = Points();
    if (p < 1 || p > Capacity()) return;
    for (int k = 1; k <= 3; ++k) a(U(k), U(p)) = v(k);
}

Vec3f PointXYZ(int32_t p) {
    auto& a = Points();
    if (p < 1 || p > Capacity()) return Vec3f(0, 0, 0);
    return Vec3f(a(1, U(p)), a(2, U(p)), a(3, U(p)));
}

// Pixel of a display-frame point as the 2D display maps it.
int32_t PixelX(float x) { return Nint2D((x + Display2D.PlotOffsetX) * Display2D.PlotScaleX); }
int32_t PixelY(float y) { return Display2D.DeviceRect[3] - Nint2D((y + Display2D.PlotOffsetY) * Display2D.PlotScaleY); }

// The cell corners in the order of the outline (a, b, c, origin, a+b,
// a+c, b+c, a+b+c).
constexpr float kCellCorners[8][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0},
                                      {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

int32_t CellCornerIndex(float x, float y, float z) {
    for (int k = 0; k < 8; ++k)
        if (kCellCorners[k][0] == x && kCellCorners[k][1] == y && kCellCorners[k][2] == z) return k + 1;
    return 4;
}

// The fractional position of display entry i: the operator of its
// symmetry code applied to its model atom, with the code's translation.
bool EntryFractional(int32_t i, Vec3f& f) {
    if (!Molcom.Exists() || i < 1 || i > Molcom.MolcomCapacity) return false;
    const int32_t atom = std::abs(Molcom.McParent(U(i)));
    if (atom < 1 || !Atomi.AtPosition.allocated() || atom > static_cast<int32_t>(Atomi.AtPosition.cols())) return false;
    const Vec3f x(Atomi.AtPosition(1, U(atom)), Atomi.AtPosition(2, U(atom)), Atomi.AtPosition(3, U(atom)));
    int32_t code = Molcom.McSymmetry(U(i));
    if (code < 1000) code = 1555;
    const int32_t op = code / 1000;
    int32_t match = -1;
    Vec3f image = x;
    if (op > 1) ApplyOperator(op, x, image, match);
    const int32_t t = code % 1000;
    image(1) += static_cast<float>(t / 100 - 5);
    image(2) += static_cast<float>(t / 10 % 10 - 5);
    image(3) += static_cast<float>(t % 10 - 5);
    f = image;
    return true;
}

// The 10 x 10 grid on the cell face normal to the section axis.
void DrawFaceGrid() {
    const auto& S = ContourSettings;
    const auto& O = ContourOutline;
    static constexpr int32_t pairs[3][2][2] = {{{4, 9}, {7, 6}}, {{1, 8}, {7, 3}}, {{1, 5}, {4, 2}}};
    if (S.SectionAxis < 1 || S.SectionAxis > 3) return;
    const int32_t colour = MessageColours.Word(8);
    for (const auto& pair : pairs[S.SectionAxis - 1]) {
        const int32_t l1 = pair[0], l2 = pair[1];
        const Vec3f a = PointXYZ(O.CellLineStart[U(l1 - 1)]), b = PointXYZ(O.CellLineEnd[U(l1 - 1)]);
        const Vec3f dd = PointXYZ(O.CellLineStart[U(l2 - 1)]), c = PointXYZ(O.CellLineEnd[U(l2 - 1)]);
        const float ax = a(1), ay = a(2), bx = b(1), by = b(2);
        float s1x = 0, s1y = 0, s2x = 0, s2y = 0, step = 0, slope = 0;
        const bool alongX = std::fabs(bx - ax) / 10.0f > 1e-6f;
        if (alongX) {
            step = std::fabs(bx - ax) / 10.0f;
            slope = (by - ay) / (bx - ax);
            if (ax <= bx) s1x = ax, s1y = ay; else s1x = bx, s1y = by;
            if (dd(1) <= c(1)) s2x = dd(1), s2y = dd(2); else s2x = c(1), s2y = c(2);
        } else {
            step = std::fabs(by - ay) / 10.0f;
            if (ay <= by) s1x = ax, s1y = ay; else s1x = bx, s1y = by;
            if (dd(2) <= c(2)) s2x = dd(1), s2y = dd(2); else s2x = c(1), s2y = c(2);
        }
        for (int i = 1; i <= 9; ++i) {
            const float fi = static_cast<float>(i);
            float x1 = s1x, y1 = s1y + fi * step, x2 = s2x, y2 = s2y + fi * step;
            if (alongX) x1 = s1x + fi * step, y1 = s1y + fi * step * slope, x2 = s2x + fi * step, y2 = s2y + fi * step * slope;
            DrawDottedLine(PixelX(x1), PixelY(y1), PixelX(x2), PixelY(y2), colour);
        }
    }
}

// The model limited to the contoured slab and box, with the box edges.
void DrawModelOverContours() {
    auto& S = ContourSettings;
    const auto& O = ContourOutline;
    auto& d = Display2D;
    if (!Molcom.Exists()) return;
    const int32_t na = std::min(d.DisplayAtomCount, Molcom.MolcomCapacity);
    auto radius = [](int32_t i) -> float& { return Molcom.McRadius(U(i)); };
    for (int32_t i = 1; i <= na; ++i)
        if (radius(i) > -10.0f) radius(i) = std::fabs(radius(i));
    if (S.WhicLimit == 3)
        for (int32_t i = AtomCounts.AtomCount + 1; i <= na; ++i)
            if (radius(i) > -10.0f) radius(i) = -std::fabs(radius(i));
    const int32_t axis = std::clamp(S.SectionAxis, 1, 3);
    const int32_t n = MapGrids.MapGrid[U(axis - 1)] > 0 ? MapGrids.MapGrid[U(axis - 1)] : O.ContourGrid[U(axis - 1)];
    if (n > 0) {
        const float fn = static_cast<float>(n);
        const float lo = static_cast<float>(S.FirstSection) / fn - 1.0f / (2.0f * fn);
        const float hi = static_cast<float>(S.LastSection) / fn + 1.0f / (2.0f * fn);
        for (int32_t i = 1; i <= na; ++i) {
            Vec3f f;
            if (!(radius(i) > -10.0f) || !EntryFractional(i, f)) continue;
            float c = f(axis);
            c = c - std::floor(c);
            const bool out = hi > lo ? (c > hi || c < lo) : (hi < c && c < lo);
            if (out) radius(i) = -std::fabs(radius(i));
        }
    }
    if (S.WhicLimit != 3)
        for (int32_t i = 1; i <= na; ++i) {
            Vec3f f;
            if (!(radius(i) > -10.0f) || !EntryFractional(i, f)) continue;
            for (int k = 0; k < 3; ++k) {
                const float a = std::min(O.BoxCornerLow[U(k)], O.BoxCornerHigh[U(k)]);
                const float b = std::max(O.BoxCornerLow[U(k)], O.BoxCornerHigh[U(k)]);
                if (f(k + 1) < a || f(k + 1) > b) radius(i) = -std::fabs(radius(i));
            }
        }
    for (int k = 0; k < 12; ++k) {
        const Vec3f a = PointXYZ(O.BoxEdgeStart[U(k)]), b = PointXYZ(O.BoxEdgeEnd[U(k)]);
        DrawLine(PixelX(a(1)), PixelY(a(2)), PixelX(b(1)), PixelY(b(2)), MessageColours.Word(3));
    }
    const int32_t total = std::min(DisplayItemCount(), Molcom.MolcomCapacity);
    for (int32_t i = 1; i <= total; ++i) Molcom.McOrder(U(i)) = i;
    ProjectDisplayList2D();
    DrawDepthOrdered2D(0, 1);
    // The labels when the display's label switch is on.
    if (d.LabelMode != 0 || d.LabelSelectionActive == 1) DrawAtomLabels2D();
}

} // namespace

std::array<float, 4> ContourPoint(int32_t p) {
    auto& a = Points();
    if (p < 1 || p > Capacity()) return {0, 0, 0, 0};
    return {a(1, U(p)), a(2, U(p)), a(3, U(p)), a(4, U(p))};
}

void ComputeIsoLines() {
    auto& S = ContourSettings;
    auto& O = ContourOutline;
    auto& pts = Points();
    S.ContourPointCount = 0;
    const int32_t nx = O.ContourGrid[0], ny = O.ContourGrid[1], nz = O.ContourGrid[2];
    const auto& L = S.Limits;
    float du = 0, dv = 0, ds = 0, umin = 0, vmin = 0, umax = 0, vmax = 0;
    int32_t code = 0, nSections = 0;
    if (nx > 0 && ny > 0 && nz > 0) switch (S.SectionAxis) {
        case 1:
            du = 1.0f / ny, dv = 1.0f / nz, ds = 1.0f / nx, code = 2, nSections = nx;
            umin = L[2], vmin = L[4], umax = L[3], vmax = L[5];
            break;
        case 2:
            du = 1.0f / nz, dv = 1.0f / nx, ds = 1.0f / ny, code = 3, nSections = ny;
            umin = L[4], vmin = L[0], umax = L[5], vmax = L[1];
            break;
        case 3:
            du = (L[1] - L[0]) / nx, dv = (L[3] - L[2]) / ny, ds = 1.0f / nz, code = 1, nSections = nz;
            umin = L[0], vmin = L[2], umax = L[1], vmax = L[3];
            break;
        default: break;
        }
    int32_t nu = 0, nv = 0;
    if (code != 0 && du > 0 && dv > 0) {
        nu = static_cast<int32_t>((umax - umin) / du + 0.5f) + 1;
        nv = static_cast<int32_t>((vmax - vmin) / dv + 0.5f) + 1;
        // Inverted limits give no grid; a window finer than the lists hold
        // is cut at their length.
        if (umax < umin) nu = 0;
        if (vmax < vmin) nv = 0;
        nu = std::min(nu, ContourLineMax);
        nv = std::min(nv, ContourLineMax);
    }
    const int32_t capacity = std::min(S.IsoLineCapacity, Capacity() - ContourOutlineRoom);
    if (nu >= 1 && nv >= 2 && MapCont.ContourMap.allocated() &&
        MapCont.ContourMap.size() >= static_cast<std::size_t>(nx) * U(ny) * U(nz)) {
        const float ustart = std::trunc(umin / du) * du, vstart = std::trunc(vmin / dv) * dv;
        std::vector<float> ulist(U(nu)), vlist(U(nv));
        for (int32_t i = 1; i <= nu; ++i) ulist[U(i - 1)] = ustart + static_cast<float>(i - 1) * du;
        for (int32_t j = 1; j <= nv; ++j) vlist[U(j - 1)] = vstart + static_cast<float>(j - 1) * dv;
        const std::vector<float> levels(S.Levels.begin(), S.Levels.begin() + std::clamp(S.LevelCount, 0, ContourLevelMax));
        const int32_t k = S.LastSection < S.FirstSection ? nSections - S.FirstSection + 1 + S.LastSection
                                                          : S.LastSection - S.FirstSection + 1;
        Array2<float> section;
        std::vector<float> values(U(nu) * U(nv));
        std::vector<std::array<float, 3>> segments;
        const std::array<float, 4> window{ulist.front(), vlist.front(), ulist.back(), vlist.back()};
        for (int32_t t = 1; t <= k; ++t) {
            const int32_t s = ((S.FirstSection + t - 1) % nSections + nSections) % nSections;
            ResampleMapSection(MapCont.ContourMap.data(), nx, ny, nz, code, s + 1, window, nu, nv, section);
            for (int32_t j = 1; j <= nv; ++j)
                for (int32_t i = 1; i <= nu; ++i) values[U(j - 1) * U(nu) + U(i - 1)] = section(U(i), U(j));
            ShowStatus("Computing iso-lines ...");
            const int32_t before = S.ContourPointCount;
            int32_t count = before, overflow = 0;
            segments.resize(U(before));
            ContourSegments(values, 1, nu, 1, nv, ulist, vlist, levels, count, segments, capacity, overflow);
            const float c = static_cast<float>(s) * ds;
            for (int32_t p = before + 1; p <= count; ++p) {
                const auto& q = segments[U(p - 1)];
                Vec3f v;
                if (S.SectionAxis == 1) v = Vec3f(c, q[0], q[1]);
                else if (S.SectionAxis == 2) v = Vec3f(q[1], c, q[0]);
                else v = Vec3f(q[0], q[1], c);
                SetPoint(p, v);
                pts(4, U(p)) = q[2];
            }
            S.ContourPointCount = count;
            if (overflow < 0) {
                ShowMessage("Warning", "Too many points: reduce limits !!!", 7);
                break;
            }
        }
    }
    // The box outline.
    const int32_t n = S.ContourPointCount;
    const float xl = S.BoxCentre[0] - S.BoxSize[0] / 2, xh = S.BoxCentre[0] + S.BoxSize[0] / 2;
    const float yl = S.BoxCentre[1] - S.BoxSize[1] / 2, yh = S.BoxCentre[1] + S.BoxSize[1] / 2;
    const float zl = S.BoxCentre[2] - S.BoxSize[2] / 2, zh = S.BoxCentre[2] + S.BoxSize[2] / 2;
    const Vec3f box[8] = {{xl, yl, zh}, {xh, yl, zh}, {xh, yh, zh}, {xl, yh, zh},
                          {xl, yl, zl}, {xh, yl, zl}, {xh, yh, zl}, {xl, yh, zl}};
    for (int k = 0; k < 8; ++k) {
        SetPoint(n + k + 1, box[k]);
        pts(4, U(n + k + 1)) = 0;
    }
    O.BoxCornerLow = {box[0](1), box[0](2), box[0](3)};
    O.BoxCornerHigh = {box[6](1), box[6](2), box[6](3)};
    static constexpr int32_t edges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                             {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
    for (int k = 0; k < 12; ++k) {
        O.BoxEdgeStart[U(k)] = n + edges[k][0];
        O.BoxEdgeEnd[U(k)] = n + edges[k][1];
    }
    O.BoxCornerCount = 8;
    S.ContourPointCount = n + 8;
    // The cell outline: corners and the twelve edges.
    const int32_t base = n + 8;
    for (int k = 0; k < 8; ++k) {
        SetPoint(base + k + 1, Vec3f(kCellCorners[k][0], kCellCorners[k][1], kCellCorners[k][2]));
        pts(4, U(base + k + 1)) = 0;
    }
    int32_t lines = 0;
    for (const auto& e : CellEdgeTable) {
        O.CellLineStart[U(lines)] = base + e[0];
        O.CellLineEnd[U(lines)] = base + e[1];
        ++lines;
    }
    // Replicas of the cell where the window leaves the unit cell.
    int32_t last = base + 8;
    const float lo[3] = {static_cast<float>(S.FirstCell[0]), static_cast<float>(S.FirstCell[1]),
                         static_cast<float>(S.FirstCell[2])};
    const float hi[3] = {lo[0] + static_cast<float>(S.CellCount[0]), lo[1] + static_cast<float>(S.CellCount[1]),
                         lo[2] + static_cast<float>(S.CellCount[2])};
    // In-plane corner order of each axis: (y, z), (x, z), (x, y).
    static constexpr float planeCorners[3][4][2] = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}},
                                                    {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
                                                    {{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const bool leaves = side == 0 ? L[U(2 * axis)] < 0.0f : L[U(2 * axis + 1)] > 1.0f;
            if (!leaves || lines + 4 > 36) continue;
            const float plane = side == 0 ? lo[axis] : hi[axis];
            const float face = side == 0 ? 0.0f : 1.0f;
            for (int c = 0; c < 4; ++c) {
                const float p = planeCorners[axis][c][0], q = planeCorners[axis][c][1];
                float r[3] = {0, 0, 0}, f[3] = {0, 0, 0};
                const int a1 = axis == 0 ? 1 : 0, a2 = axis == 2 ? 1 : 2;
                r[axis] = plane, r[a1] = p, r[a2] = q;
                f[axis] = face, f[a1] = p, f[a2] = q;
                ++last;
                SetPoint(last, Vec3f(r[0], r[1], r[2]));
                pts(4, U(last)) = 0;
                O.CellLineStart[U(lines)] = last;
                O.CellLineEnd[U(lines)] = base + CellCornerIndex(f[0], f[1], f[2]);
                ++lines;
            }
        }
    O.ExtraCellLines = lines - 12;
    O.ExtraOutlinePoints = last - (n + 8);
    // Fractional to the display frame.
    const Mat3f& m = DisplayOrthMatrix();
    for (int32_t p = 1; p <= last; ++p) SetPoint(p, m * PointXYZ(p));
    if (S.DisplayOriented == 0) {
        S.ContourViewOn = 0;
        OrientAlongAxis2D(S.SectionAxis + 3);
        S.ContourViewOn = 1;
        const Mat3f& r = Display2D.ViewRotation;
        for (int32_t p = 1; p <= S.ContourPointCount + O.ExtraOutlinePoints; ++p) SetPoint(p, r * PointXYZ(p));
        FitContourView();
    }
}

void FitContourView() {
    const auto& S = ContourSettings;
    const auto& O = ContourOutline;
    auto& d = Display2D;
    const int32_t all = std::min(S.ContourPointCount + O.ExtraOutlinePoints, Capacity());
    const int32_t m = std::min(GuiState.CellToggle != 0 ? all : S.ContourPointCount, all);
    if (m < 1) return;
    Vec3f centre(0, 0, 0);
    for (int32_t p = 1; p <= m; ++p) centre = centre + PointXYZ(p);
    centre = centre * (1.0f / static_cast<float>(m));
    for (int32_t p = 1; p <= all; ++p) SetPoint(p, PointXYZ(p) - centre);
    float xmin = kEmptyLimitLow, ymin = kEmptyLimitLow, xmax = kEmptyLimitHigh, ymax = kEmptyLimitHigh;
    for (int32_t p = 1; p <= m; ++p) {
        const Vec3f v = PointXYZ(p);
        xmin = std::min(xmin, v(1)), xmax = std::max(xmax, v(1));
        ymin = std::min(ymin, v(2)), ymax = std::max(ymax, v(2));
    }
    const Vec3f mid((xmin + xmax) / 2, (ymin + ymax) / 2, 0);
    for (int32_t p = 1; p <= all; ++p) SetPoint(p, PointXYZ(p) - mid);
    xmin -= mid(1), xmax -= mid(1), ymin -= mid(2), ymax -= mid(2);
    // The display's items follow: its cell origin onto the list's.
    if (d.DisplayAtomCount > 0 && Molcom.Exists() && d.DisplayAtomCount + 4 <= Molcom.MolcomCapacity) {
        const Vec3f shift = PointXYZ(S.ContourPointCount + 4) - ItemXYZ(d.DisplayAtomCount + 4);
        const int32_t total = std::min(DisplayItemCount(), Molcom.MolcomCapacity);
        for (int32_t i = 1; i <= total; ++i) SetItemXYZ(i, ItemXYZ(i) + shift);
    }
    // The world window with 1/20 margins, at the aspect of the area.
    const float w = xmax - xmin, h = ymax - ymin;
    xmin -= w / 20, xmax += w / 20, ymin -= h / 20, ymax += h / 20;
    const float pw = static_cast<float>(d.DeviceRect[2] - d.DeviceRect[0]);
    const float ph = static_cast<float>(d.DeviceRect[3] - d.DeviceRect[1]);
    if (!(pw > 0) || !(ph > 0)) return;
    const float r = pw / ph;
    float width = xmax - xmin, height = ymax - ymin;
    if (!(width > 0)) width = 1, xmin -= 0.5f, xmax = xmin + 1;
    if (!(height > 0)) height = 1, ymin -= 0.5f, ymax = ymin + 1;
    if (height * r < width) {
        const float c = (ymin + ymax) / 2;
        height = width / r;
        ymin = c - height / 2, ymax = c + height / 2;
    } else {
        const float c = (xmin + xmax) / 2;
        width = height * r;
        xmin = c - width / 2, xmax = c + width / 2;
    }
    d.ViewWindow = {xmin, ymin, xmax, ymax};
    d.ViewLimits = d.ViewWindow;
    d.PlotScaleX = pw / width;
    d.PlotScaleY = ph / height;
    d.PlotOffsetX = -xmin;
    d.PlotOffsetY = -ymin;
    d.UnitsPerPixelX = width / pw;
    d.UnitsPerPixelY = height / ph;
    d.LastDeviceRect = d.DeviceRect;
}

void DrawContourMap() {
    auto& S = ContourSettings;
    const auto& O = ContourOutline;
    if (S.ContourPointCount < 3) {
        ShowMessage("Warning", "Not enough points to contour. Check level values.", 7);
    } else {
        ClearPlot();
        FitContourView();
        for (int32_t j = 1; j + 1 <= S.ContourPointCount - O.BoxCornerCount; j += 2) {
            const auto a = ContourPoint(j), b = ContourPoint(j + 1);
            const int32_t level = static_cast<int32_t>(a[3]);
            const int32_t slot = ((level - 1) % 5 + 5) % 5 + 1;
            if (slot > S.SlotCount || S.SlotOn[U(slot - 1)] != 1) continue;
            DrawLine(PixelX(a[0]), PixelY(a[1]), PixelX(b[0]), PixelY(b[1]), S.SlotColour[U(slot - 1)]);
        }
    }
    if (S.ModelMode != 0) DrawModelOverContours();
    if (S.GridOn == 1) DrawFaceGrid();
    if (GuiState.CellToggle == 1)
        for (int32_t j = 1; j <= 12 + O.ExtraCellLines && j <= 36; ++j) {
            const Vec3f a = PointXYZ(O.CellLineStart[U(j - 1)]), b = PointXYZ(O.CellLineEnd[U(j - 1)]);
            DrawLine(PixelX(a(1)), PixelY(a(2)), PixelX(b(1)), PixelY(b(2)), MessageColours.Word(20));
        }
}

void ContourAndShow() {
    ComputeIsoLines();
    FitContourView();
    DrawContourMap();
    DrawAxesTriad2D();
    RefreshPlot();
}

} // namespace vek
