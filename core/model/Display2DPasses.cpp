// The "Rods" and "Van der Waals" styles of the 2D display: shaded rods and
// balls rendered into the depth-buffered picture of the drawing service,
// which keeps the nearest surface at every pixel.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

constexpr float kNoBondRadius = 0.081111096f;

Display2DBlock& D() { return Display2D; }
int32_t Px(int32_t i) { return Molcom.McPixel(1, static_cast<std::size_t>(i)); }
int32_t Py(int32_t i) { return Molcom.McPixel(2, static_cast<std::size_t>(i)); }
int32_t Bond(int r, int32_t b) { return Molcom.McBonds(static_cast<std::size_t>(r), static_cast<std::size_t>(b)); }

float BondLength(int32_t b) {
    const Vec3f v = ItemXYZ(Bond(1, b)) - ItemXYZ(Bond(2, b));
    return std::sqrt(v.dot(v));
}

// A shaded stick between the pixels of items i and j.
void Stick(int32_t i, int32_t j, int32_t di, int32_t dj, int32_t range, int32_t countJ, int32_t countI,
           int32_t thin, int32_t halfWidth, int32_t ci, int32_t cj) {
    auto& x = GuiCall.PixelX;
    auto& y = GuiCall.PixelY;
    x[0] = Px(i);
    y[0] = Py(i);
    x[1] = Px(j);
    y[1] = Py(j);
    x[2] = di;
    x[3] = dj;
    x[4] = range;
    x[5] = countJ;
    x[6] = countI;
    DrawShadedStick(thin, halfWidth, ci, cj);
}

void Ball(int32_t k, int32_t depth, int32_t radius, int32_t range, int32_t lx, int32_t ly) {
    GuiCall.PixelX[4] = range;
    DrawShadedBall(Px(k), Py(k), depth, radius, ItemColour(k), lx, ly);
}

bool SpeciesVisible(int32_t k) { return ItemSpeciesOf(k) != 0 || D().ShowAllAtoms != 0; }

} // namespace

void DrawRods2D(int32_t clear) {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t na = d.DisplayAtomCount;
    const int32_t ne = std::min(na + d.ExtraPointCount, Molcom.MolcomCapacity);
    DepthPictureControl(1);
    // 1. Rod radius from the mean bond between shown atoms.
    float sum = 0;
    int32_t count = 0;
    for (int32_t b = 1; b <= d.BondCount; ++b) {
        const int32_t i = Bond(1, b), j = Bond(2, b);
        if (Bond(3, b) <= 0 || i < 1 || j < 1 || i > na || j > na) continue;
        if (!(ItemRadius(i) > 0 && ItemRadius(j) > 0)) continue;
        sum += BondLength(b);
        ++count;
    }
    const float rho = count > 0 ? sum / static_cast<float>(count) / 6.0f : kNoBondRadius;
    int32_t w = Nint2D(rho * d.PlotScaleX);
    w -= w % 2;
    w = std::min(w, 32);
    // 2. Depth range of the shown items.
    const int32_t nz = d.FitExtraPoints != 0 ? ne : na;
    float zmin = 1e30f, zmax = -1e30f;
    for (int32_t i = 1; i <= nz; ++i) {
        if (!(ItemRadius(i) > 0)) continue;
        zmin = std::min(zmin, ItemXYZ(i)(3));
        zmax = std::max(zmax, ItemXYZ(i)(3));
    }
    if (zmin > zmax) zmin = zmax = 0;
    const float zb = zmin - 0.01f >= 0 ? (zmin - 0.01f) * 0.9f : (zmin - 0.01f) * 1.1f;
    const int32_t range = Nint2D((zmax + 0.01f - zb) * d.PlotScaleX / 6);
    const auto depth = [&](int32_t i) { return Nint2D((ItemXYZ(i)(3) - zb) * d.PlotScaleX / 6); };
    // 3-4. Order, bond counts, depth sort of the atoms (farthest first).
    std::vector<int32_t> bonds(static_cast<std::size_t>(ne + 1), 0), drawn(static_cast<std::size_t>(ne + 1), 0);
    for (int32_t i = 1; i <= ne; ++i) Molcom.McOrder(static_cast<std::size_t>(i)) = i;
    for (int32_t b = 1; b <= d.BondCount; ++b) {
        if (Bond(3, b) < 0) continue;
        for (int r = 1; r <= 2; ++r)
            if (Bond(r, b) >= 1 && Bond(r, b) <= na) ++bonds[static_cast<std::size_t>(Bond(r, b))];
    }
    SortDrawOrderByDepth(1, na, false);
    if (clear == 1) ClearPlot();
    // 6. Cell edges.
    if (d.FitExtraPoints == 1 && d.ExtraPointCount >= 8)
        for (const auto& e : CellEdgeTable) {
            const int32_t i = na + e[0], j = na + e[1];
            Stick(i, j, depth(i), depth(j), range, GuiCall.PixelX[5], GuiCall.PixelX[6], 0, 1, ItemColour(i),
                  ItemColour(j));
        }
    // 7. Bonds from their farther end.
    for (int32_t p = 1; p <= na; ++p) {
        const int32_t k = Molcom.McOrder(static_cast<std::size_t>(p));
        if (!(ItemRadius(k) > 0) || !SpeciesVisible(k) || ItemIsHiddenHydrogen(k)) continue;
        for (int32_t b = 1; b <= d.BondCount; ++b) {
            const int32_t i = Bond(1, b), j = Bond(2, b), kind = Bond(3, b);
            if (kind < 0 || (k != i && k != j) || i < 1 || j < 1 || i > ne || j > ne) continue;
            const int32_t other = k == i ? j : i;
            if (ItemXYZ(other)(3) > ItemXYZ(k)(3)) continue;
            if (!(ItemRadius(i) > 0 && ItemRadius(j) > 0) || ItemIsHiddenHydrogen(i) || ItemIsHiddenHydrogen(j)) continue;
            const int32_t ci = kind == 4 ? MessageColours.Word(15) : ItemColour(i);
            const int32_t cj = kind == 4 ? MessageColours.Word(15) : ItemColour(j);
            Stick(i, j, depth(i), depth(j), range, bonds[static_cast<std::size_t>(j)], bonds[static_cast<std::size_t>(i)],
                  kind == 3 ? 1 : 0, kind == 4 ? 3 : w, ci, cj);
            drawn[static_cast<std::size_t>(i)] = drawn[static_cast<std::size_t>(j)] = 1;
        }
    }
    // 8. Atoms without a drawn bond as balls of the rod radius.
    for (int32_t p = 1; p <= na; ++p) {
        const int32_t k = Molcom.McOrder(static_cast<std::size_t>(p));
        if (!(ItemRadius(k) > 0) || drawn[static_cast<std::size_t>(k)] != 0) continue;
        if (ItemSpeciesOf(k) == d.PeakSpecies || ItemIsHiddenHydrogen(k)) continue;
        Ball(k, depth(k), w, range, 0, 0);
    }
    DepthPictureControl(0);
}

void DrawSpheres2D(int32_t clear) {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t na = d.DisplayAtomCount;
    const int32_t ne = std::min(na + d.ExtraPointCount, Molcom.MolcomCapacity);
    DepthPictureControl(1);
    const auto sphereRadius = [](int32_t s) {
        return s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesContactRadius(s) : 0.0f;
    };
    // 1. Cell-edge half width.
    float sum = 0;
    int32_t count = 0;
    for (int32_t b = 1; b <= d.BondCount; ++b)
        if (Bond(3, b) > 0) {
            sum += BondLength(b);
            ++count;
        }
    const float rhoEdge = count > 0 ? 0.25f * sum / static_cast<float>(count) : kNoBondRadius;
    // 2. Refit so that the spheres fit.
    if (d.ViewChange != 0 && d.DeviceRect[2] > d.DeviceRect[0] && d.DeviceRect[3] > d.DeviceRect[1]) {
        d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
        FitViewWindow2D();
        float rmax = 0;
        for (int32_t s = 1; s <= CrystalData.nSpecies; ++s) rmax = std::max(rmax, sphereRadius(s));
        auto& l = d.ViewLimits;
        l[0] -= rmax;
        l[1] -= rmax;
        l[2] += rmax;
        l[3] += rmax;
        SetViewWindow2D(1);
        ProjectDisplayList2D();
    }
    const int32_t h = Nint2D(rhoEdge * d.PlotScaleX) / 2;
    // 3. Order and depth range over all items.
    const int32_t nz = d.FitExtraPoints != 0 ? ne : na;
    float zmin = 1e30f, zmax = -1e30f;
    for (int32_t i = 1; i <= nz; ++i) {
        Molcom.McOrder(static_cast<std::size_t>(i)) = i;
        zmin = std::min(zmin, ItemXYZ(i)(3));
        zmax = std::max(zmax, ItemXYZ(i)(3));
    }
    if (zmin > zmax) zmin = zmax = 0;
    const float zb = zmin >= 0 ? zmin * 0.9f : zmin * 1.1f;
    const int32_t range = Nint2D((zmax - zb) * d.PlotScaleX);
    const auto depth = [&](int32_t i) { return Nint2D((ItemXYZ(i)(3) - zb) * d.PlotScaleX); };
    if (clear == 1) ClearPlot();
    if (d.FitExtraPoints == 1 && d.ExtraPointCount >= 8)
        for (const auto& e : CellEdgeTable) {
            const int32_t i = na + e[0], j = na + e[1];
            Stick(i, j, depth(i), depth(j), range, GuiCall.PixelX[5], GuiCall.PixelX[6], 0, h, ItemColour(i),
                  ItemColour(j));
        }
    // 6. Nearest first.
    SortDrawOrderByDepth(1, na, true);
    // 7. Every atom as a sphere of its species radius.
    for (int32_t p = 1; p <= na; ++p) {
        const int32_t k = Molcom.McOrder(static_cast<std::size_t>(p));
        if (ItemRadius(k) < 0 || ItemSpeciesOf(k) == d.PeakSpecies || ItemIsHiddenHydrogen(k)) continue;
        const int32_t s = ItemSpeciesOf(k);
        float radius;
        if (s >= 1 && s <= CrystalData.nSpecies) {
            radius = sphereRadius(s);
        } else {
            if (d.ShowAllAtoms < 1) continue;
            radius = 0.5f * sphereRadius(1);
        }
        Ball(k, depth(k), Nint2D(radius * d.PlotScaleX), range, -40, 70);
    }
    DepthPictureControl(0);
}

} // namespace vek

// ---------------------------------------------------------------------------
// Axes triad and map box

namespace vek {

namespace {

// Pixel of a display point with its own perspective factor.
std::array<int32_t, 2> PixelOf(const Vec3f& v) {
    auto& d = Display2D;
    const float p = 1.0f - v(3) / d.ViewingDistance;
    return {Nint2D((v(1) / p + d.PlotOffsetX) * d.PlotScaleX),
            d.DeviceRect[3] - Nint2D((v(2) / p + d.PlotOffsetY) * d.PlotScaleY)};
}

} // namespace

void DrawAxesTriad2D() {
    auto& d = Display2D;
    const int32_t n = d.DisplayAtomCount;
    if (d.ExtraPointCount < 4 || !Molcom.Exists() || d.PlotScaleX == 0) return;
    const Vec3f o = ItemXYZ(n + 4);
    const auto po = PixelOf(o);
    static constexpr const char* kNames[3] = {"a", "b", "c"};
    for (int axis = 1; axis <= 3; ++axis) {
        Vec3f t = ItemXYZ(n + axis);
        const Vec3f v = t - o;
        const float len = std::sqrt(v.dot(v));
        if (len > 0.0001f) t = o + v * (30.0f / d.PlotScaleX / len);
        const auto pt = PixelOf(t);
        const int32_t x = pt[0] - po[0] + 40, y = pt[1] - po[1] + d.DeviceRect[3] - 40;
        DrawLine(x, y, 40, d.DeviceRect[3] - 40, d.ForegroundColour);
        DrawText(x + 3, y - 3, kNames[axis - 1], d.ForegroundColour, 2);
    }
}

void DrawMapBox2D() {
    auto& d = Display2D;
    if (!Molcom.Exists()) return;
    const int32_t n = d.DisplayAtomCount, base = d.DisplayAtomCount + d.ExtraPointCount;
    if (base + 9 > Molcom.MolcomCapacity) return;
    if (d.BoxState == 0 || (d.BoxState == 1 && d.BoxCentre[0] > 9999.0f)) {
        if (d.BoxCentre[0] > 9999.0f) {
            Vec3f mean(0, 0, 0);
            for (int32_t i = 1; i <= n; ++i) mean = mean + ItemXYZ(i);
            if (n > 0) mean = mean * (1.0f / static_cast<float>(n));
            d.BoxCentre = {mean(1), mean(2), mean(3)};
        }
        const float l = d.BoxHalfWidth;
        const float fa = CrystalData.cell(1) > 0 ? l / CrystalData.cell(1) : 0.0f;
        const float fb = CrystalData.cell(2) > 0 ? l / CrystalData.cell(2) : 0.0f;
        const float fc = CrystalData.cell(3) > 0 ? l / CrystalData.cell(3) : 0.0f;
        const Vec3f frac[9] = {{fa, 0, 0}, {0, fb, 0}, {0, 0, fc}, {0, 0, 0}, {fa, fb, 0},
                               {fa, 0, fc}, {0, fb, fc}, {fa, fb, fc}, {fa / 2, fb / 2, fc / 2}};
        Vec3f p[9];
        for (int k = 0; k < 9; ++k) p[k] = d.ViewRotation * (DisplayOrthMatrix() * frac[k]);
        const Vec3f shift = Vec3f(d.BoxCentre[0], d.BoxCentre[1], d.BoxCentre[2]) - p[8];
        for (int k = 0; k < 9; ++k) SetItemXYZ(base + 1 + k, p[k] + shift);
        d.BoxState = 1;
    }
    const Vec3f centre = ItemXYZ(base + 9);
    d.BoxCentre = {centre(1), centre(2), centre(3)};
    int32_t px[9], py[9];
    for (int k = 0; k < 9; ++k) {
        const int32_t item = base + 1 + k;
        const auto pix = PixelOf(ItemXYZ(item));
        px[k] = pix[0];
        py[k] = pix[1];
        Molcom.McPixel(1, static_cast<std::size_t>(item)) = px[k];
        Molcom.McPixel(2, static_cast<std::size_t>(item)) = py[k];
        const float p = 1.0f - ItemXYZ(item)(3) / d.ViewingDistance;
        Molcom.McPixel(3, static_cast<std::size_t>(item)) = Nint2D(ItemRadius(1) / p * d.PlotScaleX);
    }
    for (const auto& e : CellEdgeTable) {
        const int32_t a = e[0] - 1, b = e[1] - 1;
        if (Display2DHooks.DrawDashedSegment)
            Display2DHooks.DrawDashedSegment(px[a], py[a], px[b], py[b], MessageColours.Word(10));
        else
            DrawDottedLine(px[a], py[a], px[b], py[b], MessageColours.Word(10));
    }
    // Four-pointed star at the centre.
    const int32_t r = Molcom.McPixel(3, static_cast<std::size_t>(base + 9));
    const int32_t s = r / 6 > 3 ? r / 6 : 4, h = s / 2, g = h + s;
    const int32_t star[24][2] = {{0, r},  {s, g},   {h, g},   {h, h},   {g, h},   {g, s},   {r, 0},   {g, -s},
                                 {g, -h}, {h, -h},  {h, -g},  {s, -g},  {0, -r},  {-s, -g}, {-h, -g}, {-h, -h},
                                 {-g, -h}, {-g, -s}, {-r, 0}, {-g, s},  {-g, h},  {-h, h},  {-h, g},  {-s, g}};
    for (int k = 0; k < 24; ++k) {
        GuiCall.PixelX[static_cast<std::size_t>(k)] = px[8] + star[k][0];
        GuiCall.PixelY[static_cast<std::size_t>(k)] = py[8] + star[k][1];
    }
    int32_t count = 24;
    DrawPolygon(count, MessageColours.Word(10), 0);
}

void DrawConstructionOverlay2D() {
    auto& d = Display2D;
    const int32_t n = d.DisplayAtomCount;
    const int32_t total = DisplayItemCount();
    if (!Molcom.Exists() || n < 1 || d.ZRefAtom1 < 1 || d.ZRefAtom1 > total || d.ZRefAtom2 < 1 || d.ZRefAtom2 > total)
        return;
    const int32_t fg = d.ForegroundColour;
    const int32_t p0x = Px(n), p0y = Py(n), p1x = Px(d.ZRefAtom1), p1y = Py(d.ZRefAtom1);
    const int32_t p2x = Px(d.ZRefAtom2), p2y = Py(d.ZRefAtom2);
    // 1. Distance.
    DrawDottedLine(p0x, p0y, p1x, p1y, fg);
    DrawText(p0x + 10 + (p1x - p0x) / 2, static_cast<int32_t>(static_cast<float>(p0y + (p1y - p0y) / 2) + 0.5f * d.FontHeight),
             "D", fg, 2);
    // 2. Angle.
    constexpr float kRadToDeg = 57.29578f, kDegToRad = 0.017453294f;
    DrawDashedArc(p1x, p1y, 30, Nint2D(d.ZArcStart * kRadToDeg), Nint2D(d.ZBondAngle), fg);
    const float theta = d.ZArcStart + 0.5f * d.ZBondAngle * kDegToRad;
    DrawText(Nint2D(static_cast<float>(p1x) + 37.5f * std::cos(theta)), Nint2D(static_cast<float>(p1y) - 37.5f * std::sin(theta)),
             "B", fg, 2);
    // 3. Torsion mark.
    const int32_t qx = p1x + (2 * (p2x - p1x)) / 3, qy = p1y + (2 * (p2y - p1y)) / 3;
    const bool steep = std::fabs(std::tan(d.ZArcStart)) >= 1.0f;
    if (steep)
        DrawText(qx + 32, static_cast<int32_t>(static_cast<float>(qy) + 0.5f * d.FontHeight), "T", fg, 2);
    else
        DrawText(qx, static_cast<int32_t>(static_cast<float>(qy) + 0.5f * d.FontHeight - 32), "T", fg, 2);
    // 4. The model's bonds (not the cell edges).
    for (int32_t b = 1; b <= d.BondCount - d.ExtraBondCount; ++b) {
        const int32_t i = Bond(1, b), j = Bond(2, b);
        if (Bond(3, b) < 0 || i < 1 || j < 1 || i > total || j > total) continue;
        if (!(ItemRadius(i) > 0 && ItemRadius(j) > 0)) continue;
        d.CurrentBond = b;
        if (ItemStyle(i) > 3 && ItemStyle(j) > 3) {
            d.BondKind2D = 1;
            DrawShadedLine(Px(i), Py(i), Px(j), Py(j), MessageColours.Word(18), 4);
        } else {
            d.BondKind2D = 0;
            DrawBond2D();
        }
    }
    // 5. Torsion arc with its arrowhead.
    auto& x = GuiCall.PixelX;
    auto& y = GuiCall.PixelY;
    if (steep) {
        DrawDashedEllipseArc(qx, qy, 16, 8, 180, 180, fg);
        x[0] = qx + 16; y[0] = qy - 8;
        x[1] = qx + 12; y[1] = qy;
        x[2] = qx + 20; y[2] = qy;
    } else {
        DrawDashedEllipseArc(qx, qy, 8, 16, 270, 180, fg);
        x[0] = qx - 8; y[0] = qy + 16;
        x[1] = qx;     y[1] = qy + 12;
        x[2] = qx;     y[2] = qy + 20;
    }
    int32_t count = 3;
    DrawPolygon(count, fg, 0);
    RefreshPlot();
}

} // namespace vek
