#include "gui/viewer/HydrogenLengthsDialog.h"

#include "core/viewer/HydrogenDistances.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/ViewerMenus.h"

#include <cstdio>
#include <cstdlib>

namespace vek {

const char* const kHydrogenLengthLabels[11] = {"Methyl group CH3",     "Methilene group CH3",   "Methine CH", "Acetylenic CH",
                                               "Aromatic CH",          "Terminal X=CH2",        "O-H",        "N-H in primary amine",
                                               "N-H in secondary amine", "S-H",                 "B-H"};

namespace {

enum { ResponseApply = 1, ResponseDefaults = 2 };

std::array<float, 13>& LengthsOf(GtkWidget* dialog) {
    const int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel"));
    return ViewerModels[static_cast<std::size_t>(n >= 1 && n <= 5 ? n - 1 : 0)].hydrogenBondLengths;
}

int ModelOf(GtkWidget* dialog) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")); }

void Close(GtkWidget* dialog) {
    CloseKeyedDialog(dialog, "edit_hdist");
    SetViewerActionState(1);
}

void OnHydrogenResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    const int model = ModelOf(dialog);
    switch (response) {
    case GTK_RESPONSE_OK:
        ReadHydrogenLengths(dialog);
        EditHydrogenDistances(1, LengthsOf(dialog), model);
        Close(dialog);
        break;
    case ResponseApply:
        ReadHydrogenLengths(dialog);
        EditHydrogenDistances(2, LengthsOf(dialog), model);
        SetViewerActionState(-99);
        break;
    case ResponseDefaults:
        LengthsOf(dialog) = kDefaultHydrogenLengths;
        ShowHydrogenLengths(dialog);
        break;
    default:
        EditHydrogenDistances(3, LengthsOf(dialog), model);
        Close(dialog);
        break;
    }
}

gboolean OnHydrogenDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return TRUE;
}

void OnLengthEdited(GtkCellRendererText*, gchar* path, gchar* text, gpointer store) {
    GtkTreeIter it;
    if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &it, path))
        gtk_list_store_set(GTK_LIST_STORE(store), &it, 1, static_cast<float>(std::atof(text)), -1);
}

void LengthCell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    gfloat v = 0;
    gtk_tree_model_get(model, iter, 1, &v, -1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    g_object_set(cell, "text", buf, nullptr);
}

GtkWidget* BuildNormaliseHydrogensDialog(GtkWidget* parent) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Normalising Hydrogen Atom Positions", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, "   _OK", GTK_RESPONSE_OK, "  _Apply",
                                                    ResponseApply, " _Defaults", ResponseDefaults, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_FLOAT);
    for (const char* label : kHydrogenLengthLabels) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, label, 1, 0.0f, -1);
    }
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_widget_set_name(list, "hydrogens");
    gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                gtk_tree_view_column_new_with_attributes("Atom Type", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    GtkCellRenderer* cell = gtk_cell_renderer_text_new();
    g_object_set(cell, "editable", TRUE, nullptr);
    g_signal_connect(cell, "edited", G_CALLBACK(OnLengthEdited), store);
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("Bond Lenght", cell, nullptr);
    gtk_tree_view_column_set_cell_data_func(column, cell, LengthCell, nullptr, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    g_object_unref(store);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_name(scroll, "scrollwin");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_widget_set_size_request(scroll, -1, 19 * 16);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scroll, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), "disthn_list", list);
    g_signal_connect(dialog, "response", G_CALLBACK(OnHydrogenResponse), nullptr);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(OnHydrogenDelete), nullptr);
    gtk_widget_show_all(dialog);
    return dialog;
}

} // namespace

void ShowHydrogenLengths(GtkWidget* dialog) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(DialogChild(dialog, "disthn_list")));
    const std::array<float, 13>& lengths = LengthsOf(dialog);
    GtkTreeIter it;
    bool more = gtk_tree_model_get_iter_first(model, &it);
    for (std::size_t k = 0; more && k < lengths.size(); ++k) {
        gtk_list_store_set(GTK_LIST_STORE(model), &it, 1, lengths[k], -1);
        more = gtk_tree_model_iter_next(model, &it);
    }
}

void ReadHydrogenLengths(GtkWidget* dialog) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(DialogChild(dialog, "disthn_list")));
    std::array<float, 13>& lengths = LengthsOf(dialog);
    GtkTreeIter it;
    bool more = gtk_tree_model_get_iter_first(model, &it);
    for (std::size_t k = 0; more && k < lengths.size(); ++k) {
        gfloat v = 0;
        gtk_tree_model_get(model, &it, 1, &v, -1);
        lengths[k] = v;
        more = gtk_tree_model_iter_next(model, &it);
    }
}

void OnNormaliseHydrogens(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    GtkWidget* viewer = ViewerWindow();
    if (!w || !viewer || w->currentModel < 0 || w->currentModel > 4) return;
    const int model = w->currentModel + 1;
    if (!ViewerModels[static_cast<std::size_t>(model - 1)].inUse) return;
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "edit_hdist"));
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = BuildNormaliseHydrogensDialog(viewer);
        g_object_set_data(G_OBJECT(viewer), "edit_hdist", dialog);
        g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(model));
    }
    SetViewerActionState(-99);
    EditHydrogenDistances(0, LengthsOf(dialog), ModelOf(dialog));
    ShowHydrogenLengths(dialog);
}

} // namespace vek
