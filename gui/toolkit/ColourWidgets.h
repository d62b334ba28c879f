// Colour swatches and colour buttons, and small widget utilities: version
// text parsing, text measuring, emptying containers, the watch cursor and
// text combo boxes.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

GtkWidget* NewColourSwatch(const float colour[4], const char* title, GCallback onClick, gpointer data,
                           const char* label);
void SetStoredColour(GtkWidget* widget, const float colour[4]);
void GetStoredColour(GtkWidget* widget, float colour[4]);
void PickColour(GtkWidget* widget, const char* title);
gboolean PaintSwatch(GtkWidget* widget, GdkEventExpose* event, gpointer data);
void DrawGradientBox(cairo_t* cr, int x, int y, const GdkColor& colour, int w, int h, int radius);
GdkPixbuf* MakeColourSwatch(const float colour[3]);
GdkPixbuf* SurfaceToAlphaPixbuf(cairo_surface_t* surface);
GtkWidget* NewColourButton(const float colour[3], const char* title);
void SetColourButtonColour(GtkWidget* button, const float colour[3]);

int ParseVersionMajor(const char* version);
int ParseVersionMinor(const char* version);
int MeasureTextWidth(const PangoFontDescription* font, const char* text);
bool IsMonospaceFont(const char* fontName);
void ClearContainer(GtkWidget* container);
void SetWaitCursor(GtkWidget* widget);
void SetComboActive(GtkWidget* combo, int item, bool block);
using ComboCallback = void (*)(GtkWidget* combo, int item);
GtkWidget* NewTextCombo(const std::vector<std::string>& texts, ComboCallback callback, int active);

} // namespace vek
