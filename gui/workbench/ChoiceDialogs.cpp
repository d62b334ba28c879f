#include "gui/workbench/ChoiceDialogs.h"

#include "core/model/AtomPickList.h"
#include "core/model/StructureFiles.h"

#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/TextWindow.h"

namespace vek {

namespace {

struct ChoiceState {
    std::vector<int>* codes;
    GtkWidget* list;
};

gboolean OnChoiceSelect(GtkTreeSelection*, GtkTreeModel*, GtkTreePath* path, gboolean selected, gpointer data) {
    auto* st = static_cast<ChoiceState*>(data);
    const int r = gtk_tree_path_get_indices(path)[0];
    if (r < 0 || r >= static_cast<int>(st->codes->size())) return TRUE;
    const int code = (*st->codes)[static_cast<std::size_t>(r)];
    if (code < 0) RecolourListRow(r, st->list, selected ? "red" : "#ffcccc");
    else if (code == 0) RecolourListRow(r, st->list, selected ? "blue" : "#ccccff");
    return TRUE;
}

} // namespace

std::string MakeColouredMarkup(const std::string& text, const char* colour) {
    if (!colour) return text;
    char* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string s = std::string("<span foreground=\"") + colour + "\" font_family=\"Monospace\">" + escaped + " </span>";
    g_free(escaped);
    return s;
}

void RecolourListRow(int row, GtkWidget* list, const char* colour) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter it;
    if (!gtk_tree_model_iter_nth_child(model, &it, nullptr, row)) return;
    gchar* markup = nullptr;
    gtk_tree_model_get(model, &it, 0, &markup, -1);
    gchar* plain = nullptr;
    std::string text = markup ? markup : "";
    if (markup && pango_parse_markup(markup, -1, 0, nullptr, &plain, nullptr, nullptr)) {
        text = plain;
        // The markup's trailing blank belongs to the wrapping, not the text.
        if (!text.empty() && text.back() == ' ') text.pop_back();
    }
    g_free(plain);
    g_free(markup);
    gtk_list_store_set(GTK_LIST_STORE(model), &it, 0, MakeColouredMarkup(text, colour).c_str(), -1);
}

int RunChoiceDialogOnTexts(const char* title, const std::vector<std::string>& texts, bool multiple,
                           std::vector<int>& codes, const char* frameTitle, int buttons) {
    if (MainState.guiUp) RestoreBusyState();
    codes.resize(texts.size(), 0);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title ? title : "");
    gtk_window_set_default_size(GTK_WINDOW(dialog), 300, 250);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 6);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    GtkWidget* parent = GTK_DIALOG(dialog)->vbox;
    if (frameTitle && std::char_traits<char>::length(frameTitle) > 1) {
        GtkWidget* frame = gtk_frame_new(frameTitle);
        gtk_frame_set_label_align(GTK_FRAME(frame), 0.5f, 0.5f);
        gtk_box_pack_start(GTK_BOX(parent), frame, TRUE, TRUE, 0);
        parent = gtk_vbox_new(FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), parent);
    }
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(parent), scroll, TRUE, TRUE, 0);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "family", "Monospace", nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                gtk_tree_view_column_new_with_attributes("", cell, "markup", 0, nullptr));
    gtk_container_add(GTK_CONTAINER(scroll), list);
    g_object_set_data(G_OBJECT(dialog), "scelte", list);
    ChoiceState state{&codes, list};
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(sel, multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    // Fill and mark.
    for (const auto& t : texts) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, MakeColouredMarkup(t, nullptr).c_str(), -1);
    }
    gtk_tree_selection_unselect_all(sel);
    for (std::size_t r = 0; r < codes.size(); ++r) {
        if (codes[r] < 0) RecolourListRow(static_cast<int>(r), list, "red");
        else if (codes[r] == 0) RecolourListRow(static_cast<int>(r), list, "blue");
    }
    gtk_tree_selection_set_select_function(sel, OnChoiceSelect, &state, nullptr);
    for (std::size_t r = 0; r < codes.size(); ++r)
        if (codes[r] > 0) {
            GtkTreePath* p = gtk_tree_path_new_from_indices(static_cast<int>(r), -1);
            gtk_tree_selection_select_path(sel, p);
            gtk_tree_path_free(p);
        }
    const struct {
        const char* label;
        const char* image;
        const char* key;
        int response, bit;
    } bs[] = {{"   _OK", "ok.png", "ok", 1, 1}, {"  _All", "all.png", "all", 2, 2}, {"  _Cancel", "cancel.png", "cancel", 3, 4}};
    for (const auto& b : bs) {
        GtkWidget* w = NewImageButton(b.label, b.image);
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), w, b.response);
        g_object_set_data(G_OBJECT(dialog), b.key, w);
    }
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    gtk_widget_show_all(dialog);
    for (const auto& b : bs)
        if (!(buttons & b.bit)) gtk_widget_hide(GetWidgetData(dialog, b.key));
    PushWindow(dialog);
    int answer = 0;
    while (answer < 1 || answer > 3) {
        answer = gtk_dialog_run(GTK_DIALOG(dialog));
        if (answer == GTK_RESPONSE_DELETE_EVENT || answer == GTK_RESPONSE_NONE) answer = 3;
    }
    for (std::size_t r = 0; r < codes.size(); ++r) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(static_cast<int>(r), -1);
        codes[r] = gtk_tree_selection_path_is_selected(sel, p) ? 1 : 0;
        gtk_tree_path_free(p);
    }
    gtk_widget_destroy(dialog);
    PopWindow();
    return answer;
}

void RunChoiceDialog(const char* title, int n, int multiple, int* codes, int& answer, const char* frameTitle,
                     int buttons) {
    const std::vector<std::string> texts = GuiNameLines(n);
    std::vector<int> c(codes, codes + std::max(0, n));
    answer = RunChoiceDialogOnTexts(title, texts, multiple != 0, c, frameTitle, buttons);
    for (int i = 0; i < n && i < static_cast<int>(c.size()); ++i) codes[i] = c[static_cast<std::size_t>(i)];
}

int ChooseCifBlock(const std::string& title, const std::string& message, const std::vector<std::string>& items) {
    std::vector<int> codes(items.size(), 0);
    if (!codes.empty()) codes[0] = 1;
    RunChoiceDialogOnTexts(title.c_str(), items, false, codes, message.c_str(), 1);
    for (std::size_t k = 0; k < codes.size(); ++k)
        if (codes[k] == 1) return static_cast<int>(k) + 1;
    return 0;
}

void ChooseAtomsToDiscard(const std::string& title, const std::string& message, const std::vector<std::string>& entries,
                          std::vector<int32_t>& checks, int buttons, int /*style*/, int& button) {
    // The entries end with an empty one; each is cut at its terminating zero.
    std::vector<std::string> texts;
    for (const std::string& e : entries) {
        const std::string text = e.substr(0, e.find('\0'));
        if (text.empty()) break;
        texts.push_back(text);
    }
    std::vector<int> codes(texts.size(), 0);
    for (std::size_t k = 0; k < texts.size() && k < checks.size(); ++k) codes[k] = checks[k] == -1 ? 1 : 0;
    button = RunChoiceDialogOnTexts(title.c_str(), texts, true, codes, message.c_str(), buttons);
    for (std::size_t k = 0; k < codes.size() && k < checks.size(); ++k) checks[k] = codes[k];
}

void InstallCoreListDialogs() {
    SetCifBlockChoice(ChooseCifBlock);
    SetPickListDialog(ChooseAtomsToDiscard);
}

} // namespace vek
