#include "gui/viewer/BarChart.h"

#include "core/model/StructureElements.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Primitives.h"
#include "gui/toolkit/Keys.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vek {

namespace {

constexpr int kPitch = 20, kFirstBar = 100, kBarWidth = 15, kTextX = 11, kSwatch = 8;
constexpr double kGrey = 32768.0 / 65535.0;

struct BarRegion {
    cairo_region_t* region = nullptr;
    std::string text;
};

void FreeBarRegion(gpointer p) {
    auto* r = static_cast<BarRegion*>(p);
    if (r->region)
        cairo_region_destroy(r->region);
    delete r;
}

const std::array<float, 4>& ElementColour(const ViewerModel& m, int z) {
    const int row = z >= 1 && z <= 300 ? z - 1 : kPlaceholderColour;
    return m.colourTable[static_cast<std::size_t>(row)];
}

int AreaInt(GtkWidget* w, const char* key) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), key));
}

void ClearBarRegions(GtkWidget* area) {
    const int n = AreaInt(area, "nreg");
    for (int i = 0; i < n; ++i) {
        const std::string key = "reg" + std::to_string(i);
        g_object_set_data(G_OBJECT(area), key.c_str(), nullptr);
    }
    g_object_set_data(G_OBJECT(area), "nreg", GINT_TO_POINTER(0));
}

void AddBarRegion(GtkWidget* area, cairo_t* cr, int x, int y, int height,
                  const std::array<float, 4>& c, const std::string& text) {
    prim::DrawShadedBox(cr, x, y, kBarWidth, height, c[0], c[1], c[2], c[3]);
    const cairo_rectangle_int_t rect{x, y, kBarWidth, height};
    auto* record = new BarRegion{cairo_region_create_rectangle(&rect), text};
    const int n = AreaInt(area, "nreg");
    const std::string key = "reg" + std::to_string(n);
    g_object_set_data_full(G_OBJECT(area), key.c_str(), record, FreeBarRegion);
    g_object_set_data(G_OBJECT(area), "nreg", GINT_TO_POINTER(n + 1));
}

void OnAreaDestroyed(GtkWidget* area, gpointer) {
    ClearBarRegions(area);
    if (auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context)))
        cairo_destroy(cr);
    if (auto* s = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen)))
        cairo_surface_destroy(s);
    g_object_set_data(G_OBJECT(area), keys::Context, nullptr);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, nullptr);
}

gboolean OnBarChartConfigure(GtkWidget* area, GdkEventConfigure*, gpointer dialog) {
    cairo_t* cr = ReplaceOffscreen(area, area->allocation.width, area->allocation.height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    RedrawBarChart(GTK_WIDGET(dialog));
    return TRUE;
}

gboolean OnBarChartMotion(GtkWidget* area, GdkEventMotion* event, gpointer) {
    const std::string text =
        BarChartTooltipAt(area, static_cast<int>(event->x), static_cast<int>(event->y));
    if (text.empty())
        gtk_widget_set_has_tooltip(area, FALSE);
    else
        gtk_widget_set_tooltip_text(area, text.c_str());
    return TRUE;
}

} // namespace

int OwnAtomCount(const ViewerModel& m) {
    return std::min(static_cast<int>(m.groupAtomLists.size()), m.groupCount);
}

float OwnAtomIntensity(const ViewerModel& m, int j) {
    if (j < 0 || j >= static_cast<int>(m.groupAtomLists.size()) ||
        m.groupAtomLists[static_cast<std::size_t>(j)].empty())
        return 0;
    return m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(j)].front())]
        .intensity;
}

std::string BarTooltip(const std::string& label, float intensity) {
    std::string name;
    for (char ch : label)
        if (ch != ' ')
            name += ch;
    char value[64];
    std::snprintf(value, sizeof value, "%10.2f", static_cast<double>(intensity));
    return name + " - Height = " + value;
}

BarChartLayout LayoutBarChart(const ViewerModel& m, int allocatedWidth) {
    BarChartLayout l;
    const int own = OwnAtomCount(m);
    l.neededWidth = kPitch * own + kFirstBar;
    l.width = allocatedWidth;
    if (l.width < l.neededWidth)
        l.scrolls = true;
    else
        l.width = l.neededWidth + 50;
    l.height = std::min(static_cast<int>(0.75 * l.width), 400);
    l.baseline = l.height - 5;
    l.scale = l.baseline - 10;
    if (m.atomCount < 1 || m.speciesCount < 1)
        return l;
    int zMax = 0;
    for (int k = 0; k < m.speciesCount; ++k)
        zMax = std::max(zMax, m.speciesElement[static_cast<std::size_t>(k)]);
    for (int k = 0; k < m.speciesCount; ++k) {
        BarChartLine line;
        line.atomicNumber = m.speciesElement[static_cast<std::size_t>(k)];
        const double fraction = zMax != 0 ? static_cast<double>(line.atomicNumber) / zMax : 0;
        line.y = l.baseline - static_cast<int>(fraction * l.scale + 0.5);
        char text[64];
        const bool known = line.atomicNumber >= 1 && line.atomicNumber <= 300;
        std::snprintf(text, sizeof text, "%3d %s ", line.atomicNumber,
                      known ? std::string(SymbolOfElement(line.atomicNumber)).c_str() : "Q");
        line.text = text;
        l.lines.push_back(line);
    }
    float iMax = 0;
    for (int j = 0; j < own; ++j)
        iMax = j == 0 ? OwnAtomIntensity(m, j) : std::max(iMax, OwnAtomIntensity(m, j));
    for (int j = 0; j < own; ++j) {
        const float intensity = OwnAtomIntensity(m, j);
        BarChartBar bar;
        bar.height = iMax != 0 ? static_cast<int>(l.scale * std::fabs(intensity / iMax) + 0.5) : 0;
        bar.x = kFirstBar + kPitch * j;
        bar.y = l.baseline - bar.height;
        const ViewerAtom& a =
            m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(j)].front())];
        bar.atomicNumber = a.element;
        bar.tooltip = BarTooltip(a.name, intensity);
        l.bars.push_back(bar);
    }
    return l;
}

void AddBarChartPage(GtkWidget* dialog, GtkWidget* notebook, const PangoFontDescription* font) {
    GtkWidget* page = gtk_vbox_new(FALSE, 2);
    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0.7f, 0);
    gtk_box_pack_start(GTK_BOX(page), align, TRUE, TRUE, 0);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 0);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(align), scroll);
    g_object_set_data(G_OBJECT(dialog), "scrollwin", scroll);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), area);
    g_object_set_data(G_OBJECT(dialog), "viewer", area);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, nullptr);
    g_object_set_data(G_OBJECT(area), "font", const_cast<PangoFontDescription*>(font));
    g_signal_connect(area, "configure_event", G_CALLBACK(OnBarChartConfigure), dialog);
    g_signal_connect(area, "expose_event", G_CALLBACK(RepaintFromOffscreen), nullptr);
    g_signal_connect(area, "destroy", G_CALLBACK(OnAreaDestroyed), nullptr);
    gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK);
    g_signal_connect(area, "motion_notify_event", G_CALLBACK(OnBarChartMotion), nullptr);
    g_object_set_data(G_OBJECT(notebook), "5", area);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new("Bar Chart"));
}

void DrawBarChart(const ViewerModel& m, GtkWidget* dialog) {
    if (m.atomCount < 1 || m.speciesCount < 1)
        return;
    auto* scroll = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "scrollwin"));
    auto* area = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "viewer"));
    if (!scroll || !area)
        return;
    const BarChartLayout l = LayoutBarChart(m, dialog->allocation.width);
    gtk_widget_set_size_request(scroll, l.scrolls ? l.width : -1, -1);
    gtk_widget_set_size_request(area, l.neededWidth, l.height);
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    auto* surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    if (!cr || !surface)
        return;
    const auto* font = static_cast<const PangoFontDescription*>(g_object_get_data(G_OBJECT(area), "font"));
    ClearBarRegions(area);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, area->allocation.width, area->allocation.height);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, kGrey, kGrey, kGrey);
    cairo_move_to(cr, 1, l.baseline + 0.5);
    cairo_line_to(cr, l.width, l.baseline + 0.5);
    cairo_stroke(cr);
    for (const BarChartLine& line : l.lines) {
        cairo_set_source_rgb(cr, kGrey, kGrey, kGrey);
        for (int x = 1; x < l.width; x += 6) {
            cairo_move_to(cr, x, line.y + 0.5);
            cairo_line_to(cr, x + 2, line.y + 0.5);
        }
        cairo_stroke(cr);
        const auto& c = ElementColour(m, line.atomicNumber);
        prim::DrawShadedBox(cr, 1, line.y - 2, kSwatch, kSwatch, c[0], c[1], c[2], c[3]);
        const prim::Rgb16 black{0, 0, 0};
        prim::DrawTextBox(font, cr, kTextX, line.y - 4, line.text.c_str(), black, nullptr, 0);
    }
    for (const BarChartBar& bar : l.bars)
        AddBarRegion(area, cr, bar.x, bar.y, bar.height, ElementColour(m, bar.atomicNumber), bar.tooltip);
    cairo_restore(cr);
    if (GdkWindow* window = gtk_widget_get_window(area))
        gdk_window_invalidate_rect(window, nullptr, FALSE);
}

void RedrawBarChart(GtkWidget* dialog) {
    const int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel"));
    if (n < 1 || n > 5)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    if (m.inUse)
        DrawBarChart(m, dialog);
}

std::string BarChartTooltipAt(GtkWidget* area, int x, int y) {
    const int n = AreaInt(area, "nreg");
    for (int i = 0; i < n; ++i) {
        const std::string key = "reg" + std::to_string(i);
        const auto* r = static_cast<const BarRegion*>(g_object_get_data(G_OBJECT(area), key.c_str()));
        if (r && cairo_region_contains_point(r->region, x, y))
            return r->text;
    }
    return {};
}

bool SaveBarChartPng(GtkWidget* dialog, const std::string& path) {
    auto* area = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "viewer"));
    auto* surface = area ? static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen))
                         : nullptr;
    if (!surface)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void OnBarChart(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 5);
}

} // namespace vek
