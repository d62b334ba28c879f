#include "gui/workbench/StrategyFrame.h"

#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"

#include <algorithm>
#include <string>

namespace vek {

StrategyFrameState StrategyFrame;

namespace {

const char* const BlockFrameKey = "lista_blocchi";

GtkWidget* Named(GtkWidget* dialog, const char* key) { return GetWidgetData(dialog, key); }
GtkWidget* Named(GtkWidget* dialog, const std::string& key) { return GetWidgetData(dialog, key.c_str()); }
// A spin, a label or the row label of a block (the block frame's data).
GtkWidget* BlockPart(GtkWidget* dialog, const char* kind, int i) {
    return GetWidgetData(GetWidgetData(dialog, BlockFrameKey), (kind + std::to_string(i)).c_str());
}
GtkWidget* BlockPart(GtkWidget* dialog, const char* key) {
    return GetWidgetData(GetWidgetData(dialog, BlockFrameKey), key);
}
std::string RowLabelKey(int i) { return "block" + std::to_string(i) + "label"; }

void SetVisible(GtkWidget* w, bool on) {
    if (!w) return;
    if (on) gtk_widget_show(w);
    else gtk_widget_hide(w);
}
void SetSensitive(GtkWidget* w, bool on) {
    if (w) gtk_widget_set_sensitive(w, on ? TRUE : FALSE);
}
bool IsActive(GtkWidget* w) { return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }
void SetActive(GtkWidget* w, bool on) {
    if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE);
}
void SetSpin(GtkWidget* w, double value) {
    if (w) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), value);
}
void SetRange(GtkWidget* w, double low, double high) {
    if (w) gtk_spin_button_set_range(GTK_SPIN_BUTTON(w), low, high);
}
int SpinValue(GtkWidget* w) { return w ? gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w)) : 0; }
int Rows() { return std::clamp(StrategyFrame.BlockMaximum, 1, StrategyBlockRows); }

GtkWidget* NewSpin(double low, double high, double value) {
    GtkObject* adj = gtk_adjustment_new(value, low, high, 1, 10, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 1, 0);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    return spin;
}

void Attach(GtkWidget* table, GtkWidget* w, int c0, int c1, int r0, int r1) {
    gtk_table_attach(GTK_TABLE(table), w, static_cast<guint>(c0), static_cast<guint>(c1), static_cast<guint>(r0),
                     static_cast<guint>(r1), GTK_FILL, GTK_FILL, 0, 0);
}

// ---------------------------------------------------------------- handlers

void OnBlockCountChanged(GtkSpinButton* spin, gpointer frame) {
    const int n = gtk_spin_button_get_value_as_int(spin);
    GtkWidget* f = static_cast<GtkWidget*>(frame);
    for (int i = 1; i <= StrategyBlockRows; ++i) {
        const bool on = i <= n && i <= Rows();
        for (const std::string& key : {RowLabelKey(i), "G" + std::to_string(i), "S" + std::to_string(i)})
            SetVisible(GetWidgetData(f, key.c_str()), on);
    }
}

void OnDefaultBlocksToggled(GtkToggleButton* check, gpointer frame) {
    GtkWidget* f = static_cast<GtkWidget*>(frame);
    const bool on = gtk_toggle_button_get_active(check);
    if (on) SetSpin(GetWidgetData(f, "nblocchi"), 1);
    for (const char* key : {"G1", "S1", "nblocchi"}) SetSensitive(GetWidgetData(f, key), !on);
}

void OnTrialsToGenerateChanged(GtkSpinButton* g, gpointer sSpin) {
    GtkWidget* s = static_cast<GtkWidget*>(sSpin);
    if (IsActive(Named(gtk_widget_get_toplevel(s), "VLDCheck"))) return;
    const int generate = gtk_spin_button_get_value_as_int(g);
    const int store = SpinValue(s);
    SetRange(s, 1, generate);
    SetSpin(s, std::min(generate, store));
}

void OnFragmentCountChanged(GtkSpinButton* spin, gpointer dialog) {
    ShowFragmentRows(static_cast<GtkWidget*>(dialog), gtk_spin_button_get_value_as_int(spin));
}

void OnBrowseFragmentFile(GtkButton* button, gpointer row) {
    const int i = GPOINTER_TO_INT(row);
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(button));
    gtk_widget_set_sensitive(top, FALSE);
    const std::string path = RunFileChooser(top, "", 0, "*.mol,*.mop,*.mol2,*.ml2,*.cif,*.pdb,*.fhz,*.fra,*.xyz,*.ins,*.res",
                                            false, nullptr, false, nullptr);
    gtk_widget_set_sensitive(top, TRUE);
    if (path.find_first_not_of(" \t\n\v\r") == std::string::npos) return;
    if (path.size() > 255) return; // the record's field holds 255 characters
    if (GtkWidget* e = Named(top, "frag_file" + std::to_string(i))) gtk_entry_set_text(GTK_ENTRY(e), path.c_str());
    StrategyFrame.FragmentFiles[static_cast<std::size_t>(i)] = path;
}

void OnSizeComboChanged(GtkComboBox* combo, gpointer label) {
    StrategyFrame.SizeChoice = gtk_combo_box_get_active(combo) + 1;
    OnSizeChanged(combo, label);
}

// ---------------------------------------------------------------- building

GtkWidget* BuildBlocksFrame(GtkWidget* dialog) {
    FrameStyle style;
    style.styled = true;
    style.code = 1.0f;
    GtkWidget* frame = NewStyledFrame("Parameters", style);
    g_object_set_data(G_OBJECT(dialog), "frame_blocks", frame);
    GtkWidget* outer = gtk_table_new(12, 5, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(outer), 20);
    gtk_table_set_row_spacings(GTK_TABLE(outer), 4);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(frame, keys::Align)), outer);

    GtkWidget* blocks = gtk_table_new(11, 2, FALSE);
    g_object_set_data(G_OBJECT(dialog), "table_blocks", blocks);
    Attach(outer, blocks, 0, 1, 0, 11);
    Attach(blocks, gtk_label_new("Nr. of Blocks    "), 0, 1, 0, 1);
    GtkWidget* count = NewSpin(1, Rows(), 1);
    Attach(blocks, count, 0, 1, 1, 2);
    g_object_set_data(G_OBJECT(frame), "nblocchi", count);
    g_signal_connect(count, "value_changed", G_CALLBACK(OnBlockCountChanged), frame);
    Attach(blocks, gtk_label_new("Block #"), 1, 2, 0, 1);

    Attach(outer, gtk_label_new("Trials to generate"), 1, 2, 0, 1);
    GtkWidget* heading = gtk_label_new("Trials to store       ");
    g_object_set_data(G_OBJECT(dialog), "label_trials", heading);
    Attach(outer, heading, 2, 3, 0, 1);
    for (int i = 1; i <= StrategyBlockRows; ++i) {
        const std::string n = std::to_string(i);
        GtkWidget* label = gtk_label_new(n.c_str());
        Attach(blocks, label, 1, 2, i, i + 1);
        g_object_set_data(G_OBJECT(frame), RowLabelKey(i).c_str(), label);
        GtkWidget* g = NewSpin(1, 300, 30);
        GtkWidget* s = NewSpin(1, 300, 30);
        Attach(outer, g, 1, 2, i, i + 1);
        Attach(outer, s, 2, 3, i, i + 1);
        g_object_set_data(G_OBJECT(frame), ("G" + n).c_str(), g);
        g_object_set_data(G_OBJECT(frame), ("S" + n).c_str(), s);
        const gulong id = g_signal_connect(g, "value-changed", G_CALLBACK(OnTrialsToGenerateChanged), s);
        g_object_set_data(G_OBJECT(g), keys::Handler, GUINT_TO_POINTER(id));
    }
    GtkWidget* direct = gtk_check_button_new_with_label("Use direct space");
    g_object_set_data(G_OBJECT(dialog), "directspace", direct);
    Attach(outer, direct, 3, 4, 1, 2);
    GtkWidget* defaults = gtk_check_button_new_with_label("Use default values");
    g_object_set_data(G_OBJECT(dialog), "defaults", defaults);
    g_signal_connect(defaults, "toggled", G_CALLBACK(OnDefaultBlocksToggled), frame);
    Attach(outer, defaults, 4, 5, 1, 2);
    GtkWidget* threshold = NewStopRSpinButton(1, 50, 25, 1);
    GtkWidget* spin = GetWidgetData(threshold, keys::Spin);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(spin), GTK_UPDATE_IF_VALID);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 3);
    g_object_set_data(G_OBJECT(dialog), "Rsoglia_l", threshold);
    g_object_set_data(G_OBJECT(dialog), "Rsoglia", spin);
    Attach(outer, threshold, 0, 4, 11, 12);
    return frame;
}

GtkWidget* NewFragmentRow(GtkWidget* dialog, int i) {
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), "Filename<span foreground=\"red\">*</span>");
    GtkWidget* entry = gtk_entry_new();
    GtkWidget* browse = gtk_button_new_with_label("Browse");
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 2);
    gtk_box_pack_start(GTK_BOX(row), browse, FALSE, FALSE, 2);
    g_signal_connect(browse, "clicked", G_CALLBACK(OnBrowseFragmentFile), GINT_TO_POINTER(i));
    g_object_set_data(G_OBJECT(dialog), ("frag_entry" + std::to_string(i)).c_str(), row);
    g_object_set_data(G_OBJECT(dialog), ("frag_file" + std::to_string(i)).c_str(), entry);
    return row;
}

void BuildRelaxBlocksFragments(GtkWidget* row, GtkWidget* dialog, GtkWidget* frameBox) {
    FrameStyle style;
    style.styled = true;
    style.code = 1.0f;
    GtkWidget* relax = NewStyledFrame("Relax", style);
    gtk_container_set_border_width(GTK_CONTAINER(relax), 4);
    gtk_box_pack_start(GTK_BOX(row), relax, TRUE, TRUE, 10);
    g_object_set_data(G_OBJECT(dialog), "Relax", relax);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(relax, keys::Align)), box);
    GtkWidget* group = nullptr;
    for (const char* name : {"Automatic", "Never", "Always"}) {
        GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), name)
                             : gtk_radio_button_new_with_label(nullptr, name);
        if (!group) group = b;
        gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(dialog), name, b);
    }
    GtkWidget* reset = gtk_check_button_new_with_label("Reset Starting Trial");
    gtk_container_set_border_width(GTK_CONTAINER(reset), 4);
    gtk_box_pack_start(GTK_BOX(frameBox), reset, FALSE, FALSE, 20);
    g_object_set_data(G_OBJECT(dialog), "Resetst", reset);
    GtkWidget* blocks = BuildBlocksFrame(dialog);
    gtk_container_set_border_width(GTK_CONTAINER(blocks), 4);
    gtk_box_pack_start(GTK_BOX(frameBox), blocks, FALSE, FALSE, 10);
    g_object_set_data(G_OBJECT(dialog), BlockFrameKey, blocks);

    GtkWidget* sa = NewStyledFrame("Fragment for simulated annealing", style);
    gtk_container_set_border_width(GTK_CONTAINER(sa), 4);
    gtk_box_pack_start(GTK_BOX(frameBox), sa, TRUE, TRUE, 10);
    g_object_set_data(G_OBJECT(dialog), "frame_sa", sa);
    GtkWidget* inner = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(sa, keys::Align)), inner);
    GtkWidget* count = NewLabelledSpinButton("Number of fragments: ", 0, false, 1, 20, 1, 1);
    GtkWidget* countSpin = GetWidgetData(count, keys::Spin);
    g_object_set_data(G_OBJECT(dialog), "nFrags", countSpin);
    g_signal_connect(countSpin, "value-changed", G_CALLBACK(OnFragmentCountChanged), dialog);
    gtk_box_pack_start(GTK_BOX(inner), count, FALSE, FALSE, 0);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_set_border_width(GTK_CONTAINER(scroll), 4);
    GtkWidget* rows = gtk_vbox_new(FALSE, 4);
    for (int i = 0; i < FragmentRows; ++i) gtk_box_pack_start(GTK_BOX(rows), NewFragmentRow(dialog, i), FALSE, FALSE, 0);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), rows);
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_widget_modify_bg(gtk_bin_get_child(GTK_BIN(scroll)), GTK_STATE_NORMAL, &white);
    gtk_box_pack_start(GTK_BOX(inner), scroll, TRUE, TRUE, 0);
}

} // namespace

const char* SizeClassDescription(int c) {
    static const char* const texts[8] = {
        "< 6 non-H atoms in asymmetric unit             ", "6-80 non-H atoms in asymmetric unit          ",
        "81-300 non-H atoms in asymmetric unit        ",   "301-600 non-H atoms in asymmetric unit      ",
        "601-1000 non-H atoms in asymmetric unit     ",    "1001-1750 non-H atoms in asymmetric unit  ",
        "> 1750 non-H atoms in asymmetric unit         ",  " "};
    return texts[std::clamp(c, 1, 8) - 1];
}

void OnSizeChanged(GtkComboBox*, gpointer label) {
    int c = StrategyFrame.SizeChoice;
    if (c == 8 || c < 1) c = StrategyFrame.SizeClass;
    gtk_label_set_text(GTK_LABEL(label), SizeClassDescription(c));
}

void BuildStrategyFrame(GtkWidget* box, GtkWidget* dialog) {
    FrameStyle style;
    style.styled = true;
    style.code = 1.2f;
    GtkWidget* frame = NewStyledFrame("Solving strategy", style);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), "Frame_solve", frame);
    GtkWidget* frameBox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(frame, keys::Align)), frameBox);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(frameBox), row, FALSE, FALSE, 0);

    GtkWidget* buttons = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(buttons), 4);
    gtk_box_pack_start(GTK_BOX(row), buttons, FALSE, FALSE, 0);
    struct Strategy {
        const char* name;
        const char* label;
        int code;
    };
    const Strategy strategies[] = {{"void", "void", 0},
                                   {"AutoCheck", "Let the program to decide", 1},
                                   {"MDMCheck", "Modern Direct Methods (MDM)", 2},
                                   {"TangentCheck", "Standard Direct Methods (SDM)", 3},
                                   {"PattersonCheck", "Patterson", 4},
                                   {"VLDCheck", "VLD", 5},
                                   {"SACheck", "Simulated Annealing", 6}};
    GtkWidget* group = nullptr;
    for (const Strategy& s : strategies) {
        GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), s.label)
                             : gtk_radio_button_new_with_label(nullptr, s.label);
        if (!group) group = b;
        gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, s.code <= 1 ? 0 : 2);
        g_object_set_data(G_OBJECT(dialog), s.name, b);
        if (s.code > 0) g_signal_connect(b, "toggled", G_CALLBACK(OnStrategyToggled), GINT_TO_POINTER(s.code));
    }

    GtkWidget* sizeFrame = NewStyledFrame("Size:", style);
    g_object_set_data(G_OBJECT(dialog), "frame_size", sizeFrame);
    gtk_box_pack_start(GTK_BOX(row), sizeFrame, FALSE, FALSE, 0);
    GtkWidget* sizeBox = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(sizeBox), 4);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(sizeFrame, keys::Align)), sizeBox);
    GtkWidget* align = gtk_alignment_new(0, 0.5f, 0, 0);
    GtkWidget* combo = gtk_combo_box_new_text();
    for (const char* item : {"XS: Very Small", "S: Small", "M: Medium", "L: Large", "XL: Very Large",
                             "XXL: Very Very Large", "HUGE: Big Protein", "Let the program to decide"})
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), item);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 2);
    g_object_set_data(G_OBJECT(combo), keys::Entry, combo);
    g_object_set_data(G_OBJECT(combo), keys::Parent, align);
    gtk_container_add(GTK_CONTAINER(align), combo);
    gtk_box_pack_start(GTK_BOX(sizeBox), align, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "combosize", combo);
    GtkWidget* descriptionFrame = NewTitledFrame(" ");
    GtkWidget* description = GetWidgetData(descriptionFrame, keys::Label);
    gtk_misc_set_alignment(GTK_MISC(description), 0, 0.5f);
    gtk_label_set_justify(GTK_LABEL(description), GTK_JUSTIFY_LEFT);
    gtk_label_set_line_wrap(GTK_LABEL(description), TRUE);
    g_object_set_data(G_OBJECT(dialog), "labelsize", description);
    gtk_box_pack_start(GTK_BOX(sizeBox), descriptionFrame, FALSE, FALSE, 0);
    g_signal_connect(combo, "changed", G_CALLBACK(OnSizeComboChanged), description);

    BuildRelaxBlocksFragments(row, dialog, frameBox);

    // Shown as built, except what the strategy buttons show: never the
    // "void" button, the relaxation frame or the direct-space check; one
    // block row; no fragment row until a count asks for it.
    gtk_widget_show_all(frame);
    for (const char* never : {"void", "Relax", "directspace"}) {
        gtk_widget_hide(Named(dialog, never));
        gtk_widget_set_no_show_all(Named(dialog, never), TRUE);
    }
    for (int i = 2; i <= StrategyBlockRows; ++i)
        for (const std::string& key : {RowLabelKey(i), "G" + std::to_string(i), "S" + std::to_string(i)})
            gtk_widget_hide(BlockPart(dialog, key.c_str()));
    ShowFragmentRows(dialog, 0);
}

void ShowFragmentRows(GtkWidget* dialog, int n) {
    for (int i = 0; i < FragmentRows; ++i) SetVisible(Named(dialog, "frag_entry" + std::to_string(i)), i < n);
}

void OnStrategyToggled(GtkToggleButton* button, gpointer data) {
    if (!gtk_toggle_button_get_active(button)) return;
    const int k = GPOINTER_TO_INT(data);
    GtkWidget* t = gtk_widget_get_toplevel(GTK_WIDGET(button));
    GtkWidget* blocks = Named(t, "frame_blocks");
    SetSensitive(blocks, k != 1 && k != 6);
    SetVisible(blocks, k != 1 && k != 6);
    SetSensitive(Named(t, "frame_sa"), k == 6);
    SetVisible(Named(t, "frame_sa"), k == 6);
    SetSensitive(Named(t, "Relax"), k == 3 || k == 4);
    SetSensitive(Named(t, "frame_size"), k != 6);
    SetVisible(Named(t, "table_blocks"), true);
    GtkWidget* heading = Named(t, "label_trials");
    gtk_label_set_text(GTK_LABEL(heading), "Trials to store       ");
    SetVisible(Named(t, "directspace"), false);
    GtkWidget* g1 = BlockPart(t, "G1");
    GtkWidget* s1 = BlockPart(t, "S1");
    SetSpin(g1, 100);
    SetRange(s1, 1, 20);
    SetSpin(s1, 10);
    SetVisible(heading, k == 5);
    SetVisible(s1, k == 5);
    if (k != 6) {
        SetSpin(Named(t, "nFrags"), 0);
        for (int i = 0; i < FragmentRows; ++i)
            if (GtkWidget* e = Named(t, "frag_file" + std::to_string(i))) gtk_entry_set_text(GTK_ENTRY(e), " ");
    }
    GtkWidget* defaults = Named(t, "defaults");
    switch (k) {
    case 3:
        SetVisible(Named(t, "table_blocks"), false);
        SetSensitive(defaults, true);
        SetSensitive(Named(t, "Resetst"), false);
        break;
    case 2:
    case 4:
    case 5:
        if (k != 5) {
            SetVisible(heading, false);
            SetVisible(s1, false);
            SetRange(g1, 1, 10000);
            GtkWidget* combo = Named(t, "combosize");
            SetSpin(g1, combo && gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) == 2 ? 600 : 100);
        }
        SetActive(defaults, true);
        SetSensitive(defaults, true);
        SetVisible(Named(t, "table_blocks"), false);
        gtk_label_set_text(GTK_LABEL(heading), "EDM-DEDM iterations    ");
        if (k == 5) SetSpin(g1, 20);
        if (k == 4) {
            SetRange(g1, 1, 1000);
            SetSpin(g1, 100);
        }
        SetRange(s1, 10, 1000);
        SetSpin(s1, 300);
        break;
    case 6: ShowFragmentRows(t, SpinValue(Named(t, "nFrags"))); break;
    default: break;
    }
    SetVisible(Named(t, "Rsoglia_l"), !(StrategyFrame.SizeClass > 3 || StrategyFrame.RadiationKind == 2));
}

void ApplyRestartOptions(GtkWidget* dialog, const RestartStrategyRecord& r) {
    GtkWidget* relax = Named(dialog, "Relax");
    SetSensitive(relax, true);
    switch (static_cast<int>(r[7])) {
    case -2: SetSensitive(relax, false); break;
    case -1: SetActive(Named(dialog, "Never"), true); break;
    case 0: SetActive(Named(dialog, "Automatic"), true); break;
    case 1: SetActive(Named(dialog, "Always"), true); break;
    default: break;
    }
    static const char* const strategy[6] = {"AutoCheck", "MDMCheck", "TangentCheck", "PattersonCheck", "VLDCheck", "SACheck"};
    const int code = static_cast<int>(r[0]);
    if (code >= 0 && code <= 5) SetActive(Named(dialog, strategy[code]), true);
    StrategyFrame.BlockMaximum = static_cast<int>(r[6]);
    if (StrategyFrame.WizardMode == 0) FillPhasingBlocks(dialog, static_cast<int>(r[5]));
}

void FillPhasingBlocks(GtkWidget* dialog, int n) {
    const bool editable = !IsActive(Named(dialog, "defaults"));
    n = std::clamp(n, 1, Rows());
    SetSpin(BlockPart(dialog, "nblocchi"), n);
    auto& blocks = StrategyFrame.PhasingBlocks;
    for (int i = 1; i <= n; ++i) {
        const auto pair = static_cast<std::size_t>(i) <= blocks.size() ? blocks[static_cast<std::size_t>(i - 1)]
                                                                        : std::array<int32_t, 2>{0, 0};
        GtkWidget* g = BlockPart(dialog, "G", i);
        GtkWidget* s = BlockPart(dialog, "S", i);
        SetSpin(g, pair[0]);
        SetSpin(s, pair[1]);
        SetSensitive(g, editable);
        SetSensitive(s, editable);
        GtkWidget* label = BlockPart(dialog, RowLabelKey(i).c_str());
        gtk_label_set_markup(GTK_LABEL(label), std::to_string(i).c_str());
        SetSensitive(label, editable);
    }
    if (!editable) SetSpin(BlockPart(dialog, "nblocchi"), 1);
}

int ReadPhasingBlocks(GtkWidget* dialog) {
    const int n = SpinValue(BlockPart(dialog, "nblocchi"));
    auto& blocks = StrategyFrame.PhasingBlocks;
    blocks.assign(static_cast<std::size_t>(std::max(StrategyFrame.BlockMaximum, n)), {0, 0});
    for (int i = 1; i <= n; ++i)
        blocks[static_cast<std::size_t>(i - 1)] = {SpinValue(BlockPart(dialog, "G", i)), SpinValue(BlockPart(dialog, "S", i))};
    return n;
}

} // namespace vek
