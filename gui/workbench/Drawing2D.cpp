// 2D drawing primitives on cairo.
#include "gui/workbench/Drawing2D.h"

#include "gui/services/Primitives.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek::cairo2d {

namespace {
constexpr double Degree = 0.017453292519943295;

void SetLayoutText(PangoLayout* layout, const char* text) {
    if (pango_parse_markup(text, -1, 0, nullptr, nullptr, nullptr, nullptr))
        pango_layout_set_markup(layout, text, -1);
    else
        pango_layout_set_text(layout, text, -1);
}
} // namespace

// The figures the drawing gateway has too are drawn by its primitives.
void DrawLine(cairo_t* cr, int x1, int y1, int x2, int y2) { prim::DrawLinePrim(cr, x1, y1, x2, y2); }

void DrawPixel(cairo_t* cr, int x, int y) { prim::DrawPointPrim(cr, x, y); }

void DrawSegments(cairo_t* cr, const Segment* s, int count) {
    cairo_antialias_t old = cairo_get_antialias(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int i = 0; i < count; ++i) {
        cairo_move_to(cr, s[i].x1, s[i].y1);
        cairo_line_to(cr, s[i].x2, s[i].y2);
    }
    cairo_stroke(cr);
    cairo_set_antialias(cr, old);
}

void DrawPolyline(cairo_t* cr, const Point* p, int count) {
    double oldWidth = cairo_get_line_width(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    if (count >= 2) {
        cairo_move_to(cr, p[0].x, p[0].y);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, p[i].x, p[i].y);
        cairo_stroke(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, oldWidth);
}

void DrawPolygon(cairo_t* cr, bool filled, const Point* p, int count) {
    if (count < 1) return;
    cairo_move_to(cr, p[0].x, p[0].y);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, p[i].x, p[i].y);
    cairo_close_path(cr);
    if (filled) cairo_fill(cr);
    else cairo_stroke(cr);
}

void DrawCircle(cairo_t* cr, bool filled, int x, int y, int d) { prim::DrawCirclePrim(cr, filled, x, y, d); }

void DrawPieArc(cairo_t* cr, bool filled, int x, int y, int d, int start, int extent) {
    prim::DrawArcPrim(cr, filled, x, y, d, start, extent);
}

void DrawEllipseArc(cairo_t* cr, bool filled, int x, int y, int w, int h, int start, int extent) {
    cairo_save(cr);
    cairo_move_to(cr, x, y);
    cairo_translate(cr, x + w / 2, y + h / 2);
    cairo_scale(cr, w * 0.5, h * 0.5);
    cairo_arc_negative(cr, 0, 0, 1, -start * Degree, -(start + extent) * Degree);
    cairo_restore(cr);
    if (filled) cairo_fill(cr);
    else cairo_stroke(cr);
}

void DrawShadedBox(cairo_t* cr, int x, int y, int w, int h, const float rgb[3]) {
    cairo_set_line_width(cr, 1);
    auto q = [](float c, double scale) { return static_cast<uint16_t>(c * scale) / 65535.0; };
    cairo_set_source_rgb(cr, q(rgb[0], 16384), q(rgb[1], 16384), q(rgb[2], 16384));
    cairo_rectangle(cr, x + 1, y + 1, w, h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, q(rgb[0], 65535), q(rgb[1], 65535), q(rgb[2], 65535));
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

GdkColour ScaleValue(const GdkColour& c, double factor) {
    // HSV value scaling keeps hue and saturation: all three components scale alike.
    auto s = [&](uint16_t v) { return static_cast<uint16_t>(std::min(65535.0, v * factor)); };
    return {c.pixel, s(c.red), s(c.green), s(c.blue)};
}

void DrawShadedBall(cairo_t* cr, int x, int y, int r, const GdkColour& colour) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x + 0.36 * r, y - 0.36 * r, std::max(r / 15.0, 1.0),
                                                     x + 0.25 * r, y - 0.25 * r, r);
    GdkColour dark = ScaleValue(colour, 0.65);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(p, 0.5, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0);
    cairo_pattern_add_color_stop_rgb(p, 1, dark.red / 65535.0, dark.green / 65535.0, dark.blue / 65535.0);
    cairo_set_source(cr, p);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void SetDashed(cairo_t* cr) { prim::SetDash(cr); }

void ResetLineStyle(cairo_t* cr) { prim::ClearDash(cr); }

void SetSourceGdkColor(cairo_t* cr, const GdkColour& c) {
    if (!cr) return;
    cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

void DrawTextBox(cairo_t* cr, int x, int y, const char* text, const PangoFontDescription* font,
                 const GdkColour& fg, const GdkColour* bg, int alignment) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    SetLayoutText(layout, text ? text : "");
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    pango_layout_set_alignment(layout, static_cast<PangoAlignment>(alignment));
    if (bg) {
        SetSourceGdkColor(cr, *bg);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x, y, logical.width, logical.height);
        cairo_fill(cr);
    }
    SetSourceGdkColor(cr, fg);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void DrawRotatedText(cairo_surface_t* surface, cairo_t* cr, int x, int y, const char* text,
                     const PangoFontDescription* font, const GdkColour& colour, int justification) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    SetLayoutText(layout, text ? text : "");
    int W = cairo_image_surface_get_width(surface), H = cairo_image_surface_get_height(surface);
    cairo_save(cr);
    cairo_translate(cr, W / 2, H / 2);
    SetSourceGdkColor(cr, colour);
    cairo_rotate(cr, 4.71238898038469);
    int pw = 0, ph = 0;
    pango_layout_get_size(layout, &pw, &ph);
    int w = pw / 1024;
    int k = justification == -1 ? w : justification == 0 ? w / 2 : 0;
    cairo_move_to(cr, H / 2 - y - k, x - W / 2);
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

void PaintSurfaceAt(cairo_t* cr, cairo_surface_t* s, int x, int y) {
    cairo_set_source_surface(cr, s, x, y);
    cairo_rectangle(cr, x, y, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_fill(cr);
}

void DrawCentredImage(cairo_t* cr, cairo_surface_t* image, int x, int y, int extent[2]) {
    if (!image) return;
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int left = x - w / 2, top = y - h / 2;
    cairo_set_source_surface(cr, image, left, top);
    cairo_rectangle(cr, left, top, w, h);
    cairo_fill(cr);
    extent[0] = left < 0 ? 2 * x : x + w / 2;
    extent[1] = top < 0 ? 2 * y : y + h / 2;
}

void PaintRgbaBuffer(cairo_t* cr, unsigned char* pending, int w, int h) {
    if (!pending || w <= 0 || h <= 0) return;
    const int stride = 4 * w;
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h)));
    for (int i = 0; i < w * h; ++i) {
        // Cairo's RGB24 as bytes in memory on a little-endian machine: blue, green, red, unused.
        data[4 * i + 0] = pending[4 * i + 2];
        data[4 * i + 1] = pending[4 * i + 1];
        data[4 * i + 2] = pending[4 * i + 0];
        data[4 * i + 3] = 0xFF;
    }
    std::free(pending);
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, w, h, stride);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_surface_destroy(s);
    std::free(data);
}

void PaintSurfaceOnto(cairo_surface_t* target, cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void PaintSurfaceOnto(GdkWindow* target, cairo_surface_t* surface) {
    cairo_t* cr = gdk_cairo_create(target);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

cairo_surface_t* LoadPngSurface(const char* name) {
    char* path = FindPixmapFile(name);
    if (!path) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path);
    g_free(path);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

GdkPixbuf* SurfaceToPixbuf(cairo_surface_t* surface, GdkWindow* window) {
    if (!surface || !window) return nullptr;
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return nullptr;
    GdkPixmap* pixmap = gdk_pixmap_new(window, w, h, -1);
    cairo_t* cr = gdk_cairo_create(pixmap);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_drawable(nullptr, pixmap, gdk_colormap_get_system(), 0, 0, 0, 0, w, h);
    g_object_unref(pixmap);
    return pixbuf;
}

void SaveAreaPng(GtkWidget* area, const char* fileName) {
    if (!area || !fileName) return;
    auto* s = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    GdkPixbuf* p = SurfaceToPixbuf(s, area->window);
    if (!p) return;
    char* utf8 = g_utf8_validate(fileName, -1, nullptr) ? g_strdup(fileName)
                                                        : g_convert(fileName, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    gdk_pixbuf_save(p, utf8, "png", nullptr, nullptr);
    g_free(utf8);
    g_object_unref(p);
}

int ShadeRampValue(int a, int b, double x, double d) {
    double v;
    if (d == 0) v = a * x;
    else if (d == 1) v = (b - a) * x + a;
    else if (x <= d) v = a * std::min(0.8 * x / d + 0.2, 1.0);
    else v = (a - b) * (1 - x) / (1 - d) + b;
    return static_cast<int>(v);
}

} // namespace vek::cairo2d
