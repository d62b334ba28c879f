// Text views, markup rendering, file loading and printing.
#include "gui/toolkit/TextViews.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace vek {

namespace {
constexpr double HeaderBand = 28.34645669291339; // 10 mm
constexpr double HeaderGap = 8.503937007874017;  // 3 mm
constexpr double FirstLine = 36.85039370078741;  // 13 mm

GtkPrintSettings* SavedSettings = nullptr;

struct PrintJob {
    std::string fileName;
    double fontSize = 12.0;
    int linesPerPage = 1;
    std::vector<std::string> lines;
    int pages = 1;
};

GtkTextTag* TagOrNew(GtkTextBuffer* b, const char* name, const char* prop, const char* value, int intValue = 0) {
    GtkTextTag* t = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(b), name);
    if (t) return t;
    if (value) return gtk_text_buffer_create_tag(b, name, prop, value, nullptr);
    return gtk_text_buffer_create_tag(b, name, prop, intValue, nullptr);
}

std::string ToUtf8(const std::string& s) {
    if (g_utf8_validate(s.c_str(), -1, nullptr)) return s;
    char* c = g_convert(s.c_str(), -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    std::string r = c ? c : "";
    g_free(c);
    return r;
}

void BeginPrint(GtkPrintOperation* op, GtkPrintContext* context, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    job->linesPerPage = PrintLinesPerPage(gtk_print_context_get_height(context), job->fontSize);
    std::ifstream in(job->fileName);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    job->lines.clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = all.find('\n', start);
        job->lines.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    job->pages = PrintPageCount(static_cast<int>(job->lines.size()), job->linesPerPage);
    gtk_print_operation_set_n_pages(op, job->pages);
}

void DrawPage(GtkPrintOperation*, GtkPrintContext* context, gint n, gpointer data) {
    auto* job = static_cast<PrintJob*>(data);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    double width = gtk_print_context_get_width(context);
    cairo_rectangle(cr, 0, 0, width, HeaderBand);
    cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    PangoLayout* layout = gtk_print_context_create_pango_layout(context);
    PangoFontDescription* f = pango_font_description_from_string("sans 14");
    pango_layout_set_font_description(layout, f);
    pango_font_description_free(f);
    pango_layout_set_text(layout, job->fileName.c_str(), -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    if (tw > width) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START);
        pango_layout_get_pixel_size(layout, &tw, &th);
    }
    cairo_move_to(cr, (width - tw) / 2, (HeaderBand - th) / 2);
    pango_cairo_show_layout(cr, layout);
    char page[32];
    std::snprintf(page, sizeof page, "%d/%d", n + 1, job->pages);
    pango_layout_set_width(layout, -1);
    pango_layout_set_text(layout, page, -1);
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, width - tw - 4, (HeaderBand - th) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    layout = gtk_print_context_create_pango_layout(context);
    PangoFontDescription* mono = NewMonospaceFont(1.0);
    pango_font_description_set_size(mono, static_cast<int>(job->fontSize * PANGO_SCALE));
    pango_layout_set_font_description(layout, mono);
    pango_font_description_free(mono);
    double y = FirstLine;
    for (int i = 0; i < job->linesPerPage && n * job->linesPerPage + i < static_cast<int>(job->lines.size()); ++i) {
        pango_layout_set_text(layout, job->lines[static_cast<std::size_t>(n * job->linesPerPage + i)].c_str(), -1);
        cairo_move_to(cr, 0, y);
        pango_cairo_show_layout(cr, layout);
        y += job->fontSize;
    }
    g_object_unref(layout);
}

void EndPrint(GtkPrintOperation*, GtkPrintContext*, gpointer data) { static_cast<PrintJob*>(data)->lines.clear(); }
} // namespace

std::string GreekFor(gunichar c) {
    // Capital Greek letters start at U+0391, small ones at U+03B1.
    static const gunichar capital[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                         0x399, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                         0x3A3, 0x3A4, 0x3A5, 0x399, 0x3A9, 0x39E, 0x3A8, 0x396};
    gunichar g = c;
    if (c >= 'A' && c <= 'Z') g = capital[c - 'A'];
    else if (c >= 'a' && c <= 'z') g = capital[c - 'a'] + 0x20; // small = capital + 0x20 (final sigma not used)
    char buf[8] = {};
    g_unichar_to_utf8(g, buf);
    return buf;
}

bool InsertMarkupText(GtkTextBuffer* buffer, const char* markup, GtkTextIter* iter) {
    PangoAttrList* attrs = nullptr;
    char* text = nullptr;
    if (!pango_parse_markup(markup, -1, 0, &attrs, &text, nullptr, nullptr)) return false;
    const int length = static_cast<int>(std::strlen(text));
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    do {
        int start = 0, end = 0;
        pango_attr_iterator_range(it, &start, &end);
        if (start >= length) continue;
        end = std::min(end, length);
        std::string run(text + start, static_cast<std::size_t>(end - start));
        std::vector<GtkTextTag*> tags;
        GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
        auto anon = [&](const char* prop, auto value) {
            GtkTextTag* t = gtk_text_tag_new(nullptr);
            g_object_set(t, prop, value, nullptr);
            gtk_text_tag_table_add(table, t);
            g_object_unref(t);
            tags.push_back(t);
        };
        bool hasFg = false, hasSize = false, hasFamily = false;
        GSList* list = pango_attr_iterator_get_attrs(it);
        for (GSList* l = list; l; l = l->next) {
            auto* a = static_cast<PangoAttribute*>(l->data);
            switch (a->klass->type) {
            case PANGO_ATTR_FOREGROUND: {
                const PangoColor& c = reinterpret_cast<PangoAttrColor*>(a)->color;
                char colourText[32];
                std::snprintf(colourText, sizeof colourText, "#%04x%04x%04x", c.red, c.green, c.blue);
                anon("foreground", colourText);
                hasFg = true;
                break;
            }
            case PANGO_ATTR_UNDERLINE: anon("underline", PANGO_UNDERLINE_SINGLE); break;
            case PANGO_ATTR_WEIGHT: anon("weight", reinterpret_cast<PangoAttrInt*>(a)->value); break;
            case PANGO_ATTR_SIZE: anon("size", reinterpret_cast<PangoAttrSize*>(a)->size); hasSize = true; break;
            case PANGO_ATTR_SCALE: anon("scale", reinterpret_cast<PangoAttrFloat*>(a)->value); hasSize = true; break;
            case PANGO_ATTR_RISE: anon("rise", reinterpret_cast<PangoAttrInt*>(a)->value); break;
            case PANGO_ATTR_FAMILY: anon("family", reinterpret_cast<PangoAttrString*>(a)->value); hasFamily = true; break;
            case PANGO_ATTR_LANGUAGE: {
                const char* lang = pango_language_to_string(reinterpret_cast<PangoAttrLanguage*>(a)->value);
                std::string replaced;
                if (std::strstr(lang, "greek")) {
                    for (const char* p = run.c_str(); *p; p = g_utf8_next_char(p)) replaced += GreekFor(g_utf8_get_char(p));
                } else if (std::strchr(lang, 'a')) {
                    for (const char* p = run.c_str(); *p; p = g_utf8_next_char(p)) replaced += "\xC3\x85"; // Å
                }
                if (!replaced.empty()) run = replaced;
                break;
            }
            default: break;
            }
        }
        g_slist_foreach(list, [](gpointer a, gpointer) { pango_attribute_destroy(static_cast<PangoAttribute*>(a)); }, nullptr);
        g_slist_free(list);
        if (!hasFg) anon("foreground", "black");
        if (!hasSize) anon("size", 8192);
        if (!hasFamily) anon("family", "Monospace");
        GtkTextMark* mark = gtk_text_buffer_create_mark(buffer, nullptr, iter, TRUE);
        gtk_text_buffer_insert(buffer, iter, run.c_str(), -1);
        GtkTextIter from;
        gtk_text_buffer_get_iter_at_mark(buffer, &from, mark);
        for (GtkTextTag* t : tags) gtk_text_buffer_apply_tag(buffer, t, &from, iter);
        gtk_text_buffer_delete_mark(buffer, mark);
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    pango_attr_list_unref(attrs);
    g_free(text);
    gtk_text_buffer_insert(buffer, iter, "\n", -1);
    GtkTextIter endIter;
    gtk_text_buffer_get_end_iter(buffer, &endIter);
    gtk_text_buffer_delete(buffer, iter, &endIter);
    return true;
}

int LoadTextFile(const char* path, GtkTextBuffer* buffer, int flags) {
    if (!path || !*path) return -1;
    std::ifstream in(path);
    if (!in) return -1;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gtk_text_buffer_delete(buffer, &start, &end);
    GtkTextTag* family = (flags & 1) ? nullptr : TagOrNew(buffer, "Family", "family", "Monospace");
    GtkTextTag* wrap = (flags & 0x40) ? TagOrNew(buffer, "Wrap", "wrap-mode", nullptr, GTK_WRAP_WORD) : nullptr;
    std::string line;
    while (std::getline(in, line)) { // lines read whole, whatever their length
        std::string u = ToUtf8(line);
        while (!u.empty() && std::strchr(" \t\r\n\v\f", u.back())) u.pop_back();
        GtkTextIter e;
        gtk_text_buffer_get_end_iter(buffer, &e);
        GtkTextMark* mark = gtk_text_buffer_create_mark(buffer, nullptr, &e, TRUE);
        gtk_text_buffer_insert(buffer, &e, u.c_str(), -1);
        GtkTextIter from;
        gtk_text_buffer_get_iter_at_mark(buffer, &from, mark);
        if (family) gtk_text_buffer_apply_tag(buffer, family, &from, &e);
        if (wrap) gtk_text_buffer_apply_tag(buffer, wrap, &from, &e);
        gtk_text_buffer_delete_mark(buffer, mark);
        gtk_text_buffer_get_end_iter(buffer, &e);
        gtk_text_buffer_insert(buffer, &e, "\n", -1);
    }
    if (flags & 0x20) {
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        gtk_text_buffer_get_start_iter(buffer, &start);
        InsertMarkupText(buffer, all, &start);
        g_free(all);
    }
    return 0;
}

void SetMonoText(GtkWidget* widget, const char* text, const char* tag) {
    if (!widget || !text) return;
    std::string u = ToUtf8(text);
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        gtk_text_buffer_set_text(b, u.c_str(), -1);
        if (tag) {
            GtkTextIter s, e;
            gtk_text_buffer_get_bounds(b, &s, &e);
            gtk_text_buffer_apply_tag_by_name(b, tag, &s, &e);
        }
    } else if (GTK_IS_LABEL(widget)) {
        char* m = g_markup_printf_escaped("<tt><small>%s</small></tt>", u.c_str());
        gtk_label_set_markup(GTK_LABEL(widget), m);
        g_free(m);
    }
}

GtkWidget* NewOutputTextView(GtkWidget* container) {
    GtkWidget* view = gtk_text_view_new();
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_create_tag(b, "reference_line", "foreground", "red", nullptr);
    gtk_text_buffer_create_tag(b, "big", "size", 9216, "weight", 700, "family", "Monospace", nullptr);
    gtk_text_buffer_create_tag(b, "Monospace", "family", "Monospace", nullptr);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), TRUE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_widget_show(scroll);
    if (container) gtk_container_add(GTK_CONTAINER(container), scroll);
    g_object_set_data(G_OBJECT(view), keys::ScrollWin, scroll);
    return view;
}

GtkWidget* NewTextViewInContainer(GtkWidget* container) {
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), TRUE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* align = gtk_alignment_new(0, 0, 1, 1);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_container_add(GTK_CONTAINER(align), scroll);
    gtk_widget_show(scroll);
    gtk_widget_show(align);
    if (container) gtk_container_add(GTK_CONTAINER(container), align);
    g_object_set_data(G_OBJECT(view), keys::Box, scroll);
    return view;
}

int PrintLinesPerPage(double pageHeight, double fontSize) {
    return static_cast<int>(std::floor((pageHeight - HeaderBand - HeaderGap) / fontSize));
}

int PrintPageCount(int lines, int linesPerPage) { return linesPerPage > 0 ? (lines - 1) / linesPerPage + 1 : 1; }

void PrintTextFile(GtkWidget* parent, const char* fileName) {
    auto* job = new PrintJob;
    job->fileName = fileName ? fileName : "";
    GtkPrintOperation* op = gtk_print_operation_new();
    // The job lives as long as the operation, printed or cancelled.
    g_object_set_data_full(G_OBJECT(op), "print-job", job, [](gpointer p) { delete static_cast<PrintJob*>(p); });
    if (SavedSettings) gtk_print_operation_set_print_settings(op, SavedSettings);
    g_signal_connect(op, "begin-print", G_CALLBACK(BeginPrint), job);
    g_signal_connect(op, "draw-page", G_CALLBACK(DrawPage), job);
    g_signal_connect(op, "end-print", G_CALLBACK(EndPrint), job);
    GError* error = nullptr;
    GtkPrintOperationResult r = gtk_print_operation_run(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
                                                        parent ? GTK_WINDOW(parent) : nullptr, &error);
    if (r == GTK_PRINT_OPERATION_RESULT_ERROR) {
        GtkWidget* d = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                              GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", error ? error->message : "");
        g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(d);
        if (error) g_error_free(error);
    } else if (r == GTK_PRINT_OPERATION_RESULT_APPLY) {
        if (SavedSettings) g_object_unref(SavedSettings);
        SavedSettings = GTK_PRINT_SETTINGS(g_object_ref(gtk_print_operation_get_print_settings(op)));
    }
    g_object_unref(op);
}

} // namespace vek
