#include "gui/workbench/PlotStyleDialog.h"

#include "core/data/CurrentModel.h"
#include "core/gui_bridge/PlotStyleEntries.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/model/Display2D.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/ProgramConfig.h"

#include <array>
#include <string>
#include <vector>

namespace vek {

PlotStyleSettingsBlock PlotStyleSettings;

namespace {

GtkWidget* Dialog = nullptr;
int ChosenStyle = 1, SelectionMode = 4, RadiusMode = 1;
float Probability = 0.5f;
std::vector<int> SpeciesFlags;
const char* const StyleNames[8] = {"Wires", "Rods", "Simple", "Sticks & Balls", "Bubbles", "Shading", "Van der Waals", "Ellipsoids"};
const char* const SelectionNames[4] = {"Select by Species", "Select by Mouse", "Select by Polygon", "All"};

GtkWidget* Part(const char* key) { return GetWidgetData(Dialog, key); }

void UpdateSensitivity() {
    gtk_widget_set_sensitive(Part("fRadius"), ChosenStyle >= 4 && ChosenStyle <= 6 && SelectionMode == 4);
    gtk_widget_set_sensitive(Part("fProbability"), ChosenStyle == 8 && SelectionMode == 4);
}

void ShowPreview(int style) {
    GtkWidget* align = Part("preview");
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(align))) gtk_container_remove(GTK_CONTAINER(align), old);
    char key[16];
    std::snprintf(key, sizeof key, "item%d", style);
    auto* pixbuf = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(Part("plotstyles")), key));
    GtkWidget* image = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_DIALOG);
    gtk_container_add(GTK_CONTAINER(align), image);
    gtk_widget_show(image);
}

void ClearSpeciesSelection() {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Part("lista_specie"))));
    std::fill(SpeciesFlags.begin(), SpeciesFlags.end(), 0);
}

void OnSelectionChanged(GtkComboBox* combo, gpointer) {
    const int i = gtk_combo_box_get_active(combo);
    if (i < 0) return;
    SelectionMode = i + 1;
    gtk_widget_set_sensitive(Part("fProbability"), FALSE);
    gtk_widget_set_sensitive(Part("fRadius"), FALSE);
    if (SelectionMode == 1) {
        gtk_widget_set_sensitive(Part("frame_list"), TRUE);
    } else {
        gtk_widget_set_sensitive(Part("frame_list"), FALSE);
        ClearSpeciesSelection();
        // Picking in the 2D display: the dialog waits hidden until Ok.
        if (SelectionMode == 2 || SelectionMode == 3) EnterSelectionTool(MainState.window, SelectionMode, 4);
    }
    UpdateSensitivity();
}

void SelectAll(GtkWidget* combo) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 3);
}

void OnStyleChanged(GtkComboBox* combo, gpointer) {
    const int i = gtk_combo_box_get_active(combo);
    if (i < 0) return;
    ChosenStyle = i + 1;
    gtk_widget_set_sensitive(Part("fProbability"), FALSE);
    gtk_widget_set_sensitive(Part("fRadius"), FALSE);
    ShowPreview(ChosenStyle);
    // Rods and Van der Waals are drawn for the whole model only.
    const bool whole = ChosenStyle == 2 || ChosenStyle == 7;
    if (whole) SelectAll(Part("selections"));
    gtk_widget_set_sensitive(Part("selections"), !whole);
    UpdateSensitivity();
}

void OnSpeciesChanged(GtkTreeSelection* selection, gpointer) {
    std::fill(SpeciesFlags.begin(), SpeciesFlags.end(), 0);
    GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList* l = rows; l; l = l->next) {
        const int r = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0];
        if (r >= 0 && static_cast<std::size_t>(r) < SpeciesFlags.size()) SpeciesFlags[static_cast<std::size_t>(r)] = 1;
        gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    }
    g_list_free(rows);
}

void OnProbabilityChanged(GtkAdjustment* adjustment, gpointer) { Probability = static_cast<float>(gtk_adjustment_get_value(adjustment)); }

void OnRadiusToggled(GtkToggleButton* button, gpointer mode) {
    if (gtk_toggle_button_get_active(button)) RadiusMode = GPOINTER_TO_INT(mode);
}

void OnButton(GtkButton*, gpointer code) { PlotStyleResponse(GPOINTER_TO_INT(code)); }

GtkWidget* Framed(GtkWidget* table, const char* title, const char* key, GtkWidget* inner, int column, int row) {
    FrameStyle style;
    style.styled = true;
    style.left = style.right = style.top = style.bottom = 4;
    GtkWidget* frame = NewStyledFrame(title, style);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(frame, keys::Align)), inner);
    gtk_table_attach_defaults(GTK_TABLE(table), frame, static_cast<guint>(column), static_cast<guint>(column + 1),
                              static_cast<guint>(row), static_cast<guint>(row + 1));
    if (key) g_object_set_data(G_OBJECT(Dialog), key, frame);
    return frame;
}

GtkWidget* BuildPlotStyleDialog() {
    Dialog = gtk_dialog_new();
    GtkWidget* d = Dialog;
    gtk_window_set_title(GTK_WINDOW(d), "Define Plot Style");
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_MOUSE);
    gtk_container_set_border_width(GTK_CONTAINER(d), 6);
    GtkWidget* table = gtk_table_new(2, 2, TRUE);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), table, TRUE, TRUE, 0);

    GtkWidget* left = gtk_vbox_new(FALSE, 4);
    gtk_table_attach_defaults(GTK_TABLE(table), left, 0, 1, 0, 2);
    GtkWidget* inner = gtk_table_new(3, 1, FALSE);
    gtk_box_pack_start(GTK_BOX(left), inner, TRUE, TRUE, 0);
    GtkWidget* selections = gtk_combo_box_new_text();
    for (const char* s : SelectionNames) gtk_combo_box_append_text(GTK_COMBO_BOX(selections), s);
    g_object_set_data(G_OBJECT(d), "selections", selections);
    Framed(inner, "Select atoms", nullptr, selections, 0, 0);
    GtkWidget* styles = gtk_combo_box_new_text();
    for (const char* s : StyleNames) gtk_combo_box_append_text(GTK_COMBO_BOX(styles), s);
    g_object_set_data(G_OBJECT(d), "plotstyles", styles);
    for (int k = 1; k <= 8; ++k) {
        char name[16], key[16];
        std::snprintf(name, sizeof name, "ps%d.png", k);
        std::snprintf(key, sizeof key, "item%d", k);
        if (GdkPixbuf* p = LoadPixbuf(name)) g_object_set_data_full(G_OBJECT(styles), key, p, g_object_unref);
    }
    Framed(inner, "Select Plot Style", nullptr, styles, 0, 1);
    GtkWidget* preview = gtk_alignment_new(0.5f, 0.5f, 0, 0);
    g_object_set_data(G_OBJECT(d), "preview", preview);
    Framed(inner, "Preview", nullptr, preview, 0, 2);

    GtkWidget* right = gtk_table_new(3, 1, FALSE);
    gtk_table_attach_defaults(GTK_TABLE(table), right, 1, 2, 0, 2);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                gtk_tree_view_column_new_with_attributes("Species", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
    g_signal_connect(sel, "changed", G_CALLBACK(OnSpeciesChanged), nullptr);
    g_object_set_data(G_OBJECT(d), "lista_specie", list);
    Framed(right, "Species", "frame_list", list, 0, 0);
    GtkObject* adjustment = gtk_adjustment_new(0.5, 0, 1, 0.05, 0.1, 0);
    GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adjustment));
    gtk_scale_set_digits(GTK_SCALE(scale), 2);
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_BOTTOM);
    g_object_set_data(G_OBJECT(d), "hscale", adjustment);
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnProbabilityChanged), nullptr);
    Framed(right, "Probability", "fProbability", scale, 0, 1);
    GtkWidget* radii = gtk_vbox_new(FALSE, 2);
    GtkWidget* group = nullptr;
    const char* radiusNames[3] = {"Covalent Radius", "Peak Height", "Thermal Factor"};
    for (int i = 0; i < 3; ++i) {
        GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), radiusNames[i])
                             : gtk_radio_button_new_with_label(nullptr, radiusNames[i]);
        if (!group) group = b;
        char key[8];
        std::snprintf(key, sizeof key, "r%d", i + 1);
        g_object_set_data(G_OBJECT(d), key, b);
        g_signal_connect(b, "toggled", G_CALLBACK(OnRadiusToggled), GINT_TO_POINTER(i + 1));
        gtk_box_pack_start(GTK_BOX(radii), b, FALSE, FALSE, 0);
    }
    Framed(right, "Radius proportional to:", "fRadius", radii, 0, 2);

    GtkWidget* box = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_SPREAD);
    struct B {
        const char* label;
        const char* image;
        int code;
        const char* key;
    } buttons[3] = {{"   _OK", "ok.png", 1, "ok_button"}, {"_Accept", "apply.png", 11, "accept_button"}, {"  _Cancel", "cancel.png", 0, "cancel_button"}};
    for (const B& b : buttons) {
        GtkWidget* w = NewImageButton(b.label, b.image);
        gtk_box_pack_start(GTK_BOX(box), w, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(d), b.key, w);
        g_signal_connect(w, "clicked", G_CALLBACK(OnButton), GINT_TO_POINTER(b.code));
    }
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->action_area), box, TRUE, TRUE, 0);
    g_signal_connect(d, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel_button"));
    g_signal_connect(selections, "changed", G_CALLBACK(OnSelectionChanged), nullptr);
    g_signal_connect(styles, "changed", G_CALLBACK(OnStyleChanged), nullptr);
    return d;
}

} // namespace

GtkWidget* PlotStyleDialogWindow() { return Dialog; }

void ShowPlotStyleDialog() {
    const int current = std::clamp(CurrentModelState.CurrentPlotStyle, 1, 8);
    RadiusMode = PlotStyleSettings.radiusMode;
    Probability = PlotStyleSettings.probability;
    SelectionMode = 4;
    if (!Dialog) {
        BuildPlotStyleDialog();
        g_object_add_weak_pointer(G_OBJECT(Dialog), reinterpret_cast<gpointer*>(&Dialog));
    }
    gtk_adjustment_set_value(GTK_ADJUSTMENT(g_object_get_data(G_OBJECT(Dialog), "hscale")), Probability);
    char key[8];
    std::snprintf(key, sizeof key, "r%d", std::clamp(RadiusMode, 1, 3));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(key)), TRUE);
    SelectAll(Part("selections"));
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part("plotstyles")), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part("plotstyles")), current - 1);
    ChosenStyle = current;
    // The species of the cell content, none chosen.
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(Part("lista_specie"))));
    gtk_list_store_clear(store);
    const std::vector<std::string> names = PlotStyleSpeciesNames();
    for (const std::string& n : names) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, n.c_str(), -1);
    }
    SpeciesFlags.assign(names.size(), 0);
    gtk_widget_set_sensitive(Part("frame_list"), FALSE);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(Dialog), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(Dialog);
    gtk_widget_show_all(Dialog);
    gtk_window_present(GTK_WINDOW(Dialog));
    if (!shown) PushWindow(Dialog);
    if (MainState.window) g_object_set_data(G_OBJECT(MainState.window), "win_dlg", Dialog);
    UpdateSensitivity();
}

void PlotStyleResponse(int code) {
    if (!Dialog) return;
    if (code == 1 || code == 11) {
        PlotStyleSettings.radiusMode = RadiusMode;
        Display2D.AtomRadiusMode = RadiusMode;
        if (Probability != PlotStyleSettings.probability) {
            SetEllipsoidProbability(Probability);
            PlotStyleSettings.probability = Probability;
        }
        const int model = ApplyPlotStyle(ChosenStyle, SelectionMode, SpeciesFlags);
        WorkbenchConfig.setting4 = model;
        (void)WorkbenchConfig.SaveSettingsLine();
        if (!Refresh2DModel()) (void)InvalidatePlotWindow();
    }
    if (code == 11) return;
    gtk_widget_hide(Dialog);
    PopWindow();
}

void InstallPlotStyleDialog() { ProcedureDialogs.PlotStyle = ShowPlotStyleDialog; }

} // namespace vek
