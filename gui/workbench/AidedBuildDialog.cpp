#include "gui/workbench/AidedBuildDialog.h"

#include "core/gui_bridge/SymmetryBuildEntries.h"
#include "gui/services/MessageService.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <array>
#include <cstdio>
#include <string>

namespace vek {

namespace {

GtkWidget* Dialog = nullptr;
int ChosenOperator = 1;
std::array<int, 3> Cells{0, 0, 0};
int SelectedCondition = 0; // row + 1

GtkWidget* Part(const char* key) { return GetWidgetData(Dialog, key); }

// The main window's symmetry toggle follows the core's state.
void ShowSymmetryState() {
    if (!MainState.window) return;
    if (gpointer toggle = g_object_get_data(G_OBJECT(MainState.window), "SymmOn"))
        SetToggleState(toggle, AidedBuild.SymmetryState != 0, true);
}

GtkWidget* ConditionList() { return Part("appcond"); }

void AppendCondition(const std::string& text) {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(ConditionList())));
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, text.c_str(), -1);
}

std::string ConditionText() {
    gchar* op = gtk_combo_box_get_active_text(GTK_COMBO_BOX(Part("combosymop")));
    char text[96];
    std::snprintf(text, sizeof text, "%s   %d, %d, %d", op ? op : "", Cells[0], Cells[1], Cells[2]);
    g_free(op);
    return text;
}

void OnOperatorChanged(GtkComboBox* combo, gpointer) {
    const int i = gtk_combo_box_get_active(combo);
    if (i < 0) return;
    ChosenOperator = i + 1;
    gchar* text = gtk_combo_box_get_active_text(combo);
    gtk_label_set_text(GTK_LABEL(Part("symopl")), text ? text : "");
    g_free(text);
}

void OnCellsChanged(GtkSpinButton*, gpointer) {
    for (int k = 0; k < 3; ++k) {
        char key[4];
        std::snprintf(key, sizeof key, "sp%d", k);
        Cells[static_cast<std::size_t>(k)] = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(Part(key)));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d, %d, %d", Cells[0], Cells[1], Cells[2]);
    gtk_label_set_text(GTK_LABEL(Part("ncelll")), text);
}

void OnConditionSelected(GtkTreeSelection* selection, gpointer) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (gtk_tree_selection_get_selected(selection, &model, &it)) {
        GtkTreePath* path = gtk_tree_model_get_path(model, &it);
        SelectedCondition = gtk_tree_path_get_indices(path)[0] + 1;
        gtk_tree_path_free(path);
        gtk_widget_set_sensitive(Part("undo"), TRUE);
    } else {
        SelectedCondition = 0;
        gtk_widget_set_sensitive(Part("undo"), FALSE);
    }
}

void OnCancel(GtkButton*, gpointer) {
    gtk_widget_hide(Dialog);
    PopWindow();
}

GtkWidget* Label(const char* text) {
    GtkWidget* l = gtk_label_new_with_mnemonic(text);
    gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
    return l;
}

void Attach(GtkWidget* table, GtkWidget* w, int c0, int c1, int r) {
    gtk_table_attach(GTK_TABLE(table), w, static_cast<guint>(c0), static_cast<guint>(c1), static_cast<guint>(r),
                     static_cast<guint>(r + 1), GTK_FILL, GTK_FILL, 0, 0);
}

GtkWidget* BuildAidedBuildDialog() {
    Dialog = gtk_dialog_new();
    GtkWidget* d = Dialog;
    gtk_window_set_title(GTK_WINDOW(d), "Aided Build");
    gtk_container_set_border_width(GTK_CONTAINER(d), 10);
    gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(d)->vbox), 1);
    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0, 1);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), align, TRUE, TRUE, 0);
    GtkWidget* table = gtk_table_new(9, 6, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 3);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 8);
    gtk_container_add(GTK_CONTAINER(align), table);

    Attach(table, Label("Symmetry operators"), 0, 3, 0);
    GtkWidget* combo = gtk_combo_box_new_text();
    GtkWidget* parent = gtk_alignment_new(0, 0.5f, 1, 0);
    gtk_container_add(GTK_CONTAINER(parent), combo);
    Attach(table, parent, 3, 6, 0);
    g_object_set_data(G_OBJECT(d), "combosymop", combo);
    g_object_set_data(G_OBJECT(d), "parent", parent);
    Attach(table, gtk_hseparator_new(), 0, 6, 1);
    Attach(table, Label("Number of cells:"), 0, 6, 2);
    const char* along[3] = {"along a", "along b", "along c"};
    for (int k = 0; k < 3; ++k) {
        Attach(table, Label(along[k]), 2 * k, 2 * k + 1, 3);
        GtkWidget* spin = gtk_spin_button_new_with_range(-3, 3, 1);
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0);
        Attach(table, spin, 2 * k + 1, 2 * k + 2, 3);
        char key[4];
        std::snprintf(key, sizeof key, "sp%d", k);
        g_object_set_data(G_OBJECT(d), key, spin);
    }
    Attach(table, gtk_hseparator_new(), 0, 6, 4);
    Attach(table, Label("Condition to apply"), 0, 6, 5);
    GtkWidget* symopl = gtk_label_new("                    ");
    GtkWidget* plus = NewImageFromFile("plus.png");
    g_object_set_data(G_OBJECT(plus), "1+", plus);
    GtkWidget* ncelll = gtk_label_new("          ");
    Attach(table, symopl, 0, 2, 6);
    Attach(table, plus, 2, 5, 6);
    Attach(table, ncelll, 5, 6, 6);
    g_object_set_data(G_OBJECT(d), "symopl", symopl);
    g_object_set_data(G_OBJECT(d), "ncelll", ncelll);

    GtkWidget* frame = gtk_frame_new("Conditions applied");
    GtkWidget* hbox = gtk_hbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 6);
    gtk_container_add(GTK_CONTAINER(frame), hbox);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 6);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), GTK_SELECTION_SINGLE);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_box_pack_start(GTK_BOX(hbox), scroll, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(d), "appcond", list);
    GtkWidget* undoAlign = gtk_alignment_new(0.5f, 0.5f, 0, 0);
    GtkWidget* undo = NewImageButton("  _Undo", "undo.png");
    gtk_container_add(GTK_CONTAINER(undoAlign), undo);
    gtk_box_pack_end(GTK_BOX(hbox), undoAlign, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(d), "undo", undo);
    gtk_table_attach_defaults(GTK_TABLE(table), frame, 0, 6, 7, 9);

    GtkWidget* box = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_SPREAD);
    GtkWidget* accept = NewImageButton("_Accept", "apply.png");
    GtkWidget* reset = NewImageButton("  _Reset", "reset.png");
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    for (GtkWidget* b : {accept, reset, cancel}) gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->action_area), box, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(d), "accept_button", accept);
    g_object_set_data(G_OBJECT(d), "reset_button", reset);
    g_object_set_data(G_OBJECT(d), "cancel_button", cancel);

    g_signal_connect(combo, "changed", G_CALLBACK(OnOperatorChanged), nullptr);
    for (int k = 0; k < 3; ++k) {
        char key[4];
        std::snprintf(key, sizeof key, "sp%d", k);
        g_signal_connect(Part(key), "value-changed", G_CALLBACK(OnCellsChanged), nullptr);
    }
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), "changed", G_CALLBACK(OnConditionSelected), nullptr);
    g_signal_connect(accept, "clicked", G_CALLBACK(OnAidedBuildButton), GINT_TO_POINTER(1));
    g_signal_connect(reset, "clicked", G_CALLBACK(OnAidedBuildButton), GINT_TO_POINTER(0));
    g_signal_connect(undo, "clicked", G_CALLBACK(OnAidedBuildButton), GINT_TO_POINTER(-1));
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), nullptr);
    g_signal_connect(d, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel_button"));
    return d;
}

void SetCells(int na, int nb, int nc) {
    const int v[3] = {na, nb, nc};
    for (int k = 0; k < 3; ++k) {
        char key[4];
        std::snprintf(key, sizeof key, "sp%d", k);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(Part(key)), v[k]);
    }
    OnCellsChanged(nullptr, nullptr);
}

void ChooseOperator(int op) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part("combosymop")), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part("combosymop")), op - 1);
}

} // namespace

int AidedBuildCode(int op, int na, int nb, int nc) { return 1000 * op + 100 * na + 10 * nb + nc + 555; }

GtkWidget* AidedBuildDialogWindow() { return Dialog; }

void OnAutomaticAction() {
    SetStatusText("Computing... please wait");
    SetBusyStateRunning();
    GtkWidget* area = MainState.window ? GetWidgetData(MainState.window, keys::AreaGrafica) : nullptr;
    if (area && area->window) {
        GdkCursor* c = gdk_cursor_new(GDK_WATCH);
        gdk_window_set_cursor(area->window, c);
        gdk_cursor_unref(c);
    }
    AutomaticSymmetry2D();
    ShowSymmetryState();
    SetStatusText("");
    RestoreBusyState();
    if (area && area->window) gdk_window_set_cursor(area->window, nullptr);
}

void ShowAidedBuildDialog() {
    if (!Dialog) {
        BuildAidedBuildDialog();
        g_object_add_weak_pointer(G_OBJECT(Dialog), reinterpret_cast<gpointer*>(&Dialog));
    }
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(Dialog), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(Dialog);
    gtk_widget_show_all(Dialog);
    const int n = ResetAidedBuild2D();
    gtk_list_store_clear(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(ConditionList()))));
    GtkComboBox* combo = GTK_COMBO_BOX(Part("combosymop"));
    while (gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr) > 0) gtk_combo_box_remove_text(combo, 0);
    for (int i = 1; i <= n; ++i) gtk_combo_box_append_text(combo, AidedBuildOperatorText(i).c_str());
    SetCells(Cells[0], Cells[1], Cells[2]);
    gtk_widget_set_sensitive(Part("undo"), FALSE);
    ChooseOperator(1);
    // The conditions the core keeps, shown again without applying them.
    const std::array<int, 3> kept = Cells;
    for (const int32_t code : AidedBuild.Codes) {
        ChooseOperator(code / 1000);
        SetCells(code / 100 % 10 - 5, code / 10 % 10 - 5, code % 10 - 5);
        AppendCondition(ConditionText());
    }
    if (!AidedBuild.Codes.empty()) {
        SetCells(kept[0], kept[1], kept[2]);
        ChooseOperator(1);
    }
    if (!shown) PushWindow(Dialog);
    gtk_window_present(GTK_WINDOW(Dialog));
}

void OnAidedBuildButton(GtkButton*, gpointer code) {
    const int c = GPOINTER_TO_INT(code);
    if (c == 1) {
        int32_t condition = AidedBuildCode(ChosenOperator, Cells[0], Cells[1], Cells[2]);
        ApplySymmetryCode(condition);
        AppendCondition(ConditionText());
    } else if (c == -1) {
        if (SelectedCondition < 1) return;
        int32_t condition = -SelectedCondition;
        ApplySymmetryCode(condition);
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(ConditionList()));
        GtkTreeModel* model = nullptr;
        GtkTreeIter it;
        if (gtk_tree_selection_get_selected(sel, &model, &it)) gtk_list_store_remove(GTK_LIST_STORE(model), &it);
    } else {
        ShowAsymmetricUnitOnly();
        gtk_list_store_clear(GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(ConditionList()))));
    }
    ShowSymmetryState();
}

void InstallAidedBuildDialogs() {
    ProcedureDialogs.AutomaticBuild = OnAutomaticAction;
    ProcedureDialogs.AidedBuild = ShowAidedBuildDialog;
}

} // namespace vek
