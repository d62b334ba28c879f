#include "gui/workbench/TrialDialogs.h"

#include "core/gui_bridge/TrialEntries.h"
#include "core/util/Text.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <string>
#include <vector>

namespace vek {

// The main menu and tool bar as the core's program state leaves them.
void RestoreMainMenusAfterRun() {
    if (!MainState.window) return;
    const int c = MainState.programStateCode;
    ApplyMenuSensitivity(MainState.window, c);
    if (GtkWidget* t = GetWidgetData(MainState.window, "toolbar_main")) ApplyToolbarSensitivity(t, c);
}

void CloseProcedureDialog(GtkWidget* d) {
    gtk_widget_hide(d);
    PopWindow();
}

void ShowProcedureDialog(GtkWidget* d) {
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(d);
    gtk_widget_show_all(d);
    gtk_window_present(GTK_WINDOW(d));
    if (!shown) PushWindow(d);
}

// Go and Cancel spread over the action area; the frame's close is Cancel.
void AddGoAndCancel(GtkWidget* d, GCallback go, gpointer goData, GCallback cancel, gpointer cancelData) {
    GtkWidget* box = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_SPREAD);
    GtkWidget* ok = NewImageButton(nullptr, "go.png");
    GtkWidget* no = NewImageButton("_Cancel", "cancel.png");
    gtk_box_pack_start(GTK_BOX(box), ok, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), no, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->action_area), box, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(d), "ok_button", ok);
    g_object_set_data(G_OBJECT(d), "cancel_button", no);
    g_signal_connect(ok, "clicked", go, goData);
    g_signal_connect(no, "clicked", cancel, cancelData);
    g_signal_connect(d, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel_button"));
}

namespace {

void OnCancelButton(GtkButton*, gpointer d) { CloseProcedureDialog(static_cast<GtkWidget*>(d)); }

GtkWidget* Recompute = nullptr;
GtkWidget* Contour = nullptr;
GtkWidget* Export = nullptr;
int SelectedTrial = -1;
int TrialChoice = -1;
TrialMapValues Values{};
TrialBlockPairs Blocks;
const char* const ListKey = "listaTrials";

// Runs the core's trial routine with the window busy and its graphics
// area still; returns its answer.
int RunTrialMap(int code, const TrialMapValues& v) {
    SetBusyStateRunning();
    MainState.interaction = 0;
    const int status = ComputeTrialMap(code, v, Blocks);
    RestoreBusyState();
    MainState.interaction = 1;
    return status;
}

void OnTrialSelected(GtkTreeSelection* selection, gpointer) {
    const int row = GetSelectedRow(selection);
    SelectedTrial = row >= 0 ? row + 1 : -1;
}

// The list of stored trials: four text columns.
GtkWidget* NewTrialList(GtkWidget* dialog) {
    GtkListStore* store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    const char* heads[4] = {"  Trial ", "  Procedure  ", "  Early FOM  ", "  Final FOM  "};
    for (int c = 0; c < 4; ++c) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(heads[c], r, "text", c, nullptr));
    }
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_SINGLE);
    g_signal_connect(sel, "changed", G_CALLBACK(OnTrialSelected), nullptr);
    g_object_set_data(G_OBJECT(dialog), ListKey, view);
    return view;
}

// The rows from the core's trial lines, up to the first empty one.
void FillTrialList(GtkWidget* view) {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    gtk_list_store_clear(store);
    for (const std::string& line : TrialListLines.Lines) {
        const std::string text = line.substr(0, line.find('\0'));
        if (text.find_first_not_of(' ') == std::string::npos) break;
        std::vector<std::string> parts;
        SplitToArray(text, " ", 4, parts);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        for (int c = 0; c < 4; ++c)
            gtk_list_store_set(store, &it, c, static_cast<std::size_t>(c) < parts.size() ? parts[static_cast<std::size_t>(c)].c_str() : "", -1);
    }
    PangoFontDescription* font = pango_font_description_from_string("Monospace");
    gtk_widget_modify_font(view, font);
    pango_font_description_free(font);
}

GtkWidget* NewTrialDialog(const char* title, int height) {
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), title);
    gtk_container_set_border_width(GTK_CONTAINER(d), 10);
    gtk_widget_set_size_request(d, 450, height);
    return d;
}

GtkWidget* LabelFrame(GtkWidget* d, const char* key, const char* text) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), text);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(frame), label);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), frame, FALSE, FALSE, 4);
    g_object_set_data(G_OBJECT(d), key, label);
    return label;
}

void ListFrame(GtkWidget* d) {
    FrameStyle style;
    style.styled = true;
    style.code = 1.2f;
    GtkWidget* frame = NewStyledFrame("Stored Trials", style);
    g_object_set_data(G_OBJECT(d), "frameOldTrials", frame);
    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0, 1);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), NewTrialList(d));
    gtk_container_add(GTK_CONTAINER(align), scroll);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(frame, keys::Align)), align);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), frame, TRUE, TRUE, 10);
}

void NoTrialChosen(GtkWidget* parent) {
    RunMessageDialog(nullptr, 0, 0, parent, 3, 2, "%s", "You should select a trial!");
}

// ---------------------------------------------------------------- contour

void OnContourGo(GtkButton*, gpointer d) {
    GtkWidget* dialog = static_cast<GtkWidget*>(d);
    if (SelectedTrial < 1) {
        NoTrialChosen(dialog);
        return;
    }
    CloseProcedureDialog(dialog);
    const int code = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "codice"));
    TrialMapValues v{};
    v[4] = static_cast<float>(100 * SelectedTrial + 1);
    (void)RunTrialMap(code, v);
    if (code == 4) PushToolbarByName("contour");
    RestoreMainMenusAfterRun();
}

GtkWidget* BuildContourDialog() {
    GtkWidget* d = NewTrialDialog("Contour", 350);
    LabelFrame(d, "label", " ");
    ListFrame(d);
    AddGoAndCancel(d, G_CALLBACK(OnContourGo), d, G_CALLBACK(OnCancelButton), d);
    return d;
}

void OpenContourDialog(int code) {
    SelectedTrial = -1;
    if (!Contour) {
        Contour = BuildContourDialog();
        g_object_add_weak_pointer(G_OBJECT(Contour), reinterpret_cast<gpointer*>(&Contour));
    }
    g_object_set_data(G_OBJECT(Contour), "codice", GINT_TO_POINTER(code));
    gtk_label_set_markup(GTK_LABEL(GetWidgetData(Contour, "label")),
                         code == 3 ? "<b>Starting 3D contour using Ovix</b>" : "<b>Starting 2D contour</b>");
    ShowProcedureDialog(Contour);
    FillTrialList(GetWidgetData(Contour, ListKey));
}

// ---------------------------------------------------------------- re-compute

GtkWidget* RadioAt(GtkWidget* d, GtkWidget* table, GtkWidget* group, const char* label, const char* key, int column, int row) {
    GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), label)
                         : gtk_radio_button_new_with_label(nullptr, label);
    gtk_table_attach_defaults(GTK_TABLE(table), b, static_cast<guint>(column), static_cast<guint>(column + 1),
                              static_cast<guint>(row), static_cast<guint>(row + 1));
    g_object_set_data(G_OBJECT(d), key, b);
    return b;
}

// The position (1-based) of the first active radio among the keys.
int ActiveOf(GtkWidget* d, const char* const* keys, int n) {
    for (int i = 0; i < n; ++i)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(d, keys[i])))) return i + 1;
    return 1;
}

const char* const ProcedureKeys[4] = {"0", "1", "2", "3"};
const char* const RefineKeys[3] = {"4", "5", "6"};

void OnRecomputeGo(GtkButton*, gpointer d) {
    GtkWidget* dialog = static_cast<GtkWidget*>(d);
    GtkWidget* spin = GetWidgetData(GetWidgetData(dialog, "Rsoglia"), keys::Spin);
    const int trial = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
    const int refine = ActiveOf(dialog, RefineKeys, 3);
    const int procedure = ActiveOf(dialog, ProcedureKeys, 4);
    CloseProcedureDialog(dialog);
    TrialMapValues v{};
    v[4] = static_cast<float>(100 * trial);
    v[6] = static_cast<float>(refine);
    v[7] = static_cast<float>(procedure);
    (void)RunTrialMap(5, v);
    RestoreMainMenusAfterRun();
}

GtkWidget* BuildRecomputeDialog() {
    GtkWidget* d = NewTrialDialog("Re-compute trial", 200);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    GtkWidget* table = gtk_table_new(5, 2, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 10);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_container_add(GTK_CONTAINER(frame), table);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), frame, TRUE, TRUE, 4);
    GtkWidget* spin = NewLabelledSpinButton("Re-compute trial number", 0, false, 1, 100, 1, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), spin, 0, 2, 0, 1);
    g_object_set_data(G_OBJECT(d), "Rsoglia", spin);
    const char* procedures[4] = {"MDM Procedure", "SDM Procedure", "VLD Procedure", "Patterson Procedure"};
    GtkWidget* group = nullptr;
    for (int i = 0; i < 4; ++i) {
        GtkWidget* b = RadioAt(d, table, group, procedures[i], ProcedureKeys[i], 0, i + 1);
        if (!group) group = b;
    }
    const char* refinements[3] = {"Peak search only", "Fourier refinement only", "Complete Diagonal LSQ refinement"};
    group = nullptr;
    for (int i = 0; i < 3; ++i) {
        GtkWidget* b = RadioAt(d, table, group, refinements[i], RefineKeys[i], 1, i + 1);
        if (!group) group = b;
    }
    AddGoAndCancel(d, G_CALLBACK(OnRecomputeGo), d, G_CALLBACK(OnCancelButton), d);
    return d;
}

void OpenRecomputeDialog(const TrialMapValues& v) {
    SelectedTrial = -1;
    if (!Recompute) {
        Recompute = BuildRecomputeDialog();
        g_object_add_weak_pointer(G_OBJECT(Recompute), reinterpret_cast<gpointer*>(&Recompute));
    }
    ShowProcedureDialog(Recompute);
    GtkSpinButton* spin = GTK_SPIN_BUTTON(GetWidgetData(GetWidgetData(Recompute, "Rsoglia"), keys::Spin));
    gtk_spin_button_set_range(spin, 1, v[9] >= 1 ? v[9] : 1);
    gtk_spin_button_set_value(spin, v[8]);
    const int kind = static_cast<int>(v[5]);
    for (int i = 0; i < 4; ++i) {
        GtkWidget* b = GetWidgetData(Recompute, ProcedureKeys[i]);
        gtk_widget_set_sensitive(b, kind != 0);
        if (kind == i + 1) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
    }
    for (int i = 0; i < 3; ++i) {
        GtkWidget* b = GetWidgetData(Recompute, RefineKeys[i]);
        if (v[6] != 0) gtk_widget_show(b);
        else gtk_widget_hide(b);
    }
    if (v[6] != 0) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(Recompute, "6")), TRUE);
}

// ---------------------------------------------------------------- export

void OnExportChoice(GtkButton*, gpointer choice) {
    const int c = GPOINTER_TO_INT(choice);
    TrialChoice = c;
    if (c < 0) {
        CloseProcedureDialog(Export);
        gtk_main_quit();
        return;
    }
    if (SelectedTrial < 1) {
        NoTrialChosen(Export);
        TrialChoice = -1;
        return;
    }
    CloseProcedureDialog(Export);
    TrialMapValues v{};
    v[4] = static_cast<float>(100 * SelectedTrial + 1);
    (void)RunTrialMap(6, v);
    gtk_main_quit();
}

GtkWidget* BuildExportDialog() {
    GtkWidget* d = NewTrialDialog("Export", 350);
    LabelFrame(d, "inte", "<b>Export Phases</b>");
    ListFrame(d);
    AddGoAndCancel(d, G_CALLBACK(OnExportChoice), GINT_TO_POINTER(1), G_CALLBACK(OnExportChoice), GINT_TO_POINTER(-1));
    return d;
}

int RunExportDialog(int code) {
    SelectedTrial = -1;
    TrialChoice = -1;
    if (!Export) {
        Export = BuildExportDialog();
        g_object_add_weak_pointer(G_OBJECT(Export), reinterpret_cast<gpointer*>(&Export));
    }
    ShowProcedureDialog(Export);
    FillTrialList(GetWidgetData(Export, ListKey));
    gtk_label_set_markup(GTK_LABEL(GetWidgetData(Export, "inte")),
                         code == 6 ? "<b>Export Map &amp; Phases\nin Xtal format</b>" : "<b>Export Map \nin CCP4 format</b>");
    gtk_main();
    return TrialChoice;
}

} // namespace

GtkWidget* RecomputeDialogWindow() { return Recompute; }
GtkWidget* ContourDialogWindow() { return Contour; }
GtkWidget* ExportDialogWindow() { return Export; }
int SelectedTrialRow() { return SelectedTrial; }

int OnTrialAction(GtkAction*, int code) {
    if (ListStoredPhaseSets(Values, Blocks, code) != 0) return 0;
    if (code == 3 || code == 4) OpenContourDialog(code);
    else if (code == 5) OpenRecomputeDialog(Values);
    else if (code == 6 || code == 7) {
        if (Values[4] > 1) return RunExportDialog(code);
        TrialChoice = 1;
        TrialMapValues v = Values;
        v[4] = 101.0f; // trial 1
        (void)RunTrialMap(6, v);
        return 1;
    }
    return 0;
}

void InstallTrialDialogs() {
    ProcedureDialogs.SolveTool = [](int code) { (void)OnTrialAction(nullptr, code); };
}

} // namespace vek
