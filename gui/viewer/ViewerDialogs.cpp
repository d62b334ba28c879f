#include "gui/viewer/ViewerDialogs.h"

#include "gui/services/FileSystem.h"
#include "gui/services/Tables.h"
#include "gui/viewer/GlWindow.h"

#include <cstdio>

namespace vek {

GtkWidget* DialogChild(GtkWidget* dialog, const std::string& key) {
    return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key.c_str()));
}

void DestroyChildren(GtkWidget* container) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* c = children; c; c = c->next)
        gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
}

KeepWorkingDirectory::KeepWorkingDirectory() {
    gchar* d = g_get_current_dir();
    if (d) path_ = d;
    else std::printf("Warning: error in getPWD\n");
    g_free(d);
}

KeepWorkingDirectory::~KeepWorkingDirectory() {
    if (!path_.empty()) ChangeDirectory(path_.c_str());
}

int CurrentViewerModelNumber() {
    GlWindow* w = ViewerGlWindow();
    return w ? w->currentModel + 1 : 1;
}

void CloseKeyedDialog(GtkWidget* dialog, const char* key) {
    if (GtkWidget* viewer = ViewerWindow()) g_object_set_data(G_OBJECT(viewer), key, nullptr);
    gtk_widget_destroy(dialog);
}

std::string ElementSymbolText(int z) {
    if (z < 1 || z > 300) return "Q";
    const char* s = ElementAt(z).symbol;
    return s[0] ? s : "Q";
}

std::string ElementNameText(int z) {
    if (z < 1 || z > 300) return "Q";
    const char* s = ElementAt(z).name;
    return s[0] ? s : "Q";
}

GtkWidget* NewSignCombo(bool plus) {
    GtkWidget* combo = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "minus");
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "plus");
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), plus ? 1 : 0);
    return combo;
}

} // namespace vek
