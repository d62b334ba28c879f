// Text editor window and its find dialog.
#include "gui/toolkit/TextEditor.h"

#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextViews.h"
#include "gui/toolkit/Widgets.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace vek {

namespace {

std::u32string ToChars(const std::string& s, bool fold) {
    std::u32string r;
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (fold && c < 128) c = static_cast<gunichar>(g_ascii_tolower(static_cast<gchar>(c)));
        r.push_back(c);
    }
    return r;
}

struct ToolData {
    GtkWidget* dialog;
    int response;
};

void OnTool(GtkButton*, gpointer p) {
    auto* d = static_cast<ToolData*>(p);
    gtk_dialog_response(GTK_DIALOG(d->dialog), d->response);
}

void OnSizeChanged(GtkComboBox* combo, gpointer editor) {
    static const int sizes[4] = {8, 10, 12, 14};
    int i = gtk_combo_box_get_active(combo);
    if (i < 0 || i > 3) return;
    GtkTextBuffer* b = static_cast<GtkTextBuffer*>(g_object_get_data(G_OBJECT(editor), "buffer"));
    GtkTextTag* tag = gtk_text_buffer_create_tag(b, nullptr, "size-points", static_cast<double>(sizes[i]), nullptr);
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    gtk_text_buffer_apply_tag(b, tag, &s, &e);
}

void OnFindNext(GtkWidget*, gpointer entry) { FindText(GTK_WIDGET(entry), 1); }
void OnFindPrevious(GtkWidget*, gpointer entry) { FindText(GTK_WIDGET(entry), 2); }
void OnFindCancel(GtkWidget* w, gpointer) { gtk_dialog_response(GTK_DIALOG(gtk_widget_get_toplevel(w)), 0); }

std::string EditorText(GtkWidget* editor) {
    GtkTextBuffer* b = static_cast<GtkTextBuffer*>(g_object_get_data(G_OBJECT(editor), "buffer"));
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    char* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string r = t;
    g_free(t);
    return r;
}

} // namespace

TextMatch FindInText(const std::string& text, const std::string& pattern, int from, bool forward, bool matchCase) {
    std::u32string t = ToChars(text, !matchCase), p = ToChars(pattern, !matchCase);
    TextMatch m;
    if (p.empty() || t.empty()) return m;
    if (forward) {
        std::size_t at = t.find(p, static_cast<std::size_t>(std::max(from, 0)));
        if (at != std::u32string::npos) m = {static_cast<int>(at), static_cast<int>(at + p.size())};
    } else {
        std::u32string head = from == 0 ? t : t.substr(0, static_cast<std::size_t>(from));
        std::size_t at = head.rfind(p);
        if (at != std::u32string::npos) m = {static_cast<int>(at), static_cast<int>(at + p.size())};
    }
    return m;
}

GtkWidget* NewFontSizeChooser(GtkWidget* editor) {
    GtkWidget* align = gtk_alignment_new(0.1f, 0.5f, 0, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(row), 2);
    gtk_box_pack_start(GTK_BOX(row), NewImageFromFile("font.png"), FALSE, FALSE, 0);
    GtkWidget* combo = gtk_combo_box_entry_new_text();
    for (const char* s : {"Small", "Medium", "Large", "X-Large"}) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), s);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
    g_object_set_data(G_OBJECT(combo), keys::Entry, entry);
    gtk_widget_set_size_request(combo, 75, 22);
    g_signal_connect(combo, "changed", G_CALLBACK(OnSizeChanged), editor);
    gtk_box_pack_start(GTK_BOX(row), combo, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(align), row);
    return align;
}

GtkWidget* BuildEditorWindow(const char* fileName, int flags, const char* title) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_widget_set_size_request(dialog, 600, 350);
    gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "Editor");
    GdkPixbuf* icon = LoadPixbuf("editor.png");
    gtk_window_set_icon(GTK_WINDOW(dialog), icon);
    g_object_unref(icon);
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), row);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, FALSE, FALSE, 0);
    struct T { const char* image; const char* tip; int response; bool present; };
    const T tools[] = {{"quit32.png", "Quit", 7, true},
                       {"filenew32.png", "New File", 1, (flags & EditorNewOpenButtons) != 0},
                       {"fileopen32.png", "Open File", 2, (flags & EditorNewOpenButtons) != 0},
                       {"filesave32.png", "Save File", 3, (flags & EditorSaveButton) != 0},
                       {"filesaveas32.png", "Save File", 4, (flags & EditorSaveAsButton) != 0},
                       {"fileprint32.png", "Print File", 5, true},
                       {"filefind32.png", "Find in file", 6, true}};
    for (const auto& t : tools) {
        if (!t.present) continue;
        GtkWidget* b = NewToolImageButton(t.image);
        gtk_widget_set_tooltip_text(b, t.tip);
        auto* data = new ToolData{dialog, t.response};
        g_signal_connect_data(b, "clicked", G_CALLBACK(OnTool), data,
                              [](gpointer p, GClosure*) { delete static_cast<ToolData*>(p); }, GConnectFlags(0));
        gtk_widget_set_name(b, t.tip);
        gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    }
    GtkWidget* sizes = NewFontSizeChooser(dialog);
    gtk_widget_set_tooltip_text(sizes, "Modify character size");
    gtk_box_pack_start(GTK_BOX(row), sizes, FALSE, FALSE, 0);
    GtkWidget* textFrame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(textFrame), 6);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), (flags & EditorReadOnly) == 0);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_container_add(GTK_CONTAINER(textFrame), scroll);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), textFrame, TRUE, TRUE, 0);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    g_object_set_data(G_OBJECT(dialog), "testo", view);
    g_object_set_data(G_OBJECT(dialog), "buffer", buffer);
    if (fileName) {
        LoadTextFile(fileName, buffer, flags);
        gtk_text_buffer_set_modified(buffer, FALSE);
    }
    return dialog;
}

GtkWidget* BuildFindDialog() {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Find");
    gtk_window_set_default_size(GTK_WINDOW(dialog), 250, 120);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
    GtkWidget* status = gtk_statusbar_new();
    gtk_box_pack_end(GTK_BOX(GTK_DIALOG(dialog)->vbox), status, FALSE, FALSE, 4);
    g_object_set_data(G_OBJECT(dialog), keys::StatusBar, status);
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* col = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(col), 8);
    gtk_container_add(GTK_CONTAINER(frame), col);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, FALSE, FALSE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Find what"), FALSE, FALSE, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(col), row, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), keys::Entry, entry);
    g_signal_connect(entry, "activate", G_CALLBACK(OnFindNext), entry);
    GtkWidget* matchCase = gtk_check_button_new_with_label("Match case");
    gtk_box_pack_start(GTK_BOX(col), matchCase, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "case", matchCase);
    GtkWidget* buttons = gtk_hbox_new(FALSE, 4);
    GtkWidget* next = NewImageButton("  _Next", "next.png");
    GtkWidget* previous = NewImageButton("  _Previous", "previous.png");
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    g_signal_connect(next, "clicked", G_CALLBACK(OnFindNext), entry);
    g_signal_connect(previous, "clicked", G_CALLBACK(OnFindPrevious), entry);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnFindCancel), nullptr);
    gtk_box_pack_start(GTK_BOX(buttons), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), previous, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(buttons), cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(col), buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(frame);
    gtk_widget_show(status);
    return dialog;
}

void FindText(GtkWidget* entry, int direction) {
    GtkWidget* view = GetWidgetData(entry, "testo");
    GtkWidget* matchCase = LookupWidget(entry, "case");
    GtkWidget* status = LookupWidget(entry, keys::StatusBar);
    if (!view) return;
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextMark* mark = gtk_text_buffer_get_mark(b, "current_pos");
    GtkTextIter pos, start, end;
    gtk_text_buffer_get_bounds(b, &start, &end);
    if (!mark) mark = gtk_text_buffer_create_mark(b, "current_pos", &start, FALSE);
    gtk_text_buffer_get_iter_at_mark(b, &pos, mark);
    int current = gtk_text_iter_get_offset(&pos);
    std::string pattern = gtk_entry_get_text(GTK_ENTRY(entry));
    char* all = gtk_text_buffer_get_text(b, &start, &end, FALSE);
    std::string text = all;
    g_free(all);
    if (pattern.empty() || text.empty()) return;
    bool forward = direction == 1;
    TextMatch m = FindInText(text, pattern, current, forward,
                             matchCase && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(matchCase)));
    if (m.found()) {
        GtkTextIter a, z;
        gtk_text_buffer_get_iter_at_offset(b, &a, m.start);
        gtk_text_buffer_get_iter_at_offset(b, &z, m.end);
        gtk_text_buffer_select_range(b, &a, &z);
        gtk_text_buffer_move_mark(b, mark, forward ? &z : &a);
        if (status) {
            gtk_statusbar_pop(GTK_STATUSBAR(status), 1);
            gtk_statusbar_push(GTK_STATUSBAR(status), 1, " ");
        }
    } else {
        gtk_text_buffer_move_mark(b, mark, &start);
        gtk_text_buffer_place_cursor(b, &start);
        if (status) {
            gtk_statusbar_pop(GTK_STATUSBAR(status), 1);
            gtk_statusbar_push(GTK_STATUSBAR(status), 1,
                               (current > 0 || !forward) ? "Passed the end of file" : "String not found");
        }
    }
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(view), mark);
}

void RunFindDialog(GtkWidget* editor) {
    GtkWidget* view = GetWidgetData(editor, "testo");
    GtkWidget* dialog = BuildFindDialog();
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(b, &start);
    GtkTextMark* mark = gtk_text_buffer_get_mark(b, "current_pos");
    if (mark) gtk_text_buffer_move_mark(b, mark, &start);
    else gtk_text_buffer_create_mark(b, "current_pos", &start, FALSE);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    GtkWidget* entry = GetWidgetData(dialog, keys::Entry);
    gtk_widget_grab_focus(entry);
    g_object_set_data(G_OBJECT(entry), "testo", view);
    int response;
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) > 0) FindText(entry, response);
    gtk_widget_destroy(dialog);
}

bool SaveEditorText(GtkWidget* editor, const std::string& fileName) {
    namespace fs = std::filesystem;
    if (fs::exists(fileName) && ::access(fileName.c_str(), W_OK) != 0) {
        ShowErrorBox(editor, "The file '%s' is READ_ONLY!", fileName.c_str());
        return false;
    }
    std::string text = EditorText(editor);
    std::FILE* f = std::fopen(fileName.c_str(), "w");
    if (!f) {
        ShowErrorBox(editor, "The file '%s' is READ_ONLY!", fileName.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        ShowErrorBox(editor, "Error in writing file: %s", fileName.c_str());
        return false;
    }
    gtk_text_buffer_set_modified(static_cast<GtkTextBuffer*>(g_object_get_data(G_OBJECT(editor), "buffer")), FALSE);
    return true;
}

void ShowTextEditor(GtkWidget* parent, const char* fileName, const char* pattern, int flags, const char* title,
                    int width, int height) {
    GtkWidget* editor = BuildEditorWindow(fileName, flags, title);
    if (width > 0 && height > 0) gtk_widget_set_size_request(editor, width, height);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(editor), GTK_WINDOW(parent));
    gtk_window_set_modal(GTK_WINDOW(editor), TRUE);
    gtk_widget_show_all(editor);
    std::string name = fileName ? fileName : "";
    std::string filter = pattern ? pattern : "*.*";
    GtkTextBuffer* b = static_cast<GtkTextBuffer*>(g_object_get_data(G_OBJECT(editor), "buffer"));
    auto save = [&](bool askName) {
        if (askName || name.empty()) {
            gtk_widget_show(editor);
            std::string chosen = RunFileChooser(editor, "", 1, filter.c_str(), false, nullptr, true, nullptr);
            if (chosen.empty()) return;
            name = chosen;
        }
        SaveEditorText(editor, name);
    };
    for (bool running = true; running;) {
        int response = gtk_dialog_run(GTK_DIALOG(editor));
        switch (response) {
        case 1:
            gtk_text_buffer_set_text(b, "", -1);
            gtk_window_set_title(GTK_WINDOW(editor), "New file");
            name.clear();
            break;
        case 2: {
            std::string chosen = RunFileChooser(editor, "", 0, filter.c_str(), false, nullptr, true, nullptr);
            if (!chosen.empty()) {
                name = chosen;
                gtk_window_set_title(GTK_WINDOW(editor), name.c_str());
                LoadTextFile(name.c_str(), b, flags);
                gtk_text_buffer_set_modified(b, FALSE);
            }
            break;
        }
        case 3: save(false); break;
        case 4: save(true); break;
        case 5:
            if (!name.empty()) PrintTextFile(editor, name.c_str());
            break;
        case 6: RunFindDialog(editor); break;
        case 7:
        case GTK_RESPONSE_DELETE_EVENT:
            if (gtk_text_buffer_get_modified(b)) {
                gtk_window_set_modal(GTK_WINDOW(editor), FALSE);
                bool yes = AskYesNo(editor, "Save changes to file '%s' before closing?", name.c_str());
                gtk_window_set_modal(GTK_WINDOW(editor), TRUE);
                if (yes) save(false);
            }
            running = false;
            break;
        default: break;
        }
    }
    gtk_widget_destroy(editor);
}

} // namespace vek
