// The core's name list window and the splash.
#include "gui/workbench/TextWindow.h"

#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/TextViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "platform/SharedArrays.h"

#include <cstring>

namespace vek {

std::vector<std::string> GuiNameLines(int count) {
    std::vector<std::string> lines;
    const char* base = GuiTextColumn();
    int available = GuiTextColumnCount();
    for (int i = 0; i < count && base && i < available; ++i) {
        const char* slot = base + static_cast<std::size_t>(i) * SharedTextWidth;
        std::string s(slot, strnlen(slot, SharedTextWidth));
        while (!s.empty() && std::strchr(" \t\r\n\v", s.back())) s.pop_back();
        lines.push_back(s);
    }
    return lines;
}

void OnTextWindowCancel(GtkButton* button, gpointer) {
    if (gtk_main_level() > 0) gtk_main_quit();
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(button)));
    PopWindow();
}

namespace {
gboolean ClickCancel(GtkWidget*, GdkEvent*, gpointer button) {
    gtk_button_clicked(GTK_BUTTON(button));
    return TRUE;
}
} // namespace

void OpenTextWindow(const char* title, int& count) {
    if (!MainState.guiUp) return;
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
    gtk_window_move(GTK_WINDOW(dialog), 0, 0);
    GtkWidget* view = NewOutputTextView(GTK_DIALOG(dialog)->vbox);
    PangoFontDescription* font = pango_font_description_from_string(WorkbenchConfig.textFont.c_str());
    gtk_widget_modify_font(view, font);
    pango_font_description_free(font);
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_widget_modify_base(view, GTK_STATE_NORMAL, &white);
    GdkColor blue;
    if (gdk_color_parse("blue", &blue)) gtk_widget_modify_text(view, GTK_STATE_NORMAL, &blue);
    GtkWidget* scroll = GetWidgetData(view, keys::ScrollWin);
    gtk_widget_set_size_request(scroll, 60 * std::max(GuiFonts.FixedCharWidth, 7), 200);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(b, &it);
    for (const auto& line : GuiNameLines(count)) {
        gtk_text_buffer_insert_with_tags_by_name(b, &it, line.c_str(), -1, "Monospace", nullptr);
        gtk_text_buffer_insert(b, &it, "\n", -1);
    }
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, 1);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnTextWindowCancel), nullptr);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(ClickCancel), cancel);
    gtk_widget_show_all(dialog);
    PushWindow(dialog);
    gtk_main();
}

void ShowSplash() {
    if (!MainState.guiUp || MainState.hidden) return;
    GtkWidget* popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(popup), 200, 200);
    GdkBitmap* mask = nullptr;
    GdkPixmap* pixmap = LoadSplashPixmap(popup, &mask);
    GtkWidget* image = gtk_image_new_from_pixmap(pixmap, mask);
    if (pixmap) g_object_unref(pixmap);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), image);
    gtk_container_add(GTK_CONTAINER(popup), box);
    if (mask) {
        gtk_widget_shape_combine_mask(popup, mask, 0, 0);
        g_object_unref(mask);
    }
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_signal_connect_swapped(box, "button_press_event", G_CALLBACK(gtk_widget_destroy), popup);
    gtk_widget_show_all(popup);
    while (gtk_events_pending()) gtk_main_iteration();
}

} // namespace vek
