#include "gui/viewer/InfoDialog.h"

#include "gui/viewer/BarChart.h"

#include "core/run/RunMessages.h"
#include "core/viewer/ModelListings.h"
#include "core/viewer/SecondaryStructure.h"
#include "core/viewer/ViewerFileServices.h"
#include "gui/toolkit/ColourWidgets.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextEditor.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ListExport.h"
#include "gui/viewer/ListSorting.h"
#include "gui/viewer/ModelLists.h"
#include "gui/viewer/SequenceWindow.h"
#include "gui/viewer/ViewerInfoText.h"
#include "gui/viewer/ViewerMath.h"
#include "gui/viewer/ViewerModel.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace vek {

namespace {

constexpr double kEightPiSquared = 78.95683520871486;

const char* const kResidueAtomsHeaderB = "Atoms    (    x       y      z   )    occ.    B ";
const char* const kResidueAtomsHeaderU = "Atoms    (    x       y      z   )    occ.    U ";

int DialogInt(GtkWidget* dialog, const char* key) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), key));
}
void SetDialogInt(GtkWidget* dialog, const char* key, int v) {
    g_object_set_data(G_OBJECT(dialog), key, GINT_TO_POINTER(v));
}
GtkWidget* Child(GtkWidget* dialog, const char* key) {
    return dialog ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)) : nullptr;
}

ViewerModel* DialogModel(GtkWidget* dialog) {
    if (!dialog)
        return nullptr;
    const int n = DialogInt(dialog, "whichModel");
    if (n < 1 || n > 5)
        return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    return m.inUse ? &m : nullptr;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasResidues(const ViewerModel& m) {
    return m.isMacromolecule && !m.chains.empty();
}

std::string F3(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%8.3f", v);
    return buf;
}

// The line height of the list font (Monospace) in pixels.
int ListLineHeight(GtkWidget* widget) {
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, "Ag");
    PangoFontDescription* font = pango_font_description_from_string("Monospace");
    pango_layout_set_font_description(layout, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    return std::max(height, 1);
}

GtkWidget* OpenDialog() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "info_atoms"))
                  : nullptr;
}

void BlockSelection(GtkWidget* view, bool block) {
    if (!view)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    const gulong id =
        static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(selection), "hnd")));
    if (id == 0)
        return;
    if (block)
        g_signal_handler_block(selection, id);
    else
        g_signal_handler_unblock(selection, id);
}

} // namespace

std::string AdpLabelMarkup(const ViewerAtom& a, bool asU) {
    if (a.aniso[0] == 0)
        return " ";
    GlWindow* w = ViewerGlWindow();
    const std::array<float, 6> cell = w ? w->cell : std::array<float, 6>{1, 1, 1, 90, 90, 90};
    const auto r = CellMatrices(cell).reciprocal;
    constexpr float twoPiSquared = 19.739208f;
    // U11 U22 U33 U12 U13 U23 and the reciprocal lengths of their indices.
    static const int first[6] = {0, 1, 2, 0, 0, 1}, second[6] = {0, 1, 2, 1, 2, 2};
    static const char* const suffix[6] = {"11 ", "22 ", "33 ", "12 ", "13 ", "23 "};
    std::string text;
    for (int k = 0; k < 6; ++k) {
        const float u = a.aniso[static_cast<std::size_t>(k)];
        const float value = asU ? u
                                : twoPiSquared * r[static_cast<std::size_t>(first[k])] *
                                      r[static_cast<std::size_t>(second[k])] * u;
        char number[32];
        std::snprintf(number, sizeof number, "%10.5f", value);
        if (k)
            text += "; ";
        text += std::string("<b>") + (asU ? "U" : "\xce\xb2") + suffix[k] + "</b>" + number;
    }
    return text;
}

namespace {

void UpdateAdpLabel(GtkWidget* dialog, const ViewerAtom* atom) {
    GtkWidget* label = Child(dialog, "bij");
    if (!label)
        return;
    bool asU = false;
    if (GtkWidget* combo = Child(dialog, "iso_combo"))
        asU = gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) > 0;
    gtk_label_set_markup(GTK_LABEL(label), atom ? AdpLabelMarkup(*atom, asU).c_str() : " ");
}

// Picking rows: the atoms of the rows become the model's selection.
void OnAtomRowsSelected(GtkTreeSelection* selection, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    GlWindow* w = ViewerGlWindow();
    if (!m || !w)
        return;
    for (ViewerAtom& a : m->atoms)
        a.selected = false;
    m->selectedAtoms.clear();
    if (HasResidues(*m)) {
        GtkTreeModel* model = nullptr;
        GtkTreeIter it;
        if (gtk_tree_selection_get_selected(selection, &model, &it)) {
            GtkTreePath* path = gtk_tree_model_get_path(model, &it);
            const int row = gtk_tree_path_get_indices(path)[0];
            gtk_tree_path_free(path);
            ViewerResidue r;
            if (GetResidueCopy(r, *m, DialogInt(dialog, "whichChain"),
                               DialogInt(dialog, "whichResidue")) &&
                row >= 0 && row < static_cast<int>(r.residueAtoms.size())) {
                const int a = r.residueAtoms[static_cast<std::size_t>(row)];
                SetDialogInt(dialog, "whichAtom", row);
                if (a >= 0 && a < static_cast<int>(m->atoms.size())) {
                    m->atoms[static_cast<std::size_t>(a)].selected = true;
                    m->selectedAtoms.push_back(a + 1);
                }
            }
        }
    } else {
        GtkTreeModel* model = nullptr;
        GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
        for (GList* p = rows; p; p = p->next) {
            GtkTreeIter it;
            if (!gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(p->data)))
                continue;
            gint number = 0;
            gtk_tree_model_get(model, &it, 0, &number, -1);
            if (number < 1 || number > static_cast<int>(m->atoms.size()))
                continue;
            m->atoms[static_cast<std::size_t>(number - 1)].selected = true;
            m->selectedAtoms.push_back(number);
        }
        for (GList* p = rows; p; p = p->next)
            gtk_tree_path_free(static_cast<GtkTreePath*>(p->data));
        g_list_free(rows);
        UpdateAdpLabel(dialog, m->selectedAtoms.size() == 1
                                   ? &m->atoms[static_cast<std::size_t>(m->selectedAtoms[0] - 1)]
                                   : nullptr);
        SetDialogInt(dialog, "whichAtom", 0);
    }
    RedrawViewer(*w);
    UpdateSelectionActions(true, true);
}

} // namespace

void OnChainRowSelected(GtkTreeSelection* selection, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it))
        return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    GtkTreeView* view = gtk_tree_selection_get_tree_view(selection);
    // A chain row opens its branch; an open one changes nothing either.
    const bool chainRow = gtk_tree_path_get_depth(path) < 2;
    const bool opened = gtk_tree_view_expand_row(view, path, FALSE);
    gchar* text = gtk_tree_path_to_string(path);
    gtk_tree_path_free(path);
    if (opened || chainRow) {
        g_free(text);
        return;
    }
    int chain = 0, residue = 0;
    std::sscanf(text, "%d:%d", &chain, &residue);
    g_free(text);
    SetDialogInt(dialog, "whichChain", chain);
    SetDialogInt(dialog, "whichResidue", residue);
    SetDialogInt(dialog, "whichAtom", -1);
    if (ViewerModel* m = DialogModel(dialog)) {
        GtkWidget* pane = Child(dialog, "atoms_PDB");
        BlockSelection(pane, true);
        FillResidueAtomList(*m, dialog, chain, residue);
        BlockSelection(pane, false);
    }
}

namespace {

void OnAdpTypeChanged(GtkComboBox* combo, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    if (!m)
        return;
    const bool asU = gtk_combo_box_get_active(combo) > 0;
    // The refill starts the chain tree at the first residue: the residue
    // shown before is chosen again.
    const int chain = DialogInt(dialog, "whichChain"), residue = DialogInt(dialog, "whichResidue");
    FillAtomList(*m, dialog, false);
    if (HasResidues(*m)) {
        if (GtkWidget* tree = Child(dialog, "Chains")) {
            char text[32];
            std::snprintf(text, sizeof text, "%d:%d", chain, residue);
            GtkTreePath* path = gtk_tree_path_new_from_string(text);
            gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tree), path);
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), path);
            gtk_tree_path_free(path);
        }
        GtkWidget* pane = Child(dialog, "atoms_PDB");
        BlockSelection(pane, true);
        FillResidueAtomList(*m, dialog, DialogInt(dialog, "whichChain"),
                            DialogInt(dialog, "whichResidue"));
        BlockSelection(pane, false);
    } else {
        SyncListSelections(*m);
        const bool one = m->selectedAtoms.size() == 1 && m->selectedAtoms[0] >= 1 &&
                         m->selectedAtoms[0] <= static_cast<int>(m->atoms.size());
        UpdateAdpLabel(dialog, one ? &m->atoms[static_cast<std::size_t>(m->selectedAtoms[0] - 1)]
                                   : nullptr);
    }
    if (GtkWidget* table = Child(dialog, "atoms"))
        if (GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(table), 7))
            if (GtkWidget* header = gtk_tree_view_column_get_widget(column))
                if (GTK_IS_LABEL(header))
                    gtk_label_set_text(GTK_LABEL(header), asU ? "  U  " : "  B  ");
    if (GtkWidget* pane = Child(dialog, "atoms_PDB"))
        if (GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(pane), 0))
            gtk_tree_view_column_set_title(column,
                                           asU ? kResidueAtomsHeaderU : kResidueAtomsHeaderB);
}

// The "  Text  " button: the model's file in the text viewer.
void OnShowModelFile(GtkButton*, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    if (!m)
        return;
    const std::string file = m->name;
    if (!file.empty() && g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) {
        ShowTextEditor(dialog, file.c_str(), "*.*", EditorReadOnly, file.c_str(), 600, 350);
        return;
    }
    ShowErrorBox(dialog, "Error in open file %s", file.c_str());
}

// The "Secondary" button: the secondary-structure summary in the text
// viewer, from a scratch file removed when the viewer closes.
void OnSecondaryReport(GtkButton*, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    if (!m)
        return;
    const std::string file = ConfigDirectoryPath() + "/.1tmp";
    {
        std::ofstream out(file);
        if (!out)
            return;
        WriteSecondaryStructureSummary(StructureSummaryResidues(*m), out);
    }
    ShowTextEditor(dialog, file.c_str(), "*.*", EditorReadOnly, m->name.c_str(), 600, 350);
    g_remove(file.c_str());
}

// "Sequence": the sequence window of the dialog's model.
void OnSequenceButton(GtkButton*, gpointer data) {
    const int n = DialogInt(GTK_WIDGET(data), "whichModel");
    if (n >= 1)
        OpenSequenceWindow(n - 1);
}

void OnPageSwitched(GtkNotebook*, GtkNotebookPage*, guint page, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    if (GtkWidget* exportButton = Child(dialog, "export_b"))
        gtk_widget_set_sensitive(exportButton, !(page == 1 && m && HasResidues(*m)));
}

void CloseInfoDialog(GtkWidget* dialog) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), "info_atoms") == dialog)
            g_object_set_data(G_OBJECT(viewer), "info_atoms", nullptr);
    gtk_widget_destroy(dialog);
}

void OnInfoResponse(GtkDialog* dialog, gint response, gpointer) {
    if (response == 1) {
        OnInfoSaveClicked(GTK_WIDGET(dialog));
        return;
    }
    CloseInfoDialog(GTK_WIDGET(dialog));
}

gboolean OnInfoDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    return TRUE;
}

void OnModelChosen(GtkComboBox* combo, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    const int active = gtk_combo_box_get_active(combo);
    if (active < 0)
        return;
    SetDialogInt(dialog, "whichModel", active + 1);
    RefreshAtomInfoDialog();
    if (ViewerModel* m = DialogModel(dialog))
        gtk_window_set_title(GTK_WINDOW(dialog), BaseName(m->name).c_str());
}

void AddStructurePage(GtkWidget* notebook, GtkWidget* dialog) {
    GtkWidget* box = gtk_vbox_new(FALSE, 4);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    GtkWidget* label = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), label);
    gtk_widget_set_size_request(scroll, -1, 300);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 4);
    GtkWidget* buttons = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_SPREAD);
    GtkWidget* text = gtk_button_new_with_label("  Text  ");
    GtkWidget* sequence = gtk_button_new_with_label("Sequence");
    GtkWidget* secondary = gtk_button_new_with_label("Secondary");
    g_signal_connect(text, "clicked", G_CALLBACK(OnShowModelFile), dialog);
    g_signal_connect(sequence, "clicked", G_CALLBACK(OnSequenceButton), dialog);
    g_signal_connect(secondary, "clicked", G_CALLBACK(OnSecondaryReport), dialog);
    for (GtkWidget* b : {text, sequence, secondary})
        gtk_container_add(GTK_CONTAINER(buttons), b);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 4);
    g_object_set_data(G_OBJECT(dialog), "0", label);
    g_object_set_data(G_OBJECT(dialog), "box_tasti", buttons);
    g_object_set_data(G_OBJECT(notebook), "0", label);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), box, gtk_label_new("Structure"));
}

void AddAtomsPage(GtkWidget* notebook, GtkWidget* dialog) {
    GtkWidget* page = gtk_vbox_new(FALSE, 4);
    gtk_widget_set_name(page, "atoms");
    // The B/U choice and the ADP line.
    GtkWidget* top = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), gtk_label_new_with_mnemonic("ADP type:    "), FALSE, FALSE, 4);
    GtkWidget* combo = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "  B  ");
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "  U  ");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    g_signal_connect(combo, "changed", G_CALLBACK(OnAdpTypeChanged), dialog);
    gtk_box_pack_start(GTK_BOX(top), combo, FALSE, FALSE, 0);
    GtkWidget* adp = gtk_label_new(" ");
    gtk_box_pack_start(GTK_BOX(top), adp, FALSE, FALSE, 10);
    gtk_box_pack_start(GTK_BOX(page), top, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "iso_combo", combo);
    g_object_set_data(G_OBJECT(dialog), "bij", adp);
    // Chains and residues beside the atoms of the picked residue.
    GtkWidget* pdb = gtk_frame_new(nullptr);
    GtkWidget* pane = gtk_hpaned_new();
    gtk_container_add(GTK_CONTAINER(pdb), pane);
    GtkWidget* left = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(left), GTK_SHADOW_IN);
    GtkWidget* leftBox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(left), leftBox);
    SetChainSelectionHandler(OnChainRowSelected);
    NewChainTree(dialog, leftBox, dialog);
    gtk_widget_set_size_request(left, 160, 300);
    gtk_paned_pack1(GTK_PANED(pane), left, FALSE, TRUE);
    GtkWidget* right = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(right), GTK_SHADOW_IN);
    GtkWidget* rightScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(rightScroll), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* residueAtoms = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "family", "Monospace", nullptr);
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(residueAtoms),
        gtk_tree_view_column_new_with_attributes(kResidueAtomsHeaderB, cell, "text", 0, nullptr));
    GtkTreeSelection* paneSelection = gtk_tree_view_get_selection(GTK_TREE_VIEW(residueAtoms));
    const gulong paneHandler =
        g_signal_connect(paneSelection, "changed", G_CALLBACK(OnAtomRowsSelected), dialog);
    g_object_set_data(G_OBJECT(paneSelection), "hnd", GSIZE_TO_POINTER(paneHandler));
    g_object_set_data(G_OBJECT(residueAtoms), "hnd", GSIZE_TO_POINTER(paneHandler));
    gtk_container_add(GTK_CONTAINER(rightScroll), residueAtoms);
    gtk_container_add(GTK_CONTAINER(right), rightScroll);
    gtk_paned_pack2(GTK_PANED(pane), right, TRUE, TRUE);
    gtk_box_pack_start(GTK_BOX(page), pdb, TRUE, TRUE, 4);
    g_object_set_data(G_OBJECT(dialog), "frame_PDB", pdb);
    g_object_set_data(G_OBJECT(dialog), "atoms_PDB", residueAtoms);
    // The flat table of all atoms.
    static const char* const titles[11] = {"Number",  "Label",   "Type",  "Intensity",
                                           "Xfrac",   "Yfrac",   "Zfrac", "  B  ",
                                           " s.o.f.", "Symm.Op", "z"};
    static const int widths[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
    static const GType types[11] = {G_TYPE_INT,   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT,
                                    G_TYPE_FLOAT, G_TYPE_FLOAT,  G_TYPE_FLOAT,  G_TYPE_FLOAT,
                                    G_TYPE_FLOAT, G_TYPE_STRING, G_TYPE_INT};
    static const int precisions[11] = {0, 0, 0, 2, 5, 5, 5, 5, 5, 0, 0};
    static const int editable[11] = {};
    GtkWidget* table = NewEditableTable(dialog, page, "atoms", 11, titles, widths, types,
                                        precisions, editable, nullptr);
    GtkWidget* scroll = gtk_widget_get_parent(table);
    GtkWidget* frame = scroll ? gtk_widget_get_parent(scroll) : nullptr;
    g_object_set_data(G_OBJECT(table), "scrollwin", scroll);
    g_object_set_data(G_OBJECT(table), "father_b", page);
    // "Type" sorts by the atomic number of the hidden last column.
    static const int sortKeys[11] = {0, 1, 10, 3, 4, 5, 6, 7, 8, 9, 10};
    MakeColumnsSortable(table, sortKeys);
    g_object_set_data(G_OBJECT(dialog), "frame_noPDB", frame && frame != page ? frame : scroll);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    const gulong handler =
        g_signal_connect(selection, "changed", G_CALLBACK(OnAtomRowsSelected), dialog);
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(handler));
    g_object_set_data(G_OBJECT(table), "hnd", GSIZE_TO_POINTER(handler));
    g_object_set_data(G_OBJECT(notebook), "1", table);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new("Atoms"));
}

// One table page: a box named for the list kind holding the table; rows
// picked go to the handler.
GtkWidget* AddTablePage(GtkWidget* notebook, GtkWidget* dialog, const char* boxName,
                        const char* key, const char* pageKey, const char* tab, int n,
                        const char* const* titles, const GType* types, const int* precisions,
                        GCallback rowsSelected) {
    GtkWidget* page = gtk_vbox_new(FALSE, 2);
    gtk_widget_set_name(page, boxName);
    std::vector<int> widths(static_cast<std::size_t>(n), 0),
        editable(static_cast<std::size_t>(n), 0);
    GtkWidget* table = NewEditableTable(dialog, page, key, n, titles, widths.data(), types,
                                        precisions, editable.data(), nullptr);
    g_object_set_data(G_OBJECT(table), "scrollwin", gtk_widget_get_parent(table));
    g_object_set_data(G_OBJECT(table), "father_b", page);
    MakeColumnsSortable(table);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    const gulong handler = g_signal_connect(selection, "changed", rowsSelected, dialog);
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(handler));
    g_object_set_data(G_OBJECT(table), "hnd", GSIZE_TO_POINTER(handler));
    g_object_set_data(G_OBJECT(notebook), pageKey, table);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(tab));
    return table;
}

// The model's bond between two displayed atoms (0-based), either order;
// -1 when none.
int FindModelBond(const ViewerModel& m, int p, int q) {
    for (std::size_t k = 0; k < m.bonds.size(); ++k) {
        const ViewerBond& b = m.bonds[k];
        const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
        if ((i == p && j == q) || (i == q && j == p))
            return static_cast<int>(k);
    }
    return -1;
}

// Selects, in every image where the chain of atoms (own-atom numbers from
// 1) is bonded throughout, its atoms and bonds.
void HighlightChain(ViewerModel& m, const std::vector<int32_t>& ownAtoms) {
    std::vector<const std::vector<int32_t>*> images;
    std::size_t count = SIZE_MAX;
    for (int32_t a : ownAtoms) {
        if (a < 1 || a > static_cast<int>(m.groupAtomLists.size()))
            return;
        images.push_back(&m.groupAtomLists[static_cast<std::size_t>(a - 1)]);
        count = std::min(count, images.back()->size());
    }
    if (images.empty())
        return;
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<int> atoms, bonds;
        for (const auto* list : images)
            atoms.push_back((*list)[i]);
        bool whole = true;
        for (std::size_t k = 0; whole && k + 1 < atoms.size(); ++k) {
            const int b = FindModelBond(m, atoms[k], atoms[k + 1]);
            whole = b >= 0;
            bonds.push_back(b);
        }
        if (!whole)
            continue;
        for (int a : atoms) {
            m.atoms[static_cast<std::size_t>(a)].selected = true;
            m.selectedAtoms.push_back(a + 1);
        }
        for (int b : bonds) {
            m.bonds[static_cast<std::size_t>(b)].selected = true;
            m.selectedBonds.push_back(b + 1);
        }
    }
}

std::vector<int> SelectedRowNumbers(GtkTreeSelection* selection) {
    std::vector<int> numbers;
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    for (GList* p = rows; p; p = p->next) {
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(p->data))) {
            gint number = 0;
            gtk_tree_model_get(model, &it, 0, &number, -1);
            numbers.push_back(number);
        }
        gtk_tree_path_free(static_cast<GtkTreePath*>(p->data));
    }
    g_list_free(rows);
    return numbers;
}

void AfterListPick() {
    if (GlWindow* w = ViewerGlWindow())
        RedrawViewer(*w);
    UpdateSelectionActions(true, true);
}

// Bond rows select their bonds; the atom selection stays.
void OnBondRowsSelected(GtkTreeSelection* selection, gpointer data) {
    ViewerModel* m = DialogModel(GTK_WIDGET(data));
    if (!m || !ViewerGlWindow())
        return;
    for (ViewerBond& b : m->bonds)
        b.selected = false;
    m->selectedBonds.clear();
    for (int number : SelectedRowNumbers(selection)) {
        if (number < 1 || number > static_cast<int>(m->bonds.size()))
            continue;
        m->bonds[static_cast<std::size_t>(number - 1)].selected = true;
        m->selectedBonds.push_back(number);
    }
    AfterListPick();
}

// Angle and torsion rows select their fragments in every bonded image.
void PickFragments(GtkTreeSelection* selection, gpointer data, bool torsions) {
    GtkWidget* dialog = GTK_WIDGET(data);
    ViewerModel* m = DialogModel(dialog);
    if (!m || !ViewerGlWindow())
        return;
    for (ViewerAtom& a : m->atoms)
        a.selected = false;
    for (ViewerBond& b : m->bonds)
        b.selected = false;
    m->selectedAtoms.clear();
    m->selectedBonds.clear();
    const auto& list = torsions ? m->torsions : m->angles;
    for (int number : SelectedRowNumbers(selection)) {
        if (number < 1 || number > static_cast<int>(list.size()))
            continue;
        SetDialogInt(dialog, torsions ? "whichTors" : "whichAngle", number - 1);
        const auto& e = list[static_cast<std::size_t>(number - 1)];
        HighlightChain(*m, torsions ? std::vector<int32_t>{e[0], e[1], e[2], e[3]}
                                    : std::vector<int32_t>{e[0], e[1], e[2]});
    }
    AfterListPick();
}
void OnAngleRowsSelected(GtkTreeSelection* selection, gpointer data) {
    PickFragments(selection, data, false);
}
void OnTorsionRowsSelected(GtkTreeSelection* selection, gpointer data) {
    PickFragments(selection, data, true);
}

void AddBondsPage(GtkWidget* notebook, GtkWidget* dialog) {
    static const char* const titles[7] = {"Number",   "Type",     "Atom 1",  "Atom 2",
                                          "Distance", "Symm.Op1", "Symm.Op2"};
    static const GType types[7] = {G_TYPE_INT,   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                   G_TYPE_FLOAT, G_TYPE_STRING, G_TYPE_STRING};
    static const int precisions[7] = {0, 0, 0, 0, 5, 0, 0};
    AddTablePage(notebook, dialog, "bonds", "conn", "2", "Bonds", 7, titles, types, precisions,
                 G_CALLBACK(OnBondRowsSelected));
}

void AddAnglesPage(GtkWidget* notebook, GtkWidget* dialog) {
    static const char* const titles[6] = {"Number", "Type",     "Start Atom",
                                          "Vertex", "End Atom", "Angle"};
    static const GType types[6] = {G_TYPE_INT,    G_TYPE_STRING, G_TYPE_STRING,
                                   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT};
    static const int precisions[6] = {0, 0, 0, 0, 0, 2};
    AddTablePage(notebook, dialog, "anglebonds", "angleb", "3", "Angles", 6, titles, types,
                 precisions, G_CALLBACK(OnAngleRowsSelected));
}

void AddTorsionsPage(GtkWidget* notebook, GtkWidget* dialog) {
    static const char* const titles[7] = {"Number", "Type",  "Atom 1", "Atom 2",
                                          "Atom 3", "Atom4", "Angle"};
    static const GType types[7] = {G_TYPE_INT,    G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT};
    static const int precisions[7] = {0, 0, 0, 0, 0, 0, 2};
    GtkWidget* table =
        AddTablePage(notebook, dialog, "torsions", "torsions", "4", "Torsion Angles", 7, titles,
                     types, precisions, G_CALLBACK(OnTorsionRowsSelected));
    g_object_set_data(G_OBJECT(dialog), "frame_tors",
                      gtk_widget_get_parent(gtk_widget_get_parent(table)));
}

void OnContactRowsSelected(GtkTreeSelection*, gpointer) {}

// Page 6: hydrogen bonds and short contacts with a swatch of their colour.
void AddContactsPage(GtkWidget* notebook, GtkWidget* dialog) {
    static const char* const titles[6] = {"Number",   "Atom 1",   "Atom 2",
                                          "Distance", "Symm.Op1", "Symm.Op2"};
    const GType types[6] = {PixNumGetType(), G_TYPE_STRING, G_TYPE_STRING,
                            G_TYPE_FLOAT,    G_TYPE_STRING, G_TYPE_STRING};
    static const int precisions[6] = {0, 0, 0, 5, 0, 0};
    AddTablePage(notebook, dialog, "contacts", "cont", "6", "Contacts", 6, titles, types,
                 precisions, G_CALLBACK(OnContactRowsSelected));
}

// The rows of one table: cleared and refilled with the selection handler
// blocked, the scrolled window at most 20 lines tall.
template <typename Fill> void RefillTable(GtkWidget* dialog, const char* key, Fill fill) {
    GtkWidget* table = Child(dialog, key);
    if (!table)
        return;
    BlockSelection(table, true);
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    gtk_list_store_clear(store);
    const int rows = fill(store);
    const int alt = DialogInt(dialog, "alt");
    if (GtkWidget* scroll =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(table), "scrollwin")))
        gtk_widget_set_size_request(scroll, -1,
                                    static_cast<int>(std::min((rows + 1) * 1.7 * alt, 20.0 * alt)));
    BlockSelection(table, false);
}

float ValueOfWord(int32_t word) {
    float f = 0;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// The trimmed label of own atom k (from 1): its first displayed image.
std::string OwnAtomLabel(const ViewerModel& m, int k) {
    if (k < 1 || k > static_cast<int>(m.groupAtomLists.size()) ||
        m.groupAtomLists[static_cast<std::size_t>(k - 1)].empty())
        return {};
    return StripBlanks(
        m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(k - 1)].front())]
            .name);
}

GtkWidget* BuildInfoDialog(GtkWidget* viewer, const std::vector<std::string>& names) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (viewer)
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    gtk_window_set_title(GTK_WINDOW(dialog), names.empty() ? "" : names.front().c_str());
    const int alt = ListLineHeight(dialog);
    SetDialogInt(dialog, "alt", alt);
    ListWindowTables.rowHeight = alt;
    GtkWidget* area = GTK_DIALOG(dialog)->vbox;
    GtkWidget* combo = nullptr;
    if (names.size() > 1) {
        GtkWidget* frame = NewFrameWithTitle("Select model", nullptr, 1.2f, false);
        combo = gtk_combo_box_new_text();
        for (const std::string& n : names)
            gtk_combo_box_append_text(GTK_COMBO_BOX(combo), n.c_str());
        gtk_container_set_border_width(GTK_CONTAINER(combo), 8);
        gtk_container_add(GTK_CONTAINER(frame), combo);
        gtk_box_pack_start(GTK_BOX(area), frame, FALSE, FALSE, 10);
        g_object_set_data(G_OBJECT(dialog), "model_combo", combo);
    }
    GtkWidget* notebook = gtk_notebook_new();
    gtk_box_pack_start(GTK_BOX(area), notebook, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), "nb", notebook);
    AddStructurePage(notebook, dialog);
    AddAtomsPage(notebook, dialog);
    AddBondsPage(notebook, dialog);
    AddAnglesPage(notebook, dialog);
    AddTorsionsPage(notebook, dialog);
    static PangoFontDescription* const listFont = pango_font_description_from_string("Monospace");
    AddBarChartPage(dialog, notebook, listFont);
    AddContactsPage(notebook, dialog);
    GtkWidget* exportButton = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Export", 1);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "  _Close", 2);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area),
                              GTK_BUTTONBOX_SPREAD);
    g_object_set_data(G_OBJECT(dialog), "export_b", exportButton);
    g_signal_connect(notebook, "switch-page", G_CALLBACK(OnPageSwitched), dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(OnInfoResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnInfoDelete), nullptr);
    gtk_widget_show_all(dialog);
    SetDialogInt(dialog, "whichModel", 1);
    SetDialogInt(dialog, "whichAtom", -1);
    if (combo) {
        g_signal_connect(combo, "changed", G_CALLBACK(OnModelChosen), dialog);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    }
    return dialog;
}

} // namespace

std::string SymmetryOperatorLabel(int n) {
    GlWindow* w = ViewerGlWindow();
    const int count = w ? w->symOpCount : 0;
    if (n < 1 || n > count)
        return "Error";
    return StripBlanks(SymmetryOperatorText(n, 30));
}

void WriteChainSummary(const ViewerChain& c, std::ostream& out) {
    int n = 0;
    for (const ViewerResidue& r : c.chainResidues)
        if (r.residueType != 0 && r.residueType < 21)
            ++n;
    out << c.chainName;
    if (n > 0)
        out << " (" << n << " residues)";
}

void WriteStructureSummary(const ViewerModel& m, const GlWindow& w, std::ostream& out,
                           bool markup) {
    const std::string on = markup ? "<span foreground=\"blue\">" : "",
                      off = markup ? "</span>" : "";
    auto text = [&](const std::string& s) {
        if (!markup)
            return s;
        gchar* e = g_markup_escape_text(s.c_str(), -1);
        std::string r(e);
        g_free(e);
        return r;
    };
    const auto& c = w.cell;
    out << "Name                 " << on << text(BaseName(m.name)) << off << "\n";
    out << "Cell Lengths         a     " << on << F3(c[0]) << off << "  b    " << on << F3(c[1])
        << off << "  c     " << on << F3(c[2]) << off << "\n";
    out << "Cell Angles          alpha " << on << F3(c[3]) << off << "  beta " << on << F3(c[4])
        << off << "  gamma " << on << F3(c[5]) << off << "\n";
    if (w.spaceGroup.find_first_not_of(" \t\v\r\n") != std::string::npos)
        out << "Space Group          " << on << text(w.spaceGroup)
            << (m.crystalFlag ? " (centrosymmetric) " : " (non-centrosymmetric) ") << off << "\n";
    else
        out << "Space Group symbol   " << on << "n.a. " << off << "\n";
    out << "Symmetry operations\n";
    for (int i = 1; i <= w.symOpCount; ++i) {
        char num[16];
        std::snprintf(num, sizeof num, "%3d", i);
        out << "                   " << on << num << ") " << text(SymmetryOperatorLabel(i)) << off
            << "\n";
    }
    const double volume = static_cast<float>(ViewerCellVolume(c));
    out << "Cell Volume          " << on << F3(volume) << off << "\n";
    out << "Cell Content         ";
    for (int k = 0; k < m.speciesCount && k < 18; ++k) {
        std::string symbol = m.speciesSymbols[static_cast<std::size_t>(k)].substr(0, 4);
        if (!symbol.empty())
            symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
        char count[16];
        std::snprintf(count, sizeof count, "%5d", m.speciesAtoms[static_cast<std::size_t>(k)]);
        if (k > 0)
            out << "                     ";
        out << on << text(symbol) << count << off << "\n";
    }
    if (m.speciesCount <= 0)
        out << "\n";
    // Volume per atom: the non-hydrogen content of the model's own atoms
    // in the cell, or of the species counts without atoms.
    double divisor = 0;
    if (!m.atoms.empty()) {
        double sum = 0;
        for (const auto& group : m.groupAtomLists) {
            if (group.empty())
                continue;
            const ViewerAtom& a = m.atoms[static_cast<std::size_t>(group.front())];
            if (a.element != 1)
                sum += a.sof * a.occupancy;
        }
        divisor = sum * std::max(w.symOpCount, 1);
    } else {
        for (int k = 0; k < m.speciesCount && k < 18; ++k)
            if (m.speciesElement[static_cast<std::size_t>(k)] != 1)
                divisor += m.speciesAtoms[static_cast<std::size_t>(k)];
    }
    const double perAtom = divisor > 0 ? volume / divisor : 0;
    out << "Volume per atom      " << on << StripBlanks(F3(perAtom)) << off << "\n";
    if (std::fabs(m.rFactor) > 1e-8)
        out << "R-Factor (All refl.) " << on << StripBlanks(F3(m.rFactor)) << " %" << off << "\n";
    out << "Atoms in model       " << on << m.atoms.size() << off;
    if (m.packed)
        out << " (symmetry equivalent included)";
    out << "\n";
    if (m.residueCount > 0) {
        out << "Number of chains     " << on << m.chains.size() << off << "\n";
        out << "Chains               " << on;
        for (std::size_t k = 0; k < m.chains.size(); ++k) {
            if (k > 0)
                out << ", ";
            std::ostringstream one;
            WriteChainSummary(m.chains[k], one);
            out << text(one.str());
        }
        out << off << "\n";
        static const char* const labels[4] = {"Number of Coils      ", "Number of Helices    ",
                                              "Number of Sheets     ", "Number of Turns      "};
        for (int k = 0; k < 4; ++k)
            if (m.secondaryCounts[static_cast<std::size_t>(k)] > 0)
                out << labels[k] << on << m.secondaryCounts[static_cast<std::size_t>(k)] << off
                    << "\n";
    }
}

void FillStructurePage(const ViewerModel& m, GtkWidget* dialog) {
    GlWindow* w = ViewerGlWindow();
    if (!w)
        return;
    GtkWidget* label = Child(dialog, "0");
    if (!label)
        return;
    std::ostringstream out;
    WriteStructureSummary(m, *w, out, true);
    if (GtkWidget* buttons = Child(dialog, "box_tasti")) {
        gtk_widget_hide(buttons);
        if (m.residueCount > 0)
            gtk_widget_show_all(buttons);
    }
    const std::string text = out.str();
    if (g_utf8_validate(text.c_str(), -1, nullptr)) {
        gtk_label_set_markup(GTK_LABEL(label), text.c_str());
    } else {
        gchar* utf8 = g_convert(text.c_str(), -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
        gtk_label_set_markup(GTK_LABEL(label), utf8 ? utf8 : "");
        g_free(utf8);
    }
}

void FillAtomList(const ViewerModel& m, GtkWidget* dialog, bool ownAtoms) {
    if (!ownAtoms && HasResidues(m)) {
        FillChainList(m, dialog);
        return;
    }
    if (!ownAtoms) {
        if (GtkWidget* flat = Child(dialog, "frame_noPDB"))
            gtk_widget_show_all(flat);
        if (GtkWidget* pdb = Child(dialog, "frame_PDB"))
            gtk_widget_hide(pdb);
    }
    GtkWidget* table = Child(dialog, "atoms");
    if (!table)
        return;
    std::vector<int> rows; // atom index of each row
    if (ownAtoms) {
        for (const auto& group : m.groupAtomLists)
            if (!group.empty())
                rows.push_back(group.front());
    } else {
        for (std::size_t i = 0; i < m.atoms.size(); ++i)
            rows.push_back(static_cast<int>(i));
    }
    const int n = static_cast<int>(rows.size());
    BlockSelection(table, true);
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    gtk_list_store_clear(store);
    const int alt = DialogInt(dialog, "alt");
    if (GtkWidget* scroll =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(table), "scrollwin")))
        gtk_widget_set_size_request(scroll, -1,
                                    static_cast<int>(std::min((n + 1) * 1.7 * alt, 20.0 * alt)));
    bool asU = false;
    if (GtkWidget* combo = Child(dialog, "iso_combo"))
        asU = gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) > 0;
    for (int k = 1; k <= n; ++k) {
        const ViewerAtom& a =
            m.atoms[static_cast<std::size_t>(rows[static_cast<std::size_t>(k - 1)])];
        const std::string type =
            a.species < 0 || a.species >= 18
                ? std::string("Q")
                : m.speciesSymbols[static_cast<std::size_t>(a.species)].substr(0, 4);
        const float b = asU ? static_cast<float>(a.bIso / kEightPiSquared) : a.bIso;
        const float sof = ownAtoms ? a.occupancy : a.occupancy * a.sof;
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, k, 1, StripBlanks(a.name).c_str(), 2, type.c_str(), 3,
                           a.intensity, 4, a.frac[0], 5, a.frac[1], 6, a.frac[2], 7, b, 8, sof, 9,
                           SymmetryOperatorLabel(a.symOp).c_str(), 10,
                           a.element == kPlaceholderColour ? 0 : a.element, -1);
    }
    BlockSelection(table, false);
}

void FillBondList(const ViewerModel& m, GtkWidget* dialog, bool shortForm) {
    RefillTable(dialog, "conn", [&](GtkListStore* store) {
        int rows = 0;
        for (std::size_t k = 0; k < m.bonds.size(); ++k) {
            const ViewerBond& b = m.bonds[k];
            const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
            if (i < 0 || j < 0 || i >= static_cast<int>(m.atoms.size()) ||
                j >= static_cast<int>(m.atoms.size()))
                continue;
            const ViewerAtom& a1 = m.atoms[static_cast<std::size_t>(i)];
            const ViewerAtom& a2 = m.atoms[static_cast<std::size_t>(j)];
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(
                store, &it, 0, static_cast<int>(k + 1), 1, JoinSpeciesSymbols(m, {i, j}).c_str(), 2,
                StripBlanks(a1.name).c_str(), 3, StripBlanks(a2.name).c_str(), 4, b.length, -1);
            if (!shortForm)
                gtk_list_store_set(store, &it, 5, SymmetryOperatorLabel(a1.symOp).c_str(), 6,
                                   SymmetryOperatorLabel(a2.symOp).c_str(), -1);
            ++rows;
        }
        return rows;
    });
}

// Angles and torsions whose atoms all lie in the model's own atoms, with
// their entry numbers.
void FillFragmentList(const ViewerModel& m, GtkWidget* dialog, bool torsions) {
    const int own = static_cast<int>(m.groupAtomLists.size());
    RefillTable(dialog, torsions ? "torsions" : "angleb", [&](GtkListStore* store) {
        const auto& list = torsions ? m.torsions : m.angles;
        const int atomCount = torsions ? 4 : 3;
        int rows = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const auto& e = list[k];
            bool inside = true;
            std::vector<int> firstImages;
            for (int c = 0; c < atomCount; ++c) {
                const int a = e[static_cast<std::size_t>(c)];
                inside = inside && a >= 1 && a <= own &&
                         !m.groupAtomLists[static_cast<std::size_t>(a - 1)].empty();
                if (inside)
                    firstImages.push_back(
                        m.groupAtomLists[static_cast<std::size_t>(a - 1)].front());
            }
            if (!inside)
                continue;
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, static_cast<int>(k + 1), 1,
                               JoinSpeciesSymbols(m, firstImages).c_str(), -1);
            for (int c = 0; c < atomCount; ++c)
                gtk_list_store_set(store, &it, 2 + c,
                                   OwnAtomLabel(m, e[static_cast<std::size_t>(c)]).c_str(), -1);
            gtk_list_store_set(store, &it, 2 + atomCount,
                               ValueOfWord(e[static_cast<std::size_t>(atomCount)]), -1);
            ++rows;
        }
        return rows;
    });
}

void FillAngleList(const ViewerModel& m, GtkWidget* dialog) {
    FillFragmentList(m, dialog, false);
}
void FillTorsionList(const ViewerModel& m, GtkWidget* dialog) {
    FillFragmentList(m, dialog, true);
}

void FillContactsList(const ViewerModel& m, GtkWidget* dialog) {
    GlWindow* w = ViewerGlWindow();
    RefillTable(dialog, "cont", [&](GtkListStore* store) {
        int rows = 0;
        auto append = [&](const std::vector<ViewerBond>& list, const std::array<float, 4>& colour) {
            const float rgb[3] = {colour[0], colour[1], colour[2]};
            GdkPixbuf* swatch = MakeColourSwatch(rgb);
            for (const ViewerBond& c : list) {
                const int i = std::abs(c.atomI) - 1, j = std::abs(c.atomJ) - 1;
                if (i < 0 || j < 0 || i >= static_cast<int>(m.atoms.size()) ||
                    j >= static_cast<int>(m.atoms.size()))
                    continue;
                const ViewerAtom& a1 = m.atoms[static_cast<std::size_t>(i)];
                const ViewerAtom& a2 = m.atoms[static_cast<std::size_t>(j)];
                PixNum number{++rows, swatch};
                GtkTreeIter it;
                gtk_list_store_append(store, &it);
                gtk_list_store_set(store, &it, 0, &number, 1, StripBlanks(a1.name).c_str(), 2,
                                   StripBlanks(a2.name).c_str(), 3, c.length, 4,
                                   SymmetryOperatorLabel(a1.symOp).c_str(), 5,
                                   SymmetryOperatorLabel(a2.symOp).c_str(), -1);
            }
            if (swatch)
                g_object_unref(swatch);
        };
        auto on = [](const char* name) {
            GtkAction* a = ViewerAction(name);
            return a && GTK_IS_TOGGLE_ACTION(a) &&
                   gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(a));
        };
        if (w && on("Hydrogen Bonds"))
            append(m.hBonds, w->hbondColour);
        if (w && on("Short Contacts"))
            append(m.shortContacts, w->contactColour);
        return rows;
    });
}

GtkWidget* InfoDialogWindow() {
    return OpenDialog();
}

void RefreshInfoContacts(int model) {
    GtkWidget* dialog = OpenDialog();
    if (!dialog || DialogInt(dialog, "whichModel") != model)
        return;
    if (ViewerModel* m = DialogModel(dialog))
        FillContactsList(*m, dialog);
}

namespace {

// Selects, with the table's handler quiet, the rows whose number (column
// 0, from 1 to count) is listed; numbers without a row are skipped.
void MirrorSelection(GtkWidget* table, const std::vector<int32_t>& numbers, int count) {
    if (!table)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    BlockSelection(table, true);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    std::vector<int> rowOf(static_cast<std::size_t>(count) + 1, -1);
    GtkTreeIter it;
    int row = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it), ++row) {
        gint number = 0;
        gtk_tree_model_get(model, &it, 0, &number, -1);
        if (number >= 1 && number <= count)
            rowOf[static_cast<std::size_t>(number)] = row;
    }
    for (int32_t k : numbers) {
        if (k < 1 || k > count || rowOf[static_cast<std::size_t>(k)] < 0)
            continue;
        GtkTreePath* path = gtk_tree_path_new_from_indices(rowOf[static_cast<std::size_t>(k)], -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
    BlockSelection(table, false);
}

} // namespace

void SyncListSelections(const ViewerModel& m) {
    GtkWidget* dialog = OpenDialog();
    if (!dialog || HasResidues(m))
        return;
    MirrorSelection(Child(dialog, "atoms"), m.selectedAtoms, static_cast<int>(m.atoms.size()));
    MirrorSelection(Child(dialog, "conn"), m.selectedBonds, static_cast<int>(m.bonds.size()));
}

void RefreshAtomInfoDialog() {
    GtkWidget* dialog = OpenDialog();
    if (!dialog || !ViewerGlWindow())
        return;
    ViewerModel* m = DialogModel(dialog);
    if (!m)
        return;
    SetListWindowTables(*m);
    // The core builds the angle and torsion lists of the model afresh.
    SendModelAngleLists(DialogInt(dialog, "whichModel"));
    FillStructurePage(*m, dialog);
    FillAtomList(*m, dialog, false);
    FillBondList(*m, dialog, false);
    FillAngleList(*m, dialog);
    FillTorsionList(*m, dialog);
    FillContactsList(*m, dialog);
    DrawBarChart(*m, dialog);
    SyncListSelections(*m);
}

void OpenInfoDialog(GtkWidget* viewer, GlWindow& w, int page) {
    if (w.modelCount == 0) {
        ShowErrorBox(viewer, "Sorry. No models loaded.");
        return;
    }
    std::vector<std::string> names;
    for (int k = 0; k < w.modelCount && k < 5; ++k)
        names.push_back(BaseName(ViewerModels[static_cast<std::size_t>(k)].name));
    GtkWidget* dialog =
        viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "info_atoms"))
               : nullptr;
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = BuildInfoDialog(viewer, names);
        if (viewer)
            g_object_set_data(G_OBJECT(viewer), "info_atoms", dialog);
        SetDialogInt(dialog, "whichModel", 1);
    }
    RefreshAtomInfoDialog();
    if (page >= 0)
        if (GtkWidget* notebook = Child(dialog, "nb"))
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
}

void OnInfoStructure(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 0);
}

void OnListOfAtoms(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 1);
}
void OnListOfBonds(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 2);
}
void OnListOfAngles(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 3);
}
void OnListOfContacts(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 6);
}
void OnListOfTorsions(GtkAction*, gpointer) {
    if (GlWindow* w = ViewerGlWindow())
        OpenInfoDialog(ViewerWindow(), *w, 4);
}

void HighlightFragment(ViewerModel& m, const std::vector<int32_t>& ownAtoms) {
    HighlightChain(m, ownAtoms);
}

} // namespace vek
