// The 2D graphics area of the main window: its record, the current drawing
// target, the colour table, repaint and PNG hard copy, tooltip regions, the
// legend table, the special figures and the software renderer of shaded
// balls and sticks with a depth buffer.
#pragma once

#include "gui/services/Primitives.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vek {

// The record of the graphics area, created by drawing opcode 1 and filled
// by the shell's BuildMainWindow.
struct PlotCanvasRecord {
    GtkWidget* area = nullptr;           // "areagrafica"
    int32_t background = 0;              // background colour index (0 or 1)
    int32_t word1 = 0, word2 = 0;
    int32_t flag = 0;
    cairo_t* context = nullptr;          // the area's "context"
    GdkWindow* window = nullptr;         // the area's GDK window
    cairo_surface_t* offscreen = nullptr; // the area's "offscreen"
    int32_t width = 0, height = 0;       // configured size of the area (pixels)
};
extern PlotCanvasRecord* PlotCanvas;

// The fonts of the plots and their measures (taken at opcode 1).
struct GuiFontsBlock {
    PangoFontDescription* PlotFont = nullptr;
    PangoFontDescription* FixedFont = nullptr;
    int PlotCharWidth = 0, PlotLineHeight = 0;
    int FixedCharWidth = 0, FixedLineHeight = 0;
};
extern GuiFontsBlock GuiFonts;

// ---- Current drawing target (object data of the main window) ----
cairo_t* CurrentContext();
cairo_surface_t* CurrentSurface();
GdkWindow* CurrentGdkWindow();

// ---- Colour table ----
// Entries of four reals (red, green, blue, fourth value), 0 to 1. The
// configuration installs its table; until then the built-in default
// (0 white, 1 black, the element, residue and chain colours after).
void SetColourTable(const std::vector<std::array<float, 4>>& table);
const std::vector<std::array<float, 4>>& ColourTable();
void SetPlotColour(int index, cairo_t* cr);
prim::Rgb16 ColourRGB16(int index);
std::array<float, 4> ColourRGBA(int index); // quantised RGB, alpha 1
void ColourComponents(int index, float rgb[3]);

// ---- Repaint and hard copy ----
gboolean RepaintFromOffscreen(GtkWidget* widget, GdkEventExpose* event);
// A new w x h offscreen surface (at least 1 x 1) and its context for a
// drawing area, stored under its Offscreen and Context keys in place of the
// ones it had, which are destroyed. Answers the new context (line width 1).
cairo_t* ReplaceOffscreen(GtkWidget* area, int w, int h);
int InvalidatePlotWindow();
// The surface as an RGB pixbuf (null without area); g_object_unref it.
GdkPixbuf* SurfaceToPixbuf(cairo_surface_t* surface);
void WritePlotPng(const char* name);
void HardCopy();
// Save-file chooser for files the core writes; 1 when a name was chosen
// (into SaveFileName), else 0.
int ChooseSaveFileName(const char* extension);

// ---- Tooltips and the legend table ----
struct TooltipRecord {
    cairo_region_t* region = nullptr;
    char* text = nullptr;
};
cairo_region_t* TooltipRegionBox(int x, int y, int w, int h, int colour);
// Opcode 50: a shaded box and a tooltip record on the area's window.
void AddTooltipRegion(int x, int y, int w, int h, int colour, const char* text);
// The record under "reg<n>" of a GDK window, or null.
const TooltipRecord* TooltipAt(GdkWindow* window, int n);

struct GuiTableBlock {
    int rows = 0;
    char* first[18] = {};
    char* second[18] = {};
    int values1[18] = {};
    int values2[18] = {};
};
extern GuiTableBlock GuiTable;
// Splits at every '@', trims blanks at both ends of each piece, stores new
// copies (the first 18) in list; nothing for an empty text.
void SplitAtSign(const char* text, char* list[18]);
// Opcode 18.
void FillGuiTable(int aux, int colour, const int32_t* xs, const int32_t* ys, const char* text);

// ---- Special figures ----
void DottedLine(int x1, int y1, int x2, int y2);
void DrawStarMarker(int x, int y, int colour);
void DrawDashedFrame(int x, int y, int w, int h);
// The polyline through points first..last (1-based) of two core arrays, in
// the colour, on the current context. Nothing without a context, for an
// empty range or a range beyond either array.
void PolylineRange(int first, int last, int colour, std::span<const int32_t> ys, std::span<const int32_t> xs);

// ---- Depth-buffered picture ----
struct DepthPictureBlock {
    int width = 0, height = 0;
    std::vector<int32_t> depth;   // x * height + y, -1 when empty
    std::vector<uint8_t> colour;  // 4 (x + y * width): r, g, b, unused
    bool active() const { return !depth.empty(); }
};
extern DepthPictureBlock DepthPicture;
void BeginDepthPicture();
// Paints the picture at (0, 0) on the current context and frees it.
void FlushDepthPicture(cairo_t* cr);
void ShadedBallFlat(int x0, int y0, int r, int colour, int z);
void ShadedBallLit(int x0, int y0, int r, int colour, int lx, int ly, int z);
void ShadedStick(int x0, int y0, int x1, int y1, int colourA, int colourB, int s, int zA, int zB, int kindA,
                 int kindB);
void DottedStick(int x0, int y0, int x1, int y1, int colour);

} // namespace vek
