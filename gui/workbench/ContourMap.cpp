#include "gui/workbench/ContourMap.h"

#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "core/util/Gateway.h"
#include "gui/services/MessageService.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ColourGrid.h"
#include "gui/workbench/GraphicsArea.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vek {

namespace {

GtkWidget* Dialogs[3] = {};

std::string TopToolbarName() { return MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)]; }

GtkWidget* TopToolbarBox() {
    GtkWidget* tb = MainState.window ? GetWidgetData(MainState.window, TopToolbarName().c_str()) : nullptr;
    return tb ? GetWidgetData(tb, keys::HBox) : nullptr;
}

void SetTopSensitive(bool on) {
    if (GtkWidget* b = TopToolbarBox()) gtk_widget_set_sensitive(b, on);
}

void RedrawStructureView() {
    if (MainState.area.area) gtk_widget_queue_draw(MainState.area.area);
}

GtkWidget* D(GtkWidget* dialog, const std::string& key) { return GetWidgetData(dialog, key.c_str()); }

GtkWidget* NewDialog(const char* title) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), 10);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel"));
    return dialog;
}

void AddButton(GtkWidget* dialog, const char* label, const char* image, const char* key, GCallback handler, int data) {
    GtkWidget* b = NewImageButton(label, image);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), b, FALSE, FALSE, 0);
    g_signal_connect(b, "clicked", handler, GINT_TO_POINTER(data));
    g_object_set_data(G_OBJECT(dialog), key, b);
}

GtkWidget* BoldLabel(const char* text) {
    GtkWidget* l = NewStyledLabel(text, nullptr, 1.2f, false);
    gtk_misc_set_alignment(GTK_MISC(l), 0.0f, 0.5f);
    return l;
}

void AttachLabel(GtkWidget* table, const char* text, guint l, guint r, guint t) {
    GtkWidget* label = gtk_label_new(text);
    gtk_table_attach_defaults(GTK_TABLE(table), label, l, r, t, t + 1);
}

GtkWidget* NewSpin(double value, double low, double high, const char* key, GtkWidget* dialog) {
    GtkObject* adj = gtk_adjustment_new(value, low, high, 1, 1, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), 1, 0);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 8);
    g_object_set_data(G_OBJECT(dialog), key, spin);
    return spin;
}

int LevelColourFor(int i, bool white) { return white ? 378 + i : 389 - i; }

// ---- levels

GtkWidget* NewContourLevelsDialog() {
    GtkWidget* dialog = NewDialog("Set contour levels");
    GtkWidget* table = gtk_table_new(5, 3, FALSE);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), table, TRUE, TRUE, 4);
    auto framed = [&](GtkWidget* child, guint col, guint row) {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_container_add(GTK_CONTAINER(frame), child);
        gtk_table_attach_defaults(GTK_TABLE(table), frame, col, col + 1, row, row + 1);
    };
    for (int i = 0; i < 5; ++i) {
        const guint row = static_cast<guint>(i);
        char text[16];
        g_snprintf(text, sizeof text, " %d ", i + 1);
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_markup_with_mnemonic(GTK_LABEL(label), text);
        framed(label, 0, row);
        GtkWidget* check = gtk_check_button_new();
        g_object_set_data(G_OBJECT(dialog), ("cb" + std::to_string(i)).c_str(), check);
        framed(check, 1, row);
        GtkWidget* box = gtk_hbox_new(FALSE, 0);
        GtkWidget* scale = gtk_hscale_new_with_range(0, 100, 1);
        gtk_scale_set_digits(GTK_SCALE(scale), 0);
        gtk_widget_set_size_request(scale, 120, -1);
        g_object_set_data(G_OBJECT(dialog), ("sc" + std::to_string(i)).c_str(), scale);
        gtk_box_pack_start(GTK_BOX(box), scale, TRUE, TRUE, 0);
        GtkWidget* colour = AddLevelColourButton(box, 378 + i);
        g_object_set_data(G_OBJECT(dialog), ("col" + std::to_string(i)).c_str(), colour);
        framed(box, 2, row);
    }
    GtkWidget* bgRow = gtk_hbox_new(TRUE, 2);
    gtk_container_set_border_width(GTK_CONTAINER(bgRow), 8);
    gtk_box_pack_start(GTK_BOX(bgRow), BoldLabel("Background setting"), TRUE, TRUE, 0);
    GtkWidget* bg = gtk_toggle_button_new();
    gtk_container_add(GTK_CONTAINER(bg), NewImageFromFile("bbackgoff.png"));
    g_object_set_data(G_OBJECT(dialog), "bg", bg);
    g_signal_connect(bg, "clicked", G_CALLBACK(OnLevelsBackgroundClicked), dialog);
    gtk_box_pack_start(GTK_BOX(bgRow), bg, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), bgRow, FALSE, FALSE, 4);
    AddButton(dialog, "   _OK", "ok.png", "ok", G_CALLBACK(OnLevelsResponse), 1);
    AddButton(dialog, "  _Apply", "apply.png", "apply", G_CALLBACK(OnLevelsResponse), 2);
    AddButton(dialog, "_Cancel", "cancel.png", "cancel", G_CALLBACK(OnLevelsResponse), 0);
    return dialog;
}

void LoadLevels(GtkWidget* dialog) {
    const auto& c = ContourState;
    GtkWidget* bg = D(dialog, "bg");
    g_signal_handlers_block_by_func(bg, reinterpret_cast<gpointer>(OnLevelsBackgroundClicked), dialog);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(bg), GuiState.BackgroundToggle != 0);
    g_signal_handlers_unblock_by_func(bg, reinterpret_cast<gpointer>(OnLevelsBackgroundClicked), dialog);
    for (int i = 0; i < 5; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int value = static_cast<int>(c.LevelValue[k]);
        const int colour = c.LevelColour[k] > 374 ? c.LevelColour[k] : 378 + i;
        GtkRange* scale = GTK_RANGE(D(dialog, "sc" + std::to_string(i)));
        gtk_range_set_range(scale, 0, std::max(1, c.LargestLevel));
        gtk_range_set_increments(scale, 1, 10);
        gtk_range_set_value(scale, value);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(D(dialog, "cb" + std::to_string(i))), c.LevelOn[k] != 0);
        SetSwatchNumber(D(dialog, "col" + std::to_string(i)), colour);
    }
}

// ---- limits

std::string Formatted(float v) {
    char t[32];
    g_snprintf(t, sizeof t, "%5.2f", static_cast<double>(v));
    return t;
}

GtkWidget* NewBoxLimitsTable(GtkWidget* frame, GtkWidget* dialog) {
    GtkWidget* table = gtk_table_new(6, 3, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 4);
    gtk_container_set_border_width(GTK_CONTAINER(table), 2);
    gtk_table_attach_defaults(GTK_TABLE(table), BoldLabel("Dimensions of the box (Ang.)"), 0, 3, 0, 1);
    const char* axes[] = {"Lx", "Ly", "Lz"};
    for (guint i = 0; i < 3; ++i) {
        AttachLabel(table, axes[i], i, i + 1, 1);
        GtkWidget* d = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(d), 10);
        g_object_set_data(G_OBJECT(dialog), ("d" + std::to_string(i)).c_str(), d);
        gtk_table_attach_defaults(GTK_TABLE(table), d, i, i + 1, 2, 3);
        GtkWidget* c = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(c), 10);
        g_object_set_data(G_OBJECT(dialog), ("c" + std::to_string(i)).c_str(), c);
        gtk_table_attach_defaults(GTK_TABLE(table), c, i, i + 1, 4, 5);
    }
    gtk_table_attach_defaults(GTK_TABLE(table), BoldLabel("Type center coordinates of the box"), 0, 3, 3, 4);
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("or select atom as center"), 0, 2, 5, 6);
    GtkWidget* mouse = NewImageButton(nullptr, "mouse.png");
    g_signal_connect(mouse, "clicked", G_CALLBACK(OnBoxCentreFromAtom), dialog);
    g_object_set_data(G_OBJECT(dialog), "mouse", mouse);
    gtk_table_attach(GTK_TABLE(table), mouse, 2, 3, 5, 6, GTK_SHRINK, GTK_SHRINK, 0, 0);
    gtk_container_add(GTK_CONTAINER(frame), table);
    return table;
}

GtkWidget* NewCellsLimitsTable(GtkWidget* frame, GtkWidget* dialog) {
    GtkWidget* table = gtk_table_new(6, 3, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 4);
    gtk_container_set_border_width(GTK_CONTAINER(table), 2);
    gtk_table_attach_defaults(GTK_TABLE(table), BoldLabel("Number of cells:"), 0, 3, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), BoldLabel("Starting point"), 0, 3, 3, 4);
    const char* along[] = {"along x", "along y", "along z"};
    for (guint i = 0; i < 3; ++i) {
        AttachLabel(table, along[i], i, i + 1, 1);
        AttachLabel(table, along[i], i, i + 1, 4);
        gtk_table_attach_defaults(GTK_TABLE(table), NewSpin(1, 1, 3, ("nc" + std::to_string(i)).c_str(), dialog), i, i + 1, 2, 3);
        gtk_table_attach_defaults(GTK_TABLE(table), NewSpin(0, -2, 2, ("sc" + std::to_string(i)).c_str(), dialog), i, i + 1, 5, 6);
    }
    gtk_container_add(GTK_CONTAINER(frame), table);
    return table;
}

GtkWidget* NewMapLimitsDialog() {
    GtkWidget* dialog = NewDialog("Set limits");
    GtkWidget* frame = gtk_frame_new("Limits");
    gtk_container_set_border_width(GTK_CONTAINER(frame), 2);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, TRUE, TRUE, 0);
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(frame), box);
    gtk_box_pack_start(GTK_BOX(box), BoldLabel("Select part of the map"), FALSE, FALSE, 0);
    const char* labels[] = {"Asymmetric unit", "Complete unit cell", "Box around model", "User defined box"};
    GSList* group = nullptr;
    GtkWidget* radios[4];
    for (int i = 0; i < 4; ++i) {
        radios[i] = gtk_radio_button_new_with_label(group, labels[i]);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radios[i]));
        g_object_set_data(G_OBJECT(dialog), ("radio" + std::to_string(i + 1)).c_str(), radios[i]);
        gtk_box_pack_start(GTK_BOX(box), radios[i], FALSE, FALSE, 0);
    }
    GtkWidget* userBox = gtk_frame_new("Box");
    g_object_set_data(G_OBJECT(dialog), "user_box", userBox);
    NewBoxLimitsTable(userBox, dialog);
    gtk_box_pack_start(GTK_BOX(box), userBox, FALSE, FALSE, 0);
    GtkWidget* cells = gtk_frame_new("Cells");
    g_object_set_data(G_OBJECT(dialog), "complete_cell", cells);
    NewCellsLimitsTable(cells, dialog);
    gtk_box_pack_start(GTK_BOX(box), cells, FALSE, FALSE, 0);
    g_signal_connect(radios[1], "toggled", G_CALLBACK(OnToggleShow), cells);
    g_signal_connect(radios[3], "toggled", G_CALLBACK(OnToggleShow), userBox);
    AddButton(dialog, "   _OK", "ok.png", "ok", G_CALLBACK(ApplyMapLimits), 1);
    AddButton(dialog, "  _Cancel", "cancel.png", "cancel", G_CALLBACK(ApplyMapLimits), 0);
    return dialog;
}

int LimitsKindShown = 0;

void LoadLimits(GtkWidget* dialog) {
    const auto& c = ContourState;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        gtk_entry_set_text(GTK_ENTRY(D(dialog, "c" + std::to_string(i))), Formatted(c.BoxCentre[k]).c_str());
        gtk_entry_set_text(GTK_ENTRY(D(dialog, "d" + std::to_string(i))), Formatted(c.BoxSize[k]).c_str());
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(D(dialog, "nc" + std::to_string(i))), c.Cells[k]);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(D(dialog, "sc" + std::to_string(i))), c.StartCell[k]);
    }
    const int kind = c.LimitsKind >= 1 && c.LimitsKind <= 4 ? c.LimitsKind : 1;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(D(dialog, "radio" + std::to_string(kind))), TRUE);
    LimitsKindShown = kind;
}

// The whole text as a real; false for anything else (empty, trailing
// characters, out of range).
bool ReadReal(const char* text, float& value) {
    const std::string t = text ? text : "";
    const auto b = t.find_first_not_of(" \t"), e = t.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    const std::string s = t.substr(b, e - b + 1);
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// ---- sections

GtkWidget* NewSectionsDialog() {
    GtkWidget* dialog = NewDialog("Select Section(s)");
    gtk_window_set_default_size(GTK_WINDOW(dialog), 230, 290);
    const auto n = ContourState.SectionCount[static_cast<std::size_t>(std::clamp(ContourState.Axis, 1, 3) - 1)];
    auto spinRow = [&](GtkWidget* box, const char* rowKey, const char* text, const char* key, int value) {
        GtkWidget* row = gtk_hbox_new(FALSE, 4);
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(text), FALSE, FALSE, 0);
        gtk_box_pack_end(GTK_BOX(row), NewSpin(value, 1, std::max(1, n), key, dialog), FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(dialog), rowKey, row);
        gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
    };
    GtkWidget* radio1 = gtk_radio_button_new_with_label(nullptr, "Only one section");
    GtkWidget* radio2 = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(radio1), "More than one");
    g_object_set_data(G_OBJECT(dialog), "radio1", radio1);
    g_object_set_data(G_OBJECT(dialog), "radio2", radio2);
    GtkWidget* f1 = gtk_frame_new(nullptr);
    GtkWidget* a1 = gtk_alignment_new(0.5f, 0.5f, 0, 0);
    gtk_container_set_border_width(GTK_CONTAINER(a1), 10);
    GtkWidget* b1 = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(f1), a1);
    gtk_container_add(GTK_CONTAINER(a1), b1);
    gtk_box_pack_start(GTK_BOX(b1), radio1, FALSE, FALSE, 0);
    spinRow(b1, "one", "Section #", "section", ContourState.First + 1);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), f1, TRUE, TRUE, 10);
    GtkWidget* f2 = gtk_frame_new(nullptr);
    GtkWidget* b2 = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(f2), b2);
    gtk_box_pack_start(GTK_BOX(b2), radio2, FALSE, FALSE, 0);
    spinRow(b2, "more1", "Starting Section", "section0", ContourState.First + 1);
    spinRow(b2, "more2", "Ending Section", "sectionN", ContourState.Last + 1);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), f2, TRUE, TRUE, 10);
    g_signal_connect(radio1, "toggled", G_CALLBACK(OnSectionsRadioToggled), GINT_TO_POINTER(0));
    g_signal_connect(radio2, "toggled", G_CALLBACK(OnSectionsRadioToggled), GINT_TO_POINTER(1));
    AddButton(dialog, "   _OK", "ok.png", "ok", G_CALLBACK(OnSectionsResponse), 1);
    AddButton(dialog, "  _Cancel", "cancel.png", "cancel", G_CALLBACK(OnSectionsResponse), 0);
    Dialogs[2] = dialog;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio2), TRUE);
    return dialog;
}

} // namespace

// ---- the map view

std::string SectionCaption() {
    const int axis = std::clamp(ContourState.Axis, 1, 3);
    const int n = std::max(1, ContourState.SectionCount[static_cast<std::size_t>(axis - 1)]);
    const char* word = axis == 1 ? "A" : axis == 2 ? "B" : "C";
    const char* coordinate = axis == 1 ? "X" : axis == 2 ? "Y" : "Z";
    const int first = ContourState.First, last = ContourState.Last;
    char text[160];
    const float f = static_cast<float>(first) / static_cast<float>(n), l = static_cast<float>(last) / static_cast<float>(n);
    if (first == last)
        g_snprintf(text, sizeof text, "Section %d of %d along %s;    %s = %.3f", first + 1, n, word, coordinate,
                   static_cast<double>(f));
    else
        g_snprintf(text, sizeof text, "Sections %d to %d of %d along %s;    %.3f < %s < %.3f", first + 1, last + 1, n, word,
                   static_cast<double>(f), coordinate, static_cast<double>(l));
    SetStatusText(text);
    return text;
}

int EnterContourMap() {
    SetTopSensitive(false);
    if (MainState.window) ApplyMenuSensitivity(MainState.window, 0);
    if (MainState.guiUp) SetBusyStateRunning();
    std::array<int, 3> counts{1, 1, 1};
    int status = 0;
    InitContourMap(counts, status);
    if (MainState.guiUp) RestoreBusyState();
    SetTopSensitive(true);
    if (MainState.window) ApplyMenuSensitivity(MainState.window, -1);
    if (status != 0) return -1;
    SectionCaption();
    return 0;
}

void ContourViewCommand(GtkAction*, gpointer code) {
    const int c = GPOINTER_TO_INT(code);
    if (TopToolbarName().find("contour") != std::string::npos) {
        SetTopSensitive(false);
        while (gtk_events_pending()) gtk_main_iteration();
        RunDisplayCommand(c, 0);
        if (c >= 21 && c <= 23 && ContourState.MapMode) ContourState.Axis = c - 20;
        ContourState.First = ContourState.Last = 0;
        SectionCaption();
        SetTopSensitive(true);
    } else {
        while (gtk_events_pending()) gtk_main_iteration();
        RunDisplayCommand(c, 0);
    }
}

void ChangeSection(GtkAction*, gpointer step) {
    const int delta = GPOINTER_TO_INT(step) - 1;
    auto& c = ContourState;
    const int m = c.SectionCount[static_cast<std::size_t>(std::clamp(c.Axis, 1, 3) - 1)] - 1;
    auto wrap = [m](int v) { return v > m ? 0 : v < 0 ? m : v; };
    c.First = wrap(c.First + delta);
    c.Last = wrap(c.Last + delta);
    if (MainState.window) ApplyToolbarSensitivity(GetWidgetData(MainState.window, TopToolbarName().c_str()), 0);
    DrawContourSections();
    SectionCaption();
    RedrawStructureView();
    if (MainState.window) ApplyToolbarSensitivity(GetWidgetData(MainState.window, TopToolbarName().c_str()), 2);
}

void OnContourBack(GtkWidget* button, gpointer) {
    LeaveContourMode();
    PopToolbar(MainState.window);
    ResetPickState(button);
    RedrawStructureView();
}

// ---- the dialogs

GtkWidget* ContourDialog(int kind) { return kind >= 1 && kind <= 3 ? Dialogs[kind - 1] : nullptr; }

int ContourDialogCommand(GtkAction*, gpointer data) {
    const int kind = GPOINTER_TO_INT(data);
    GtkWidget* dialog = nullptr;
    switch (kind) {
    case 1:
        if (!Dialogs[0]) Dialogs[0] = NewContourLevelsDialog();
        dialog = Dialogs[0];
        LoadLevels(dialog);
        break;
    case 2:
        if (!Dialogs[1]) Dialogs[1] = NewMapLimitsDialog();
        dialog = Dialogs[1];
        gtk_widget_show_all(dialog);
        LoadLimits(dialog);
        gtk_widget_set_visible(D(dialog, "complete_cell"), ContourState.LimitsKind == 2);
        gtk_widget_set_visible(D(dialog, "user_box"), ContourState.LimitsKind == 4);
        break;
    case 3:
        if (!Dialogs[2]) NewSectionsDialog();
        dialog = Dialogs[2];
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(D(dialog, "section")), ContourState.First + 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(D(dialog, "section0")), ContourState.First + 1);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(D(dialog, "sectionN")), ContourState.Last + 1);
        break;
    default: return kind;
    }
    if (kind != 2) gtk_widget_show_all(dialog);
    if (kind == 3) OnSectionsRadioToggled(GTK_TOGGLE_BUTTON(D(dialog, "radio2")), GINT_TO_POINTER(1));
    PushWindow(dialog);
    return kind;
}

void OnLevelsBackgroundClicked(GtkToggleButton* toggle, gpointer dialog) {
    const bool white = gtk_toggle_button_get_active(toggle);
    for (int i = 0; i < 5; ++i) SetSwatchNumber(D(GTK_WIDGET(dialog), "col" + std::to_string(i)), LevelColourFor(i, white));
}

void OnLevelsResponse(GtkWidget* button, gpointer response) {
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    const int r = GPOINTER_TO_INT(response);
    if (r == 1 || r == 2) {
        std::array<int, 5> on{}, values{}, colours{};
        for (int i = 0; i < 5; ++i) {
            const auto k = static_cast<std::size_t>(i);
            on[k] = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D(dialog, "cb" + std::to_string(i)))) ? 1 : 0;
            values[k] = static_cast<int>(gtk_range_get_value(GTK_RANGE(D(dialog, "sc" + std::to_string(i)))));
            colours[k] = SwatchColourNumber(D(dialog, "col" + std::to_string(i)));
        }
        const int bg = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D(dialog, "bg"))) ? 1 : 0;
        if (bg != GuiState.BackgroundToggle) {
            GuiState.BackgroundToggle = bg;
            SetBackgroundColourIndex(bg);
        }
        SetContourLevels(on, values, colours);
    }
    if (r == 2) return;
    PopWindow();
    gtk_widget_hide(dialog);
}

void OnBoxCentreFromAtom(GtkWidget*, gpointer data) {
    GtkWidget* dialog = GTK_WIDGET(data);
    if (ContourState.VisibleAtoms <= 0) {
        RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "%s", "Sorry. No atoms visible.");
        return;
    }
    gtk_widget_hide(dialog);
    if (MainState.window) g_object_set_data(G_OBJECT(MainState.window), "win_dlg", dialog);
    EnterPickTool(nullptr, "OneAtom");
}

void ApplyMapLimits(GtkWidget* button, gpointer ok) {
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    if (!GPOINTER_TO_INT(ok)) {
        PopWindow();
        gtk_widget_hide(dialog);
        return;
    }
    auto& c = ContourState;
    int kind = 1;
    for (int k = 4; k >= 1; --k)
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D(dialog, "radio" + std::to_string(k))))) kind = k;
    bool changed = kind != LimitsKindShown;
    std::array<float, 3> centre = c.BoxCentre, size = c.BoxSize;
    if (kind == 2) {
        for (std::size_t i = 0; i < 3; ++i) {
            const int n = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D(dialog, "nc" + std::to_string(i))));
            const int s = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D(dialog, "sc" + std::to_string(i))));
            changed = changed || n != c.Cells[i] || s != c.StartCell[i];
            c.Cells[i] = n;
            c.StartCell[i] = s;
        }
    } else if (kind == 4) {
        std::string bad;
        for (std::size_t i = 0; i < 3; ++i) {
            for (const char* key : {"c", "d"}) {
                GtkWidget* entry = D(dialog, key + std::to_string(i));
                float v = 0;
                if (!ReadReal(gtk_entry_get_text(GTK_ENTRY(entry)), v)) {
                    if (bad.empty()) bad = gtk_entry_get_text(GTK_ENTRY(entry));
                    continue;
                }
                float& target = key[0] == 'c' ? centre[i] : size[i];
                changed = changed || v != target;
                target = v;
            }
        }
        if (!bad.empty() || size[0] <= 0 || size[1] <= 0 || size[2] <= 0) {
            // Nothing reaches the core; the dialog stays open for a correction.
            RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "%s",
                             bad.empty() ? "The dimensions of the box must be positive."
                                         : ("\"" + bad + "\" is not a number.").c_str());
            return;
        }
    }
    PopWindow();
    gtk_widget_hide(dialog);
    if (!changed) return;
    c.BoxCentre = centre;
    c.BoxSize = size;
    c.LimitsKind = kind;
    LimitsKindShown = kind;
    SetTopSensitive(false);
    ApplyContourLimits();
    SectionCaption();
    SetTopSensitive(true);
}

void OnSectionsRadioToggled(GtkToggleButton* radio, gpointer more) {
    if (!gtk_toggle_button_get_active(radio)) return;
    GtkWidget* dialog = Dialogs[2];
    if (!dialog) return;
    const bool m = GPOINTER_TO_INT(more) != 0;
    gtk_widget_set_sensitive(D(dialog, "more1"), m);
    gtk_widget_set_sensitive(D(dialog, "more2"), m);
    gtk_widget_set_sensitive(D(dialog, "one"), !m);
    SectionCaption();
}

void OnSectionsResponse(GtkWidget* button, gpointer ok) {
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    if (GPOINTER_TO_INT(ok)) {
        auto& c = ContourState;
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D(dialog, "radio1")))) {
            c.First = c.Last = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D(dialog, "section"))) - 1;
        } else {
            c.First = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D(dialog, "section0"))) - 1;
            c.Last = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D(dialog, "sectionN"))) - 1;
            if (c.First > c.Last) std::swap(c.First, c.Last); // a range is drawn from its lower end
        }
        DrawContourSections();
        RedrawStructureView();
    }
    SectionCaption();
    PopWindow();
    gtk_widget_hide(dialog);
}

} // namespace vek
