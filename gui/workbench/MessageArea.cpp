// Message area: twelve styled status lines and the side drawing area.
#include "gui/workbench/MessageArea.h"

#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <string>

namespace vek {

namespace {
int DefaultMessageColour = 0;

GtkWidget* LineLabel(int line) {
    if (!MainState.window) return nullptr;
    std::string key = std::string(keys::Messaggi) + std::to_string(line);
    return GetWidgetData(MainState.window, key.c_str());
}

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

gboolean OnSideConfigure(GtkWidget* area, GdkEventConfigure*, gpointer) {
    int w = 0, h = 0;
    GetSideAreaSize(w, h);
    int wp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::WidthP));
    int hp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::HeightP));
    if (w == wp && h == hp) return TRUE;
    cairo_t* cr = ReplaceOffscreen(area, area->allocation.width, area->allocation.height);
    const ConfigColour& bg = WorkbenchConfig.colours[static_cast<std::size_t>(WorkbenchConfig.background ? 1 : 0)];
    cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    g_object_set_data(G_OBJECT(area), keys::WidthP, GINT_TO_POINTER(w));
    g_object_set_data(G_OBJECT(area), keys::HeightP, GINT_TO_POINTER(h));
    return TRUE;
}

gboolean OnSideExpose(GtkWidget* area, GdkEventExpose* event, gpointer) { return RepaintFromOffscreen(area, event); }
} // namespace

void SetDefaultMessageColour(int index) { DefaultMessageColour = index; }

GtkWidget* BuildMessageArea(GtkWidget* mainWindow) {
    GtkWidget* paned = gtk_hpaned_new();
    gtk_widget_show(paned);
    g_object_set_data(G_OBJECT(mainWindow), keys::AreaMessaggi, paned);
    g_object_set_data(G_OBJECT(mainWindow), keys::Paned2, paned);
    GtkWidget* frame = gtk_frame_new(nullptr);
    g_object_set_data(G_OBJECT(mainWindow), keys::AreaTesto, frame);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    gtk_container_add(GTK_CONTAINER(frame), box);
    for (int i = 1; i <= 12; ++i) {
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_markup(GTK_LABEL(label), " ");
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_LEFT);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        std::string key = std::string(keys::Messaggi) + std::to_string(i);
        g_object_set_data(G_OBJECT(mainWindow), key.c_str(), label);
    }
    gtk_widget_show_all(frame);
    gtk_paned_pack1(GTK_PANED(paned), frame, TRUE, TRUE);
    GtkWidget* area = gtk_drawing_area_new();
    g_object_set_data(G_OBJECT(mainWindow), keys::AreaGrafica2, area);
    gulong h = g_signal_connect(area, "configure_event", G_CALLBACK(OnSideConfigure), nullptr);
    g_object_set_data(G_OBJECT(area), keys::Handler, GSIZE_TO_POINTER(h));
    gulong e = g_signal_connect(area, "expose_event", G_CALLBACK(OnSideExpose), nullptr);
    g_object_set_data(G_OBJECT(area), keys::HandlerExpose, GSIZE_TO_POINTER(e));
    gtk_widget_show(area);
    gtk_paned_pack2(GTK_PANED(paned), area, TRUE, TRUE);
    return paned;
}

void ShowMessageArea() {
    if (!MainState.guiUp || !MainState.window) return;
    GtkWidget* da = GetWidgetData(MainState.window, keys::DABox);
    GtkWidget* p2 = GetWidgetData(MainState.window, keys::Paned2);
    if (da) gtk_paned_set_position(GTK_PANED(da), static_cast<int>(0.65 * MainState.window->allocation.height));
    if (p2) gtk_paned_set_position(GTK_PANED(p2), p2->allocation.width / 2);
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaMessaggi);
    if (area) gtk_widget_show(area);
}

void HideMessageArea() {
    if (!MainState.guiUp || !MainState.window) return;
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaMessaggi);
    if (area) gtk_widget_hide(area);
}

void ShowOrHideMessageArea(int flag) {
    if (flag == 1) ShowMessageArea();
    else HideMessageArea();
}

void SetMessageLineStyle(int& colour, int size, int line, int alignment) {
    if (!MainState.guiUp || line > 12) return;
    if (colour < 0) colour = DefaultMessageColour;
    if (alignment < 0 || alignment > 3) alignment = 0;
    GtkWidget* label = LineLabel(line);
    if (!label) return;
    const ConfigColour& c = WorkbenchConfig.colours[static_cast<std::size_t>(std::min(colour, ConfigColourCount - 1))];
    char colourText[16];
    g_snprintf(colourText, sizeof colourText, "#%2.2X%2.2X%2.2X", static_cast<unsigned>(c.r * 255),
               static_cast<unsigned>(c.g * 255), static_cast<unsigned>(c.b * 255));
    PangoFontDescription* font = GetSystemFont();
    pango_font_description_set_size(font, size * 1024);
    char* fontText = pango_font_description_to_string(font);
    pango_font_description_free(font);
    char* templ = g_strdup_printf("<span foreground=\"%s\" font_desc=\"%s\">%%s</span>", colourText, fontText);
    g_free(fontText);
    g_object_set_data_full(G_OBJECT(label), keys::Markup, templ, g_free);
    static const GtkJustification justify[4] = {GTK_JUSTIFY_LEFT, GTK_JUSTIFY_RIGHT, GTK_JUSTIFY_CENTER,
                                                GTK_JUSTIFY_FILL};
    gtk_label_set_justify(GTK_LABEL(label), justify[alignment]);
    float xalign = 0, yalign = 0;
    gtk_misc_get_alignment(GTK_MISC(label), &xalign, &yalign);
    if (alignment == 0) xalign = 0;
    if (alignment == 1) xalign = 1;
    if (alignment == 2) xalign = 0.5f;
    gtk_misc_set_alignment(GTK_MISC(label), xalign, 0.5f);
}

void SetMessageLineText(int line, const char* text) {
    if (!MainState.guiUp || line > 12) return;
    GtkWidget* label = LineLabel(line);
    if (!label) return;
    char* utf8 = g_utf8_validate(text ? text : "", -1, nullptr)
                     ? g_strdup(text ? text : "")
                     : g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    g_strstrip(utf8);
    const char* templ = static_cast<const char*>(g_object_get_data(G_OBJECT(label), keys::Markup));
    char* escaped = g_markup_escape_text(utf8, -1);
    // A line never styled shows its text plainly.
    std::string markup = templ ? std::string(templ) : std::string("%s");
    std::size_t at = markup.find("%s");
    if (at != std::string::npos) markup.replace(at, 2, escaped);
    gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
    g_free(escaped);
    g_free(utf8);
    Drain();
}

void ClearMessageLines() {
    if (!MainState.guiUp) return;
    for (int i = 1; i <= 12; ++i) {
        GtkWidget* label = LineLabel(i);
        if (label) gtk_label_set_text(GTK_LABEL(label), " ");
    }
    Drain();
}

void GetSideAreaSize(int& width, int& height) {
    width = height = 0;
    if (!MainState.window) return;
    GtkWidget* side = GetWidgetData(MainState.window, keys::AreaGrafica2);
    GtkWidget* da = GetWidgetData(MainState.window, keys::DABox);
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    if (side) width = side->allocation.width;
    if (da && area) height = da->allocation.height - area->allocation.height - 6;
}

void AddRequiredMark(GtkWidget* label) {
    if (!label) return;
    std::string text = gtk_label_get_label(GTK_LABEL(label));
    text += " (<span foreground=\"red\"> * </span>)";
    gtk_label_set_markup(GTK_LABEL(label), text.c_str());
}

} // namespace vek
