#include "gui/workbench/DefinedItems.h"

#include "core/gui_bridge/GuiActionEntries.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

#include <cstdio>

namespace vek {

DefinedItemsBlock DefinedItems;

namespace {

DefinedItemComputer Computer = ComputeDefinedItem;

std::string G(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
    return b;
}

void SetItem(const char* name, int state) {
    if (!MainState.window) return;
    gpointer p = g_object_get_data(G_OBJECT(MainState.window), name);
    if (p && GTK_IS_ACTION(p)) {
        gtk_action_set_visible(GTK_ACTION(p), state >= 0);
        gtk_action_set_sensitive(GTK_ACTION(p), state == 1);
        return;
    }
    GtkWidget* w = GetWidgetData(MainState.window, name);
    if (!w) return;
    GtkWidget* item = gtk_widget_get_parent(w); // the tool item
    GtkWidget* shown = item && GTK_IS_TOOL_ITEM(item) ? item : w;
    if (state < 0) {
        gtk_widget_hide(shown);
        return;
    }
    gtk_widget_show(shown);
    gtk_widget_show(w);
    gtk_widget_set_sensitive(w, state == 1);
}

} // namespace

void SetRunToolbarState(const int record[4]) {
    if (!MainState.guiUp) return;
    SetItem("Skip", record[1]);
    SetItem("SkiporStop", record[2]);
    SetItem("ovix", record[3]);
}

void SetDefinedItemComputer(DefinedItemComputer computer) { Computer = computer ? computer : ComputeDefinedItem; }

std::string DefinedItemLine(int kind, int n, const float first[6], const float second[6]) {
    static const char* letters[] = {"P ", "L ", "B ", "G ", "S "};
    std::string line = std::string(letters[kind - 1]) + std::to_string(n);
    const int pairs = kind == 1 ? 4 : kind == 2 ? 6 : kind == 3 ? 3 : 0;
    for (int k = 0; k < pairs; ++k) line += " " + G(first[k]) + " " + G(second[k]);
    if (kind == 4) line += " " + std::to_string(static_cast<int>(first[0])) + " atoms in the group";
    if (kind == 5) line += " " + CoreAtomLabel(static_cast<int>(first[0]));
    return line;
}

int AddDefinedItem() {
    const int kind = DefinedItems.currentKind;
    if (kind < 1 || kind > kDefinedItemKinds) return -1;
    const auto k = static_cast<std::size_t>(kind - 1);
    if (DefinedItems.counts[k] >= kDefinedItemCapacity) {
        RunMessageDialog(nullptr, 0, 0, MainState.window, 1, 2, "At most %d items of this kind can be defined.",
                         kDefinedItemCapacity);
        return -1;
    }
    float first[6] = {}, second[6] = {};
    first[0] = static_cast<float>(DefinedItems.counts[k] + 1);
    int error = 0;
    Computer(kind, first, second, error);
    if (error != 0) return error;
    const std::string line = DefinedItemLine(kind, DefinedItems.counts[k] + 1, first, second);
    DefinedItems.lines[k].push_back(line);
    ++DefinedItems.counts[k];
    if (GtkWidget* list = DefinedItems.window ? GetWidgetData(DefinedItems.window, "lista_items") : nullptr) {
        if (GTK_IS_TREE_VIEW(list)) {
            auto* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
            GtkTreeIter it;
            gtk_list_store_append(store, &it);
            gtk_list_store_set(store, &it, 0, line.c_str(), -1);
        }
    }
    ShowDefinedItemsSummary();
    return 0;
}

std::string ShowDefinedItemsSummary() {
    const auto& c = DefinedItems.counts;
    char text[256];
    std::snprintf(text, sizeof text,
                  "\n%d Quadratic planes\n%d Quadratic lines\n%d Barycentres\n%d Groups of atoms\n%d Single atoms\n", c[0],
                  c[1], c[2], c[3], c[4]);
    if (GtkWidget* label = DefinedItems.window ? GetWidgetData(DefinedItems.window, "defined_items") : nullptr)
        if (GTK_IS_LABEL(label)) gtk_label_set_text(GTK_LABEL(label), text);
    return text;
}

} // namespace vek
