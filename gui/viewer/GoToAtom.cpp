#include "gui/viewer/GoToAtom.h"

#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/ListViews.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/ModelLists.h"
#include "gui/viewer/ViewerDialogs.h"

#include <string>
#include <vector>

namespace vek {

namespace {

int DialogInt(GtkWidget* dialog, const char* key) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), key)); }
void SetDialogInt(GtkWidget* dialog, const char* key, int v) { g_object_set_data(G_OBJECT(dialog), key, GINT_TO_POINTER(v)); }

ViewerModel* DialogModel(GtkWidget* dialog) {
    const int n = DialogInt(dialog, "whichModel");
    if (n < 1 || n > 5) return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    return m.inUse ? &m : nullptr;
}

GtkWidget* NewTextList(const char* title) {
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "family", "Monospace", nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(title, cell, "text", 0, nullptr));
    return view;
}

GtkWidget* Scrolled(GtkWidget* child, int height) {
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), child);
    gtk_widget_set_size_request(scroll, -1, height);
    return scroll;
}

void OnAtomRowChanged(GtkTreeSelection* selection, gpointer dialog) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    SetDialogInt(GTK_WIDGET(dialog), "whichAtom", gtk_tree_path_get_indices(path)[0]);
    gtk_tree_path_free(path);
}

// The dialog filled for its model: chains and residues, or all atoms.
void FillForModel(GtkWidget* dialog) {
    ViewerModel* m = DialogModel(dialog);
    if (!m) return;
    SetDialogInt(dialog, "whichAtom", -1);
    FillChainList(*m, dialog);
}

void OnGoToModelChanged(GtkComboBox* combo, gpointer dialog) {
    const int active = gtk_combo_box_get_active(combo);
    if (active < 0) return;
    SetDialogInt(GTK_WIDGET(dialog), "whichModel", active + 1);
    FillForModel(GTK_WIDGET(dialog));
}

void OnPrevious(GtkButton*, gpointer dialog) { StepResidue(GTK_WIDGET(dialog), 0); }
void OnNext(GtkButton*, gpointer dialog) { StepResidue(GTK_WIDGET(dialog), 1); }

void OnGoToResponse(GtkDialog* d, gint response, gpointer) {
    if (response != 1) {
        CloseKeyedDialog(GTK_WIDGET(d), "gotoatom");
        return;
    }
    if (DialogInt(GTK_WIDGET(d), "whichAtom") < 0) {
        ShowErrorBox(GTK_WIDGET(d), "Sorry. No atom selected");
        return;
    }
    GoToChosenAtom(GTK_WIDGET(d));
}

gboolean OnGoToDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    return TRUE;
}

GtkWidget* BuildGoToAtomDialog(GtkWidget* parent, const std::vector<std::string>& names) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Go to atom", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, GTK_STOCK_JUMP_TO, 1, "  _Close", 2,
                                                    nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkWidget* box = GTK_DIALOG(dialog)->vbox;
    auto keep = [&](const char* key, GtkWidget* w) { g_object_set_data(G_OBJECT(dialog), key, w); };
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Select an atom for Centering"), FALSE, FALSE, 10);
    SetDialogInt(dialog, "whichModel", 1);
    if (names.size() >= 2) {
        GtkWidget* combo = gtk_combo_box_new_text();
        for (const std::string& n : names) gtk_combo_box_append_text(GTK_COMBO_BOX(combo), n.c_str());
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
        g_signal_connect(combo, "changed", G_CALLBACK(OnGoToModelChanged), dialog);
        GtkWidget* frame = gtk_frame_new("Select model");
        gtk_container_add(GTK_CONTAINER(frame), combo);
        keep("model_combo", combo);
        gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 10);
    }
    // Chains, residues and the residue's atoms.
    GtkWidget* pdb = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(pdb), GTK_SHADOW_NONE);
    GtkWidget* pdbBox = gtk_vbox_new(FALSE, 4);
    GtkWidget* buttons = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_SPREAD);
    GtkWidget* previous = gtk_button_new_with_mnemonic("_Previous Residue");
    GtkWidget* next = gtk_button_new_with_mnemonic("  _Next Residue");
    g_signal_connect(previous, "clicked", G_CALLBACK(OnPrevious), dialog);
    g_signal_connect(next, "clicked", G_CALLBACK(OnNext), dialog);
    gtk_container_add(GTK_CONTAINER(buttons), previous);
    gtk_container_add(GTK_CONTAINER(buttons), next);
    gtk_box_pack_start(GTK_BOX(pdbBox), buttons, FALSE, FALSE, 0);
    GtkWidget* pane = gtk_hpaned_new();
    GtkWidget* left = gtk_vbox_new(FALSE, 0);
    SetChainSelectionHandler(OnChainRowSelected);
    NewChainTree(dialog, left, dialog);
    gtk_widget_set_size_request(left, 160, 300);
    GtkWidget* residueAtoms = NewTextList("Atoms    (    x       y      z   )    occ.    B ");
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(residueAtoms)), "changed", G_CALLBACK(OnAtomRowChanged), dialog);
    gtk_paned_pack1(GTK_PANED(pane), left, TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(pane), Scrolled(residueAtoms, 300), TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(pdbBox), pane, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(pdb), pdbBox);
    gtk_box_pack_start(GTK_BOX(box), pdb, TRUE, TRUE, 4);
    keep("frame_PDB", pdb);
    keep("atoms_PDB", residueAtoms);
    // All atoms of a model without residues.
    GtkWidget* flat = gtk_frame_new(nullptr);
    GtkWidget* atoms = NewTextList("Atoms            (    x       y      z   )    occ.    B ");
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(atoms)), "changed", G_CALLBACK(OnAtomRowChanged), dialog);
    gtk_container_add(GTK_CONTAINER(flat), Scrolled(atoms, 300));
    gtk_box_pack_start(GTK_BOX(box), flat, TRUE, TRUE, 4);
    keep("frame_noPDB", flat);
    keep("atoms_o", atoms);
    g_signal_connect(dialog, "response", G_CALLBACK(OnGoToResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnGoToDelete), nullptr);
    gtk_widget_show_all(dialog);
    SetDialogInt(dialog, "whichAtom", -1);
    return dialog;
}

} // namespace

bool GoToChosenAtom(GtkWidget* dialog) {
    ViewerModel* m = DialogModel(dialog);
    GlWindow* w = ViewerGlWindow();
    const int row = DialogInt(dialog, "whichAtom");
    if (!m || !w || row < 0) return false;
    int atom = row;
    if (m->isMacromolecule && !m->chains.empty()) {
        ViewerResidue r;
        if (!GetResidueCopy(r, *m, DialogInt(dialog, "whichChain"), DialogInt(dialog, "whichResidue"))) return false;
        if (row >= static_cast<int>(r.residueAtoms.size())) return false;
        atom = r.residueAtoms[static_cast<std::size_t>(row)];
    }
    if (atom < 0 || atom >= static_cast<int>(m->atoms.size())) return false;
    CentreViewOnAtom(*w, m->atoms[static_cast<std::size_t>(atom)]);
    return true;
}

void StepResidue(GtkWidget* dialog, int direction) {
    ViewerModel* m = DialogModel(dialog);
    GtkWidget* tree = DialogChild(dialog, "Chains");
    if (!m || !tree) return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    // The next or previous row at the same level; none beyond the ends.
    bool moved = false;
    if (direction == 1) {
        GtkTreeIter next = it;
        moved = gtk_tree_model_iter_next(model, &next);
        if (moved) gtk_tree_path_next(path);
    } else {
        moved = gtk_tree_path_prev(path);
    }
    if (!moved) {
        gtk_tree_path_free(path);
        return;
    }
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree), path, nullptr, FALSE, 0, 0);
    gtk_tree_selection_select_path(selection, path);
    const bool residueRow = gtk_tree_path_get_depth(path) == 2;
    gtk_tree_path_free(path);
    if (!residueRow) return;
    // The residue's CA (its first atom without one) is chosen and centred.
    ViewerResidue r;
    if (!GetResidueCopy(r, *m, DialogInt(dialog, "whichChain"), DialogInt(dialog, "whichResidue"))) return;
    int row = 0;
    for (std::size_t k = 0; k < r.residueAtoms.size(); ++k) {
        const auto a = static_cast<std::size_t>(r.residueAtoms[k]);
        if (a < m->atomNames.size() && LabelAtomName(m->atomNames[a]) == "CA") {
            row = static_cast<int>(k);
            break;
        }
    }
    if (GtkWidget* atoms = DialogChild(dialog, "atoms_PDB")) {
        GtkTreePath* rowPath = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(atoms)), rowPath);
        gtk_tree_path_free(rowPath);
    }
    SetDialogInt(dialog, "whichAtom", row);
    GoToChosenAtom(dialog);
}

void OnGoToAtomAction(GtkAction*, gpointer) {
    GlWindow* w = ViewerWithModels();
    if (!w) return;
    GtkWidget* viewer = ViewerWindow();
    std::vector<std::string> names;
    for (int k = 1; k <= w->modelCount && k <= 5; ++k) {
        const std::string& n = ViewerModels[static_cast<std::size_t>(k - 1)].name;
        names.push_back(n.substr(n.find_last_of('/') + 1));
    }
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "gotoatom"));
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = BuildGoToAtomDialog(viewer, names);
        g_object_set_data(G_OBJECT(viewer), "gotoatom", dialog);
    }
    FillForModel(dialog);
}

} // namespace vek
