// Image-window areas and the core's drawing routines on the current target.
#include "gui/workbench/GraphicsArea.h"

#include "core/plot/Charts.h"
#include "core/util/Gateway.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/Drawing2D.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek {

GraphicsFlagsBlock GraphicsFlags;

namespace {
cairo_t* Current() {
    return MainState.window ? static_cast<cairo_t*>(g_object_get_data(G_OBJECT(MainState.window), keys::CurrentContext))
                            : nullptr;
}

void Invalidate() {
    if (GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica)) gtk_widget_queue_draw(area);
}
} // namespace

void SelectWindowDrawingTarget(GtkWidget* area) {
    SelectDrawingTarget(area);
    GraphicsFlags.viewerInUse = 1;
    GraphicsFlags.drawingToWindow = 1;
    ChartState.ChartWindowOpen = 1; // the chart layer draws while it is set
}

gboolean OnImageAreaConfigure(GtkWidget* area, GdkEventConfigure*, gpointer) {
    int w = area->allocation.width, h = area->allocation.height;
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    if (cr && w == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::WidthP)) &&
        h == GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::HeightP)))
        return TRUE;
    cr = ReplaceOffscreen(area, w, h);
    g_object_set_data(G_OBJECT(area), keys::WidthP, GINT_TO_POINTER(w));
    g_object_set_data(G_OBJECT(area), keys::HeightP, GINT_TO_POINTER(h));
    SelectWindowDrawingTarget(area);
    SetPlotColour(GuiState.BackgroundToggle, cr);
    cairo_paint(cr);
    return TRUE;
}

gboolean OnImageAreaMotion(GtkWidget* area, GdkEventMotion* event, gpointer) {
    GdkWindow* window = area->window;
    int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), keys::NReg));
    for (int i = 0; i < n; ++i) {
        const TooltipRecord* rec = TooltipAt(window, i);
        if (!rec || !rec->region) return TRUE;
        if (cairo_region_contains_point(rec->region, static_cast<int>(event->x), static_cast<int>(event->y))) {
            gtk_widget_set_tooltip_text(area, rec->text);
            return FALSE;
        }
    }
    gtk_widget_set_has_tooltip(area, FALSE);
    return TRUE;
}

void SetBackgroundColourIndex(int index) {
    GuiState.BackgroundToggle = index;
    GraphicsFlags.backgroundComplement = 1 - index;
}

uint16_t ShadedChannel(float c, int k, int m) {
    double f = m != 0 ? static_cast<double>(k - 1) / m : 0;
    double v = f <= 0.9 ? c * 65535.0 * std::min(0.2 + 0.8 * f / 0.9, 1.0)
                        : 65535.0 + (1 - f) * (c * 65535.0 - 65535.0) / 0.1;
    return static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
}

void DrawCrossMarker(int x, int y, int colour) {
    cairo_t* cr = Current();
    if (!MainState.guiUp || !cr) return;
    SetPlotColour(colour, cr);
    cairo_set_line_width(cr, 1);
    cairo2d::DrawLine(cr, x - 6, y, x + 6, y);
    cairo2d::DrawLine(cr, x, y - 6, x, y + 6);
    Invalidate();
}

void DrawCoreSegments(int n, int colour, const int* x, const int* y, bool dashed, bool clear) {
    cairo_t* cr = Current();
    if (!MainState.guiUp || !cr) return;
    cairo_set_line_width(cr, 1);
    if (clear) {
        SetPlotColour(WorkbenchConfig.background ? 1 : 0, cr);
        GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
        if (area) cairo_rectangle(cr, 0, 0, area->allocation.width, area->allocation.height);
        cairo_fill(cr);
    }
    SetPlotColour(colour, cr);
    cairo_antialias_t old = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (dashed) cairo2d::SetDashed(cr);
    for (int k = 0; k < n; ++k) {
        cairo_move_to(cr, x[2 * k], y[2 * k]);
        cairo_line_to(cr, x[2 * k + 1], y[2 * k + 1]);
        cairo_stroke(cr);
    }
    if (dashed) cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_antialias(cr, old);
}

void DrawShadedPolygon(int n, int colour, int k, int m, const int* x, const int* y) {
    cairo_t* cr = Current();
    if (!MainState.guiUp || !cr || n < 1) return;
    float rgb[3];
    ColourComponents(colour, rgb);
    cairo_set_source_rgb(cr, ShadedChannel(rgb[0], k, m) / 65535.0, ShadedChannel(rgb[1], k, m) / 65535.0,
                         ShadedChannel(rgb[2], k, m) / 65535.0);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x[0], y[0]);
    for (int i = 1; i < n; ++i) cairo_line_to(cr, x[i], y[i]);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void DrawShadedBallAt(int x, int y, int r, int colour) {
    cairo_t* cr = Current();
    if (!cr) return;
    float rgb[3];
    ColourComponents(colour, rgb);
    cairo2d::GdkColour c{0, static_cast<uint16_t>(rgb[0] * 65535), static_cast<uint16_t>(rgb[1] * 65535),
                         static_cast<uint16_t>(rgb[2] * 65535)};
    cairo2d::DrawShadedBall(cr, x, y, r, c);
}

void DrawCoreShadedBall(int x, int y, int r, int colour) {
    if (!MainState.guiUp) return;
    if (x - r > WorkbenchConfig.width || y - r > WorkbenchConfig.height || x < -r || y < -r) return;
    DrawShadedBallAt(x, y, r, colour);
}

} // namespace vek
