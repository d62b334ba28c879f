// The 2D drawing primitives of the workbench on a cairo context: lines,
// segments, polygons, circles, arcs, shaded boxes and balls, texts, images.
// Integer pixel coordinates; w/2 truncates toward zero. Angles in whole
// degrees counter-clockwise from +x (screen y grows downwards).
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>

namespace vek::cairo2d {

struct GdkColour {
    uint32_t pixel = 0;
    uint16_t red = 0, green = 0, blue = 0;
};

struct Segment {
    int x1, y1, x2, y2;
};

struct Point {
    int x, y;
};

void DrawLine(cairo_t* cr, int x1, int y1, int x2, int y2);
void DrawPixel(cairo_t* cr, int x, int y);
void DrawSegments(cairo_t* cr, const Segment* segments, int count);
void DrawPolyline(cairo_t* cr, const Point* points, int count);
void DrawPolygon(cairo_t* cr, bool filled, const Point* points, int count);
void DrawCircle(cairo_t* cr, bool filled, int x, int y, int d);
void DrawPieArc(cairo_t* cr, bool filled, int x, int y, int d, int start, int extent);
void DrawEllipseArc(cairo_t* cr, bool filled, int x, int y, int w, int h, int start, int extent);
void DrawShadedBox(cairo_t* cr, int x, int y, int w, int h, const float rgb[3]);
void DrawShadedBall(cairo_t* cr, int x, int y, int r, const GdkColour& colour);
void SetDashed(cairo_t* cr);
void ResetLineStyle(cairo_t* cr);
void SetSourceGdkColor(cairo_t* cr, const GdkColour& colour);
void DrawTextBox(cairo_t* cr, int x, int y, const char* text, const PangoFontDescription* font,
                 const GdkColour& foreground, const GdkColour* background, int alignment);
void DrawRotatedText(cairo_surface_t* surface, cairo_t* cr, int x, int y, const char* text,
                     const PangoFontDescription* font, const GdkColour& colour, int justification);
void PaintSurfaceAt(cairo_t* cr, cairo_surface_t* surface, int x, int y);
// Paints the image centred on (x, y); extent gets the right and bottom
// reach (2x when the image would start left of 0, likewise for y).
void DrawCentredImage(cairo_t* cr, cairo_surface_t* image, int x, int y, int extent[2]);
// Converts a pending RGBX buffer (red, green, blue, unused) of w × h into
// cairo's RGB24 and fills (0, 0, w, h) with it; the buffer is freed.
void PaintRgbaBuffer(cairo_t* cr, unsigned char* pending, int w, int h);
void PaintSurfaceOnto(cairo_surface_t* target, cairo_surface_t* surface);
void PaintSurfaceOnto(GdkWindow* target, cairo_surface_t* surface);
cairo_surface_t* LoadPngSurface(const char* name);
GdkPixbuf* SurfaceToPixbuf(cairo_surface_t* surface, GdkWindow* window);
void SaveAreaPng(GtkWidget* area, const char* fileName);
// Two-piece shade ramp (truncated toward zero).
int ShadeRampValue(int a, int b, double x, double d);
// The HSV value of the colour multiplied by a factor (the dark edge of a ball).
GdkColour ScaleValue(const GdkColour& colour, double factor);

} // namespace vek::cairo2d
