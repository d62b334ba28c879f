#include "gui/viewer/HBondOptions.h"

#include "core/viewer/ContactSearch.h"
#include "gui/services/Tables.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"

#include <cmath>
#include <string>

namespace vek {

namespace {

ContactSettingsValues savedHBondCriteria;

GtkWidget* Child(GtkWidget* dialog, const std::string& key) { return DialogChild(dialog, key); }
std::string ElementName(int z) { return ElementNameText(z); }
int CurrentModelNumber() { return CurrentViewerModelNumber(); }
void CloseHBondOptions(GtkWidget* dialog) { CloseKeyedDialog(dialog, "edit_hbopt"); }

enum { ResponseApply = 1, ResponseDefaults = 2 };

void OnHBondResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    switch (response) {
    case GTK_RESPONSE_OK:
        SetContactSettings(CurrentModelNumber(), ReadHBondCriteria(dialog, GetContactSettings()));
        CloseHBondOptions(dialog);
        break;
    case ResponseApply: SetContactSettings(CurrentModelNumber(), ReadHBondCriteria(dialog, GetContactSettings())); break;
    case ResponseDefaults:
        ShowHBondCriteria(dialog, DefaultHBondCriteria());
        SetContactSettings(CurrentModelNumber(), DefaultHBondCriteria());
        break;
    default: // Cancel and the window's close
        SetContactSettings(CurrentModelNumber(), savedHBondCriteria);
        CloseHBondOptions(dialog);
        break;
    }
}

gboolean OnHBondDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return TRUE;
}

void OnIntraToggled(GtkToggleButton* button, gpointer spin) {
    gtk_widget_set_sensitive(GTK_WIDGET(spin), gtk_toggle_button_get_active(button));
}

GtkWidget* ToleranceSpin() {
    GtkWidget* spin = gtk_spin_button_new_with_range(0, 10.0, 0.01);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 0);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 4);
    return spin;
}

GtkWidget* BuildHBondOptionsDialog(GtkWidget* parent) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("H-bonds Options", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, "   _OK", GTK_RESPONSE_OK,
                                                    "  _Apply", ResponseApply, " _Defaults", ResponseDefaults, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkWidget* box = GTK_DIALOG(dialog)->vbox;
    auto keep = [&](const std::string& key, GtkWidget* w) { g_object_set_data(G_OBJECT(dialog), key.c_str(), w); };
    GtkWidget* hpresent = gtk_check_button_new_with_label("Require hydrogen atom to be present");
    keep("hpresent", hpresent);
    gtk_box_pack_start(GTK_BOX(box), hpresent, FALSE, FALSE, 4);
    // Donor and acceptor elements.
    const ContactSettingsValues d = DefaultHBondCriteria();
    GtkWidget* table = gtk_table_new(1, 2, TRUE);
    GtkWidget* donors = gtk_vbox_new(FALSE, 0);
    for (int i = 0; i < 4; ++i) {
        GtkWidget* b = gtk_check_button_new_with_label(ElementName(d.Donors[static_cast<std::size_t>(2 * i)]).c_str());
        keep("d" + std::to_string(i), b);
        gtk_box_pack_start(GTK_BOX(donors), b, FALSE, FALSE, 0);
    }
    GtkWidget* acceptors = gtk_vbox_new(FALSE, 0);
    for (int i = 0; i < 7; ++i) {
        GtkWidget* b = gtk_check_button_new_with_label(ElementName(d.Acceptors[static_cast<std::size_t>(2 * i)]).c_str());
        keep("a" + std::to_string(i), b);
        gtk_box_pack_start(GTK_BOX(acceptors), b, FALSE, FALSE, 0);
    }
    GtkWidget* df = gtk_frame_new("Donor atom types");
    gtk_container_add(GTK_CONTAINER(df), donors);
    GtkWidget* af = gtk_frame_new("Acceptor atom types");
    gtk_container_add(GTK_CONTAINER(af), acceptors);
    gtk_table_attach_defaults(GTK_TABLE(table), df, 0, 1, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), af, 1, 2, 0, 1);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    // The distance range.
    GtkWidget* range = gtk_table_new(2, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(range), 8);
    const char* rows[2] = {"Minimum = sum of vdW radii", "Maximum = sum of vdW radii"};
    const char* signs[2] = {"signmin", "signmax"};
    const char* spins[2] = {"tolmin", "tolmax"};
    for (int r = 0; r < 2; ++r) {
        GtkWidget* sign = NewSignCombo(r == 1);
        GtkWidget* spin = ToleranceSpin();
        keep(signs[r], sign);
        keep(spins[r], spin);
        gtk_table_attach_defaults(GTK_TABLE(range), gtk_label_new(rows[r]), 0, 1, static_cast<guint>(r), static_cast<guint>(r + 1));
        gtk_table_attach_defaults(GTK_TABLE(range), sign, 1, 2, static_cast<guint>(r), static_cast<guint>(r + 1));
        gtk_table_attach_defaults(GTK_TABLE(range), spin, 2, 3, static_cast<guint>(r), static_cast<guint>(r + 1));
    }
    GtkWidget* rf = gtk_frame_new("Contact distance range");
    gtk_container_add(GTK_CONTAINER(rf), range);
    gtk_box_pack_start(GTK_BOX(box), rf, FALSE, FALSE, 0);
    GtkWidget* inter = gtk_check_button_new_with_label("Intermolecular");
    keep("inter", inter);
    gtk_box_pack_start(GTK_BOX(box), inter, FALSE, FALSE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    GtkWidget* intra = gtk_check_button_new_with_label("Intramolecular: donor and acceptor separated by >");
    GtkWidget* nmin = gtk_spin_button_new_with_range(0, 10, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(nmin), 0);
    gtk_widget_set_sensitive(nmin, FALSE);
    g_signal_connect(intra, "toggled", G_CALLBACK(OnIntraToggled), nmin);
    keep("intra", intra);
    keep("nminbond", nmin);
    gtk_box_pack_start(GTK_BOX(row), intra, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), nmin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("bonds"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    g_signal_connect(dialog, "response", G_CALLBACK(OnHBondResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnHBondDelete), nullptr);
    gtk_widget_show_all(dialog);
    return dialog;
}

} // namespace

ContactSettingsValues DefaultHBondCriteria() { return ContactSettingsOf(HBondSettingsBlock{}); }

void ShowHBondCriteria(GtkWidget* dialog, const ContactSettingsValues& v) {
    auto check = [&](const std::string& key, bool on) {
        if (GtkWidget* b = Child(dialog, key)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), on);
    };
    for (int i = 0; i < 4; ++i) {
        GtkWidget* b = Child(dialog, "d" + std::to_string(i));
        gtk_button_set_label(GTK_BUTTON(b), ElementName(v.Donors[static_cast<std::size_t>(2 * i)]).c_str());
        check("d" + std::to_string(i), v.Donors[static_cast<std::size_t>(2 * i + 1)] != 0);
    }
    for (int i = 0; i < 7; ++i) {
        GtkWidget* b = Child(dialog, "a" + std::to_string(i));
        gtk_button_set_label(GTK_BUTTON(b), ElementName(v.Acceptors[static_cast<std::size_t>(2 * i)]).c_str());
        check("a" + std::to_string(i), v.Acceptors[static_cast<std::size_t>(2 * i + 1)] != 0);
    }
    check("inter", v.Words[1] != 0);
    check("intra", v.Words[2] != 0);
    if (v.Words[2] == 1) gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "nminbond")), v.Words[3]);
    check("hpresent", v.Words[0] != 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "tolmin")), std::fabs(v.TolMin));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "tolmax")), std::fabs(v.TolMax));
    gtk_combo_box_set_active(GTK_COMBO_BOX(Child(dialog, "signmin")), v.TolMin > 0 ? 1 : 0);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Child(dialog, "signmax")), v.TolMax >= 0 ? 1 : 0);
}

ContactSettingsValues ReadHBondCriteria(GtkWidget* dialog, const ContactSettingsValues& base) {
    ContactSettingsValues v = base;
    auto on = [&](const std::string& key) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Child(dialog, key))) ? 1 : 0; };
    for (int i = 0; i < 4; ++i) v.Donors[static_cast<std::size_t>(2 * i + 1)] = on("d" + std::to_string(i));
    for (int i = 0; i < 7; ++i) v.Acceptors[static_cast<std::size_t>(2 * i + 1)] = on("a" + std::to_string(i));
    v.Words[1] = on("inter");
    v.Words[2] = on("intra");
    if (v.Words[2] == 1) v.Words[3] = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(Child(dialog, "nminbond")));
    v.Words[0] = on("hpresent");
    const float low = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Child(dialog, "tolmin"))));
    const float high = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Child(dialog, "tolmax"))));
    v.TolMin = gtk_combo_box_get_active(GTK_COMBO_BOX(Child(dialog, "signmin"))) == 0 ? -low : low;
    v.TolMax = gtk_combo_box_get_active(GTK_COMBO_BOX(Child(dialog, "signmax"))) == 0 ? -high : high;
    return v;
}

void OnEditHBonds(GtkAction*, gpointer) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer) return;
    if (GtkWidget* open = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "edit_hbopt"))) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    GtkWidget* dialog = BuildHBondOptionsDialog(viewer);
    g_object_set_data(G_OBJECT(viewer), "edit_hbopt", dialog);
    savedHBondCriteria = GetContactSettings();
    ShowHBondCriteria(dialog, savedHBondCriteria);
}

} // namespace vek
