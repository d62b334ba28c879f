// Drawing primitives on a cairo context that the drawing dispatcher uses:
// points, lines, circles, arcs, polygons, text boxes with Pango, images,
// the shading rule of the shaded figures, fonts and their measures.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <cstdint>

namespace vek::prim {

struct Rgb16 {
    uint16_t r = 0, g = 0, b = 0;
};

void SetSourceRGB16(cairo_t* cr, const Rgb16& c);
// t <= p: trunc(c * min(1, 0.8 t / p + 0.2)); t > p: trunc((c - top)(1 - t)/(1 - p) + top).
int ShadeChannel(int c, int top, float t, float p);

// Mean of the approximate character and digit widths; ascent + descent,
// capped at 2.57 widths when the ratio reaches 2.58.
void GetFontCharSize(const PangoFontDescription* font, int* width, int* height);
int MeasureTextWidth(const PangoFontDescription* font, const char* text);
// The text (markup when it parses) with its top-left corner at (x, y);
// with a background colour its extent is filled first. align is the
// layout's Pango alignment (0 left, 1 centre, 2 right).
void DrawTextBox(const PangoFontDescription* font, cairo_t* cr, int x, int y, const char* text, const Rgb16& fg,
                 const Rgb16* bg, int align);
// Text turned to read upwards, its column at x; y is its end (align -1),
// its centre (0) or its start (other).
void DrawVerticalTextPrim(cairo_t* cr, const PangoFontDescription* font, int x, int y, const char* text,
                          const Rgb16& colour, int align);

void DrawShadedBox(cairo_t* cr, int x, int y, int w, int h, float r, float g, float b, float a);
void DrawPointPrim(cairo_t* cr, int x, int y);
void DrawLinePrim(cairo_t* cr, int x1, int y1, int x2, int y2);
void DrawCirclePrim(cairo_t* cr, bool filled, int x, int y, int d);
void DrawArcPrim(cairo_t* cr, bool filled, int x, int y, int d, int start, int extent);
// points: x0, y0, x1, y1, ...
void DrawPolygonPrim(cairo_t* cr, bool filled, const int* xs, const int* ys, int count);
void DrawPolylinePrim(cairo_t* cr, const int* xs, const int* ys, int count);
void DrawEllipseArcPrim(cairo_t* cr, bool filled, int x, int y, int w, int h, int start, int extent);
void SetDash(cairo_t* cr);
void ClearDash(cairo_t* cr);
void DrawImagePrim(cairo_t* cr, cairo_surface_t* image, int x, int y);

// A copy of the font at a size class: 1 smaller (x 0.66), 3 larger (x 1.5),
// other the same. pango_font_description_free the result.
PangoFontDescription* SizedFont(const PangoFontDescription* font, int sizeClass);

} // namespace vek::prim
