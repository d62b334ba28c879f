// The level-colour swatches and their colour grid.
#include "gui/workbench/ColourGrid.h"

#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/ColourWidgets.h"

#include <gdk/gdkkeysyms.h>

#include <string>

namespace vek {

void SetSwatchNumber(GtkWidget* swatch, int number);

namespace {

struct GridRun {
    GtkWidget* swatch = nullptr;
    GtkWidget* popup = nullptr;
    int chosen = -1;
    bool done = false;
};

void FinishGrid(GridRun* run) {
    if (run->done) return;
    run->done = true;
    gdk_pointer_ungrab(GDK_CURRENT_TIME);
    gdk_keyboard_ungrab(GDK_CURRENT_TIME);
    if (run->popup) {
        GtkWidget* top = gtk_widget_get_toplevel(run->swatch);
        if (top) g_object_set_data(G_OBJECT(top), "popwin", nullptr);
        GtkWidget* p = run->popup;
        run->popup = nullptr;
        gtk_widget_destroy(p);
    }
    gtk_main_quit();
}

void OnColourChosen(GtkWidget* gridSwatch, gpointer data) {
    auto* run = static_cast<GridRun*>(data);
    if (run->done) return;
    run->chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(gridSwatch), "quale"));
    SetSwatchNumber(run->swatch, run->chosen);
    FinishGrid(run);
}

gboolean OnGridKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval != GDK_Escape) return FALSE;
    FinishGrid(static_cast<GridRun*>(data));
    return TRUE;
}

// With the pointer grabbed, a press outside the popup reaches the popup
// with coordinates outside its window.
gboolean OnGridPress(GtkWidget* popup, GdkEventButton* event, gpointer data) {
    const int w = popup->allocation.width, h = popup->allocation.height;
    int x = 0, y = 0;
    gdk_window_get_origin(popup->window, &x, &y);
    const double px = event->x_root - x, py = event->y_root - y;
    if (px < 0 || py < 0 || px >= w || py >= h) FinishGrid(static_cast<GridRun*>(data));
    return FALSE;
}

gboolean OnGridDelete(GtkWidget*, GdkEvent*, gpointer data) {
    FinishGrid(static_cast<GridRun*>(data));
    return TRUE;
}

} // namespace

void SetSwatchNumber(GtkWidget* swatch, int number) {
    const auto c = ColourRGBA(number);
    const float rgba[4] = {c[0], c[1], c[2], c[3]};
    SetStoredColour(swatch, rgba);
    g_object_set_data(G_OBJECT(swatch), "colore", GINT_TO_POINTER(number));
    gtk_widget_queue_draw(swatch);
}

GtkWidget* NewNumberedColourSwatch(int colourNumber, GCallback onClick, gpointer data) {
    const auto c = ColourRGBA(colourNumber);
    const float rgba[4] = {c[0], c[1], c[2], c[3]};
    GtkWidget* swatch = NewColourSwatch(rgba, "", onClick, data, nullptr);
    gtk_widget_set_size_request(swatch, 18, 18);
    g_object_set_data(G_OBJECT(swatch), "colore", GINT_TO_POINTER(colourNumber));
    gtk_widget_show(swatch);
    return swatch;
}

int SwatchColourNumber(GtkWidget* swatch) {
    return swatch ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(swatch), "colore")) : -1;
}

GtkWidget* AddLevelColourButton(GtkWidget* box, int colourNumber) {
    GtkWidget* swatch = NewNumberedColourSwatch(
        colourNumber, G_CALLBACK(+[](GtkWidget* w, gpointer) { OnColourSwatchClicked(w); }), nullptr);
    gtk_widget_set_tooltip_text(swatch, "Click to change level color");
    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0.0f, 0.0f);
    gtk_container_add(GTK_CONTAINER(align), swatch);
    gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 8);
    gtk_widget_show(align);
    return swatch;
}

int OnColourSwatchClicked(GtkWidget* swatch, gpointer) {
    GridRun run;
    run.swatch = swatch;
    GtkWidget* top = gtk_widget_get_toplevel(swatch);
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    run.popup = popup;
    if (top) g_object_set_data(G_OBJECT(top), "popwin", popup);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    gtk_container_add(GTK_CONTAINER(popup), frame);
    GtkWidget* table = gtk_table_new(4, 4, TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 10);
    gtk_container_add(GTK_CONTAINER(frame), table);
    for (int d = 0; d < 16; ++d) {
        GtkWidget* s = NewNumberedColourSwatch(kFirstLevelColour + d, G_CALLBACK(OnColourChosen), &run);
        g_object_set_data(G_OBJECT(s), "quale", GINT_TO_POINTER(kFirstLevelColour + d));
        gtk_table_attach_defaults(GTK_TABLE(table), s, static_cast<guint>(d % 4), static_cast<guint>(d % 4 + 1),
                                  static_cast<guint>(d / 4), static_cast<guint>(d / 4 + 1));
        g_object_set_data(G_OBJECT(popup), std::to_string(d).c_str(), s);
    }
    int x = 0, y = 0;
    if (top && top->window) gtk_window_get_position(GTK_WINDOW(top), &x, &y);
    gtk_window_move(GTK_WINDOW(popup), x + swatch->allocation.x, y + swatch->allocation.y);
    gtk_widget_add_events(popup, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(popup, "key-press-event", G_CALLBACK(OnGridKey), &run);
    g_signal_connect(popup, "button-press-event", G_CALLBACK(OnGridPress), &run);
    g_signal_connect(popup, "delete-event", G_CALLBACK(OnGridDelete), &run);
    gtk_widget_show_all(popup);
    GdkCursor* pick = gdk_cursor_new(GDK_HAND2);
    gdk_window_set_cursor(popup->window, pick);
    gdk_pointer_grab(popup->window, TRUE, static_cast<GdkEventMask>(GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK),
                     nullptr, pick, GDK_CURRENT_TIME);
    gdk_cursor_unref(pick);
    gdk_keyboard_grab(popup->window, TRUE, GDK_CURRENT_TIME);
    gtk_grab_add(popup);
    gtk_main();
    return run.chosen;
}

void OnToggleShow(GtkToggleButton* toggle, gpointer widget) {
    if (gtk_toggle_button_get_active(toggle)) gtk_widget_show(GTK_WIDGET(widget));
    else gtk_widget_hide(GTK_WIDGET(widget));
}

void OnToggleHide(GtkToggleButton* toggle, gpointer widget) {
    if (gtk_toggle_button_get_active(toggle)) gtk_widget_hide(GTK_WIDGET(widget));
    else gtk_widget_show(GTK_WIDGET(widget));
}

} // namespace vek
