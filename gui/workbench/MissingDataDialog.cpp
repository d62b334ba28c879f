#include "gui/workbench/MissingDataDialog.h"

#include "core/gui_bridge/GuiActionEntries.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/CellEntry.h"
#include "gui/workbench/MainWindow.h"

#include <array>
#include <cstdio>
#include <fstream>

namespace vek {

namespace {

const char* const kEntryKeys[13] = {"a:",      "b:",       "c:",        "alpha:",     "beta:",      "gamma:", "err_a:",
                                    "err_b:",  "err_c:",   "err_alpha:", "err_beta:", "err_gamma:", "Volume:"};

GtkWidget* Key(GtkWidget* dialog, const char* key) { return GetWidgetData(dialog, key); }

int Mode(GtkWidget* dialog) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "cell_mode")); }

void OnAcceptClicked(GtkButton*, gpointer dialog) { OnAcceptSpaceGroup(GTK_WIDGET(dialog)); }

void OnSpaceGroupChanged(GtkEditable*, gpointer dialog) {
    if (GtkWidget* f = Key(GTK_WIDGET(dialog), "cell_param")) gtk_widget_set_sensitive(f, FALSE);
}

GtkWidget* AddEntry(GtkWidget* dialog, GtkWidget* table, const char* key, const char* label, int row, int col) {
    GtkWidget* l = gtk_label_new(label);
    gtk_table_attach_defaults(GTK_TABLE(table), l, static_cast<guint>(col), static_cast<guint>(col + 1),
                              static_cast<guint>(row), static_cast<guint>(row + 1));
    GtkWidget* e = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(e), 8);
    gtk_table_attach_defaults(GTK_TABLE(table), e, static_cast<guint>(col + 1), static_cast<guint>(col + 2),
                              static_cast<guint>(row), static_cast<guint>(row + 1));
    g_object_set_data(G_OBJECT(dialog), key, e);
    return e;
}

} // namespace

int OnAcceptSpaceGroup(GtkWidget* dialog) {
    GtkWidget* entry = Key(dialog, "entry_spg");
    std::string text = entry ? gtk_entry_get_text(GTK_ENTRY(entry)) : "";
    if (text.size() > 30) text.resize(30);
    if (text.find_first_not_of(' ') == std::string::npos) return -1;
    int diagonal[3] = {0, 0, 0};
    const int number = SpaceGroupNumberAndAxis(text, diagonal);
    if (number < 1) return -1;
    int status = 0;
    char symbol[17];
    std::snprintf(symbol, sizeof symbol, "%16.16s", text.c_str());
    SetCoreSpaceGroup(status, symbol);
    if (status < 0) return -1;
    const CellEntryPlan plan = PlanCellEntries(number, diagonal);
    const bool keep = Mode(dialog) != 0;
    for (int i = 0; i < 6; ++i) {
        GtkWidget* cell = Key(dialog, kEntryKeys[i]);
        GtkWidget* err = Key(dialog, kEntryKeys[i + 6]);
        const std::string& fixed = plan.fixedText[static_cast<std::size_t>(i)];
        if (fixed.empty()) {
            // A text the last family fixed goes; a typed one stays when kept.
            for (GtkWidget* e : {cell, err}) {
                if (!keep || !gtk_editable_get_editable(GTK_EDITABLE(e))) gtk_entry_set_text(GTK_ENTRY(e), "");
                gtk_editable_set_editable(GTK_EDITABLE(e), TRUE);
            }
        } else {
            gtk_entry_set_text(GTK_ENTRY(cell), fixed.c_str());
            gtk_entry_set_text(GTK_ENTRY(err), fixed == " = a" ? " = a" : "0");
            gtk_editable_set_editable(GTK_EDITABLE(cell), FALSE);
            gtk_editable_set_editable(GTK_EDITABLE(err), FALSE);
        }
    }
    if (GtkWidget* label = Key(dialog, "CellPar")) {
        char* markup = g_markup_printf_escaped("<span size=\"larger\" weight=\"bold\" foreground=\"red\">%s</span>",
                                               plan.message.c_str());
        gtk_label_set_markup(GTK_LABEL(label), markup);
        g_free(markup);
    }
    if (GtkWidget* f = Key(dialog, "cell_param")) gtk_widget_set_sensitive(f, TRUE);
    if (GtkWidget* ok = Key(dialog, "ok_button")) gtk_widget_set_sensitive(ok, TRUE);
    return 0;
}

namespace {

void OnToggleSetSensitive(GtkToggleButton* button, gpointer widget) {
    gtk_widget_set_sensitive(GTK_WIDGET(widget), gtk_toggle_button_get_active(button));
}

void OnToggleSetInsensitive(GtkToggleButton* button, gpointer widget) {
    gtk_widget_set_sensitive(GTK_WIDGET(widget), !gtk_toggle_button_get_active(button));
}

// The space-group combo filled with the symbols of the list file (its
// lines' first fields after the header), stored as "space_group" with its
// entry "entry_spg".
GtkWidget* NewSymbolCombo(GtkWidget* owner, const std::string& listFile) {
    GtkWidget* combo = gtk_combo_box_entry_new_text();
    if (std::ifstream in(listFile); in) {
        std::string line;
        int shown = 0;
        while (std::getline(in, line) && shown < 600) {
            if (line.size() < 2 || line[0] == '#' || line[0] == ' ') continue;
            gtk_combo_box_append_text(GTK_COMBO_BOX(combo), line.substr(0, line.find_first_of("\t;")).c_str());
            ++shown;
        }
    }
    g_object_set_data(G_OBJECT(owner), "space_group", combo);
    GtkWidget* spg = gtk_bin_get_child(GTK_BIN(combo));
    gtk_entry_set_width_chars(GTK_ENTRY(spg), 16);
    g_object_set_data(G_OBJECT(owner), "entry_spg", spg);
    gtk_widget_set_tooltip_text(combo, "Select the Space Group Symbol from the list ");
    return combo;
}

// A frame whose title is a radio button.
GtkWidget* RadioFrame(GtkWidget* radio) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_label_widget(GTK_FRAME(frame), radio);
    return frame;
}

} // namespace

GtkWidget* BuildSpaceGroupCellPanel(GtkWidget* container, GCallback acceptHandler, const std::string& listFile) {
    const bool dialog = GTK_IS_DIALOG(container);
    GtkWidget* owner = container;
    GtkWidget* vbox = nullptr;
    if (dialog) {
        vbox = GTK_DIALOG(container)->vbox;
    } else {
        vbox = gtk_vbox_new(FALSE, 0);
        gtk_container_add(GTK_CONTAINER(container), vbox);
        g_object_set_data(G_OBJECT(owner), "vbox", vbox);
    }

    GtkWidget* sym = gtk_frame_new("Symmetry");
    gtk_box_pack_start(GTK_BOX(vbox), sym, FALSE, FALSE, 10);
    GtkWidget* sbox = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(sym), sbox);
    g_object_set_data(G_OBJECT(owner), "spaceg_box", sbox);
    if (dialog) {
        GtkWidget* row = gtk_hbox_new(FALSE, 6);
        g_object_set_data(G_OBJECT(owner), "spaceg_hbox", row);
        gtk_box_pack_start(GTK_BOX(sbox), row, FALSE, FALSE, 0);
        GtkWidget* label = gtk_label_new("Space Group:");
        g_object_set_data(G_OBJECT(owner), "radio_space", label);
        gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(row), NewSymbolCombo(owner, listFile), TRUE, TRUE, 0);
    } else {
        // The wizard's form: a symbol typed or picked, or a search.
        GtkWidget* space = gtk_radio_button_new_with_label(nullptr, "Enter Space Group symbol (or number)");
        GtkWidget* search = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(space), "Search for Space Group");
        g_object_set_data(G_OBJECT(owner), "radio_space", space);
        g_object_set_data(G_OBJECT(owner), "radio_search", search);
        GtkWidget* spaceFrame = RadioFrame(space);
        gtk_box_pack_start(GTK_BOX(sbox), spaceFrame, FALSE, FALSE, 4);
        GtkWidget* row = gtk_hbox_new(FALSE, 6);
        g_object_set_data(G_OBJECT(owner), "spaceg_hbox", row);
        gtk_container_add(GTK_CONTAINER(spaceFrame), row);
        gtk_box_pack_start(GTK_BOX(row), NewSymbolCombo(owner, listFile), TRUE, TRUE, 4);

        GtkWidget* searchFrame = RadioFrame(search);
        gtk_box_pack_start(GTK_BOX(sbox), searchFrame, FALSE, FALSE, 4);
        GtkWidget* searchBox = gtk_vbox_new(FALSE, 4);
        gtk_container_add(GTK_CONTAINER(searchFrame), searchBox);
        GtkWidget* find = gtk_radio_button_new_with_label(nullptr, "Select from list");
        GtkWidget* scan = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(find), "Scan all possible Space Groups");
        g_object_set_data(G_OBJECT(owner), "radio_find", find);
        g_object_set_data(G_OBJECT(owner), "radio_scan", scan);
        GtkWidget* findRow = gtk_hbox_new(FALSE, 6);
        gtk_box_pack_start(GTK_BOX(findRow), find, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(findRow), gtk_label_new("Crystal Family: "), FALSE, FALSE, 0);
        GtkWidget* family = gtk_combo_box_entry_new_text();
        for (const char* f : {"Automatic", "Triclinic", "Monoclinic a", "Monoclinic b", "Monoclinic c", "Orthorombic",
                              "Tetragonal", "Hexagonal", "Cubic ", "Rhombohedric"})
            gtk_combo_box_append_text(GTK_COMBO_BOX(family), f);
        gtk_combo_box_set_active(GTK_COMBO_BOX(family), 0);
        gtk_entry_set_width_chars(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(family))), 16);
        g_object_set_data(G_OBJECT(owner), "crystfam", family);
        gtk_box_pack_start(GTK_BOX(findRow), family, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(searchBox), findRow, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(searchBox), scan, FALSE, FALSE, 0);
        gtk_widget_set_sensitive(searchBox, FALSE);
        g_signal_connect(space, "toggled", G_CALLBACK(OnToggleSetSensitive), row);
        g_signal_connect(search, "toggled", G_CALLBACK(OnToggleSetSensitive), searchBox);
        g_signal_connect(scan, "toggled", G_CALLBACK(OnToggleSetInsensitive), family);
    }
    GtkWidget* accept = NewImageButton("_Accept", "apply.png");
    g_object_set_data(G_OBJECT(owner), "accept0", accept);
    gtk_box_pack_end(GTK_BOX(sbox), accept, FALSE, FALSE, 0);
    if (acceptHandler) g_signal_connect(accept, "clicked", acceptHandler, owner);

    GtkWidget* cellFrame = gtk_frame_new("Cell parameters ");
    g_object_set_data(G_OBJECT(owner), "cell_param", cellFrame);
    gtk_box_pack_start(GTK_BOX(vbox), cellFrame, TRUE, TRUE, 10);
    GtkWidget* table = gtk_table_new(7, 6, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 4);
    gtk_container_set_border_width(GTK_CONTAINER(table), 4);
    gtk_container_add(GTK_CONTAINER(cellFrame), table);
    GtkWidget* msg = gtk_label_new("");
    g_object_set_data(G_OBJECT(owner), "CellPar", msg);
    gtk_table_attach_defaults(GTK_TABLE(table), msg, 0, 6, 0, 1);
    for (int i = 0; i < 6; ++i) AddEntry(owner, table, kEntryKeys[i], kEntryKeys[i], 1 + i / 3, 2 * (i % 3));
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("Errors on cell parameters and on volume:"), 0, 6, 3, 4);
    for (int i = 0; i < 6; ++i) AddEntry(owner, table, kEntryKeys[i + 6], kEntryKeys[i], 4 + i / 3, 2 * (i % 3));
    AddEntry(owner, table, kEntryKeys[12], "Volume:", 6, 0);
    gtk_widget_set_sensitive(cellFrame, FALSE);
    return vbox;
}

void RunMissingDataDialog(int& status, float values[13], const std::string& listFile) {
    status = 0;
    const int mode = values[0] >= 0.0f ? 2 : 0;
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Missing data");
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    g_object_set_data(G_OBJECT(dialog), "cell_mode", GINT_TO_POINTER(mode));
    BuildSpaceGroupCellPanel(dialog, G_CALLBACK(OnAcceptClicked), listFile);
    g_signal_connect(Key(dialog, "entry_spg"), "changed", G_CALLBACK(OnSpaceGroupChanged), dialog);
    GtkWidget* cellFrame = Key(dialog, "cell_param");

    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
    g_object_set_data(G_OBJECT(dialog), "ok_button", ok);
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    if (mode == 2) {
        gtk_widget_set_sensitive(ok, FALSE);
        gtk_widget_set_sensitive(cellFrame, TRUE);
        for (int i = 0; i < 13; ++i) {
            char t[32];
            std::snprintf(t, sizeof t, "%7.4f", static_cast<double>(values[i]));
            gtk_entry_set_text(GTK_ENTRY(Key(dialog, kEntryKeys[i])), t);
        }
    }
    gtk_widget_show_all(dialog);
    for (;;) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
            status = -1;
            break;
        }
        if (response != GTK_RESPONSE_OK) continue;
        std::array<std::string, 6> texts;
        for (int i = 0; i < 6; ++i) texts[static_cast<std::size_t>(i)] = gtk_entry_get_text(GTK_ENTRY(Key(dialog, kEntryKeys[i])));
        std::array<float, 6> cell{};
        std::string message;
        if (ValidateCellTexts(texts, cell, message) != 0) {
            RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "%s", message.c_str());
            continue;
        }
        for (int i = 0; i < 6; ++i) values[i] = cell[static_cast<std::size_t>(i)];
        break;
    }
    gtk_widget_destroy(dialog);
}

} // namespace vek
