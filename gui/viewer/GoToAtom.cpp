#include "gui/viewer/GoToAtom.h"

#include "gui/toolkit/MessageDialog.h"
#include "gui/viewer/GlWindow.h"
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

// The atoms of the chosen residue in "atoms_PDB".
void FillResidueAtoms(GtkWidget* dialog) {
    ViewerModel* m = DialogModel(dialog);
    const int r = DialogInt(dialog, "whichResidue");
    if (!m || r < 0 || r >= static_cast<int>(m->residues.size())) return;
    const std::vector<std::string> all = FormatAtomLines(*m);
    std::vector<std::string> lines;
    for (int32_t a : m->residues[static_cast<std::size_t>(r)].atoms)
        if (a >= 0 && a < static_cast<int>(all.size())) lines.push_back(all[static_cast<std::size_t>(a)]);
    FillTextList(DialogChild(dialog, "atoms_PDB"), lines);
}

void OnResidueRowSelected(GtkTreeSelection* selection, gpointer dialog) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    gint residue = -1;
    gtk_tree_model_get(model, &it, 1, &residue, -1);
    if (residue < 0) return; // a chain row
    SetDialogInt(GTK_WIDGET(dialog), "whichResidue", residue);
    SetDialogInt(GTK_WIDGET(dialog), "whichAtom", -1);
    FillResidueAtoms(GTK_WIDGET(dialog));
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
    const bool residues = !m->residues.empty();
    GtkWidget* pdb = DialogChild(dialog, "frame_PDB");
    GtkWidget* flat = DialogChild(dialog, "frame_noPDB");
    if (residues) {
        gtk_widget_show_all(pdb);
        gtk_widget_hide(flat);
        GtkTreeStore* store = GTK_TREE_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(DialogChild(dialog, "chain_tree"))));
        gtk_tree_store_clear(store);
        GtkTreeIter chain;
        int chainOrdinal = -1;
        for (std::size_t k = 0; k < m->residues.size(); ++k) {
            const TraceResidue& r = m->residues[k];
            if (r.chainOrdinal != chainOrdinal) {
                chainOrdinal = r.chainOrdinal;
                const std::string name = chainOrdinal < static_cast<int>(m->residueChains.size())
                                             ? m->residueChains[static_cast<std::size_t>(chainOrdinal)].name
                                             : std::string("?");
                gtk_tree_store_append(store, &chain, nullptr);
                gtk_tree_store_set(store, &chain, 0, ("Chain " + name).c_str(), 1, -1, -1);
            }
            GtkTreeIter child;
            gtk_tree_store_append(store, &child, &chain);
            gtk_tree_store_set(store, &child, 0, r.label.c_str(), 1, static_cast<int>(k), -1);
        }
        gtk_tree_view_expand_all(GTK_TREE_VIEW(DialogChild(dialog, "chain_tree")));
        GtkTreePath* first = gtk_tree_path_new_from_string("0:0");
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(DialogChild(dialog, "chain_tree"))), first);
        gtk_tree_path_free(first);
    } else {
        gtk_widget_hide(pdb);
        gtk_widget_show_all(flat);
        FillTextList(DialogChild(dialog, "atoms_o"), FormatAtomLines(*m));
    }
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
    if (response == 1) GoToChosenAtom(GTK_WIDGET(d));
    else CloseKeyedDialog(GTK_WIDGET(d), "gotoatom");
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
    GtkTreeStore* chains = gtk_tree_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(chains));
    g_object_unref(chains);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree),
                                gtk_tree_view_column_new_with_attributes("Chains", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed", G_CALLBACK(OnResidueRowSelected), dialog);
    GtkWidget* residueAtoms = NewTextList("Atoms    (    x       y      z   )    occ.    B ");
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(residueAtoms)), "changed", G_CALLBACK(OnAtomRowChanged), dialog);
    GtkWidget* pane = gtk_hpaned_new();
    gtk_paned_pack1(GTK_PANED(pane), Scrolled(tree, 300), TRUE, TRUE);
    gtk_paned_pack2(GTK_PANED(pane), Scrolled(residueAtoms, 300), TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(pdbBox), pane, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(pdb), pdbBox);
    gtk_box_pack_start(GTK_BOX(box), pdb, TRUE, TRUE, 4);
    keep("frame_PDB", pdb);
    keep("chain_tree", tree);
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
    if (!m->residues.empty()) {
        const int r = DialogInt(dialog, "whichResidue");
        if (r < 0 || r >= static_cast<int>(m->residues.size())) return false;
        const auto& list = m->residues[static_cast<std::size_t>(r)].atoms;
        if (row >= static_cast<int>(list.size())) return false;
        atom = list[static_cast<std::size_t>(row)];
    }
    if (atom < 0 || atom >= static_cast<int>(m->atoms.size())) return false;
    CentreViewOnAtom(*w, m->atoms[static_cast<std::size_t>(atom)]);
    return true;
}

void StepResidue(GtkWidget* dialog, int direction) {
    ViewerModel* m = DialogModel(dialog);
    GlWindow* w = ViewerGlWindow();
    if (!m || !w || m->residues.empty()) return;
    const int count = static_cast<int>(m->residues.size());
    int r = DialogInt(dialog, "whichResidue") + (direction == 1 ? 1 : -1);
    if (r < 0 || r >= count) return;
    SetDialogInt(dialog, "whichResidue", r);
    SetDialogInt(dialog, "whichAtom", -1);
    FillResidueAtoms(dialog);
    const int guide = m->residues[static_cast<std::size_t>(r)].guideAtom;
    if (guide >= 0 && guide < static_cast<int>(m->atoms.size())) CentreViewOnAtom(*w, m->atoms[static_cast<std::size_t>(guide)]);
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
