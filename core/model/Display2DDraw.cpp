// The model redraw of the 2D structure display and its depth-ordered pass:
// items sorted by depth and painted farthest first, each with the bonds
// that start at it and then its own symbol, so nearer atoms cover farther
// bonds and atoms (painter's algorithm).
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

namespace vek {

namespace {

constexpr float kEightPiSquared = 78.956835f;

Display2DBlock& D() { return Display2D; }

int32_t Px(int32_t i) { return Molcom.McPixel(1, static_cast<std::size_t>(i)); }
int32_t Py(int32_t i) { return Molcom.McPixel(2, static_cast<std::size_t>(i)); }
int32_t Pr(int32_t i) { return Molcom.McPixel(3, static_cast<std::size_t>(i)); }

int32_t& BondEntry(int r, int32_t b) { return Molcom.McBonds(static_cast<std::size_t>(r), static_cast<std::size_t>(b)); }

// Message-colour words of the 2D display.
int32_t ColourKind(int t) { return MessageColours.Word(t == 4 ? 15 : t == 5 ? 3 : t == 6 ? 4 : 6); }
int32_t ColourOverlay() { return MessageColours.Word(10); }
int32_t ColourBondKind5() { return MessageColours.Word(11); }
int32_t ColourBondKind6() { return MessageColours.Word(14); }
int32_t ColourHighlightFill() { return MessageColours.Word(16); }
int32_t ColourBondShade() { return MessageColours.Word(18); }
int32_t ColourLabel() { return MessageColours.Word(19); }
int32_t ColourContact() { return MessageColours.Word(20); }
int32_t ColourHighlight() { return MessageColours.Word(21); }

bool IsPeak(int32_t i) { return ItemSpeciesOf(i) == D().PeakSpecies; }

// Atomic number of an item's species (0 without).
int32_t ItemAtomicNumber(int32_t i) {
    const int32_t s = ItemSpeciesOf(i);
    return s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesZ(s) : 0;
}

float ParentBiso(int32_t i) {
    const int32_t a = std::abs(Molcom.McParent(static_cast<std::size_t>(i)));
    return Atomi.Exists() && a >= 1 && a <= Atomi.Columns() ? Atomi.AtBiso(static_cast<std::size_t>(a)) : 0.0f;
}

float PerspectiveOf(int32_t i) { return 1.0f - ItemXYZ(i)(3) / D().ViewingDistance; }

// Half width of shaded sticks for a mean atom size m (Å).
float StickWidth(float m) {
    if (m <= 0.05f) return 0.035f;
    if (m < 0.4f) return 0.12857142f * m + 0.028571429f;
    return 0.08f;
}

bool Visible(int32_t i) {
    if (ItemSpeciesOf(i) == 0 && D().ShowAllAtoms == 0) return false;
    return !ItemIsHiddenHydrogen(i);
}

// Plot units (already perspective-divided) to pixels.
int32_t WorldX(float x) { return Nint2D((x + D().PlotOffsetX) * D().PlotScaleX); }
int32_t WorldY(float y) { return D().DeviceRect[3] - Nint2D((y + D().PlotOffsetY) * D().PlotScaleY); }

void LineWorld(float x1, float y1, float x2, float y2, int32_t colour) {
    DrawLine(WorldX(x1), WorldY(y1), WorldX(x2), WorldY(y2), colour);
}

// A filled polygon shaded at level m of 7.
void ShadedPolygon(const int32_t* x, const int32_t* y, int32_t count, int32_t colour, int32_t level) {
    if (Display2DHooks.FillShadedPolygon) {
        Display2DHooks.FillShadedPolygon(count, colour, level, 7, x, y);
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        GuiCall.PixelX[static_cast<std::size_t>(k)] = x[k];
        GuiCall.PixelY[static_cast<std::size_t>(k)] = y[k];
    }
    int32_t n = count;
    DrawPolygon(n, colour, 1);
}

void ShadedStick() {
    auto& d = D();
    const float taper = 0.8f * d.BondTaper + 0.2f;
    const float w = d.BondHalfWidth;
    const float sx = d.BondStart[0], sy = d.BondStart[1], ex = d.BondEnd[0], ey = d.BondEnd[1];
    const float dx = ex - sx, dy = ey - sy;
    float ux, uy, ws = w, we = taper * w;
    bool stepped = false;
    if (std::fabs(dx) < 1e-5f) { // vertical
        ux = 1;
        uy = 0;
        ws = we = w;
        stepped = true;
    } else {
        const float k = dy / dx;
        if (std::fabs(k) <= 1e-5f) { // horizontal
            ux = 0;
            uy = 1;
            ws = we = taper * w;
            stepped = true;
        } else {
            const float len = std::sqrt(k * k + 1);
            ux = -k / len;
            uy = 1 / len;
        }
    }
    float hs = ws, he = we;
    for (int m = 1; m <= 7; ++m) {
        const float t = 1.0f - static_cast<float>(m - 1) / 7.0f;
        if (stepped) {
            if (m > 1) {
                hs *= t;
                he *= t;
            }
        } else {
            hs = t * ws;
            he = t * we;
        }
        const int32_t x[5] = {WorldX(sx + hs * ux), WorldX(ex + he * ux), WorldX(ex - he * ux), WorldX(sx - hs * ux),
                              WorldX(sx + hs * ux)};
        const int32_t y[5] = {WorldY(sy + hs * uy), WorldY(ey + he * uy), WorldY(ey - he * uy), WorldY(sy - hs * uy),
                              WorldY(sy + hs * uy)};
        ShadedPolygon(x, y, 5, ColourBondShade(), m);
    }
}

// Quick wire outline: every drawable bond as one segment, no depth sort.
void QuickWirePass() {
    auto& d = D();
    d.DottedBondCount = 0;
    const int32_t n = d.DisplayAtomCount;
    std::vector<int32_t> bonded(static_cast<std::size_t>(DisplayItemCount() + 1), 0);
    std::vector<std::array<int32_t, 4>> segments;
    for (int32_t b = 1; b <= d.BondCount; ++b) {
        const int32_t i = BondEntry(1, b), j = BondEntry(2, b), kind = BondEntry(3, b);
        if (kind < 0 || kind == 3) continue;
        if (i > n && d.FitExtraPoints == 0) continue;
        if (ItemIsHiddenHydrogen(i) || ItemIsHiddenHydrogen(j)) continue;
        if (!(ItemRadius(i) > 0 && ItemRadius(j) > 0)) continue;
        if (segments.size() >= 4999) break;
        bonded[static_cast<std::size_t>(i)] = bonded[static_cast<std::size_t>(j)] = 1;
        segments.push_back({Px(i), Py(i), Px(j), Py(j)});
    }
    ClearPlot();
    for (const auto& s : segments) DrawLine(s[0], s[1], s[2], s[3], d.ForegroundColour);
    if (d.ShowContacts == 1)
        for (int32_t b = 1; b <= d.BondCount; ++b) {
            if (BondEntry(3, b) != 3) continue;
            const int32_t i = BondEntry(1, b), j = BondEntry(2, b);
            DrawDottedLine(Px(i), Py(i), Px(j), Py(j), ColourContact());
            ++d.DottedBondCount;
        }
    for (int32_t i = 1; i <= n; ++i)
        if (ItemRadius(i) > 0 && bonded[static_cast<std::size_t>(i)] == 0) DrawPoint(Px(i), Py(i), ItemColour(i));
}

void PeakMarkers() {
    if (D().MarkPeaks == 0) return;
    for (int32_t i = 1; i <= D().DisplayAtomCount; ++i)
        if (ItemRadius(i) > 0 && IsPeak(i)) DrawStar(Px(i), Py(i));
}

bool LabelBlank(int32_t i) { return LastNonBlank(Molcom.McLabel.Get(static_cast<std::size_t>(i))) == 0; }

// The comparison model: links dotted, matched atoms as discs in their
// element colour, the others as rings, and optionally their labels.
void ComparisonModelOverlay() {
    auto& d = D();
    const auto nt = static_cast<std::size_t>(std::max(0, d.TestAtomCount));
    if (d.TestModelPixels.size() < nt) return;
    d.TestDrawn.assign(nt, 0);
    const auto pixel = [&](int32_t t) { return d.TestModelPixels[static_cast<std::size_t>(t - 1)]; };
    const auto valid = [&](int32_t t) { return t >= 1 && static_cast<std::size_t>(t) <= nt; };
    const auto colourOf = [&](int32_t t) {
        const int32_t s = static_cast<std::size_t>(t) <= d.TestSpecies.size() ? d.TestSpecies[static_cast<std::size_t>(t - 1)] : 0;
        return d.ColourBase + (s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesZ(s) : 0);
    };
    for (std::size_t l = 0; l < d.TestLinks.size() && static_cast<int32_t>(l) < d.TestLinkCount; ++l) {
        const auto& link = d.TestLinks[l];
        if (!valid(link[0]) || !valid(link[1])) continue;
        DrawDottedLine(pixel(link[0])[0], pixel(link[0])[1], pixel(link[1])[0], pixel(link[1])[1], MessageColours.Word(13));
    }
    for (int32_t k = 1; k <= d.AsymAtomCount && static_cast<std::size_t>(k) <= d.TestMatch.size(); ++k) {
        const int32_t t = d.TestMatch[static_cast<std::size_t>(k - 1)];
        if (!valid(t) || d.TestDrawn[static_cast<std::size_t>(t - 1)] != 0) continue;
        DrawCircle(pixel(t)[0], pixel(t)[1], 3, colourOf(t), 1, colourOf(t));
        d.TestDrawn[static_cast<std::size_t>(t - 1)] = 1;
    }
    for (int32_t t = 1; valid(t); ++t)
        if (d.TestDrawn[static_cast<std::size_t>(t - 1)] == 0)
            DrawCircle(pixel(t)[0], pixel(t)[1], 3, colourOf(t), 1, d.BackgroundColour);
    if (d.TestLabelsShown == 1 && d.QuickRedraw == 0)
        for (int32_t t = 1; valid(t) && static_cast<std::size_t>(t) <= d.TestLabels.size(); ++t) {
            const std::string& label = d.TestLabels[static_cast<std::size_t>(t - 1)];
            if (LastNonBlank(label) == 0) continue;
            const float w = static_cast<float>(TextWidth(label, 2));
            DrawText(static_cast<int32_t>(static_cast<float>(pixel(t)[0]) - 0.5f * w),
                     pixel(t)[1] + static_cast<int32_t>(d.FontHeight), label, ColourLabel(), 2);
        }
}

void Labels() {
    auto& d = D();
    const int32_t n = d.DisplayAtomCount;
    if (d.KeepLabelPositions == 0)
        for (int32_t i = 1; i <= n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (LabelBlank(i)) {
                Molcom.McLabelAnchor(1, k) = Px(i);
                Molcom.McLabelAnchor(2, k) = Py(i);
            } else {
                const float w = static_cast<float>(TextWidth(Molcom.McLabel.Get(k), 2));
                Molcom.McLabelAnchor(1, k) = static_cast<int32_t>(static_cast<float>(Px(i)) - 0.5f * w);
                Molcom.McLabelAnchor(2, k) = static_cast<int32_t>(static_cast<float>(Py(i)) + 0.25f * d.FontHeight);
            }
        }
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (LabelBlank(i) || !(ItemRadius(i) > 0) || Molcom.McLabelShown(k) != 1 || !Visible(i)) continue;
        DrawText(Molcom.McLabelAnchor(1, k), Molcom.McLabelAnchor(2, k), Molcom.McLabel.Get(k), ColourLabel(), 2);
    }
}

} // namespace

// ---------------------------------------------------------------------------

void DrawAtomLabels2D() { Labels(); }

void DrawAtomSymbol2D(int32_t style, int32_t item, int32_t x, int32_t y, int32_t r, int32_t colour) {
    auto& d = D();
    const int32_t species = ItemSpeciesOf(item);
    if (style == 1) return;
    if (style == 3) {
        DrawCircle(x, y, 4, d.BackgroundColour, 1, d.BackgroundColour);
        if (ItemIsHydrogen(item)) {
            DrawCircle(x, y, 2, colour, 1, colour);
        } else if (species == 0) {
            DrawCircle(x, y, 2, colour, 1, d.BackgroundColour);
        } else if (!IsPeak(item)) {
            DrawCircle(x, y, 3, colour, 1, colour);
            DrawPoint(x + 1, Nint2D(static_cast<float>(y) - 2 * d.UnitsPerPixelY), ColourHighlight());
        }
        return;
    }
    DrawCircle(x, y, r + 1, d.BackgroundColour, 1, d.BackgroundColour);
    if (IsPeak(item)) {
        DrawStar(x, y);
        return;
    }
    if (style == 6 && r > 0) {
        if (Display2DHooks.DrawShadedDisc)
            Display2DHooks.DrawShadedDisc(x, y, r, colour);
        else
            DrawCircle(x, y, r, colour, 1, colour);
        return;
    }
    const bool filled = style == 2 || style == 4 || style == 6 || style == 7;
    DrawCircle(x, y, r, colour, filled ? 1 : 0, colour);
    if (d.LabelMode != 1) {
        int32_t h = Nint2D(0.2f * static_cast<float>(r));
        if (h < 2) h = 1;
        DrawCircle(Nint2D(static_cast<float>(x) + 0.35f * static_cast<float>(r)),
                   Nint2D(static_cast<float>(y) - 0.35f * static_cast<float>(r)), h, colour, 1, ColourHighlightFill());
    }
}

void DrawBond2D() {
    auto& d = D();
    const int32_t b = d.CurrentBond;
    const int32_t i = std::abs(BondEntry(1, b)), j = BondEntry(2, b);
    const int32_t px = Px(i), py = Py(i), qx = Px(j), qy = Py(j);
    switch (d.BondKind2D) {
    case -10: DrawDottedLine(px, py, qx, qy, ColourBondKind6()); break;
    case -1:
        if (d.ShowContacts == 1) {
            DrawDottedLine(px, py, qx, qy, ColourContact());
            ++d.DottedBondCount;
        }
        break;
    case 0: {
        const int32_t mx = (px + qx) / 2, my = (py + qy) / 2;
        DrawLine(px, py, mx, my, ItemColour(i));
        DrawLine(mx, my, qx, qy, ItemColour(j));
        break;
    }
    case -4: DrawThickLine(px, py, qx, qy, ItemColour(i), 2); break;
    case -5: DrawThickLine(px, py, qx, qy, ColourBondKind5(), 2); break;
    case -6: DrawThickLine(px, py, qx, qy, ColourBondKind6(), 2); break;
    case 1: ShadedStick(); break;
    default: break;
    }
}

void DrawDepthOrdered2D(int32_t clear, int32_t perItemStyles) {
    auto& d = D();
    if (!Molcom.Exists()) return;
    const int32_t na = d.DisplayAtomCount;
    const int32_t n = std::min(na + d.ExtraPointCount, Molcom.MolcomCapacity);
    d.ModelRadius.assign(static_cast<std::size_t>(n + 1), 0.0f);
    d.DottedBondCount = 0;
    // Bonded atoms, and bonds to hidden hydrogens set aside.
    d.BondedFlags.assign(static_cast<std::size_t>(n + 1), 0);
    for (int32_t b = 1; b <= d.BondCount; ++b) {
        const int32_t i = BondEntry(1, b), j = BondEntry(2, b);
        if (BondEntry(3, b) >= 0 && i >= 1 && j >= 1 && i <= na && j <= na)
            d.BondedFlags[static_cast<std::size_t>(i)] = d.BondedFlags[static_cast<std::size_t>(j)] = 1;
    }
    for (int32_t b = 1; b <= d.BondCount; ++b) {
        const int32_t i = BondEntry(1, b), j = BondEntry(2, b);
        if (i > 0 && (ItemIsHiddenHydrogen(i) || ItemIsHiddenHydrogen(j))) BondEntry(1, b) = -i;
    }
    // Farthest first; equal depths keep their previous order.
    SortDrawOrderByDepth(1, n, false);
    // Mean atom size and stick width.
    float mu = 0, muPrime = 0, stick = 0;
    if (d.AtomRadiusMode < 2 && d.CurrentStyle != 8) {
        mu = d.PlotScaleX != 0 ? d.MeanAtomPixelRadius / d.PlotScaleX : 0.0f;
        stick = 1.5f * StickWidth(mu);
    } else {
        float sum = 0;
        int32_t count = 0;
        for (int32_t i = 1; i <= na; ++i) {
            if (!(ItemRadius(i) > 0) || ItemSpeciesOf(i) == 0) continue;
            const float b = ParentBiso(i);
            sum += d.AtomRadiusMode == 2 ? b : std::sqrt(std::max(std::fabs(b), 0.01f) / kEightPiSquared);
            ++count;
        }
        mu = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        muPrime = d.AtomRadiusMode == 2 && mu != 0 ? std::fabs(ItemRadius(1)) * ParentBiso(1) / mu : mu;
        d.MeanAtomPixelRadius = muPrime * d.PlotScaleX;
        stick = 1.5f * StickWidth(muPrime);
    }
    if (clear == 1) ClearPlot();
    if (d.ZMatrixMode > 0) DrawConstructionOverlay2D();
    if (d.DeviceWidth > 0 && d.DeviceHeight > 0) {
        d.UnitsPerPixelX = (d.ViewWindow[2] - d.ViewWindow[0]) / static_cast<float>(d.DeviceWidth);
        d.UnitsPerPixelY = (d.ViewWindow[3] - d.ViewWindow[1]) / static_cast<float>(d.DeviceHeight);
    }
    const auto styleOf = [&](int32_t i) { return perItemStyles == 1 ? ItemStyle(i) : d.CurrentStyle; };
    for (int32_t p = 1; p <= n; ++p) {
        const int32_t k = Molcom.McOrder(static_cast<std::size_t>(p));
        if (k < 1 || k > n || !(ItemRadius(k) > 0) || !Visible(k)) continue;
        const int32_t x = Px(k), y = Py(k), c = ItemColour(k), s = styleOf(k);
        const bool atom = k <= na;
        // Pixel radius and clipping radius.
        int32_t r = Pr(k);
        float& mr = d.ModelRadius[static_cast<std::size_t>(k)];
        if (!atom || d.AtomRadiusMode < 2 || d.AtomRadiusMode > 3) {
            mr = ItemRadius(k) / PerspectiveOf(k);
        } else {
            mr = d.AtomRadiusMode == 2 ? (mu != 0 ? std::fabs(ItemRadius(1)) * ParentBiso(k) / mu : 0.0f)
                                       : std::sqrt(std::max(std::fabs(ParentBiso(k)), 0.01f) / kEightPiSquared);
            r = Nint2D(mr * d.PlotScaleX);
        }
        if (d.ZMatrixMode > 0) r = std::min(r, 15);
        // Bonds of k whose other end is not nearer.
        for (int32_t b = 1; b <= d.BondCount; ++b) {
            const int32_t i = BondEntry(1, b), j = BondEntry(2, b), kind = BondEntry(3, b);
            if (kind < 0 || i < 0 || (k != i && k != j)) continue;
            if (i > na && d.FitExtraPoints == 0) continue;
            if (i > n || j < 1 || j > n) continue;
            if (!(d.ModelRadius[static_cast<std::size_t>(i)] > 0 && d.ModelRadius[static_cast<std::size_t>(j)] > 0)) continue;
            d.CurrentBond = b;
            if (kind == 10 || kind == 6 || kind == 5 || kind == 4)
                d.BondKind2D = -kind;
            else if (kind == 3)
                d.BondKind2D = -1;
            else
                d.BondKind2D = styleOf(i) > 3 && styleOf(j) > 3 ? 1 : 0;
            const float zi = ItemXYZ(i)(3), zj = ItemXYZ(j)(3);
            const int32_t ea = zi <= zj ? i : j, eb = ea == i ? j : i;
            const Vec3f va = ItemXYZ(ea), vb = ItemXYZ(eb);
            const float fa = PerspectiveOf(ea), fb = PerspectiveOf(eb);
            const float ax = va(1) / fa, ay = va(2) / fa, bx = vb(1) / fb, by = vb(2) / fb;
            const float dx = ax - bx, dy = ay - by, dz = va(3) / fa - vb(3) / fb;
            const float d2 = dx * dx + dy * dy;
            if (d2 < 0.001f) {
                BondEntry(1, b) = -i;
                continue;
            }
            const float len = std::sqrt(d2), len3 = std::sqrt(d2 + dz * dz);
            const float ra = d.ModelRadius[static_cast<std::size_t>(ea)];
            float rb = d.ModelRadius[static_cast<std::size_t>(eb)];
            if (eb <= na) rb -= 4 * d.UnitsPerPixelX;
            d.BondStart = {bx + dx * rb / len, by + dy * rb / len};
            d.BondEnd = {ax - dx * ra / len3, ay - dy * ra / len3};
            const float gap = std::hypot(d.BondEnd[0] - bx, d.BondEnd[1] - by);
            if (rb > gap) continue;
            d.BondTaper = (len3 - std::fabs(va(3) - vb(3))) / len3;
            if (!atom) {
                LineWorld(d.BondStart[0], d.BondStart[1], d.BondEnd[0], d.BondEnd[1], c);
            } else {
                if (d.BondKind2D == 1) {
                    d.BondHalfWidth = stick;
                    if (ItemAtomicNumber(i) == 1 || ItemAtomicNumber(j) == 1) d.BondHalfWidth /= 1.5f;
                }
                if (s == 8) BondEndsOnEllipsoids(ea, eb, fa, fb);
                if (d.ZMatrixMode < 0) DrawBond2D();
                if (d.BondKind2D >= -1 && s > 1 && s < 8) DrawCircle(x, y, s == 3 ? 1 : r, c, 0, c);
            }
            BondEntry(1, b) = -i;
        }
        // The symbol of k.
        const int32_t parent = std::abs(Molcom.McParent(static_cast<std::size_t>(k)));
        if (atom && parent >= 1 && parent <= d.AsymAtomCount - d.ExcludedTailCount) {
            if (IsPeak(k)) {
                DrawStar(x, y);
            } else if (s == 8 && ItemSpeciesOf(k) != 0 && ItemAtomicNumber(k) != 1) {
                DrawEllipsoid2D(k, x, y, c);
            } else {
                DrawAtomSymbol2D(s, k, x, y, r, c);
            }
            if (ItemSpeciesOf(k) == 0) {
                int32_t h = s == 3 ? 1 : std::min(static_cast<int32_t>(0.7f * static_cast<float>(r) - 2), r - 2);
                if (h < 2) h = 1;
                DrawCircle(x, y, h, 0, 1, 0);
                if (s == 6) DrawCircle(x, y, h, c, 0, c);
            }
        }
    }
    for (int32_t b = 1; b <= d.BondCount; ++b) BondEntry(1, b) = std::abs(BondEntry(1, b));
    std::fill(d.ModelRadius.begin(), d.ModelRadius.end(), 0.0f);
    if (d.MarkPeaks != 0)
        for (int32_t i = 1; i <= na; ++i)
            if (ItemRadius(i) > 0 && IsPeak(i)) DrawStar(Px(i), Py(i));
    for (int32_t i = 1; i <= na; ++i)
        if (d.BondedFlags[static_cast<std::size_t>(i)] == 0 && ItemStyle(i) == 1) DrawPoint(Px(i), Py(i), ItemColour(i));
}

void DrawModel2D(int32_t viewChange) {
    auto& d = D();
    const auto& in = Display2DInputs;
    if (d.Display2DOn == 0) return;
    // The graphics area may belong to the procedure's charts.
    if (in.ProcedureCharts == 2 && in.ProcedureKind == 0) {
        if (d.TrialChartPoints >= 2 && Display2DHooks.RedrawTrialChart) Display2DHooks.RedrawTrialChart(0);
        return;
    }
    if (in.ProcedureKind == 1 && in.ReplacementModelView == 0) {
        if (Display2DHooks.DrawProgressPlot) Display2DHooks.DrawProgressPlot(6, 0);
        return;
    }
    d.RunStyleFlag = in.PlotAreaState == 0 && d.MapModelPointCount == 0 ? 1 : 0;
    if (Display2DHooks.ContourView && Display2DHooks.ContourView()) return;
    if (d.MapMode == 1) {
        if (Display2DHooks.DrawContourSection2D) Display2DHooks.DrawContourSection2D();
        DrawAxesTriad2D();
        RefreshPlot();
        return;
    }
    if (d.RunStyleFlag == 1 || d.DisplayAtomCount == 0 || !Molcom.Exists()) return;
    // A drawing area without size gives no aspect: nothing to draw.
    if (d.DeviceRect[2] - d.DeviceRect[0] <= 0 || d.DeviceRect[3] - d.DeviceRect[1] <= 0) return;
    SetViewWindow2D(viewChange);
    ProjectDisplayList2D();
    if (d.QuickRedraw == 1) {
        QuickWirePass();
        PeakMarkers();
    } else if (d.CurrentStyle == 2) {
        DrawRods2D(1);
        PeakMarkers();
    } else if (d.CurrentStyle == 7) {
        DrawSpheres2D(1);
        PeakMarkers();
    } else {
        DrawDepthOrdered2D(1, 1);
    }
    // Overlays.
    if (d.ShowBondTypes == 1) {
        for (const auto& t : d.ModelBondTable) {
            const int32_t i = t[0], j = t[1], type = t[2];
            if (type < 4 || type > 7 || i < 1 || j < 1 || i > DisplayItemCount() || j > DisplayItemCount()) continue;
            if (type == 4)
                DrawThickLine(Px(i), Py(i), Px(j), Py(j), ColourKind(4), 2);
            else
                DrawThickSegment(Px(i), Py(i), Px(j), Py(j), ColourKind(type), 2);
        }
        RefreshPlot();
    }
    if (d.LabelMode != 0 || d.LabelSelectionActive == 1) Labels();
    if (d.ShowObjects2D != 0 && Display2DHooks.DrawGeometryObjects2D) Display2DHooks.DrawGeometryObjects2D();
    if (d.MarkedRingsOn != 0 && Display2DHooks.ShowMarkedAtomRings) Display2DHooks.ShowMarkedAtomRings(1);
    for (int32_t i : d.PickMarkList) {
        if (i < 1 || i > d.DisplayAtomCount || !(ItemRadius(i) > 0)) continue;
        DrawLine(Px(i) - 6, Py(i), Px(i) + 6, Py(i), d.ForegroundColour);
        DrawLine(Px(i), Py(i) - 6, Px(i), Py(i) + 6, d.ForegroundColour);
    }
    if (!d.SelectedLabelList.empty() && d.LabelMode == 0)
        for (int32_t i : d.SelectedLabelList) {
            if (i < 1 || i > d.DisplayAtomCount || LabelBlank(i)) continue;
            const auto label = Molcom.McLabel.Get(static_cast<std::size_t>(i));
            const int32_t h = static_cast<int32_t>(0.5f * static_cast<float>(TextWidth(label, 2)));
            DrawCircle(Px(i), Py(i), h, d.BackgroundColour, 1, d.BackgroundColour);
            DrawText(Px(i) - h, static_cast<int32_t>(static_cast<float>(Py(i)) + 0.25f * d.FontHeight), label,
                     ColourLabel(), 2);
        }
    if (d.ViewingDistance != 60.06f && d.ZMatrixMode < 0) DrawAxesTriad2D();
    if (d.BoxState >= 0) DrawMapBox2D();
    if (d.TestModelShown == 1) ComparisonModelOverlay();
    if (d.CornerTextWidth > 0)
        DrawText(static_cast<int32_t>(static_cast<float>(d.AreaWidth) - 4 * d.FontHeight - static_cast<float>(d.CornerTextWidth)),
                 static_cast<int32_t>(static_cast<float>(d.AreaHeight) - 2 * d.FontHeight), d.CornerText, ColourOverlay(), 3);
    RefreshPlot();
}

} // namespace vek
