#include "gui/viewer/ModelLists.h"

#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vek {

ListWindowTablesBlock ListWindowTables;

namespace {

// A cell of a list store as a number or as a text, whatever its column type.
double CellNumber(GtkTreeModel* model, GtkTreeIter* it, int column) {
    if (column >= gtk_tree_model_get_n_columns(model)) return 0;
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(model, it, column, &v);
    double x = 0;
    switch (G_VALUE_TYPE(&v)) {
    case G_TYPE_INT: x = g_value_get_int(&v); break;
    case G_TYPE_UINT: x = g_value_get_uint(&v); break;
    case G_TYPE_LONG: x = static_cast<double>(g_value_get_long(&v)); break;
    case G_TYPE_FLOAT: x = g_value_get_float(&v); break;
    case G_TYPE_DOUBLE: x = g_value_get_double(&v); break;
    case G_TYPE_STRING:
        if (const char* t = g_value_get_string(&v)) x = std::strtod(t, nullptr);
        break;
    default: break;
    }
    g_value_unset(&v);
    return x;
}

std::string CellText(GtkTreeModel* model, GtkTreeIter* it, int column) {
    if (column >= gtk_tree_model_get_n_columns(model)) return {};
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(model, it, column, &v);
    std::string text;
    if (G_VALUE_TYPE(&v) == G_TYPE_STRING) {
        if (const char* t = g_value_get_string(&v)) text = t;
    }
    g_value_unset(&v);
    return text;
}

// Writes a number into a cell of the column's own type.
void SetCellNumber(GtkListStore* store, GtkTreeIter* it, int column, double x) {
    GtkTreeModel* model = GTK_TREE_MODEL(store);
    if (column >= gtk_tree_model_get_n_columns(model)) return;
    const GType type = gtk_tree_model_get_column_type(model, column);
    if (type == G_TYPE_FLOAT) gtk_list_store_set(store, it, column, static_cast<float>(x), -1);
    else if (type == G_TYPE_DOUBLE) gtk_list_store_set(store, it, column, x, -1);
    else if (type == G_TYPE_INT) gtk_list_store_set(store, it, column, static_cast<int>(x), -1);
    else if (type == G_TYPE_STRING) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.3f", x);
        gtk_list_store_set(store, it, column, buf, -1);
    }
}

void SetCellText(GtkListStore* store, GtkTreeIter* it, int column, const std::string& text) {
    if (column >= gtk_tree_model_get_n_columns(GTK_TREE_MODEL(store))) return;
    if (gtk_tree_model_get_column_type(GTK_TREE_MODEL(store), column) != G_TYPE_STRING) return;
    gtk_list_store_set(store, it, column, text.c_str(), -1);
}

// Calls visit(row number, iterator) for each row of the view's list whose
// number (column 0, from 1) does not exceed limit; the first row above it
// ends the walk.
template <typename Visit> void ForNumberedRows(GtkWidget* view, int limit, Visit visit) {
    if (!view || !GTK_IS_TREE_VIEW(view)) return;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    if (!model) return;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        const int n = static_cast<int>(CellNumber(model, &it, 0));
        if (n > limit) break;
        if (n < 1) continue;
        visit(n, &it);
    }
}

int RowCount(GtkWidget* view) {
    if (!view || !GTK_IS_TREE_VIEW(view)) return 0;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

float FloatOfWord(int32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

int32_t WordOfFloat(float f) {
    int32_t word;
    std::memcpy(&word, &f, sizeof word);
    return word;
}

std::string ModelAtomName(const ViewerModel& m, int atom) {
    if (atom < 1 || atom > static_cast<int>(m.atoms.size())) return {};
    return StripBlanks(m.atoms[static_cast<std::size_t>(atom - 1)].name);
}

GtkWidget* DialogWidget(GtkWidget* dialog, const char* key) {
    return dialog ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)) : nullptr;
}

} // namespace

void SetListWindowTables(const ViewerModel& m) {
    ListWindowTables.bonds.clear();
    const int own = std::min<int>(m.coreBondCount > 0 ? m.coreBondCount : static_cast<int>(m.bonds.size()),
                                  static_cast<int>(m.bonds.size()));
    for (int k = 0; k < own; ++k) {
        const ViewerBond& b = m.bonds[static_cast<std::size_t>(k)];
        ListWindowTables.bonds.push_back(MakeBond(b.atomI, b.atomJ, b.length, 0));
    }
    ListWindowTables.atomNames.clear();
    for (const ViewerAtom& a : m.atoms) ListWindowTables.atomNames.push_back(StripBlanks(a.name));
    ListWindowTables.species.clear();
    for (int k = 0; k < m.speciesCount && k < 18; ++k)
        ListWindowTables.species.push_back({StripBlanks(m.speciesSymbols[static_cast<std::size_t>(k)]),
                                            m.speciesElement[static_cast<std::size_t>(k)]});
}

void FillChainResidueTree(const ViewerModel& m, GtkWidget* treeView) {
    if (!treeView || !GTK_IS_TREE_VIEW(treeView)) return;
    GtkTreeStore* store = GTK_TREE_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(treeView)));
    if (!store) return;
    gtk_tree_store_clear(store);
    for (const ViewerChain& c : m.chains) {
        GtkTreeIter chainRow;
        gtk_tree_store_append(store, &chainRow, nullptr);
        gchar* text = g_markup_escape_text(("Chain " + c.chainName).c_str(), -1);
        gtk_tree_store_set(store, &chainRow, 0, text, -1);
        g_free(text);
        for (const ViewerResidue& r : c.chainResidues) {
            GtkTreeIter row;
            gtk_tree_store_append(store, &row, &chainRow);
            text = g_markup_escape_text((c.chainName + " " + r.numberText + " " + r.residueName).c_str(), -1);
            gtk_tree_store_set(store, &row, 0, text, -1);
            g_free(text);
        }
    }
}

void FillChainList(const ViewerModel& m, GtkWidget* dialog) {
    if (!dialog) return;
    GtkWidget* pdb = DialogWidget(dialog, "frame_PDB");
    GtkWidget* flat = DialogWidget(dialog, "frame_noPDB");
    if (m.isMacromolecule && !m.chains.empty()) {
        if (flat) gtk_widget_hide(flat);
        if (pdb) gtk_widget_show_all(pdb);
        GtkWidget* tree = DialogWidget(dialog, "Chains");
        FillChainResidueTree(m, tree);
        if (tree) {
            GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
            GtkTreePath* chain = gtk_tree_path_new_from_string("0");
            gtk_tree_selection_select_path(selection, chain);
            gtk_tree_path_free(chain);
            GtkTreePath* residue = gtk_tree_path_new_from_string("0:0");
            gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tree), residue);
            gtk_tree_selection_select_path(selection, residue);
            gtk_tree_path_free(residue);
        }
        return;
    }
    if (pdb) gtk_widget_hide(pdb);
    if (flat) gtk_widget_show_all(flat);
    GtkWidget* atoms = DialogWidget(dialog, "atoms_o");
    if (!atoms) return;
    const int h = std::max(ListWindowTables.rowHeight, 1);
    gtk_widget_set_size_request(atoms, -1, std::min((static_cast<int>(m.atoms.size()) + 1) * h, 10 * h));
    const std::vector<std::string> all = FormatAtomLines(m, dialog);
    std::vector<std::string> lines;
    for (const auto& group : m.groupAtomLists)
        if (!group.empty() && group.front() >= 0 && group.front() < static_cast<int>(all.size()))
            lines.push_back(all[static_cast<std::size_t>(group.front())]);
    if (m.groupAtomLists.empty()) lines = all;
    FillTextList(atoms, lines);
}

void FillResidueAtomList(const ViewerModel& m, GtkWidget* dialog, int chain, int residue) {
    ViewerResidue r;
    GtkWidget* view = DialogWidget(dialog, "atoms_PDB");
    if (!GetResidueCopy(r, m, chain, residue)) {
        FillTextList(view, {});
        return;
    }
    const std::vector<std::string> all = FormatAtomLines(m, dialog);
    std::vector<std::string> lines;
    for (int32_t a : r.residueAtoms)
        if (a >= 0 && a < static_cast<int>(all.size())) lines.push_back(all[static_cast<std::size_t>(a)]);
    FillTextList(view, lines);
}

int SpeciesCodeFromName(const std::string& name) {
    const std::string wanted = StripBlanks(name);
    for (const ListSpeciesEntry& e : ListWindowTables.species)
        if (g_ascii_strcasecmp(e.name.c_str(), wanted.c_str()) == 0) return e.code;
    return 0;
}

AtomArray AtomRecordsFromList(GtkWidget* listView, int* count) {
    AtomArray records;
    const int rows = RowCount(listView);
    GtkTreeModel* model = rows > 0 ? gtk_tree_view_get_model(GTK_TREE_VIEW(listView)) : nullptr;
    ForNumberedRows(listView, rows, [&](int, GtkTreeIter* it) {
        AtomRecord r;
        std::string label = CellText(model, it, 1);
        label.resize(16, ' ');
        r.Label = label;
        r.Element = SpeciesCodeFromName(CellText(model, it, 2));
        r.X = static_cast<float>(CellNumber(model, it, 4));
        r.Y = static_cast<float>(CellNumber(model, it, 5));
        r.Z = static_cast<float>(CellNumber(model, it, 6));
        r.Biso = static_cast<float>(CellNumber(model, it, 7));
        r.Occupancy = static_cast<float>(CellNumber(model, it, 8));
        records.push_back(r);
    });
    if (count) *count = static_cast<int>(records.size());
    return records;
}

BondArray BondRecordsFromModel() { return ListWindowTables.bonds; }

BondArray BondRecordsFromList(GtkWidget* listView) {
    BondArray records = ListWindowTables.bonds;
    const int n = static_cast<int>(records.size());
    GtkTreeModel* model = listView ? gtk_tree_view_get_model(GTK_TREE_VIEW(listView)) : nullptr;
    ForNumberedRows(listView, n, [&](int k, GtkTreeIter* it) {
        records[static_cast<std::size_t>(k - 1)].Length = static_cast<float>(CellNumber(model, it, 4));
    });
    return records;
}

void FillBondListNames(GtkWidget* listView) {
    const BondArray& bonds = ListWindowTables.bonds;
    const auto& names = ListWindowTables.atomNames;
    GtkTreeModel* model = listView ? gtk_tree_view_get_model(GTK_TREE_VIEW(listView)) : nullptr;
    if (!model || !GTK_IS_LIST_STORE(model)) return;
    auto name = [&](int atom) {
        return atom >= 1 && atom <= static_cast<int>(names.size()) ? names[static_cast<std::size_t>(atom - 1)] : std::string();
    };
    ForNumberedRows(listView, static_cast<int>(bonds.size()), [&](int k, GtkTreeIter* it) {
        const BondRecord& b = bonds[static_cast<std::size_t>(k - 1)];
        SetCellText(GTK_LIST_STORE(model), it, 2, name(std::abs(b.Atom1)));
        SetCellText(GTK_LIST_STORE(model), it, 3, name(std::abs(b.Atom2)));
        SetCellNumber(GTK_LIST_STORE(model), it, 4, b.Length);
    });
}

namespace {

// Atom names in columns 2.. and the value word (as a float) after them.
void FillFragmentNames(const ViewerModel& m, const std::vector<std::array<int32_t, 5>>& list, int atoms, GtkWidget* view) {
    GtkTreeModel* model = view ? gtk_tree_view_get_model(GTK_TREE_VIEW(view)) : nullptr;
    if (!model || !GTK_IS_LIST_STORE(model)) return;
    ForNumberedRows(view, static_cast<int>(list.size()), [&](int k, GtkTreeIter* it) {
        const auto& e = list[static_cast<std::size_t>(k - 1)];
        for (int c = 0; c < atoms; ++c) SetCellText(GTK_LIST_STORE(model), it, 2 + c, ModelAtomName(m, e[static_cast<std::size_t>(c)]));
        SetCellNumber(GTK_LIST_STORE(model), it, 2 + atoms, FloatOfWord(e[static_cast<std::size_t>(atoms)]));
    });
}

} // namespace

void FillAngleListNames(const ViewerModel& m, GtkWidget* listView) { FillFragmentNames(m, m.angles, 3, listView); }
void FillTorsionListNames(const ViewerModel& m, GtkWidget* listView) { FillFragmentNames(m, m.torsions, 4, listView); }

namespace {

std::vector<std::array<int32_t, 5>> RecordsFromList(const std::vector<std::array<int32_t, 5>>& list, GtkWidget* view,
                                                    int valueColumn, int valueWord) {
    std::vector<std::array<int32_t, 5>> records;
    GtkTreeModel* model = view ? gtk_tree_view_get_model(GTK_TREE_VIEW(view)) : nullptr;
    ForNumberedRows(view, static_cast<int>(list.size()), [&](int k, GtkTreeIter* it) {
        auto r = list[static_cast<std::size_t>(k - 1)];
        r[static_cast<std::size_t>(valueWord)] = WordOfFloat(static_cast<float>(CellNumber(model, it, valueColumn)));
        records.push_back(r);
    });
    return records;
}

} // namespace

std::vector<std::array<int32_t, 5>> AngleRecordsFromList(const ViewerModel& m, GtkWidget* listView) {
    return RecordsFromList(m.angles, listView, 5, 3);
}

std::vector<std::array<int32_t, 5>> TorsionRecordsFromList(const ViewerModel& m, GtkWidget* listView) {
    return RecordsFromList(m.torsions, listView, 6, 4);
}

std::vector<std::string> FormatAtomLines(const ViewerModel& m, GtkWidget* dialog) {
    bool asU = false;
    if (dialog)
        if (auto* combo = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "iso_combo")))
            asU = gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) > 0;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const ViewerAtom& a = m.atoms[i];
        // A macromolecule's atoms are listed by their names as read (the
        // part of the residue-form label before its first "_").
        std::string name = a.name;
        if (m.isMacromolecule && i < m.atomNames.size()) {
            name = LabelAtomName(m.atomNames[i]);
            if (name.empty()) name = m.atomNames[i];
        }
        const float b = asU ? a.bIso / 78.95683520871486f : a.bIso;
        char buf[160];
        std::snprintf(buf, sizeof buf, m.isMacromolecule ? "%-8.8s (%7.3f,%7.3f,%7.3f) %7.3f%7.3f" : "%-16.16s (%7.3f,%7.3f,%7.3f) %7.3f%7.3f",
                      name.c_str(), a.frac[0], a.frac[1], a.frac[2], a.sof, b);
        lines.emplace_back(buf);
    }
    return lines;
}

void FillTextList(GtkWidget* view, const std::vector<std::string>& lines) {
    if (!view) return;
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    if (!store) return;
    gtk_list_store_clear(store);
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, line.c_str(), -1);
    }
}

AtomArray AsymmetricAtomRecords(const ViewerModel& m) {
    AtomArray records(m.atoms.size());
    for (AtomRecord& r : records) {
        r = AtomRecord{};
        r.Occupancy = 0;
        r.SiteFactor = 0;
    }
    for (const auto& group : m.groupAtomLists) {
        if (group.empty()) continue;
        const auto i = static_cast<std::size_t>(group.front());
        if (i >= m.atoms.size()) continue;
        const ViewerAtom& a = m.atoms[i];
        AtomRecord& r = records[i];
        r.X = a.frac[0];
        r.Y = a.frac[1];
        r.Z = a.frac[2];
        r.Biso = a.bIso;
        r.Occupancy = a.occupancy;
        r.SiteFactor = a.sof;
        r.Element = a.elementIndex;
        std::string name(a.name);
        name.resize(16, ' ');
        r.Label = name;
    }
    return records;
}

namespace {

void StoreRecords(std::vector<std::array<int32_t, 5>>& list, int count, const int32_t* records) {
    list.clear();
    for (int k = 0; records && k < count; ++k)
        list.push_back({records[5 * k], records[5 * k + 1], records[5 * k + 2], records[5 * k + 3], records[5 * k + 4]});
}

} // namespace

void SetModelAngles(ViewerModel& m, int count, const int32_t* records) { StoreRecords(m.angles, count, records); }
void SetModelTorsions(ViewerModel& m, int count, const int32_t* records) { StoreRecords(m.torsions, count, records); }

void SelectKnownElementAtoms(ViewerModel& m) {
    m.selectedAtoms.clear();
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        if (m.atoms[i].element != kPlaceholderColour) m.selectedAtoms.push_back(static_cast<int32_t>(i + 1));
}

} // namespace vek
