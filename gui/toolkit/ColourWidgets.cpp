// Colour swatches, colour buttons and small widget utilities.
#include "gui/toolkit/ColourWidgets.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vek {

namespace {
int Stored(GtkWidget* w, const char* key) { return w ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), key)) : 0; }

struct SwatchClick {
    GCallback handler;
    gpointer data;
    std::string title;
};

gboolean OnSwatchPress(GtkWidget* swatch, GdkEventButton*, gpointer p) {
    auto* c = static_cast<SwatchClick*>(p);
    if (c->handler) reinterpret_cast<void (*)(GtkWidget*, gpointer)>(c->handler)(swatch, c->data);
    else PickColour(swatch, c->title.c_str());
    return TRUE;
}

GdkColor Darken(const GdkColor& c) {
    // HSV value × 0.65 keeps hue and saturation: every channel scales alike.
    return {0, static_cast<guint16>(c.red * 0.65), static_cast<guint16>(c.green * 0.65), static_cast<guint16>(c.blue * 0.65)};
}

struct ComboHandler {
    ComboCallback callback;
};
void OnComboChanged(GtkComboBox* combo, gpointer p) {
    static_cast<ComboHandler*>(p)->callback(GTK_WIDGET(combo), gtk_combo_box_get_active(combo));
}
} // namespace

void SetStoredColour(GtkWidget* w, const float c[4]) {
    if (!w) return;
    const char* keysRgba[4] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i)
        g_object_set_data(G_OBJECT(w), keysRgba[i], GINT_TO_POINTER(static_cast<int>(c[i] * 65535)));
    GdkColor fg = {0, static_cast<guint16>(c[0] * 65535), static_cast<guint16>(c[1] * 65535),
                   static_cast<guint16>(c[2] * 65535)};
    gtk_widget_modify_fg(w, GTK_STATE_NORMAL, &fg);
    gtk_widget_queue_draw(w);
}

void GetStoredColour(GtkWidget* w, float c[4]) {
    const char* keysRgba[4] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) c[i] = Stored(w, keysRgba[i]) / 65535.0f;
}

GtkWidget* NewColourSwatch(const float colour[4], const char* title, GCallback onClick, gpointer data,
                           const char* label) {
    GtkWidget* swatch = gtk_event_box_new();
    gtk_widget_set_size_request(swatch, label ? 36 : 22, label ? 30 : 22);
    gtk_widget_add_events(swatch, GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK);
    g_object_set_data(G_OBJECT(swatch), "pix", swatch);
    if (label) g_object_set_data_full(G_OBJECT(swatch), keys::Label, g_strdup(label), g_free);
    auto* click = new SwatchClick{onClick, data, title ? title : ""};
    g_object_set_data_full(G_OBJECT(swatch), "click", click, [](gpointer p) { delete static_cast<SwatchClick*>(p); });
    g_signal_connect(swatch, "button_press_event", G_CALLBACK(OnSwatchPress), click);
    g_signal_connect(swatch, "expose_event", G_CALLBACK(PaintSwatch), nullptr);
    SetStoredColour(swatch, colour);
    return swatch;
}

void PickColour(GtkWidget* widget, const char* title) {
    GtkWidget* dialog = gtk_color_selection_dialog_new(title ? title : "");
    GtkWidget* sel = GTK_COLOR_SELECTION_DIALOG(dialog)->colorsel;
    GdkColor c = {0, static_cast<guint16>(Stored(widget, "red")), static_cast<guint16>(Stored(widget, "green")),
                  static_cast<guint16>(Stored(widget, "blue"))};
    gtk_color_selection_set_current_color(GTK_COLOR_SELECTION(sel), &c);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        gtk_color_selection_get_current_color(GTK_COLOR_SELECTION(sel), &c);
        const float rgba[4] = {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, 1.0f};
        SetStoredColour(widget, rgba);
    }
    gtk_widget_destroy(dialog);
}

gboolean PaintSwatch(GtkWidget* w, GdkEventExpose*, gpointer) {
    if (!w->window || !GTK_WIDGET_REALIZED(w)) return TRUE;
    cairo_t* cr = gdk_cairo_create(w->window);
    GdkColor c = {0, static_cast<guint16>(Stored(w, "red")), static_cast<guint16>(Stored(w, "green")),
                  static_cast<guint16>(Stored(w, "blue"))};
    DrawGradientBox(cr, 0, 0, c, w->allocation.width - 4, w->allocation.height - 4, 4);
    const char* label = static_cast<const char*>(g_object_get_data(G_OBJECT(w), keys::Label));
    if (label) {
        PangoFontDescription* font = GetSystemFont();
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, label, -1);
        pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 4, 4);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        pango_font_description_free(font);
    }
    cairo_destroy(cr);
    return TRUE;
}

void DrawGradientBox(cairo_t* cr, int x, int y, const GdkColor& c, int w, int h, int r) {
    cairo_new_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(x, y, x, y + h);
    cairo_pattern_add_color_stop_rgba(g, 0.0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(g, 0.6, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    GdkColor d = Darken(c);
    cairo_set_source_rgb(cr, d.red / 65535.0, d.green / 65535.0, d.blue / 65535.0);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

GdkPixbuf* SurfaceToAlphaPixbuf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* src = cairo_image_surface_get_data(s);
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    unsigned char* dst = gdk_pixbuf_get_pixels(p);
    int dstride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, src + y * stride + 4 * x, 4);
            unsigned a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            unsigned char* d = dst + y * dstride + 4 * x;
            d[0] = static_cast<unsigned char>(a ? r * 255 / a : 0);
            d[1] = static_cast<unsigned char>(a ? g * 255 / a : 0);
            d[2] = static_cast<unsigned char>(a ? b * 255 / a : 0);
            d[3] = static_cast<unsigned char>(a);
        }
    return p;
}

GdkPixbuf* MakeColourSwatch(const float c[3]) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, c[0], c[1], c[2], 1);
    cairo_rectangle(cr, 2, 2, 12, 12);
    cairo_fill(cr);
    cairo_destroy(cr);
    GdkPixbuf* p = SurfaceToAlphaPixbuf(s);
    cairo_surface_destroy(s);
    return p;
}

GtkWidget* NewColourButton(const float c[3], const char* title) {
    GdkColor g = {0, static_cast<guint16>(c[0] * 65535), static_cast<guint16>(c[1] * 65535), static_cast<guint16>(c[2] * 65535)};
    GtkWidget* b = gtk_color_button_new_with_color(&g);
    if (title) gtk_color_button_set_title(GTK_COLOR_BUTTON(b), title);
    return b;
}

void SetColourButtonColour(GtkWidget* button, const float c[3]) {
    GdkColor g = {0, static_cast<guint16>(c[0] * 65535), static_cast<guint16>(c[1] * 65535), static_cast<guint16>(c[2] * 65535)};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(button), &g);
}

int ParseVersionMajor(const char* v) {
    if (!v || !std::strchr(v, '.')) return 0;
    return std::atoi(v);
}

int ParseVersionMinor(const char* v) {
    if (!v) return 0;
    const char* first = std::strchr(v, '.');
    if (!first) return 0;
    return std::atoi(first + 1); // atoi stops at the next '.'
}

int MeasureTextWidth(const PangoFontDescription* font, const char* text) {
    PangoContext* ctx = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, font);
    if (pango_parse_markup(text, -1, 0, nullptr, nullptr, nullptr, nullptr)) pango_layout_set_markup(layout, text, -1);
    else pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    g_object_unref(ctx);
    return w;
}

bool IsMonospaceFont(const char* name) {
    PangoFontDescription* f = pango_font_description_from_string(name);
    bool r = MeasureTextWidth(f, "m") == MeasureTextWidth(f, "l");
    pango_font_description_free(f);
    return r;
}

void ClearContainer(GtkWidget* container) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = children; l; l = l->next) gtk_container_remove(GTK_CONTAINER(container), GTK_WIDGET(l->data));
    g_list_free(children);
}

void SetWaitCursor(GtkWidget* widget) {
    if (!widget || !widget->window) return;
    GdkCursor* watch = gdk_cursor_new(GDK_WATCH);
    gdk_window_set_cursor(widget->window, watch);
    gdk_cursor_unref(watch);
    while (gtk_events_pending()) gtk_main_iteration();
}

void SetComboActive(GtkWidget* combo, int item, bool block) {
    if (item < 0 || !combo) return;
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(combo), keys::Handler));
    if (block && id) g_signal_handler_block(combo, id);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item);
    if (block && id) g_signal_handler_unblock(combo, id);
}

GtkWidget* NewTextCombo(const std::vector<std::string>& texts, ComboCallback callback, int active) {
    GtkWidget* combo = gtk_combo_box_new_text();
    for (const auto& t : texts) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), t.c_str());
    if (active >= 0) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    if (callback) {
        auto* h = new ComboHandler{callback};
        g_object_set_data_full(G_OBJECT(combo), "combo-handler", h, [](gpointer p) { delete static_cast<ComboHandler*>(p); });
        gulong id = g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), h);
        g_object_set_data(G_OBJECT(combo), keys::Handler, GSIZE_TO_POINTER(id));
    }
    return combo;
}

} // namespace vek
