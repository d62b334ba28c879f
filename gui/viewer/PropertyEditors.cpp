#include "gui/viewer/PropertyEditors.h"

#include "gui/viewer/ListSorting.h"

#include "core/viewer/ModelListings.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/PropertyEdits.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/ViewerDialogs.h"

#include <cstdlib>
#include <string>

namespace vek {

namespace {

// The rows of the open editors as the core last returned them, and the
// labels of the edited model's own atoms.
BondArray EditedBonds;
AngleArray EditedAngles;
TorsionArray EditedTorsions;
AtomArray EditedAtoms;
// The atom table's values as the fill showed them: only a value the user
// changed reaches the atom (the shown B of an anisotropic atom, say, is
// not written back).
AtomArray ShownAtomRows;
std::vector<std::string> EditAtomLabels;

int DialogInt(GtkWidget* d, const char* key) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), key));
}

// The editor the viewer window keeps under the key; null when none.
GtkWidget* KeyedViewerDialog(const char* key) {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), key)) : nullptr;
}

// The three list editors: their table, picked-row key and dialog key.
enum EditorKind { BondEditor = 0, AngleEditor = 1, TorsionEditor = 2 };
constexpr const char* kTableKey[3] = {"conn", "angleb", "torsions"};
constexpr const char* kPickKey[3] = {"whichBond", "whichAngle", "whichTors"};
constexpr const char* kDialogKey[3] = {"edit_bonds", "edit_angles", "edit_tors"};
int KindOf(GtkWidget* dialog) {
    return DialogInt(dialog, "editorKind");
}

std::string OwnLabel(int atom) {
    return atom >= 1 && atom <= static_cast<int>(EditAtomLabels.size())
               ? EditAtomLabels[static_cast<std::size_t>(atom - 1)]
               : std::string();
}

// Species symbols of own atoms joined by "-" (their first displayed images).
std::string OwnTypes(const ViewerModel& m, std::initializer_list<int32_t> atoms) {
    std::vector<int> images;
    for (int32_t a : atoms)
        images.push_back(a >= 1 && a <= static_cast<int>(m.groupAtomLists.size()) &&
                                 !m.groupAtomLists[static_cast<std::size_t>(a - 1)].empty()
                             ? m.groupAtomLists[static_cast<std::size_t>(a - 1)].front()
                             : -1);
    return JoinSpeciesSymbols(m, images);
}

GtkWidget* EditorTable(GtkWidget* dialog, const char* key) {
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key));
}

// Rewrites the value column (and the labels) of every row from the records.
void FillBondRows(GtkWidget* dialog) {
    GtkWidget* table = EditorTable(dialog, "conn");
    const int n = DialogInt(dialog, "whichModel");
    if (!table || n < 1 || n > 5)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    gtk_list_store_clear(store);
    for (std::size_t k = 0; k < EditedBonds.size(); ++k) {
        const BondRecord& b = EditedBonds[k];
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, static_cast<int>(k + 1), 1,
                           OwnTypes(m, {b.Atom1, b.Atom2}).c_str(), 2, OwnLabel(b.Atom1).c_str(), 3,
                           OwnLabel(b.Atom2).c_str(), 4, b.Length, -1);
    }
}

void FillTorsionRows(GtkWidget* dialog) {
    GtkWidget* table = EditorTable(dialog, "torsions");
    const int n = DialogInt(dialog, "whichModel");
    if (!table || n < 1 || n > 5)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    gtk_list_store_clear(store);
    for (std::size_t k = 0; k < EditedTorsions.size(); ++k) {
        const Torsion& t = EditedTorsions[k];
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, static_cast<int>(k + 1), 1,
                           OwnTypes(m, {t.Atom1, t.Atom2, t.Atom3, t.Atom4}).c_str(), 2,
                           OwnLabel(t.Atom1).c_str(), 3, OwnLabel(t.Atom2).c_str(), 4,
                           OwnLabel(t.Atom3).c_str(), 5, OwnLabel(t.Atom4).c_str(), 6, t.Angle, -1);
    }
}

void FillAngleRows(GtkWidget* dialog) {
    GtkWidget* table = EditorTable(dialog, "angleb");
    const int n = DialogInt(dialog, "whichModel");
    if (!table || n < 1 || n > 5)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    gtk_list_store_clear(store);
    for (std::size_t k = 0; k < EditedAngles.size(); ++k) {
        const BondAngle& a = EditedAngles[k];
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, static_cast<int>(k + 1), 1,
                           OwnTypes(m, {a.Atom1, a.Centre, a.Atom3}).c_str(), 2,
                           OwnLabel(a.Atom1).c_str(), 3, OwnLabel(a.Centre).c_str(), 4,
                           OwnLabel(a.Atom3).c_str(), 5, a.Angle, -1);
    }
}

// The value of each numbered row into its record (the walk stops at a
// number past the records).
template <typename Records, typename Set>
void RowsToRecords(GtkWidget* table, int column, Records& records, Set set) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gint number = 0;
        gfloat value = 0;
        gtk_tree_model_get(model, &it, 0, &number, column, &value, -1);
        if (number > static_cast<int>(records.size()))
            break;
        if (number >= 1)
            set(records[static_cast<std::size_t>(number - 1)], value);
    }
}

void OnRowPicked(GtkTreeSelection* selection, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    const bool bonds = KindOf(dialog) == BondEditor;
    if (!gtk_tree_selection_get_selected(selection, &model, &it))
        return;
    gint number = 0;
    gtk_tree_model_get(model, &it, 0, &number, -1);
    if (number < 1)
        return;
    g_object_set_data(G_OBJECT(dialog), kPickKey[KindOf(dialog)], GINT_TO_POINTER(number - 1));
    const int n = DialogInt(dialog, "whichModel");
    GlWindow* w = ViewerGlWindow();
    if (!w || n < 1 || n > 5)
        return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    for (ViewerBond& b : m.bonds)
        b.selected = false;
    m.selectedBonds.clear();
    if (!bonds) {
        // An angle's or torsion's atoms and bonds in every bonded image.
        for (ViewerAtom& a : m.atoms)
            a.selected = false;
        m.selectedAtoms.clear();
        const int kind = KindOf(dialog);
        if (kind == AngleEditor && number <= static_cast<int>(EditedAngles.size())) {
            const BondAngle& a = EditedAngles[static_cast<std::size_t>(number - 1)];
            HighlightFragment(m, {a.Atom1, a.Centre, a.Atom3});
        } else if (kind == TorsionEditor && number <= static_cast<int>(EditedTorsions.size())) {
            const Torsion& t = EditedTorsions[static_cast<std::size_t>(number - 1)];
            HighlightFragment(m, {t.Atom1, t.Atom2, t.Atom3, t.Atom4});
        }
    }
    if (bonds && number <= static_cast<int>(EditedBonds.size())) {
        // Every displayed copy of the bond.
        const BondRecord& r = EditedBonds[static_cast<std::size_t>(number - 1)];
        auto own = [&](int32_t displayed) {
            const int g = displayed >= 1 && displayed <= static_cast<int>(m.atomGroup.size())
                              ? m.atomGroup[static_cast<std::size_t>(displayed - 1)]
                              : -1;
            return g + 1;
        };
        for (std::size_t k = 0; k < m.bonds.size(); ++k) {
            const ViewerBond& b = m.bonds[k];
            const int i = own(std::abs(b.atomI)), j = own(std::abs(b.atomJ));
            if ((i == r.Atom1 && j == r.Atom2) || (i == r.Atom2 && j == r.Atom1)) {
                m.bonds[k].selected = true;
                m.selectedBonds.push_back(static_cast<int32_t>(k + 1));
            }
        }
    }
    RedrawViewer(*w);
}

// Apply: the value column of every row into the records, the picked row's
// value reached by the core, every row rewritten from what it returns.
void OnListApply(GtkButton*, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    const int kind = KindOf(dialog);
    const int k = DialogInt(dialog, kPickKey[kind]) + 1, n = DialogInt(dialog, "whichModel");
    if (k < 1)
        return;
    GtkWidget* table = EditorTable(dialog, kTableKey[kind]);
    if (kind == BondEditor) {
        RowsToRecords(table, 4, EditedBonds, [](BondRecord& r, float v) { r.Length = v; });
        EditBondProperties(EditApply, EditedBonds, n, k);
        FillBondRows(dialog);
    } else if (kind == AngleEditor) {
        RowsToRecords(table, 5, EditedAngles, [](BondAngle& r, float v) { r.Angle = v; });
        EditAngleProperties(EditApply, EditedAngles, n, k);
        FillAngleRows(dialog);
    } else {
        RowsToRecords(table, 6, EditedTorsions, [](Torsion& r, float v) { r.Angle = v; });
        EditTorsionProperties(EditApply, EditedTorsions, k, n);
        FillTorsionRows(dialog);
    }
}

void CloseEditor(GtkWidget* dialog, const char* key) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), key) == dialog)
            g_object_set_data(G_OBJECT(viewer), key, nullptr);
    gtk_widget_destroy(dialog);
    SetViewerActionState(1);
}

void OnEditorResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    const int kind = KindOf(dialog);
    const int n = DialogInt(dialog, "whichModel");
    const int operation = response == 1 ? EditAccept : EditCancel;
    if (kind == BondEditor)
        EditBondProperties(operation, EditedBonds, n, 1);
    else if (kind == AngleEditor)
        EditAngleProperties(operation, EditedAngles, n, 1);
    else
        EditTorsionProperties(operation, EditedTorsions, 1, n);
    if (operation == EditAccept) {
        ClearModelSelection(n - 1);
        UpdateSelectionActions(true, true);
    }
    CloseEditor(dialog, kDialogKey[kind]);
    RefreshAtomInfoDialog();
}

gboolean OnEditorDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), 3);
    return TRUE;
}

GtkWidget* NewEditorDialog(GtkWidget* viewer, int model, int kind) {
    const bool bonds = kind == BondEditor;
    GtkWidget* dialog = gtk_dialog_new();
    const std::string& name = ViewerModels[0].name;
    gtk_window_set_title(GTK_WINDOW(dialog), name.substr(name.find_last_of("/\\") + 1).c_str());
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(model));
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_widget_set_name(box, bonds ? "conns" : kind == AngleEditor ? "anglebonds" : "torsions");
    g_object_set_data(G_OBJECT(dialog), "editorKind", GINT_TO_POINTER(kind));
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), box, TRUE, TRUE, 0);
    static const char* const bondTitles[5] = {"Number", "Type", "Atom 1", "Atom 2", "Distance"};
    static const GType bondTypes[5] = {G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                       G_TYPE_FLOAT};
    static const int bondPrecisions[5] = {0, 0, 0, 0, 5}, bondEdit[5] = {0, 0, 0, 0, 1},
                     bondWidths[5] = {};
    static const char* const angleTitles[6] = {"Number", "Type",     "Start Atom",
                                               "Vertex", "End Atom", "Angle"};
    static const GType angleTypes[6] = {G_TYPE_INT,    G_TYPE_STRING, G_TYPE_STRING,
                                        G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT};
    static const int anglePrecisions[6] = {0, 0, 0, 0, 0, 2}, angleEdit[6] = {0, 0, 0, 0, 0, 1},
                     angleWidths[6] = {};
    static const char* const torsionTitles[7] = {"Number", "Type",  "Atom 1", "Atom 2",
                                                 "Atom 3", "Atom4", "Angle"};
    static const GType torsionTypes[7] = {G_TYPE_INT,    G_TYPE_STRING, G_TYPE_STRING,
                                          G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                          G_TYPE_FLOAT};
    static const int torsionPrecisions[7] = {0, 0, 0, 0, 0, 0, 2},
                     torsionEdit[7] = {0, 0, 0, 0, 0, 0, 1}, torsionWidths[7] = {};
    GtkWidget* table =
        bonds ? NewEditableTable(dialog, box, "conn", 5, bondTitles, bondWidths, bondTypes,
                                 bondPrecisions, bondEdit, OnListCellEdited)
        : kind == AngleEditor
            ? NewEditableTable(dialog, box, "angleb", 6, angleTitles, angleWidths, angleTypes,
                               anglePrecisions, angleEdit, OnListCellEdited)
            : NewEditableTable(dialog, box, "torsions", 7, torsionTitles, torsionWidths,
                               torsionTypes, torsionPrecisions, torsionEdit, OnListCellEdited);
    gtk_widget_set_size_request(gtk_widget_get_parent(table), -1, 300);
    MakeColumnsSortable(table);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    const gulong hnd = g_signal_connect(selection, "changed", G_CALLBACK(OnRowPicked), dialog);
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(hnd));
    g_object_set_data(G_OBJECT(gtk_tree_view_get_model(GTK_TREE_VIEW(table))), "father", table);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("   _OK", "ok.png"), 1);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("_Cancel", "cancel.png"), 3);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area),
                              GTK_BUTTONBOX_SPREAD);
    // The apply button is kept, not shown: every accepted edit clicks it.
    GtkWidget* apply = NewImageButton("  _Apply", "apply.png");
    g_object_ref_sink(apply);
    g_object_set_data_full(G_OBJECT(dialog), "apply_b", apply, g_object_unref);
    g_signal_connect(apply, "clicked", G_CALLBACK(OnListApply), dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(OnEditorResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnEditorDelete), nullptr);
    gtk_widget_show_all(dialog);
    g_object_set_data(G_OBJECT(dialog), kPickKey[kind], GINT_TO_POINTER(-1));
    return dialog;
}

// ---- the atom editor ----

GtkWidget* AtomTable(GtkWidget* dialog) {
    return EditorTable(dialog, "atoms");
}

// The species number (from 1) whose symbol is the text, ignoring case; 0
// when none.
int SpeciesOfSymbol(const ViewerModel& m, const std::string& text) {
    const std::string t = StripBlanks(text);
    for (int k = 0; k < m.speciesCount && k < 18; ++k)
        if (g_ascii_strcasecmp(StripBlanks(m.speciesSymbols[static_cast<std::size_t>(k)]).c_str(),
                               t.c_str()) == 0)
            return k + 1;
    return 0;
}

// The table's rows over the records of the model's atoms: label, species,
// coordinates, B and occupancy from each row; rows past the atoms are new
// atoms. The walk stops at a number past the row count.
AtomArray AtomTableToRecords(GtkWidget* dialog) {
    AtomArray records = EditedAtoms;
    GtkWidget* table = AtomTable(dialog);
    const int n = DialogInt(dialog, "whichModel");
    if (!table || n < 1 || n > 5)
        return records;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    const int rowCount = gtk_tree_model_iter_n_children(model, nullptr);
    records.resize(static_cast<std::size_t>(std::max(rowCount, 0)));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gint number = 0;
        gchar *label = nullptr, *type = nullptr;
        gfloat x = 0, y = 0, z = 0, b = 0, occ = 0;
        gtk_tree_model_get(model, &it, 0, &number, 1, &label, 2, &type, 4, &x, 5, &y, 6, &z, 7, &b,
                           8, &occ, -1);
        if (number > rowCount) {
            g_free(label);
            g_free(type);
            break;
        }
        if (number >= 1) {
            AtomRecord& r = records[static_cast<std::size_t>(number - 1)];
            std::string text = label ? label : "";
            text.resize(16, ' ');
            r.Label = text;
            if (const int species = SpeciesOfSymbol(m, type ? type : ""))
                r.SpeciesCode = 10000 * species;
            r.X = x;
            r.Y = y;
            r.Z = z;
            r.Biso = b;
            r.Occupancy = occ;
        }
        g_free(label);
        g_free(type);
    }
    return records;
}

// The records with the values the user changed in the table.
AtomArray EditedAtomRecords(GtkWidget* dialog) {
    const AtomArray rows = AtomTableToRecords(dialog);
    AtomArray records = EditedAtoms;
    records.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i >= ShownAtomRows.size() || i >= EditedAtoms.size()) {
            records[i] = rows[i];
            continue;
        }
        const AtomRecord& shown = ShownAtomRows[i];
        const AtomRecord& row = rows[i];
        AtomRecord& r = records[i];
        if (row.Label != shown.Label)
            r.Label = row.Label;
        if (row.SpeciesCode != shown.SpeciesCode)
            r.SpeciesCode = row.SpeciesCode;
        if (row.X != shown.X)
            r.X = row.X;
        if (row.Y != shown.Y)
            r.Y = row.Y;
        if (row.Z != shown.Z)
            r.Z = row.Z;
        if (row.Biso != shown.Biso)
            r.Biso = row.Biso;
        if (row.Occupancy != shown.Occupancy)
            r.Occupancy = row.Occupancy;
    }
    return records;
}

void OnAtomsApply(GtkButton*, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    EditedAtoms = EditedAtomRecords(dialog);
    ShownAtomRows = AtomTableToRecords(dialog);
    EditAtomProperties(EditApply, EditedAtoms, DialogInt(dialog, "whichModel"));
}

void OnAtomRowsPicked(GtkTreeSelection* selection, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    const int n = DialogInt(dialog, "whichModel");
    GlWindow* w = ViewerGlWindow();
    if (!w || n < 1 || n > 5)
        return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    for (ViewerAtom& a : m.atoms)
        a.selected = false;
    m.selectedAtoms.clear();
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    if (GtkWidget* del = EditorTable(dialog, "delete_b"))
        gtk_widget_set_sensitive(del, rows != nullptr);
    for (GList* p = rows; p; p = p->next) {
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(p->data))) {
            gint number = 0;
            gtk_tree_model_get(model, &it, 0, &number, -1);
            // Every displayed copy of the own atom.
            if (number >= 1 && number <= static_cast<int>(m.groupAtomLists.size()))
                for (int32_t a : m.groupAtomLists[static_cast<std::size_t>(number - 1)]) {
                    m.atoms[static_cast<std::size_t>(a)].selected = true;
                    m.selectedAtoms.push_back(a + 1);
                }
        }
        gtk_tree_path_free(static_cast<GtkTreePath*>(p->data));
    }
    if (rows)
        g_object_set_data(G_OBJECT(dialog), "whichAtom", GINT_TO_POINTER(0));
    g_list_free(rows);
    RedrawViewer(*w);
}

void SetTypeComboChoices(GtkWidget* dialog, const ViewerModel& m) {
    GtkWidget* table = AtomTable(dialog);
    GtkTreeViewColumn* column = table ? gtk_tree_view_get_column(GTK_TREE_VIEW(table), 2) : nullptr;
    auto* renderer =
        column ? static_cast<GtkCellRenderer*>(g_object_get_data(G_OBJECT(column), "renderer"))
               : nullptr;
    if (!renderer)
        return;
    GtkListStore* names = gtk_list_store_new(1, G_TYPE_STRING);
    for (int k = 0; k < m.speciesCount && k < 18; ++k) {
        GtkTreeIter it;
        gtk_list_store_append(names, &it);
        gtk_list_store_set(names, &it, 0,
                           StripBlanks(m.speciesSymbols[static_cast<std::size_t>(k)]).c_str(), -1);
    }
    g_object_set(renderer, "model", names, "text-column", 0, "has-entry", FALSE, "editable", TRUE,
                 nullptr);
    g_object_unref(names);
}

void RefreshEditAtomsDialog(GtkWidget* dialog) {
    const int n = DialogInt(dialog, "whichModel");
    if (n < 1 || n > 5)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(n - 1)];
    FillAtomList(m, dialog, true);
    SetTypeComboChoices(dialog, m);
    ShownAtomRows = AtomTableToRecords(dialog);
}

void OnAtomsAddClicked(GtkButton*, gpointer dialog) {
    AddAtomRow(GTK_WIDGET(dialog));
}
void OnAtomsDeleteClicked(GtkButton*, gpointer dialog) {
    DeletePickedAtomRow(GTK_WIDGET(dialog));
}

void OnAtomEditorResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    const int n = DialogInt(dialog, "whichModel");
    if (response == 1) {
        EditedAtoms = EditedAtomRecords(dialog);
        EditAtomProperties(EditAccept, EditedAtoms, n);
    } else {
        EditAtomProperties(EditCancel, EditedAtoms, n);
    }
    CloseEditor(dialog, "edit_atoms");
    RefreshAtomInfoDialog();
}

GtkWidget* NewEditAtomsDialog(GtkWidget* viewer, int model) {
    GtkWidget* dialog = gtk_dialog_new();
    const std::string& name = ViewerModels[0].name;
    gtk_window_set_title(GTK_WINDOW(dialog), name.substr(name.find_last_of("/\\") + 1).c_str());
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(model));
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), box, TRUE, TRUE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 5);
    gtk_box_pack_start(GTK_BOX(box), row, TRUE, TRUE, 5);
    GtkWidget* tableBox = gtk_vbox_new(FALSE, 0);
    gtk_widget_set_name(tableBox, "atoms");
    gtk_box_pack_start(GTK_BOX(row), tableBox, TRUE, TRUE, 0);
    static const char* const titles[11] = {"Number", "Label",   "Type",  "Intensity",
                                           "Xfrac",  "Yfrac",   "Zfrac", "  B  ",
                                           " Occ.",  "Symm.Op", "z"};
    static const int widths[11] = {0, 0, 0, -1, 0, 0, 0, 0, 0, -1, -1};
    static const GType types[11] = {G_TYPE_INT,   G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT,
                                    G_TYPE_FLOAT, G_TYPE_FLOAT,  G_TYPE_FLOAT,  G_TYPE_FLOAT,
                                    G_TYPE_FLOAT, G_TYPE_STRING, G_TYPE_INT};
    // The Type column is a choice cell (a text column with a non-zero
    // precision).
    static const int precisions[11] = {0, 0, 1, 5, 5, 5, 5, 5, 3, 0, 0};
    static const int editable[11] = {0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0};
    GtkWidget* table = NewEditableTable(dialog, tableBox, "atoms", 11, titles, widths, types,
                                        precisions, editable, OnListCellEdited);
    gtk_widget_set_size_request(gtk_widget_get_parent(table), -1, 300);
    g_object_set_data(G_OBJECT(table), "scrollwin", gtk_widget_get_parent(table));
    g_object_set_data(G_OBJECT(table), "father_b", tableBox);
    // "Type" sorts by the atomic number of the hidden last column.
    static const int sortKeys[11] = {0, 1, 10, 3, 4, 5, 6, 7, 8, 9, 10};
    MakeColumnsSortable(table, sortKeys);
    g_object_set_data(G_OBJECT(gtk_tree_view_get_model(GTK_TREE_VIEW(table))), "father", table);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    const gulong hnd = g_signal_connect(selection, "changed", G_CALLBACK(OnAtomRowsPicked), dialog);
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(hnd));
    g_object_set_data(G_OBJECT(table), "hnd", GSIZE_TO_POINTER(hnd));
    GtkWidget* buttons = gtk_vbox_new(TRUE, 5);
    GtkWidget* add = NewImageButton("   Add", "add1atom");
    GtkWidget* del = NewImageButton("Delete", "delete");
    gtk_box_pack_start(GTK_BOX(buttons), add, FALSE, FALSE, 5);
    gtk_box_pack_end(GTK_BOX(buttons), del, FALSE, FALSE, 5);
    gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 5);
    g_signal_connect(add, "clicked", G_CALLBACK(OnAtomsAddClicked), dialog);
    g_signal_connect(del, "clicked", G_CALLBACK(OnAtomsDeleteClicked), dialog);
    g_object_set_data(G_OBJECT(dialog), "delete_b", del);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("   _OK", "ok.png"), 1);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("_Cancel", "cancel.png"), 3);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area),
                              GTK_BUTTONBOX_SPREAD);
    GtkWidget* apply = NewImageButton("  _Apply", "apply.png");
    g_object_ref_sink(apply);
    g_object_set_data_full(G_OBJECT(dialog), "apply_b", apply, g_object_unref);
    g_object_set_data(G_OBJECT(apply), "toplevel", dialog);
    g_signal_connect(apply, "clicked", G_CALLBACK(OnAtomsApply), dialog);
    g_signal_connect(dialog, "response", G_CALLBACK(OnAtomEditorResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnEditorDelete), nullptr);
    gtk_widget_show_all(dialog);
    g_object_set_data(G_OBJECT(dialog), "whichAtom", GINT_TO_POINTER(-1));
    return dialog;
}

// The current model's number when it is loaded; 0 otherwise.
int CurrentLoadedModel() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount == 0)
        return 0;
    const int n = w->currentModel + 1;
    return n >= 1 && n <= 5 && ViewerModels[static_cast<std::size_t>(n - 1)].inUse ? n : 0;
}

GtkWidget* OpenEditor(int kind, int n) {
    const char* key = kDialogKey[kind];
    GtkWidget* viewer = ViewerWindow();
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), key));
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = NewEditorDialog(viewer, n, kind);
        g_object_set_data(G_OBJECT(viewer), key, dialog);
    }
    SetViewerActionState(-99);
    EditAtomLabels.clear();
    for (const AtomRecord& a : ViewerModelSlots(n).Atoms)
        EditAtomLabels.push_back(StripBlanks(a.Label));
    return dialog;
}

} // namespace

void OnListCellEdited(GtkCellRendererText* renderer, gchar* path, gchar* text, gpointer store) {
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(renderer), "column"));
    const auto type =
        static_cast<GType>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(renderer), "gtype")));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &it, path))
        return;
    if (type == G_TYPE_INT)
        gtk_list_store_set(GTK_LIST_STORE(store), &it, column, std::atoi(text), -1);
    else if (type == G_TYPE_FLOAT)
        gtk_list_store_set(GTK_LIST_STORE(store), &it, column, static_cast<float>(std::atof(text)),
                           -1);
    else if (type == G_TYPE_STRING)
        gtk_list_store_set(GTK_LIST_STORE(store), &it, column, text, -1);
    else
        return;
    GtkWidget* table = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(store), "father"));
    GtkWidget* top = table ? gtk_widget_get_toplevel(table) : nullptr;
    if (GtkWidget* apply =
            top ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(top), "apply_b")) : nullptr)
        gtk_button_clicked(GTK_BUTTON(apply));
}

GtkWidget* AtomEditorWindow() {
    return KeyedViewerDialog("edit_atoms");
}

void OnAtomProperties(GtkAction*, gpointer) {
    const int n = CurrentLoadedModel();
    if (n == 0)
        return;
    GtkWidget* viewer = ViewerWindow();
    GtkWidget* dialog = AtomEditorWindow();
    if (dialog)
        gtk_window_present(GTK_WINDOW(dialog));
    else {
        dialog = NewEditAtomsDialog(viewer, n);
        g_object_set_data(G_OBJECT(viewer), "edit_atoms", dialog);
    }
    if (GtkWidget* del = EditorTable(dialog, "delete_b"))
        gtk_widget_set_sensitive(del, FALSE);
    SetViewerActionState(-99);
    const int model = DialogInt(dialog, "whichModel");
    EditedAtoms.assign(ViewerModelSlots(model).Atoms.size(), AtomRecord{});
    EditAtomProperties(EditOpen, EditedAtoms, model);
    RefreshEditAtomsDialog(dialog);
}

void AddAtomRow(GtkWidget* dialog) {
    GtkWidget* table = AtomTable(dialog);
    if (!table)
        return;
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(table)));
    const int rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr);
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, rows + 1, 1, " ", 2, " ", 3, 0.0f, 4, 0.0f, 5, 0.0f, 6, 0.0f,
                       7, 1.0f, 8, 1.0f, 9, " ", -1);
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store), &it);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(table), path, nullptr, FALSE, 0, 0);
    if (GTK_WIDGET_REALIZED(table))
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(table), path,
                                 gtk_tree_view_get_column(GTK_TREE_VIEW(table), 1), TRUE);
    gtk_tree_path_free(path);
}

void DeletePickedAtomRow(GtkWidget* dialog) {
    GtkWidget* table = AtomTable(dialog);
    if (!table)
        return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    if (!rows)
        return;
    GtkTreeIter it;
    int k = 0;
    if (gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(rows->data)))
        gtk_tree_model_get(model, &it, 0, &k, -1);
    for (GList* p = rows; p; p = p->next)
        gtk_tree_path_free(static_cast<GtkTreePath*>(p->data));
    g_list_free(rows);
    if (k < 1)
        return;
    gtk_list_store_remove(GTK_LIST_STORE(model), &it);
    // The rows after it move up one number.
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gint number = 0;
        gtk_tree_model_get(model, &it, 0, &number, -1);
        if (number >= k)
            gtk_list_store_set(GTK_LIST_STORE(model), &it, 0, number - 1, -1);
    }
    if (k <= static_cast<int>(EditedAtoms.size()))
        EditedAtoms.erase(EditedAtoms.begin() + (k - 1));
    if (k <= static_cast<int>(ShownAtomRows.size()))
        ShownAtomRows.erase(ShownAtomRows.begin() + (k - 1));
    EditAtomProperties(-k, EditedAtoms, DialogInt(dialog, "whichModel"));
}

GtkWidget* BondEditorWindow() {
    return KeyedViewerDialog("edit_bonds");
}

GtkWidget* TorsionEditorWindow() {
    return KeyedViewerDialog("edit_tors");
}

void OnTorsionProperties(GtkAction*, gpointer) {
    const int n = CurrentLoadedModel();
    if (n == 0)
        return;
    TorsionArray torsions;
    if (!ViewerModelSlots(n).Bonds.empty()) {
        SendModelAngleLists(n);
        BuildTorsionList(ViewerModelSlots(n).Bonds, ViewerModelSlots(n).Atoms, torsions);
    }
    if (torsions.empty()) {
        ShowErrorBox(ViewerWindow(), "Sorry. No torsion angles on current model.");
        return;
    }
    GtkWidget* dialog = OpenEditor(TorsionEditor, n);
    EditedTorsions = torsions;
    EditTorsionProperties(EditOpen, EditedTorsions, 1, n);
    FillTorsionRows(dialog);
}

GtkWidget* AngleEditorWindow() {
    return KeyedViewerDialog("edit_angles");
}

void OnBondProperties(GtkAction*, gpointer) {
    const int n = CurrentLoadedModel();
    if (n == 0)
        return;
    if (ViewerModelSlots(n).Bonds.empty()) {
        ShowErrorBox(ViewerWindow(), "Sorry. No bonds on current model.");
        return;
    }
    GtkWidget* dialog = OpenEditor(BondEditor, n);
    EditedBonds.clear();
    EditBondProperties(EditOpen, EditedBonds, n, 1);
    FillBondRows(dialog);
}

void OnAngleProperties(GtkAction*, gpointer) {
    const int n = CurrentLoadedModel();
    if (n == 0)
        return;
    AngleArray angles;
    if (!ViewerModelSlots(n).Bonds.empty()) {
        SendModelAngleLists(n);
        BuildBondAngleList(ViewerModelSlots(n).Bonds, ViewerModelSlots(n).Atoms, angles);
    }
    if (angles.empty()) {
        ShowErrorBox(ViewerWindow(), "Sorry. No angles on current model.");
        return;
    }
    GtkWidget* dialog = OpenEditor(AngleEditor, n);
    // The rows are the core's bond-angle list of the model as it opens.
    EditedAngles = angles;
    EditAngleProperties(EditOpen, EditedAngles, n, 1);
    FillAngleRows(dialog);
}

} // namespace vek
