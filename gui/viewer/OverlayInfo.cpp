#include "gui/viewer/OverlayInfo.h"

#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/viewer/ModelComparison.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/ViewerMenus.h"

#include <algorithm>
#include <cstdio>

namespace vek {

std::string LastOverlayFile;
OverlayResultRecord OverlayResult;

namespace {

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Coordinates(const AtomRecord& a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f", a.X, a.Y, a.Z);
    return buf;
}

int DialogInt(GtkWidget* dialog, const char* key) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), key)); }

void DistanceCell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    gfloat d = 0;
    gtk_tree_model_get(model, iter, 2, &d, -1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", d);
    g_object_set(cell, "text", buf, nullptr);
}

// The first-model atoms of the selected pairs become the selection.
void OnOverlayAtomSelection(GtkTreeSelection* selection, gpointer dialog) {
    const int which = DialogInt(GTK_WIDGET(dialog), "whichModel");
    if (which < 1 || which > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(which - 1)];
    for (auto& a : m.atoms) a.selected = false;
    m.selectedAtoms.clear();
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    for (GList* r = rows; r; r = r->next) {
        const int row = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0];
        if (row < 0 || row >= static_cast<int>(OverlayResult.firstAtomIndex.size())) continue;
        const int atom = OverlayResult.firstAtomIndex[static_cast<std::size_t>(row)];
        if (atom < 1 || atom > static_cast<int>(m.atoms.size())) continue;
        m.atoms[static_cast<std::size_t>(atom - 1)].selected = true;
        m.selectedAtoms.push_back(atom);
    }
    g_list_foreach(rows, reinterpret_cast<GFunc>(gtk_tree_path_free), nullptr);
    g_list_free(rows);
    g_object_set_data(G_OBJECT(dialog), "whichAtom", nullptr);
    if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
    UpdateSelectionActions(true, true);
}

void OnLimitChanged(GtkSpinButton*, gpointer dialog) { ComputeOverlay(GTK_WIDGET(dialog)); }

void OnOverlayModelChanged(GtkComboBox* combo, gpointer dialog) {
    const int active = gtk_combo_box_get_active(combo);
    if (active >= 0) g_object_set_data(G_OBJECT(dialog), "overlayModel", GINT_TO_POINTER(active + 2));
    ComputeOverlay(GTK_WIDGET(dialog));
}

void CloseOverlayInfo(GtkWidget* dialog) { CloseKeyedDialog(dialog, "info_overlay"); }

void OnOverlayResponse(GtkDialog* dialog, gint, gpointer) { CloseOverlayInfo(GTK_WIDGET(dialog)); }

gboolean OnOverlayDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    CloseOverlayInfo(dialog);
    return TRUE;
}

GtkWidget* Framed(const char* title, GtkWidget* child) {
    GtkWidget* frame = gtk_frame_new(title);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    gtk_container_add(GTK_CONTAINER(frame), child);
    return frame;
}

GtkWidget* BuildOverlayInfoDialog(GtkWidget* parent, const std::vector<std::string>& names) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Overlay Info");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
        gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    }
    PangoFontDescription* mono = pango_font_description_from_string("Monospace 10");
    {
        PangoContext* context = gtk_widget_get_pango_context(dialog);
        PangoFontMetrics* metrics = pango_context_get_metrics(context, mono, nullptr);
        const int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
        pango_font_metrics_unref(metrics);
        g_object_set_data(G_OBJECT(dialog), "alt", GINT_TO_POINTER(std::max(height, 1)));
    }
    GtkWidget* content = GTK_DIALOG(dialog)->vbox;
    // The pairs.
    GtkListStore* store = gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_widget_set_name(list, "listacoppie");
    const char* headers[5] = {"Atom", "Coordinates", "Distance", "Atom", "Coordinates"};
    for (int c = 0; c < 5; ++c) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(headers[c], cell, c == 2 ? nullptr : "text", c, nullptr);
        if (c == 2) gtk_tree_view_column_set_cell_data_func(column, cell, DistanceCell, nullptr, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnOverlayAtomSelection), dialog);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_name(scroll, "scrollwin");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_box_pack_start(GTK_BOX(content), Framed("Matches", scroll), TRUE, TRUE, 0);
    // The limit and the model.
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Distance limit "), FALSE, FALSE, 0);
    GtkWidget* spin = gtk_spin_button_new_with_range(0.001, 3.0, 0.01);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 3);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0.6);
    g_signal_connect(spin, "value-changed", G_CALLBACK(OnLimitChanged), dialog);
    gtk_box_pack_start(GTK_BOX(row), spin, FALSE, FALSE, 0);
    GtkWidget* combo = gtk_combo_box_new_text();
    for (const std::string& n : names) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), n.c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), static_cast<int>(names.size()) - 1);
    g_signal_connect(combo, "changed", G_CALLBACK(OnOverlayModelChanged), dialog);
    GtkWidget* align = gtk_alignment_new(1, 0.5, 0, 0);
    gtk_container_set_border_width(GTK_CONTAINER(align), 8);
    gtk_container_add(GTK_CONTAINER(align), combo);
    gtk_box_pack_end(GTK_BOX(row), align, FALSE, FALSE, 4);
    gtk_box_pack_end(GTK_BOX(row), gtk_label_new("Select model"), FALSE, FALSE, 4);
    gtk_box_pack_start(GTK_BOX(content), Framed(nullptr, row), FALSE, FALSE, 0);
    // The statistics.
    GtkWidget* results = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(results), 0, 0);
    gtk_label_set_justify(GTK_LABEL(results), GTK_JUSTIFY_LEFT);
    gtk_widget_modify_font(results, mono);
    pango_font_description_free(mono);
    gtk_box_pack_start(GTK_BOX(content), Framed("Results", Framed(nullptr, results)), FALSE, FALSE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    g_signal_connect(dialog, "response", G_CALLBACK(OnOverlayResponse), nullptr);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(OnOverlayDelete), nullptr);
    g_object_set_data(G_OBJECT(dialog), "listacoppie", list);
    g_object_set_data(G_OBJECT(dialog), "scrollwin", scroll);
    g_object_set_data(G_OBJECT(dialog), "distance", spin);
    g_object_set_data(G_OBJECT(dialog), "combo", combo);
    g_object_set_data(G_OBJECT(dialog), "results", results);
    gtk_widget_show_all(dialog);
    return dialog;
}

} // namespace

void ComputeOverlay(GtkWidget* dialog) {
    GtkWidget* spin = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "distance"));
    const float limit = spin ? static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin))) : 0.6f;
    const int overlay = DialogInt(dialog, "overlayModel");
    const int which = DialogInt(dialog, "whichModel");
    if (overlay < 2 || overlay > 5) return;
    const ComparisonSummary s = GetComparisonSummary(limit, overlay);
    OverlayResultRecord r;
    r.matchesFound = s.PartnerCount;
    r.distanceLimit = s.Limit;
    r.meanDistance = s.MeanPairDistance;
    r.rmsd = s.RmsNearestDistance;
    r.meanPhaseError = s.MeanPhaseError;
    r.reflectionCount = s.Reflections;
    r.firstAtomCount = s.Atoms1;
    r.secondAtomCount = s.Atoms2;
    std::array<float, 4> shiftAndHand{};
    GetComparisonPairs(limit, r.firstAtomIndex, r.secondAtomIndex, r.pairDistance, r.firstAtoms, r.secondAtoms, shiftAndHand,
                       overlay);
    r.originShift = {shiftAndHand[0], shiftAndHand[1], shiftAndHand[2]};
    r.handFlag = shiftAndHand[3] < 0 ? -1 : 1;
    r.pairCount = static_cast<int32_t>(r.firstAtomIndex.size());
    OverlayResult = r;
    // Refresh: the column header, the pairs, the list height, the results.
    GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "listacoppie"));
    const std::string overlayName = BaseName(ViewerModels[static_cast<std::size_t>(overlay - 1)].name);
    const std::string header = "x,y,z (" + overlayName + ")";
    gtk_tree_view_column_set_title(gtk_tree_view_get_column(GTK_TREE_VIEW(list), 4), header.c_str());
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    g_signal_handlers_block_by_func(selection, reinterpret_cast<gpointer>(OnOverlayAtomSelection), dialog);
    gtk_list_store_clear(store);
    for (int k = 0; k < r.pairCount; ++k) {
        const int a = r.firstAtomIndex[static_cast<std::size_t>(k)], b = r.secondAtomIndex[static_cast<std::size_t>(k)];
        if (a < 1 || b < 1 || a > static_cast<int>(r.firstAtoms.size()) || b > static_cast<int>(r.secondAtoms.size())) continue;
        const AtomRecord& x = r.firstAtoms[static_cast<std::size_t>(a - 1)];
        const AtomRecord& y = r.secondAtoms[static_cast<std::size_t>(b - 1)];
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, std::string(Trimmed(x.Label)).c_str(), 1, Coordinates(x).c_str(), 2,
                           r.pairDistance[static_cast<std::size_t>(k)], 3, std::string(Trimmed(y.Label)).c_str(), 4,
                           Coordinates(y).c_str(), -1);
    }
    g_signal_handlers_unblock_by_func(selection, reinterpret_cast<gpointer>(OnOverlayAtomSelection), dialog);
    const int alt = std::max(DialogInt(dialog, "alt"), 1);
    GtkWidget* scroll = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "scrollwin"));
    gtk_widget_set_size_request(scroll, -1, static_cast<int>(std::min(18.0 * alt, (r.pairCount + 1) * 1.5 * alt)));
    const std::string whichName = which >= 1 && which <= 5 ? BaseName(ViewerModels[static_cast<std::size_t>(which - 1)].name) : "";
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Atoms in %s: %d\nAtoms in %s: %d\nMatches found:    %d\nMean Phase Error: %.3f using %d reflections\n"
                  "<Dist>:           %.3f\nRMSD:             %.3f",
                  whichName.c_str(), r.firstAtomCount, overlayName.c_str(), r.secondAtomCount, r.matchesFound,
                  r.meanPhaseError, r.reflectionCount, r.meanDistance, r.rmsd);
    gtk_label_set_text(GTK_LABEL(g_object_get_data(G_OBJECT(dialog), "results")), text);
}

void OnOverlayInfo(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    GtkWidget* viewer = ViewerWindow();
    if (!w || !viewer || w->modelCount == 0) return;
    const int current = w->currentModel + 1;
    if (!ViewerModels[static_cast<std::size_t>(current - 1)].inUse) return;
    if (Trimmed(LastOverlayFile).empty() || w->modelCount < 2) {
        ShowMessage("Error", "Sorry. You should load another model to overlay.", MessageKinds.MsgError);
        return;
    }
    std::vector<std::string> names;
    for (int k = 2; k <= w->modelCount; ++k) names.push_back(BaseName(ViewerModels[static_cast<std::size_t>(k - 1)].name));
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "info_overlay"));
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = BuildOverlayInfoDialog(viewer, names);
        g_object_set_data(G_OBJECT(viewer), "info_overlay", dialog);
    }
    g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(current));
    g_object_set_data(G_OBJECT(dialog), "overlayModel", GINT_TO_POINTER(w->modelCount));
    ComputeOverlay(dialog);
}

} // namespace vek
