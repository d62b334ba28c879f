#include "gui/viewer/AntialiasingFrame.h"

#include "gui/toolkit/Labels.h"
#include "gui/viewer/GlWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <cstdio>

namespace vek {

namespace {

const char* const kTip = "To apply changes, the program must restart";

void OnComboChanged(GtkComboBox* combo, gpointer) { OnSampleCountChanged(gtk_combo_box_get_active(combo)); }

void Store() {
    const auto& v = ViewerConfig.viewerSettings;
    StoreMultisampleLine(v[0], v[1], v[2], v[3]);
}

} // namespace

int CurrentSampleIndex() {
    const auto& counts = ProbedSampleCounts();
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] == ViewerConfig.viewerSettings[2]) return static_cast<int>(i);
    return -1;
}

void OnSampleCountChanged(int index) {
    const auto& counts = ProbedSampleCounts();
    const auto& formats = ProbedSampleFormats();
    if (index < 0 || index >= static_cast<int>(counts.size()) || index >= static_cast<int>(formats.size())) return;
    auto& v = ViewerConfig.viewerSettings;
    v[2] = counts[static_cast<std::size_t>(index)];
    Store();
    v[3] = formats[static_cast<std::size_t>(index)];
    Store();
}

void OnMultisampleToggled(GtkToggleButton* check, gpointer combo) {
    auto& v = ViewerConfig.viewerSettings;
    const bool enabled = gtk_toggle_button_get_active(check);
    v[1] = enabled ? 1 : 0;
    Store();
    const auto& counts = ProbedSampleCounts();
    const auto& formats = ProbedSampleFormats();
    int i = combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : 0;
    if (i < 0 || i >= static_cast<int>(counts.size())) i = 0;
    int samples = 0;
    if (enabled) {
        if (counts.empty() || formats.size() <= static_cast<std::size_t>(i)) return;
        v[3] = formats[static_cast<std::size_t>(i)];
        Store();
        samples = counts[static_cast<std::size_t>(i)];
    }
    v[2] = samples;
    Store();
}

GtkWidget* NewAntialiasingFrame(GtkWidget* parent) {
    FrameStyle style;
    style.styled = true;
    style.code = 1;
    GtkWidget* frame = NewStyledFrame("Antialiasing Settings", style);
    GtkWidget* inner = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(frame), "align"));
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(inner ? inner : frame), box);
    GtkWidget* check = gtk_check_button_new_with_mnemonic("Enable multisampling");
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(check))) gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(box), check, FALSE, FALSE, 0);
    GtkWidget* filter = NewMnemonicLabel("Filter: ", nullptr);
    gtk_misc_set_alignment(GTK_MISC(filter), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(box), filter, FALSE, FALSE, 10);
    GtkWidget* combo = gtk_combo_box_new_text();
    const gulong comboHandler = g_signal_connect(combo, "changed", G_CALLBACK(OnComboChanged), nullptr);
    g_object_set_data(G_OBJECT(combo), "hnd", reinterpret_cast<gpointer>(comboHandler));
    for (int count : ProbedSampleCounts()) {
        char text[16];
        std::snprintf(text, sizeof text, "%dx", count);
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), text);
    }
    gtk_box_pack_start(GTK_BOX(box), combo, FALSE, FALSE, 2);
    gtk_widget_set_tooltip_text(check, kTip);
    gtk_widget_set_tooltip_text(combo, kTip);
    gtk_widget_set_sensitive(combo, FALSE);
    const gulong checkHandler = g_signal_connect(check, "toggled", G_CALLBACK(OnMultisampleToggled), combo);
    g_object_set_data(G_OBJECT(check), "hnd", reinterpret_cast<gpointer>(checkHandler));
    g_signal_connect(check, "toggled", G_CALLBACK(SensitiveWhenActive), combo);
    if (parent) {
        g_object_set_data(G_OBJECT(parent), "msaa", check);
        g_object_set_data(G_OBJECT(parent), "nsamples", combo);
    }
    return frame;
}

} // namespace vek
