#include "gui/workbench/FileEntryBox.h"

#include "gui/services/FileSystem.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"

#include <string>

namespace vek {

void OnBrowseChangeDirectory(GtkButton*, gpointer entry) {
    if (!entry || !GTK_IS_ENTRY(entry)) return;
    std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (text.size() > 256) text.resize(256);
    if (text.find_first_not_of(' ') == std::string::npos) return;
    gchar* folder = g_path_get_dirname(text.c_str());
    if (folder && *folder) (void)ChangeDirectory(folder);
    g_free(folder);
}

GtkWidget* NewFileEntryBox(const char* image, const char* caption, GCallback browseHandler, gpointer handlerData,
                           int previewKind, char orientation) {
    const bool vertical = orientation == 'v';
    GtkWidget* box = vertical ? gtk_vbox_new(FALSE, 2) : gtk_hbox_new(FALSE, 2);
    GtkWidget* box1 = gtk_hbox_new(FALSE, 20);
    g_object_set_data(G_OBJECT(box), "box1", box1);
    gtk_box_pack_start(GTK_BOX(box), box1, FALSE, FALSE, 0);
    GtkWidget* picture = image ? NewImageFromFile(image) : nullptr;
    if (!picture) picture = gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_BUTTON);
    gtk_box_pack_start(GTK_BOX(box1), picture, FALSE, FALSE, 0);
    GtkWidget* label = nullptr;
    if (caption && *caption) {
        label = NewStyledLabel(caption, nullptr, 1.05f, true);
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
        gtk_box_pack_start(GTK_BOX(box1), label, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(box), "label", label);
    }
    GtkWidget* box2 = gtk_hbox_new(FALSE, 2);
    g_object_set_data(G_OBJECT(box), "box2", box2);
    gtk_box_pack_start(GTK_BOX(box), box2, !vertical, !vertical, 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE); // filled by the browse handler
    gtk_box_pack_start(GTK_BOX(box2), entry, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(box), "entry", entry);
    if (label) gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    if (previewKind != 0) {
        GtkWidget* preview = NewImageButton(nullptr, previewKind == 1 || previewKind == -1 ? "preview22.png" : "edit.png");
        gtk_container_set_border_width(GTK_CONTAINER(preview), 4);
        gtk_widget_set_tooltip_text(preview, "Click to preview");
        g_object_set_data(G_OBJECT(preview), "entry", entry);
        g_object_set_data(G_OBJECT(box), "preview", preview);
        gtk_box_pack_end(GTK_BOX(box2), preview, FALSE, FALSE, 0);
        if (previewKind < 0) {
            gtk_widget_hide(preview);
            gtk_widget_set_no_show_all(preview, TRUE);
        }
    }
    GtkWidget* browse = NewImageButton(nullptr, "browse.png");
    gtk_container_set_border_width(GTK_CONTAINER(browse), 4);
    gtk_widget_set_tooltip_text(browse, "Click to browse");
    g_object_set_data(G_OBJECT(browse), "entry", entry);
    g_object_set_data(G_OBJECT(browse), "father", box);
    g_object_set_data(G_OBJECT(box), "browse", browse);
    gtk_box_pack_end(GTK_BOX(box2), browse, FALSE, FALSE, 0);
    g_signal_connect(browse, "clicked", G_CALLBACK(OnBrowseChangeDirectory), entry);
    if (browseHandler) g_signal_connect(browse, "clicked", browseHandler, handlerData);
    return box;
}

GtkWidget* NewInfoFrame(const char* text) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    GtkWidget* label = NewStyledLabel(text ? text : "", "#008050", 1.2f, false);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_misc_set_alignment(GTK_MISC(label), 0.5f, 0.5f);
    gtk_misc_set_padding(GTK_MISC(label), 4, 2);
    for (GtkStateType state : {GTK_STATE_NORMAL, GTK_STATE_ACTIVE, GTK_STATE_PRELIGHT, GTK_STATE_SELECTED}) {
        GdkColor green;
        gdk_color_parse("#008050", &green);
        gtk_widget_modify_fg(label, state, &green);
    }
    gtk_container_add(GTK_CONTAINER(frame), label);
    g_object_set_data(G_OBJECT(frame), "label", label);
    return frame;
}

} // namespace vek
