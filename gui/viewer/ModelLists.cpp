#include "gui/viewer/ModelLists.h"

#include "gui/viewer/ViewerModel.h"

#include <cstdio>

namespace vek {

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
