// Drawing primitives on a cairo context.
#include "gui/services/Primitives.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vek::prim {

namespace {
constexpr double kPi = 3.14159265358979323846;

PangoLayout* NewLayout(cairo_t* cr, const PangoFontDescription* font, const char* text) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    if (font) pango_layout_set_font_description(layout, font);
    const char* t = text ? text : "";
    // Markup when the text parses as markup, else the characters as they are.
    if (pango_parse_markup(t, -1, 0, nullptr, nullptr, nullptr, nullptr)) pango_layout_set_markup(layout, t, -1);
    else pango_layout_set_text(layout, t, -1);
    return layout;
}

PangoContext* MeasuringContext() {
    static PangoContext* ctx = nullptr;
    if (!ctx) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        ctx = pango_font_map_create_context(map);
    }
    return ctx;
}
} // namespace

void SetSourceRGB16(cairo_t* cr, const Rgb16& c) {
    if (!cr) return;
    cairo_set_source_rgb(cr, c.r / 65535.0, c.g / 65535.0, c.b / 65535.0);
}

int ShadeChannel(int c, int top, float t, float p) {
    // The two ends of the threshold are straight ramps: from black, and from
    // the colour to the top value.
    if (p == 0.0f) return static_cast<int>(static_cast<float>(c) * t);
    if (p == 1.0f) return static_cast<int>(static_cast<float>(top - c) * t + static_cast<float>(c));
    if (t <= p) {
        return static_cast<int>(static_cast<float>(c) * std::min(1.0f, 0.8f * t / p + 0.2f));
    }
    return static_cast<int>(static_cast<float>(c - top) * (1.0f - t) / (1.0f - p) + static_cast<float>(top));
}

void GetFontCharSize(const PangoFontDescription* font, int* width, int* height) {
    PangoFontMetrics* m = pango_context_get_metrics(MeasuringContext(), font, nullptr);
    const int cw = pango_font_metrics_get_approximate_char_width(m);
    const int dw = pango_font_metrics_get_approximate_digit_width(m);
    const int asc = pango_font_metrics_get_ascent(m);
    const int desc = pango_font_metrics_get_descent(m);
    pango_font_metrics_unref(m);
    int w = PANGO_PIXELS((cw + dw) / 2);
    int h = PANGO_PIXELS(asc + desc);
    if (w < 1) w = 1;
    if (static_cast<float>(h) / static_cast<float>(w) >= 2.58f) h = static_cast<int>(2.57f * static_cast<float>(w));
    if (width) *width = w;
    if (height) *height = h;
}

int MeasureTextWidth(const PangoFontDescription* font, const char* text) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    PangoLayout* layout = NewLayout(cr, font, text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return w;
}

void DrawTextBox(const PangoFontDescription* font, cairo_t* cr, int x, int y, const char* text, const Rgb16& fg,
                 const Rgb16* bg, int align) {
    if (!cr) return;
    PangoLayout* layout = NewLayout(cr, font, text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    pango_layout_set_alignment(layout, static_cast<PangoAlignment>(align));
    const int left = x;
    if (bg) {
        SetSourceRGB16(cr, *bg);
        cairo_rectangle(cr, left, y, w, h);
        cairo_fill(cr);
    }
    SetSourceRGB16(cr, fg);
    cairo_move_to(cr, left, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void DrawVerticalTextPrim(cairo_t* cr, const PangoFontDescription* font, int x, int y, const char* text,
                          const Rgb16& colour, int align) {
    if (!cr) return;
    PangoLayout* layout = NewLayout(cr, font, text);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -kPi / 2); // reads upwards: the layout's x runs up the screen
    const double start = align == -1 ? -w : align == 0 ? -w / 2.0 : 0.0;
    SetSourceRGB16(cr, colour);
    cairo_move_to(cr, start, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void DrawShadedBox(cairo_t* cr, int x, int y, int w, int h, float r, float g, float b, float a) {
    if (!cr) return;
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, r * 0.25, g * 0.25, b * 0.25, a);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, x + 1.5, y + 1.5, w - 1, h - 1);
    cairo_stroke(cr);
}

void DrawPointPrim(cairo_t* cr, int x, int y) {
    if (!cr) return;
    cairo_move_to(cr, x + 0.5, y);
    cairo_line_to(cr, x + 0.5, y + 1);
    cairo_stroke(cr);
}

void DrawLinePrim(cairo_t* cr, int x1, int y1, int x2, int y2) {
    if (!cr) return;
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void DrawCirclePrim(cairo_t* cr, bool filled, int x, int y, int d) {
    if (!cr) return;
    const int r = d / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r, y + r, r, 0, 2 * kPi);
    if (filled) cairo_fill(cr);
    else cairo_stroke(cr);
}

void DrawArcPrim(cairo_t* cr, bool filled, int x, int y, int d, int start, int extent) {
    if (!cr) return;
    const int r = d / 2;
    const double cx = x + r, cy = y + r;
    cairo_move_to(cr, cx, cy);
    cairo_arc_negative(cr, cx, cy, r, -start * kPi / 180.0, -(start + extent) * kPi / 180.0);
    if (filled) {
        cairo_line_to(cr, cx, cy);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else {
        cairo_stroke(cr);
    }
}

void DrawPolygonPrim(cairo_t* cr, bool filled, const int* xs, const int* ys, int count) {
    if (!cr || count < 1) return;
    cairo_move_to(cr, xs[0], ys[0]);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, xs[i], ys[i]);
    cairo_close_path(cr);
    if (filled) cairo_fill(cr);
    else cairo_stroke(cr);
}

void DrawPolylinePrim(cairo_t* cr, const int* xs, const int* ys, int count) {
    if (!cr || count < 1) return;
    const double width = cairo_get_line_width(cr);
    const cairo_antialias_t aa = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_move_to(cr, xs[0], ys[0]);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, xs[i], ys[i]);
    cairo_stroke(cr);
    cairo_set_line_width(cr, width);
    cairo_set_antialias(cr, aa);
}

void DrawEllipseArcPrim(cairo_t* cr, bool filled, int x, int y, int w, int h, int start, int extent) {
    if (!cr || w <= 0 || h <= 0) return;
    cairo_move_to(cr, x, y);
    cairo_save(cr);
    cairo_translate(cr, x + w / 2.0, y + h / 2.0);
    cairo_scale(cr, w / 2.0, h / 2.0);
    cairo_arc_negative(cr, 0, 0, 1, -start * kPi / 180.0, -(start + extent) * kPi / 180.0);
    cairo_restore(cr);
    if (filled) cairo_fill(cr);
    else cairo_stroke(cr);
}

void SetDash(cairo_t* cr) {
    if (!cr) return;
    const double dash[2] = {2.0, 2.0};
    cairo_set_dash(cr, dash, 2, -2.0);
}

void ClearDash(cairo_t* cr) {
    if (!cr) return;
    cairo_set_line_width(cr, 1.0);
    cairo_set_dash(cr, nullptr, 0, 0.0);
}

void DrawImagePrim(cairo_t* cr, cairo_surface_t* image, int x, int y) {
    if (!cr || !image) return;
    cairo_set_source_surface(cr, image, x, y);
    cairo_paint(cr);
}

PangoFontDescription* SizedFont(const PangoFontDescription* font, int sizeClass) {
    PangoFontDescription* f = font ? pango_font_description_copy(font) : pango_font_description_from_string("Sans 10");
    const int size = pango_font_description_get_size(f);
    if (sizeClass == 1) pango_font_description_set_size(f, static_cast<int>(size * 0.66));
    else if (sizeClass == 3) pango_font_description_set_size(f, static_cast<int>(size * 1.5));
    return f;
}

} // namespace vek::prim
