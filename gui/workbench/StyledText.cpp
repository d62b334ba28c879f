// Styled text views and button texts.
#include "gui/workbench/StyledText.h"

#include "gui/services/PlotCanvas.h"
#include "gui/workbench/MainWindow.h"

#include <string>

namespace vek {

namespace {

void FontTag(GtkTextBuffer* buffer, const char* name, const PangoFontDescription* font) {
    GtkTextTag* tag = gtk_text_buffer_create_tag(buffer, name, nullptr);
    if (font) g_object_set(tag, "font-desc", font, nullptr);
}

} // namespace

GtkWidget* NewStyledTextView(GtkWidget* container) {
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    if (container) gtk_container_add(GTK_CONTAINER(container), scroll);
    GtkTextBuffer* buffer = gtk_text_buffer_new(nullptr);
    gtk_text_buffer_create_tag(buffer, "word_wrap", "wrap-mode", GTK_WRAP_WORD, nullptr);
    FontTag(buffer, "font_p", GuiFonts.PlotFont);
    FontTag(buffer, "font_n", GuiFonts.FixedFont);
    const std::string ui = GetInterfaceFontName();
    PangoFontDescription* uiFont = ui.empty() ? nullptr : pango_font_description_from_string(ui.c_str());
    FontTag(buffer, "font_u", uiFont);
    if (uiFont) pango_font_description_free(uiFont);
    gtk_text_buffer_create_tag(buffer, "blue_foreground", "foreground", "blue", nullptr);
    gtk_text_buffer_create_tag(buffer, "gray_foreground", "foreground", "#606060", nullptr);
    gtk_text_buffer_create_tag(buffer, "yellow_foreground", "foreground", "yellow", nullptr);
    gtk_text_buffer_create_tag(buffer, "wide_margins", "left-margin", 10, "right-margin", 10, nullptr);
    gtk_text_buffer_create_tag(buffer, "gray_bg", "background", "lightgray", nullptr);
    GtkTextTag* sup = gtk_text_buffer_create_tag(buffer, "superscript", "rise", 15360, "size", 12288, nullptr);
    if (GuiFonts.PlotFont) g_object_set(sup, "font-desc", GuiFonts.PlotFont, nullptr);
    GtkWidget* view = gtk_text_view_new_with_buffer(buffer);
    g_object_unref(buffer);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_widget_show(view);
    gtk_widget_show(scroll);
    return view;
}

void SetButtonText(GtkWidget* button, const char* text) {
    if (!button || !GTK_IS_BIN(button)) return;
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(button));
    if (!label || !GTK_IS_LABEL(label)) return;
    const char* t = text ? text : "";
    gtk_label_set_use_underline(GTK_LABEL(label), FALSE); // file names keep their underscores
    if (g_utf8_validate(t, -1, nullptr)) {
        gtk_label_set_text(GTK_LABEL(label), t);
        return;
    }
    gchar* utf8 = g_locale_to_utf8(t, -1, nullptr, nullptr, nullptr);
    gtk_label_set_text(GTK_LABEL(label), utf8 ? utf8 : "");
    g_free(utf8);
}

} // namespace vek
