#include "gui/workbench/ComparisonWindow.h"

#include "core/gui_bridge/ComparisonEntries.h"
#include "core/gui_bridge/Reports.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProjectCommands.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace vek {

namespace {

struct FormatButton {
    const char* label;
    int fileKind;
};
const FormatButton Formats[] = {{"C.I._F. (*.cif)", 33}, {"S_helx File (*.ins)", 26}, {"_PDB (*.pdb)", 27}, {"_Vek File(*.fra)", 24}};

std::string RightTrimmed(std::string s) {
    const auto end = s.find_last_not_of(" \t\r\n");
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

GtkWidget* FramedBox(GtkWidget* parent, GtkWidget* child) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    gtk_container_add(GTK_CONTAINER(frame), child);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
    return frame;
}

void ToggleFrame(GtkToggleButton*, gpointer frame) {
    gtk_widget_set_sensitive(GTK_WIDGET(frame), !GTK_WIDGET_SENSITIVE(GTK_WIDGET(frame)));
}

void OnResultsClicked(GtkWidget* button, gpointer code) { OnResultsButton(button, code); }

} // namespace

void SaveComparisonText(GtkWidget* window, const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        RunMessageDialog(nullptr, 0, 0, window, 3, 2, "The file '%s' is READ_ONLY!", path.c_str());
        return;
    }
    auto* buffer = static_cast<GtkTextBuffer*>(g_object_get_data(G_OBJECT(window), "buffer"));
    if (!buffer) return;
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    gchar* text = gtk_text_buffer_get_text(buffer, &a, &b, TRUE);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    g_free(text);
}

void ViewModelCoordinates(GtkWidget*, gpointer) { ShowReport(4); }

void CompareAtomsCommand(GtkAction*, gpointer) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 6);
    gtk_window_set_title(GTK_WINDOW(dialog), "Load model to compare");
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    GtkWidget* content = GTK_DIALOG(dialog)->vbox;
    const bool loaded = ComparisonState.State != 0;
    GtkWidget* top = gtk_hbox_new(FALSE, 6);
    GtkWidget* changeModel = nullptr;
    if (loaded) {
        GtkWidget* label = gtk_label_new("Model already loaded");
        gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
        gtk_box_pack_start(GTK_BOX(top), label, TRUE, TRUE, 0);
        GtkWidget* view = NewImageButton(" View coordinates", "preview22.png");
        g_signal_connect(view, "clicked", G_CALLBACK(ViewModelCoordinates), dialog);
        gtk_box_pack_start(GTK_BOX(top), view, FALSE, FALSE, 0);
        changeModel = gtk_check_button_new_with_label("Change model");
        g_object_set_data(G_OBJECT(dialog), "chmodel", changeModel);
        gtk_box_pack_start(GTK_BOX(top), changeModel, FALSE, FALSE, 0);
    } else {
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_markup(GTK_LABEL(label), "<span foreground=\"red\">No model loaded</span>");
        gtk_box_pack_start(GTK_BOX(top), label, TRUE, TRUE, 0);
    }
    FramedBox(content, top);

    GtkWidget* limitRow = gtk_hbox_new(FALSE, 6);
    char markup[64];
    g_snprintf(markup, sizeof markup, "Distance limit (&#x%x;): ", gdk_keyval_to_unicode(197));
    GtkWidget* limitLabel = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(limitLabel), markup);
    gtk_box_pack_start(GTK_BOX(limitRow), limitLabel, FALSE, FALSE, 0);
    GtkObject* adj = gtk_adjustment_new(GetCompareDistance(), 0.000001, 2.0, 0.01, 0.1, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 0.01, 3);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), GetCompareDistance());
    g_object_set_data(G_OBJECT(dialog), "spindist", spin);
    gtk_box_pack_start(GTK_BOX(limitRow), spin, FALSE, FALSE, 0);
    FramedBox(content, limitRow);

    GtkWidget* table = gtk_table_new(3, 2, FALSE);
    GSList* group = nullptr;
    for (int i = 0; i < 4; ++i) {
        GtkWidget* b = gtk_radio_button_new_with_mnemonic(group, Formats[i].label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        const guint col = static_cast<guint>(i % 2), row = static_cast<guint>(i / 2);
        gtk_table_attach_defaults(GTK_TABLE(table), b, col, col + 1, row, row + 1);
        g_object_set_data(G_OBJECT(dialog), ("radio" + std::to_string(i)).c_str(), b);
    }
    GtkWidget* hydrogens = gtk_check_button_new_with_label("Include hydrogens");
    g_object_set_data(G_OBJECT(dialog), "ifHyd", hydrogens);
    gtk_table_attach_defaults(GTK_TABLE(table), hydrogens, 0, 1, 2, 3);
    GtkWidget* formats = FramedBox(content, table);
    g_object_set_data(G_OBJECT(dialog), "formats", formats);
    if (loaded) {
        gtk_widget_set_sensitive(formats, FALSE);
        g_signal_connect(changeModel, "toggled", G_CALLBACK(ToggleFrame), formats);
    }
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
    g_object_set_data(G_OBJECT(dialog), "ok", ok);
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    g_object_set_data(G_OBJECT(dialog), "cancel", cancel);
    gtk_widget_show_all(dialog);

    for (;;) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == -1) continue;
        if (response != GTK_RESPONSE_OK) {
            gtk_widget_destroy(dialog);
            return;
        }
        int result = 0;
        const bool change = changeModel && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(changeModel));
        if (!loaded || change) {
            int kind = Formats[0].fileKind;
            for (int i = 3; i >= 0; --i)
                if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, ("radio" + std::to_string(i)).c_str()))))
                    kind = Formats[i].fileKind;
            gtk_widget_hide(dialog);
            result = RunFileCommand(dialog, kind);
        }
        const float limit = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)));
        if (result == 0) {
            gtk_widget_destroy(dialog);
            SetMainWindowBusy();
            CompareAtomModels(limit);
            SetMainWindowIdle();
            return;
        }
        gtk_widget_show(dialog);
    }
}

GtkWidget* NewComparisonResultsWindow(const char* fileName, const char* filter, int flags, const char* title) {
    GtkWidget* window = gtk_dialog_new();
    gtk_widget_set_size_request(window, -1, 650);
    g_object_set_data_full(G_OBJECT(window), "filename", g_strdup(fileName ? fileName : ""), g_free);
    g_object_set_data_full(G_OBJECT(window), "filter", g_strdup(filter ? filter : ""), g_free);
    gchar* utf8 = title ? g_locale_to_utf8(title, -1, nullptr, nullptr, nullptr) : nullptr;
    gtk_window_set_title(GTK_WINDOW(window), utf8 ? utf8 : (title ? title : "Editor"));
    g_free(utf8);
    GtkWidget* content = GTK_DIALOG(window)->vbox;

    GtkWidget* buttons = gtk_hbox_new(FALSE, 2);
    struct Icon { const char* image; const char* tip; int code; const char* key; };
    const Icon icons[] = {{"quit32.png", "Quit", 7, "quit"}, {"filesaveas32.png", "Save File", 4, "save"},
                          {"fileprint32.png", "Print File", 5, "print"}};
    for (const auto& ic : icons) {
        GtkWidget* b = NewImageButton(nullptr, ic.image);
        gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
        gtk_widget_set_tooltip_text(b, ic.tip);
        g_signal_connect(b, "clicked", G_CALLBACK(OnResultsClicked), GINT_TO_POINTER(ic.code));
        g_object_set_data(G_OBJECT(window), ic.key, b);
        gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
    }
    FramedBox(content, buttons);

    FrameStyle style;
    GtkWidget* results = NewStyledFrame("Results", style);
    GtkWidget* header = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(header), 0.0f, 0.5f);
    PangoFontDescription* mono = NewMonospaceFont(1.0);
    gtk_widget_modify_font(header, mono);
    gtk_container_add(GTK_CONTAINER(results), header);
    g_object_set_data(G_OBJECT(window), "intestazione", header);
    gtk_box_pack_start(GTK_BOX(content), results, FALSE, FALSE, 0);

    GtkWidget* modelFrame = NewStyledFrame("Model", style);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    GtkWidget* viewModel = gtk_check_button_new_with_label("Display model");
    GtkWidget* drawLabels = gtk_check_button_new_with_label("Display labels");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(viewModel), ComparisonState.ShowModel != 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(drawLabels), ComparisonState.ShowLabels != 0);
    gtk_widget_set_sensitive(drawLabels, ComparisonState.ShowModel != 0);
    g_signal_connect(viewModel, "toggled", G_CALLBACK(SensitiveWhenActive), drawLabels);
    g_signal_connect(viewModel, "toggled", G_CALLBACK(OnDisplayModelToggled), window);
    g_signal_connect(drawLabels, "toggled", G_CALLBACK(OnDisplayModelToggled), window);
    g_object_set_data(G_OBJECT(window), "viewmodel", viewModel);
    g_object_set_data(G_OBJECT(window), "drawlabels", drawLabels);
    gtk_box_pack_start(GTK_BOX(row), viewModel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), drawLabels, FALSE, FALSE, 80);
    gtk_container_add(GTK_CONTAINER(modelFrame), row);
    gtk_box_pack_start(GTK_BOX(content), modelFrame, FALSE, FALSE, 0);

    GtkWidget* matches = NewStyledFrame("Matches", style);
    GtkWidget* column = gtk_vbox_new(FALSE, 2);
    GtkWidget* hint = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(hint), NewImageFromFile("idea.png"), FALSE, FALSE, 0);
    GtkWidget* hintLabel = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(hintLabel), "<span foreground=\"red\">Select a row to center the plot</span>");
    gtk_box_pack_start(GTK_BOX(hint), hintLabel, FALSE, FALSE, 0);
    GtkWidget* centred = gtk_alignment_new(0.5f, 0.5f, 0, 0);
    gtk_container_add(GTK_CONTAINER(centred), hint);
    gtk_box_pack_start(GTK_BOX(column), centred, FALSE, FALSE, 0);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), col);
    gtk_widget_modify_font(list, mono);
    pango_font_description_free(mono);
    g_object_set_data(G_OBJECT(window), "listacoppie", list);
    g_object_set_data(G_OBJECT(window), "titolo", col);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), "changed", G_CALLBACK(OnPairSelected), list);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_box_pack_start(GTK_BOX(column), scroll, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(matches), column);
    gtk_box_pack_start(GTK_BOX(content), matches, TRUE, TRUE, 0);

    // The text store for saving (not shown).
    GtkWidget* text = gtk_text_view_new();
    g_object_ref_sink(text);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text), 4);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text), 4);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(text), (flags & 16) == 0);
    g_object_set_data_full(G_OBJECT(window), "testo", text, g_object_unref);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
    g_object_set_data(G_OBJECT(window), "buffer", buffer);
    if (fileName && *fileName) {
        gchar* contents = nullptr;
        gsize length = 0;
        if (g_file_get_contents(fileName, &contents, &length, nullptr)) {
            if (g_utf8_validate(contents, static_cast<gssize>(length), nullptr))
                gtk_text_buffer_set_text(buffer, contents, static_cast<gint>(length));
            g_free(contents);
        }
        FillPairsList(fileName, window);
    }
    g_signal_connect(window, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("quit"));
    return window;
}

GtkWidget* ShowComparisonResults(GtkWidget* parent, const char* fileName, const char* filter, int flags, const char* title) {
    std::string name = fileName ? fileName : "";
    if (name.size() > 256) name.resize(256);
    GtkWidget* owner = parent ? parent : MainState.window;
    if (owner)
        if (GtkWidget* old = GetWidgetData(owner, "compare_w")) {
            g_object_set_data(G_OBJECT(owner), "compare_w", nullptr);
            gtk_widget_destroy(old);
            PopWindow();
        }
    GtkWidget* window = NewComparisonResultsWindow(name.c_str(), filter, flags, title);
    if (owner) g_object_set_data(G_OBJECT(owner), "compare_w", window);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(MainState.window));
    PushWindow(window);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
    return window;
}

void FillPairsList(const char* fileName, GtkWidget* window) {
    if (!fileName || !*fileName) return;
    std::ifstream in(fileName);
    if (!in) return;
    GtkWidget* list = GetWidgetData(window, "listacoppie");
    auto* column = static_cast<GtkTreeViewColumn*>(g_object_get_data(G_OBJECT(window), "titolo"));
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
    std::string header, line;
    bool pairs = false;
    while (std::getline(in, line)) {
        if (line.size() > 1024) line.resize(1024);
        if (line.find("----") != std::string::npos) {
            GtkWidget* title = gtk_label_new(RightTrimmed(line).c_str());
            PangoFontDescription* mono = NewMonospaceFont(1.0);
            gtk_widget_modify_font(title, mono);
            pango_font_description_free(mono);
            gtk_widget_show(title);
            gtk_tree_view_column_set_widget(column, title);
            pairs = true;
        } else if (!pairs) {
            header += RightTrimmed(line) + "\n";
        } else {
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, RightTrimmed(line).c_str(), -1);
        }
    }
    gtk_label_set_text(GTK_LABEL(GetWidgetData(window, "intestazione")), header.c_str());
}

void OnPairSelected(GtkTreeSelection* selection, gpointer) {
    if (gtk_tree_selection_get_mode(selection) == GTK_SELECTION_MULTIPLE) return;
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    gchar* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    CentrePlotOnPair(text ? text : "");
    g_free(text);
    while (gtk_events_pending()) gtk_main_iteration();
}

void OnDisplayModelToggled(GtkToggleButton*, gpointer window) {
    const bool model = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(GTK_WIDGET(window), "viewmodel")));
    const bool labels =
        model && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(GTK_WIDGET(window), "drawlabels")));
    ShowComparisonOverlay(model ? 1 : 0, labels ? 1 : 0);
}

int OnResultsButton(GtkWidget* widget, gpointer code) {
    GtkWidget* window = gtk_widget_get_toplevel(widget);
    switch (GPOINTER_TO_INT(code)) {
    case 4: {
        const char* filter = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "filter"));
        const std::string path = RunFileChooser(window, "", 1, filter, false, nullptr, true, nullptr);
        if (!path.empty()) SaveComparisonText(window, path);
        break;
    }
    case 5: {
        const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(window), "filename"));
        if (name && *name) PrintTextFile(window, name);
        break;
    }
    case 7: case -1: case -4: {
        EndComparison();
        if (MainState.window && GetWidgetData(MainState.window, "compare_w") == window)
            g_object_set_data(G_OBJECT(MainState.window), "compare_w", nullptr);
        gtk_widget_destroy(window);
        PopWindow();
        break;
    }
    default: break;
    }
    return 0;
}

} // namespace vek
