#include "core/fourier/RestraintMarks.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/refine/Restraints.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

using Z = std::size_t;

int32_t Colour() { return MessageColours.Word(RestraintColourWord); }

// Items the display holds (atoms and further objects).
int32_t ItemsShown() {
    const auto& d = Display2D;
    int32_t n = d.DisplayAtomCount + d.ExtraPointCount;
    const auto cols = static_cast<int32_t>(std::min(Molcom.McPixel.cols(), Molcom.McOrder.size()));
    return std::max(0, std::min(n, cols));
}

// A display atom that can be marked: inside the display and shown.
bool Shown(int32_t i) {
    return i >= 1 && i <= Display2D.DisplayAtomCount && i <= ItemsShown() && i <= static_cast<int32_t>(Molcom.McRadius.size()) &&
           Molcom.McRadius(static_cast<Z>(i)) > 0;
}

int32_t Px(int32_t i) { return Molcom.McPixel(1, static_cast<Z>(i)); }
int32_t Py(int32_t i) { return Molcom.McPixel(2, static_cast<Z>(i)); }

float DepthKey(int32_t item) {
    return item >= 1 && item <= static_cast<int32_t>(Molcom.McXyz.cols()) ? Molcom.McXyz(3, static_cast<Z>(item)) : 0.0f;
}

void CircleWithCross(int32_t x, int32_t y, int32_t r, int32_t c) {
    DrawCircle(x, y, r, c, 0, c);
    DrawLine(x - r, y, x + r, y, c);
    DrawLine(x, y - r, x, y + r, c);
}

void Cross(int32_t x, int32_t y, int32_t c) {
    DrawLine(x - 6, y - 6, x + 6, y + 6, c);
    DrawLine(x - 6, y + 6, x + 6, y - 6, c);
}

// A line from tail to head with two 8-pixel strokes at the head.
void Arrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c) {
    DrawLine(x1, y1, x2, y2, c);
    const double dx = x1 - x2, dy = y1 - y2, len = std::hypot(dx, dy);
    if (len < 1.0) return;
    const double ux = dx / len, uy = dy / len, cs = std::cos(0.45), sn = std::sin(0.45);
    for (const double s : {sn, -sn}) {
        const double vx = ux * cs - uy * s, vy = ux * s + uy * cs;
        DrawLine(x2, y2, x2 + static_cast<int32_t>(std::lround(8.0 * vx)), y2 + static_cast<int32_t>(std::lround(8.0 * vy)), c);
    }
}

int32_t Word(std::size_t p) { return static_cast<int32_t>(std::lround(RestraintList.W(p))); }

} // namespace

void DrawRestraintMarks() {
    auto& list = RestraintList;
    if (list.RecordCount <= 0) return;
    // The drawing order ascending by depth (a plain exchange sort).
    const int32_t n = ItemsShown();
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i + 1; j <= n; ++j) {
            int32_t& a = Molcom.McOrder(static_cast<Z>(i));
            int32_t& b = Molcom.McOrder(static_cast<Z>(j));
            if (DepthKey(a) > DepthKey(b)) std::swap(a, b);
        }
    const int32_t r = Display2D.CurrentStyle == 1 ? 3 : 5;
    const int32_t c = Colour();
    const Z max = RestraintListBlock::MaxWords;
    Z p = 1;
    for (int32_t rec = 0; rec < list.RecordCount; ++rec) {
        if (p + 1 > max) break;
        const int32_t kind = Word(p);
        const int32_t count = std::max(0, Word(p + 1));
        const auto nn = static_cast<Z>(count);
        const int32_t m = kind == 5 && p + 3 <= max ? std::max(0, Word(p + 3)) : 0;
        const Z length = kind == 6 ? nn + 5 : kind == 5 ? nn + static_cast<Z>(m) + 4 : kind == 8 ? nn + 2 : nn + 4;
        if (p + length - 1 > max) break;
        switch (kind) {
        case 1: {
            const int32_t a = Word(p + 4), b = Word(p + 5);
            if (count >= 2 && Shown(a) && Shown(b)) DrawLine(Px(a), Py(a), Px(b), Py(b), c);
            break;
        }
        case 2: {
            const int32_t a = Word(p + 4), v = Word(p + 5), e = Word(p + 6);
            if (count >= 3 && Shown(a) && Shown(v) && Shown(e)) {
                const int32_t ux = Px(v) + (Px(a) - Px(v)) / 3, uy = Py(v) + (Py(a) - Py(v)) / 3;
                const int32_t wx = Px(v) + (Px(e) - Px(v)) / 3, wy = Py(v) + (Py(e) - Py(v)) / 3;
                DrawLine(Px(v), Py(v), ux, uy, c);
                DrawLine(Px(v), Py(v), wx, wy, c);
                DrawLine(ux, uy, wx, wy, c);
            }
            break;
        }
        case 4:
            for (Z k = 0; k < nn; ++k) {
                const int32_t a = Word(p + 4 + k);
                if (!Shown(a)) continue;
                DrawCircle(Px(a), Py(a), r, c, 0, c);
                DrawLine(Px(a) - r, Py(a), Px(a) - r, Py(a) + 2 * r, c);
            }
            break;
        case 5:
            // A sum over the whole structure marks nothing.
            if (count > 0 && count < AtomCounts.AtomCount)
                for (Z k = 0; k < nn; ++k) {
                    const int32_t a = Word(p + 4 + static_cast<Z>(m) + k);
                    if (Shown(a)) CircleWithCross(Px(a), Py(a), r, c);
                }
            break;
        case 7: {
            const int32_t a = Word(p + 4);
            if (count >= 1 && Shown(a)) CircleWithCross(Px(a), Py(a), r, c);
            break;
        }
        case 8:
            // The refinement's record of kind 8 holds its N atoms after the
            // count; they are drawn as arrows between consecutive pairs.
            for (Z k = 0; k < nn / 2; ++k) {
                const int32_t t = Word(p + 2 + 2 * k), h = Word(p + 3 + 2 * k);
                if (Shown(t) && Shown(h)) Arrow(Px(t), Py(t), Px(h), Py(h), c);
            }
            break;
        default:
            break;
        }
        p += length;
    }
}

void MarkFlaggedAtoms2D(int32_t mode, int32_t mask, const std::vector<int32_t>& flags) {
    DrawModel2D(0);
    const int32_t c = Colour();
    const int32_t n = std::min(Display2D.DisplayAtomCount, static_cast<int32_t>(flags.size()));
    for (int32_t i = 1; i <= n; ++i) {
        if (i > ItemsShown()) break;
        const int32_t f = flags[static_cast<Z>(i - 1)];
        switch (mode) {
        case 1:
            if (f == 0) Cross(Px(i), Py(i), c);
            break;
        case 2:
        case 3:
            if ((f & mask) != 0) Cross(Px(i), Py(i), c);
            break;
        case 4:
            if ((f & mask) == 0)
                for (int32_t bit = 0x10; bit <= 0x2000; bit <<= 1)
                    if ((f & bit) != 0) DrawCircle(Px(i), Py(i), 4, c, 0, c);
            break;
        default:
            break;
        }
    }
}

} // namespace vek
