#include "gui/workbench/AnnealingDialog.h"

#include "core/crystal/ElementTable.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/util/Text.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/ProjectCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vek {

GlobalOptDialogState GlobalOpt;

namespace {

GtkWidget* Named(GtkWidget* d, const std::string& key) { return GetWidgetData(d, key.c_str()); }
void Keep(GtkWidget* d, const std::string& key, GtkWidget* w) { g_object_set_data(G_OBJECT(d), key.c_str(), w); }
bool IsActive(GtkWidget* w) { return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)); }
void SetActive(GtkWidget* w, bool on) {
    if (w) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE);
}
double SpinValue(GtkWidget* w) { return w ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(w)) : 0.0; }

GtkWidget* NewSpin(int digits, double low, double high, double step, double value, int width) {
    GtkObject* adj = gtk_adjustment_new(value, low, high, step, step * 10, 0);
    GtkWidget* spin = gtk_spin_button_new(GTK_ADJUSTMENT(adj), step, static_cast<guint>(digits));
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
    if (width > 0) gtk_entry_set_width_chars(GTK_ENTRY(spin), width);
    return spin;
}

// A spin's value set with its "hnd" handler blocked.
void SetSpinValueQuietly(GtkWidget* spin, double value) {
    const gulong id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(spin), keys::Handler));
    if (id) g_signal_handler_block(spin, id);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    if (id) g_signal_handler_unblock(spin, id);
}

GtkWidget* LeftLabel(const char* text) {
    GtkWidget* l = gtk_label_new_with_mnemonic(text);
    gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
    return l;
}

void Put(GtkWidget* table, GtkWidget* w, int column, int row) {
    gtk_table_attach(GTK_TABLE(table), w, static_cast<guint>(column), static_cast<guint>(column + 1),
                     static_cast<guint>(row), static_cast<guint>(row + 1), GTK_FILL, GTK_FILL, 0, 0);
}

GtkWidget* PageFrame(const char* title) {
    FrameStyle style;
    style.styled = true;
    style.code = 1.1f;
    return NewStyledFrame(title, style);
}
GtkWidget* FrameBody(GtkWidget* frame) { return GetWidgetData(frame, keys::Align); }

void DisableWhenActive(GtkToggleButton* check, gpointer spin) {
    gtk_widget_set_sensitive(GTK_WIDGET(spin), gtk_toggle_button_get_active(check) ? FALSE : TRUE);
}

// ---------------------------------------------------------------- conditions page

void OnCostChanged(GtkComboBox* combo, gpointer) { GlobalOpt.CostChoice = gtk_combo_box_get_active(combo) + 1; }

void OnResolutionChanged(GtkSpinButton* spin, gpointer dialog) {
    GtkWidget* d = static_cast<GtkWidget*>(dialog);
    int count = 0, error = 0;
    float twoTheta = 0;
    CountReflectionsToResolution(static_cast<float>(gtk_spin_button_get_value(spin)), count, twoTheta, error);
    if (error != 0) return;
    gtk_label_set_text(GTK_LABEL(Named(d, "nrefl")), ("N. of reflections: " + std::to_string(count)).c_str());
    char text[40];
    std::snprintf(text, sizeof text, "2thmax: %.3f", static_cast<double>(twoTheta));
    gtk_label_set_text(GTK_LABEL(Named(d, "thmax")), text);
}

void OnRandomizeParameters(GtkButton*, gpointer);

GtkWidget* AutomaticCheck(GtkWidget* d, const char* key, GtkWidget* spin) {
    GtkWidget* check = gtk_check_button_new_with_label("automatic");
    g_signal_connect(check, "toggled", G_CALLBACK(DisableWhenActive), spin);
    Keep(d, key, check);
    GtkWidget* align = gtk_alignment_new(0, 0.5f, 0, 0);
    gtk_container_add(GTK_CONTAINER(align), check);
    return align;
}

GtkWidget* BuildSaConditionsPage(GtkWidget* d, float lower, float upper) {
    GtkWidget* page = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(page), 8);
    Keep(d, "vbos_SAconditions", page);

    GtkWidget* general = PageFrame("General conditions");
    gtk_box_pack_start(GTK_BOX(page), general, TRUE, TRUE, 10);
    GtkWidget* t = gtk_table_new(4, 2, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(t), 20);
    gtk_table_set_row_spacings(GTK_TABLE(t), 10);
    gtk_container_add(GTK_CONTAINER(FrameBody(general)), t);
    Put(t, LeftLabel("Cost function: "), 0, 0);
    GtkWidget* cost = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(cost), "R structure factor");
    gtk_combo_box_append_text(GTK_COMBO_BOX(cost), "R intensities");
    g_signal_connect(cost, "changed", G_CALLBACK(OnCostChanged), nullptr);
    Keep(d, "cost_combo", cost);
    Put(t, cost, 1, 0);
    Put(t, LeftLabel("Resolution: "), 0, 1);
    GtkWidget* hres = gtk_hbox_new(FALSE, 0);
    Keep(d, "hbox_res", hres);
    double low = lower, high = upper;
    if (lower > upper) {
        ShowErrorBox(d, "%s", "Warning: resmin > remax.");
        low = 0.00001;
        high = 4;
    }
    GtkWidget* res = NewSpin(3, low, high, 0.01, lower + 0.00001, 0);
    gtk_widget_set_size_request(res, 80, -1);
    Keep(d, "spinres", res);
    GtkWidget* nrefl = gtk_label_new("N. of reflections: ");
    GtkWidget* thmax = gtk_label_new("2thmax: ");
    Keep(d, "nrefl", nrefl);
    Keep(d, "thmax", thmax);
    gtk_box_pack_start(GTK_BOX(hres), res, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hres), nrefl, FALSE, FALSE, 8);
    gtk_box_pack_start(GTK_BOX(hres), thmax, FALSE, FALSE, 8);
    Put(t, hres, 1, 1);
    Put(t, LeftLabel("Random seed: "), 0, 2);
    GtkWidget* seed = NewSpin(0, 0, 10000, 1, 1, 5);
    Keep(d, "ran_seed_spin", seed);
    Put(t, seed, 1, 2);
    Put(t, LeftLabel("Nr. of runs: "), 0, 3);
    GtkWidget* runs = NewSpin(0, 1, 100, 1, 9, 5);
    Keep(d, "Nrun_spin", runs);
    Put(t, runs, 1, 3);

    GtkWidget* sa = PageFrame("Simulated annealing options");
    Keep(d, "sa_frame", sa);
    gtk_box_pack_start(GTK_BOX(page), sa, TRUE, TRUE, 10);
    t = gtk_table_new(3, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(t), 10);
    gtk_table_set_row_spacings(GTK_TABLE(t), 10);
    gtk_container_add(GTK_CONTAINER(FrameBody(sa)), t);
    Put(t, LeftLabel("Starting temperature: "), 0, 0);
    GtkWidget* temp = NewSpin(3, 0.001, 100000, 0.001, 1, 8);
    Keep(d, "start_temp_spin", temp);
    Put(t, temp, 1, 0);
    Put(t, AutomaticCheck(d, "auto_temp_check", temp), 2, 0);
    Put(t, LeftLabel("Number of moves: "), 0, 1);
    GtkWidget* moves = NewSpin(0, 1, 10000, 1, 1, 5);
    Keep(d, "Nmoves_spin", moves);
    Put(t, moves, 1, 1);
    Put(t, AutomaticCheck(d, "auto_moves_check", moves), 2, 1);
    Put(t, LeftLabel("Temperature reduction factor: "), 0, 2);
    GtkWidget* cool = NewSpin(3, 0.001, 1, 0.001, 0.9, 5);
    Keep(d, "cool_rate_spin", cool);
    Put(t, cool, 1, 2);

    GtkWidget* cycles = PageFrame("Global optimization conditions");
    Keep(d, "frame_cycles", cycles);
    gtk_box_pack_start(GTK_BOX(page), cycles, TRUE, TRUE, 10);
    t = gtk_table_new(1, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(t), 20);
    gtk_table_set_row_spacings(GTK_TABLE(t), 10);
    gtk_container_add(GTK_CONTAINER(FrameBody(cycles)), t);
    Put(t, LeftLabel("Number of cycles: "), 0, 0);
    GtkWidget* ncyc = NewSpin(0, 1, 5000, 1, 1, 5);
    Keep(d, "Ncycles_spin", ncyc);
    Put(t, ncyc, 1, 0);
    Put(t, AutomaticCheck(d, "auto_cycles_check", ncyc), 2, 0);

    GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0, 0);
    GtkWidget* randomize = gtk_button_new_with_label("Randomize parameters");
    Keep(d, "randomize_button", randomize);
    g_signal_connect(randomize, "clicked", G_CALLBACK(OnRandomizeParameters), d);
    gtk_container_add(GTK_CONTAINER(align), randomize);
    gtk_box_pack_start(GTK_BOX(page), align, FALSE, FALSE, 0);
    g_signal_connect(res, "value-changed", G_CALLBACK(OnResolutionChanged), d);
    return page;
}

// ---------------------------------------------------------------- external DOF page

SaFragmentRow* CurrentFragmentRow() {
    const int f = GlobalOpt.CurrentFragment;
    if (f < 1 || f > static_cast<int>(GlobalOpt.Fragments.size())) return nullptr;
    return &GlobalOpt.Fragments[static_cast<std::size_t>(f - 1)];
}

void OnTranslationToggled(GtkToggleButton* b, gpointer i) {
    if (SaFragmentRow* r = CurrentFragmentRow()) {
        r->Refine[static_cast<std::size_t>(GPOINTER_TO_INT(i))] = gtk_toggle_button_get_active(b) ? 1 : 0;
        CountSaRefinedParameters();
    }
}

void OnRotationToggled(GtkToggleButton* b, gpointer) {
    if (SaFragmentRow* r = CurrentFragmentRow()) {
        for (int k = 3; k < 6; ++k) r->Refine[static_cast<std::size_t>(k)] = gtk_toggle_button_get_active(b) ? 1 : 0;
        CountSaRefinedParameters();
    }
}

// Codes: 10 i + 1 lower and 10 i + 2 upper translation limit i; 3 and 4
// the rotation limits. A limit that passes the other is pulled back to it.
void OnFragmentLimitChanged(GtkSpinButton* spin, gpointer data) {
    SaFragmentRow* r = CurrentFragmentRow();
    if (!r) return;
    const int code = GPOINTER_TO_INT(data);
    const float v = static_cast<float>(gtk_spin_button_get_value(spin));
    float* lower = nullptr;
    float* upper = nullptr;
    if (code == 3 || code == 4) {
        lower = &r->Rotation[0];
        upper = &r->Rotation[1];
    } else {
        lower = &r->Lower[static_cast<std::size_t>(code / 10)];
        upper = &r->Upper[static_cast<std::size_t>(code / 10)];
    }
    const bool isLower = code == 3 || code % 10 == 1;
    if (isLower) {
        *lower = v;
        if (*upper < *lower) {
            *lower = *upper;
            SetSpinValueQuietly(GTK_WIDGET(spin), *lower);
        }
    } else {
        *upper = v;
        if (*lower > *upper) {
            *upper = *lower;
            SetSpinValueQuietly(GTK_WIDGET(spin), *upper);
        }
    }
}

GtkWidget* LimitSpin(GtkWidget* d, const std::string& key, int code) {
    GtkWidget* s = NewSpin(3, 0, 1, 0.001, 0, 0);
    const gulong id = g_signal_connect(s, "value-changed", G_CALLBACK(OnFragmentLimitChanged), GINT_TO_POINTER(code));
    g_object_set_data(G_OBJECT(s), keys::Handler, GUINT_TO_POINTER(id));
    Keep(d, key, s);
    return s;
}

void OnFragmentSelected(GtkComboBox* combo, gpointer dialog) {
    GtkWidget* d = static_cast<GtkWidget*>(dialog);
    GlobalOpt.CurrentFragment = gtk_combo_box_get_active(combo) + 1;
    SaFragmentRow* r = CurrentFragmentRow();
    if (!r) return;
    gtk_label_set_text(GTK_LABEL(Named(d, "label_frame")),
                       ("Parameters for fragment n. " + std::to_string(GlobalOpt.CurrentFragment)).c_str());
    std::string atoms;
    for (int32_t a : r->Atoms)
        if (a >= 1 && Atomi.AtLabel.allocated()) atoms += std::string(Trimmed(Atomi.AtLabel.Get(a))) + " ";
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(Named(d, "l_atoms"))), atoms.c_str(), -1);
    const SaFragmentRow copy = *r;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        SetActive(Named(d, "check_trans" + std::to_string(i)), copy.Refine[k] != 0);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "lower_tr" + std::to_string(i))), copy.Lower[k]);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "upper_tr" + std::to_string(i))), copy.Upper[k]);
    }
    SetActive(Named(d, "check_rot"), copy.Refine[3] + copy.Refine[4] + copy.Refine[5] != 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "lower_rot")), copy.Rotation[0]);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "upper_rot")), copy.Rotation[1]);
    const bool rotates = copy.Atoms.size() > 1;
    for (const char* key : {"check_rot", "lower_rot", "upper_rot"}) gtk_widget_set_sensitive(Named(d, key), rotates);
}

GtkWidget* BuildExternalDofPage(GtkWidget* d) {
    GtkWidget* page = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(page), 6);
    GtkWidget* top = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), top, FALSE, FALSE, 0);
    GtkWidget* select = PageFrame("Select fragment");
    gtk_alignment_set(GTK_ALIGNMENT(FrameBody(select)), 0.5f, 0, 0, 0);
    GtkWidget* combo = gtk_combo_box_new_text();
    g_object_set_data(G_OBJECT(combo), keys::Entry, combo);
    const gulong id = g_signal_connect(combo, "changed", G_CALLBACK(OnFragmentSelected), d);
    g_object_set_data(G_OBJECT(combo), keys::Handler, GUINT_TO_POINTER(id));
    Keep(d, "combo_frags", combo);
    gtk_container_add(GTK_CONTAINER(FrameBody(select)), combo);
    gtk_box_pack_start(GTK_BOX(top), select, FALSE, FALSE, 0);
    GtkWidget* atomsFrame = PageFrame("Atoms");
    GtkWidget* atoms = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(atoms), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(atoms), GTK_WRAP_WORD);
    Keep(d, "l_atoms", atoms);
    gtk_container_add(GTK_CONTAINER(FrameBody(atomsFrame)), atoms);
    gtk_box_pack_end(GTK_BOX(top), atomsFrame, TRUE, TRUE, 3);

    GtkWidget* params = PageFrame("Parameters for fragment n. ");
    Keep(d, "label_frame", GetWidgetData(params, keys::Label));
    gtk_box_pack_start(GTK_BOX(page), params, TRUE, TRUE, 10);
    GtkWidget* t = gtk_table_new(5, 4, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(t), 10);
    gtk_table_set_row_spacings(GTK_TABLE(t), 10);
    gtk_table_set_col_spacings(GTK_TABLE(t), 10);
    gtk_container_add(GTK_CONTAINER(FrameBody(params)), t);
    Put(t, gtk_label_new("Refine"), 1, 0);
    Put(t, gtk_label_new("Lower"), 2, 0);
    Put(t, gtk_label_new("Upper"), 3, 0);
    const char* rows[3] = {"X Traslation", "Y Traslation", "Z Traslation"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        Put(t, LeftLabel(rows[i]), 0, i + 1);
        GtkWidget* check = gtk_check_button_new();
        g_signal_connect(check, "toggled", G_CALLBACK(OnTranslationToggled), GINT_TO_POINTER(i));
        Keep(d, "check_trans" + n, check);
        Put(t, check, 1, i + 1);
        Put(t, LimitSpin(d, "lower_tr" + n, 10 * i + 1), 2, i + 1);
        Put(t, LimitSpin(d, "upper_tr" + n, 10 * i + 2), 3, i + 1);
    }
    Put(t, LeftLabel("Rotation"), 0, 4);
    GtkWidget* rot = gtk_check_button_new();
    g_signal_connect(rot, "toggled", G_CALLBACK(OnRotationToggled), nullptr);
    Keep(d, "check_rot", rot);
    Put(t, rot, 1, 4);
    Put(t, LimitSpin(d, "lower_rot", 3), 2, 4);
    Put(t, LimitSpin(d, "upper_rot", 4), 3, 4);
    return page;
}

void FillFragmentCombo(GtkWidget* d) {
    GtkWidget* combo = Named(d, "combo_frags");
    GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    const gulong id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(combo), keys::Handler));
    g_signal_handler_block(combo, id);
    gtk_list_store_clear(GTK_LIST_STORE(model));
    for (std::size_t f = 1; f <= GlobalOpt.Fragments.size(); ++f)
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), ("Fragment n. " + std::to_string(f)).c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    g_signal_handler_unblock(combo, id);
    // Item 0 builds the fragment page.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
}

// ---------------------------------------------------------------- internal DOF page

void OnTorsionRefineToggled(GtkToggleButton* b, gpointer i) {
    GlobalOpt.Torsions[static_cast<std::size_t>(GPOINTER_TO_INT(i) - 1)].Refine = gtk_toggle_button_get_active(b) ? 1 : 0;
    CountSaRefinedParameters();
}

void OnTorsionSpinChanged(GtkSpinButton* spin, gpointer code) {
    // 3 i + 0 value, + 1 lower, + 2 upper of torsion i (from 1).
    const int c = GPOINTER_TO_INT(code);
    SaTorsionRow& r = GlobalOpt.Torsions[static_cast<std::size_t>(c / 3 - 1)];
    const float v = static_cast<float>(gtk_spin_button_get_value(spin));
    (c % 3 == 0 ? r.Value : c % 3 == 1 ? r.Lower : r.Upper) = v;
}

void OnRefineHeadToggled(GtkToggleButton* head, gpointer dialog) {
    GtkWidget* d = static_cast<GtkWidget*>(dialog);
    for (std::size_t i = 1; i <= GlobalOpt.Torsions.size(); ++i)
        SetActive(Named(d, "refine" + std::to_string(i)), gtk_toggle_button_get_active(head));
}

void RebuildTorsionTable(GtkWidget* d) {
    GtkWidget* table = Named(d, "table_tors");
    GList* children = gtk_container_get_children(GTK_CONTAINER(table));
    for (GList* c = children; c; c = c->next) gtk_container_remove(GTK_CONTAINER(table), GTK_WIDGET(c->data));
    g_list_free(children);
    const int n = static_cast<int>(GlobalOpt.Torsions.size());
    gtk_table_resize(GTK_TABLE(table), static_cast<guint>(n + 1), 5);
    const char* heads[5] = {"Torsion", nullptr, "Value", "Lower", "Upper"};
    for (int c = 0; c < 5; ++c)
        if (heads[c]) Put(table, gtk_label_new(heads[c]), c, 0);
    GtkWidget* head = gtk_toggle_button_new_with_label("Refine");
    gtk_button_set_relief(GTK_BUTTON(head), GTK_RELIEF_NONE);
    GTK_WIDGET_UNSET_FLAGS(head, GTK_CAN_FOCUS);
    g_signal_connect(head, "toggled", G_CALLBACK(OnRefineHeadToggled), d);
    Keep(d, "refine_head", head);
    Put(table, head, 1, 0);
    for (int i = 1; i <= n; ++i) {
        const SaTorsionRow r = GlobalOpt.Torsions[static_cast<std::size_t>(i - 1)];
        GtkWidget* label = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(label), std::string(Trimmed(r.Label)).c_str());
        gtk_editable_set_editable(GTK_EDITABLE(label), FALSE);
        Put(table, label, 0, i);
        GtkWidget* check = gtk_check_button_new();
        SetActive(check, r.Refine != 0);
        g_signal_connect(check, "toggled", G_CALLBACK(OnTorsionRefineToggled), GINT_TO_POINTER(i));
        Keep(d, "refine" + std::to_string(i), check);
        Put(table, check, 1, i);
        const float values[3] = {r.Value, r.Lower, r.Upper};
        for (int k = 0; k < 3; ++k) {
            GtkWidget* s = NewSpin(2, -180, 180, 0.01, values[k], 0);
            g_signal_connect(s, "value-changed", G_CALLBACK(OnTorsionSpinChanged), GINT_TO_POINTER(3 * i + k));
            if (k == 0) {
                gtk_widget_set_sensitive(s, FALSE);
                gtk_editable_set_editable(GTK_EDITABLE(s), FALSE);
                GdkColor black = {0, 0, 0, 0};
                gtk_widget_modify_text(s, GTK_STATE_INSENSITIVE, &black);
                Keep(d, "value" + std::to_string(i), s);
            }
            Put(table, s, 2 + k, i);
        }
    }
    gtk_widget_show_all(table);
}

// ---------------------------------------------------------------- atomic parameters

enum { ColAtomName, ColOccupancy, ColBiso, ColRefineB, ColMoves, ColDoc, AtomColumns };

// The text read as a real into value when its trimmed form differs from
// the value's "%-12.6f" form; 1 when stored.
int ParseRealIfChanged(const char* text, float& value) {
    const std::string given(Trimmed(std::string(text ? text : "").substr(0, 20)));
    char current[40];
    std::snprintf(current, sizeof current, "%-12.6f", static_cast<double>(value));
    if (given == Trimmed(current)) return 0;
    value = static_cast<float>(std::atof(given.c_str()));
    return 1;
}

// Every row of the column ticked (an empty list counts as ticked).
bool ColumnAllActive(GtkTreeModel* model, int column) {
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gboolean on = FALSE;
        gtk_tree_model_get(model, &it, column, &on, -1);
        if (!on) return false;
    }
    return true;
}

std::string HeadKey(int column, bool handler) {
    return std::string(handler ? "hndtog" : "tog") + std::to_string(column);
}

void SetHeadCheck(GtkTreeModel* model, int column) {
    GtkWidget* check = GetWidgetData(model, HeadKey(column, false).c_str());
    if (!check) return;
    const gulong id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(model), HeadKey(column, true).c_str()));
    g_signal_handler_block(check, id);
    SetActive(check, ColumnAllActive(model, column));
    g_signal_handler_unblock(check, id);
}

// The flag of a toggle column into the atom's rows.
void StoreAtomFlag(std::size_t atom, int column, bool on) {
    auto& S = GlobalOpt;
    if (atom >= S.AtomRows.size()) return;
    const int32_t v = on ? 1 : 0;
    if (column == ColRefineB) S.AtomRows[atom][3] = Word4::FromInt(v);
    else if (column == ColDoc) S.AtomRows[atom][4] = Word4::FromInt(v);
    else {
        S.ShiftFlags[atom] = {v, v, v};
        S.Moves[atom] = v;
    }
}

void OnAtomToggle(GtkCellRendererToggle* renderer, gchar* path, gpointer list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(renderer), "column"));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(model, &it, path)) return;
    gboolean on = FALSE;
    gtk_tree_model_get(model, &it, column, &on, -1);
    gtk_list_store_set(GTK_LIST_STORE(model), &it, column, !on, -1);
    StoreAtomFlag(static_cast<std::size_t>(std::atoi(path)), column, !on);
    CountSaRefinedParameters();
    SetHeadCheck(model, column);
}

void OnAtomValueEdited(GtkCellRendererText* renderer, gchar* path, gchar* text, gpointer list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(renderer), "column"));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(model, &it, path)) return;
    const auto atom = static_cast<std::size_t>(std::atoi(path) + 1);
    const float v = static_cast<float>(std::atof(text));
    if (column == ColOccupancy && Atomi.AtOccupancy.allocated()) Atomi.AtOccupancy(atom) = v;
    if (column == ColBiso) Atomi.AtBiso(atom) = v;
    gtk_list_store_set(GTK_LIST_STORE(model), &it, column, FormatFixedLeft(5, v).c_str(), -1);
}

// The head check of a toggle column sets the column in every row.
void OnHeadCheckToggled(GtkToggleButton* check, gpointer model) {
    GtkTreeModel* m = static_cast<GtkTreeModel*>(model);
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(check), "column"));
    const bool on = gtk_toggle_button_get_active(check);
    GtkTreeIter it;
    std::size_t row = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it), ++row) {
        gtk_list_store_set(GTK_LIST_STORE(m), &it, column, on, -1);
        StoreAtomFlag(row, column, on);
    }
    CountSaRefinedParameters();
}

void OnHeadClicked(GtkTreeViewColumn*, gpointer check) {
    GtkToggleButton* b = GTK_TOGGLE_BUTTON(check);
    gtk_toggle_button_set_active(b, !gtk_toggle_button_get_active(b));
}

void OnMaximumShiftChanged(GtkSpinButton* spin, gpointer) {
    GlobalOpt.MaximumShift = static_cast<float>(gtk_spin_button_get_value(spin));
}

GtkWidget* BuildAtomicParametersDialog(GtkWidget* parent) {
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), "Atomic parameters refinement");
    gtk_window_set_default_size(GTK_WINDOW(d), -1, 450);
    Keep(d, "atomic_par_dlg", d);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_ETCHED_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkListStore* store = gtk_list_store_new(AtomColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN,
                                             G_TYPE_BOOLEAN, G_TYPE_BOOLEAN);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), GTK_SELECTION_SINGLE);
    Keep(d, "lista_atomic_parameters", list);
    const char* texts[3] = {"Atom", "Occ.", "B[iso]"};
    for (int c = 0; c < 3; ++c) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        g_object_set_data(G_OBJECT(r), "column", GINT_TO_POINTER(c));
        if (c > 0) {
            g_object_set(r, "editable", TRUE, nullptr);
            g_signal_connect(r, "edited", G_CALLBACK(OnAtomValueEdited), list);
        }
        g_object_set_data(G_OBJECT(d), ("renderer" + std::to_string(c)).c_str(), r);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(texts[c], r, "text", c, nullptr));
    }
    const char* flags[3] = {"Refine B[iso]", "Shift on xyz", "D.O.C."};
    for (int c = ColRefineB; c <= ColDoc; ++c) {
        GtkCellRenderer* r = gtk_cell_renderer_toggle_new();
        g_object_set_data(G_OBJECT(r), "column", GINT_TO_POINTER(c));
        g_signal_connect(r, "toggled", G_CALLBACK(OnAtomToggle), list);
        g_object_set_data(G_OBJECT(d), ("renderer" + std::to_string(c)).c_str(), r);
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(nullptr, r, "active", c, nullptr);
        GtkWidget* head = gtk_check_button_new_with_label(flags[c - ColRefineB]);
        gtk_widget_show(head);
        g_object_set_data(G_OBJECT(head), "column", GINT_TO_POINTER(c));
        gtk_tree_view_column_set_widget(column, head);
        gtk_tree_view_column_set_clickable(column, TRUE);
        g_signal_connect(column, "clicked", G_CALLBACK(OnHeadClicked), head);
        const gulong id = g_signal_connect(head, "toggled", G_CALLBACK(OnHeadCheckToggled), store);
        g_object_set_data(G_OBJECT(store), HeadKey(c, false).c_str(), head);
        g_object_set_data(G_OBJECT(store), HeadKey(c, true).c_str(), GUINT_TO_POINTER(id));
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    }
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(frame), scroll);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), frame, TRUE, TRUE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    gtk_container_set_border_width(GTK_CONTAINER(row), 6);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Maximum shift on position"), FALSE, FALSE, 0);
    GtkWidget* shift = NewSpin(3, 0.001, 2, 0.01, GlobalOpt.MaximumShift, 0);
    g_signal_connect(shift, "value-changed", G_CALLBACK(OnMaximumShiftChanged), nullptr);
    Keep(d, "max_shift_spin", shift);
    gtk_box_pack_start(GTK_BOX(row), shift, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), row, FALSE, FALSE, 10);
    gtk_dialog_add_action_widget(GTK_DIALOG(d), NewImageButton("_Cancel", "cancel.png"), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_action_widget(GTK_DIALOG(d), NewImageButton("   _OK", "ok.png"), GTK_RESPONSE_OK);
    gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(parent));
    return d;
}

void FillAtomList(GtkWidget* list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    const auto& S = GlobalOpt;
    for (std::size_t a = 0; a < S.AtomRows.size(); ++a) {
        const auto i = a + 1;
        const std::string label = Atomi.AtLabel.allocated() ? std::string(Trimmed(Atomi.AtLabel.Get(static_cast<int>(i)))) : "";
        const float occupancy = Atomi.AtOccupancy.allocated() ? Atomi.AtOccupancy(i) : 1.0f;
        const float b = Atomi.AtBiso.allocated() ? Atomi.AtBiso(i) : 0.0f;
        GtkTreeIter it;
        gtk_list_store_append(GTK_LIST_STORE(model), &it);
        gtk_list_store_set(GTK_LIST_STORE(model), &it, ColAtomName, label.c_str(), ColOccupancy,
                           FormatFixedLeft(5, occupancy).c_str(), ColBiso, FormatFixedLeft(5, b).c_str(), ColRefineB,
                           S.AtomRows[a][3].i() != 0, ColMoves, S.Moves[a] != 0, ColDoc, S.AtomRows[a][4].i() != 0, -1);
    }
    for (int c = ColRefineB; c <= ColDoc; ++c) SetHeadCheck(model, c);
}

void OnAtomicParameters(GtkButton*, gpointer dialog) {
    auto& S = GlobalOpt;
    GtkWidget* parent = static_cast<GtkWidget*>(dialog);
    ApplyAtomicParameters(0, S.Moves, S.MaximumShift);
    const float shiftBefore = S.MaximumShift;
    const auto rows = S.AtomRows;
    const auto shifts = S.ShiftFlags;
    const auto moves = S.Moves;
    GtkWidget* d = BuildAtomicParametersDialog(parent);
    GtkWidget* list = Named(d, "lista_atomic_parameters");
    FillAtomList(list);
    gtk_widget_show_all(d);
    gtk_widget_set_sensitive(parent, FALSE);
    const int answer = gtk_dialog_run(GTK_DIALOG(d));
    if (answer == GTK_RESPONSE_OK) {
        GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
        GtkTreeIter it;
        std::size_t atom = 1;
        for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it), ++atom) {
            gchar* occupancy = nullptr;
            gchar* b = nullptr;
            gtk_tree_model_get(model, &it, ColOccupancy, &occupancy, ColBiso, &b, -1);
            if (Atomi.AtOccupancy.allocated()) {
                float v = Atomi.AtOccupancy(atom);
                if (ParseRealIfChanged(occupancy, v)) Atomi.AtOccupancy(atom) = v;
            }
            if (Atomi.AtBiso.allocated()) {
                float v = Atomi.AtBiso(atom);
                if (ParseRealIfChanged(b, v)) Atomi.AtBiso(atom) = v;
            }
            g_free(occupancy);
            g_free(b);
        }
        ApplyAtomicParameters(1, S.Moves, S.MaximumShift);
    } else {
        ApplyAtomicParameters(2, S.Moves, S.MaximumShift);
        S.MaximumShift = shiftBefore;
        S.AtomRows = rows;
        S.ShiftFlags = shifts;
        S.Moves = moves;
        CountSaRefinedParameters();
    }
    if (GTK_IS_WIDGET(d)) gtk_widget_destroy(d);
    gtk_widget_set_sensitive(parent, TRUE);
}

GtkWidget* BuildInternalDofPage(GtkWidget* d) {
    GtkWidget* page = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(page), 6);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 3);
    gtk_frame_set_label_widget(GTK_FRAME(frame), gtk_label_new_with_mnemonic("Internal DOFs"));
    Keep(d, "int_DOF_frame", frame);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    Keep(d, "scrolledwindow", scroll);
    GtkWidget* table = gtk_table_new(1, 5, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 10);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 4);
    Keep(d, "table_tors", table);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), table);
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_widget_modify_bg(gtk_bin_get_child(GTK_BIN(scroll)), GTK_STATE_NORMAL, &white);
    gtk_container_add(GTK_CONTAINER(frame), scroll);
    gtk_box_pack_start(GTK_BOX(page), frame, TRUE, TRUE, 0);
    GtkWidget* atomic = NewImageButton(" _Atomic Parameters and Dynamical Occupancy Correction", "modibg.png");
    Keep(d, "atomic_button", atomic);
    g_signal_connect(atomic, "clicked", G_CALLBACK(OnAtomicParameters), d);
    gtk_box_pack_end(GTK_BOX(page), atomic, FALSE, FALSE, 0);
    return page;
}

// ---------------------------------------------------------------- anti-bump page

enum { ColAtom1, ColAtom2, ColDistance, ColActive };

bool CnosPair(const SaRestraintRow& r) {
    auto cnos = [](int z) { return z == 6 || z == 7 || z == 8 || z == 16; };
    return r.Elements.size() >= 2 && cnos(r.Elements[0]) && cnos(r.Elements[1]);
}

std::string SymbolOf(int z) { return z >= 1 && z <= 300 ? std::string(Trimmed(ElementSymbol(z))) : "Q"; }

void FillRestraintList(GtkWidget* list, bool cnos) {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    gtk_list_store_clear(store);
    for (const SaRestraintRow& r : GlobalOpt.Restraints) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.3f", static_cast<double>(r.Distance));
        gtk_list_store_set(store, &it, ColAtom1, SymbolOf(r.Elements.size() > 0 ? r.Elements[0] : 0).c_str(), ColAtom2,
                           SymbolOf(r.Elements.size() > 1 ? r.Elements[1] : 0).c_str(), ColDistance, distance,
                           ColActive, r.State > 0 || (cnos && CnosPair(r)) ? TRUE : FALSE, -1);
    }
}

void OnBumpModeToggled(GtkToggleButton*, gpointer index) {
    GtkWidget* d = GlobalOpt.Dialog;
    const int i = GPOINTER_TO_INT(index);
    if (!IsActive(Named(d, "bact" + std::to_string(i)))) return;
    gtk_widget_set_sensitive(Named(d, "frameabRestraints"), i > 0);
    FillRestraintList(Named(d, "listaabRestraints"), i == 1);
}

void OnActivateToggled(GtkCellRendererToggle*, gchar* path, gpointer list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(model, &it, path)) return;
    gboolean on = FALSE;
    gtk_tree_model_get(model, &it, ColActive, &on, -1);
    gtk_list_store_set(GTK_LIST_STORE(model), &it, ColActive, !on, -1);
    const std::size_t row = static_cast<std::size_t>(std::atoi(path));
    if (row < GlobalOpt.Restraints.size()) GlobalOpt.Restraints[row].State = on ? -4 : 4;
}

void OnDistanceEdited(GtkCellRendererText*, gchar* path, gchar* text, gpointer list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(model, &it, path)) return;
    const float v = static_cast<float>(std::atof(text));
    const std::size_t row = static_cast<std::size_t>(std::atoi(path));
    if (row < GlobalOpt.Restraints.size()) GlobalOpt.Restraints[row].Distance = v;
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.3f", static_cast<double>(v));
    gtk_list_store_set(GTK_LIST_STORE(model), &it, ColDistance, distance, -1);
}

GtkWidget* BuildAntiBumpPage(GtkWidget* d) {
    GtkWidget* page = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(page), 6);
    GtkWidget* modes = gtk_hbox_new(TRUE, 0);
    GtkWidget* group = nullptr;
    const char* labels[3] = {"None", "Only for C,N,O,S", "Select from list"};
    for (int i = 0; i < 3; ++i) {
        GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), labels[i])
                             : gtk_radio_button_new_with_label(nullptr, labels[i]);
        if (!group) group = b;
        g_signal_connect(b, "toggled", G_CALLBACK(OnBumpModeToggled), GINT_TO_POINTER(i));
        Keep(d, "bact" + std::to_string(i), b);
        gtk_box_pack_start(GTK_BOX(modes), b, TRUE, TRUE, 0);
    }
    gtk_box_pack_start(GTK_BOX(page), modes, FALSE, FALSE, 5);
    GtkWidget* entries = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(entries), gtk_label_new("Weight"), FALSE, FALSE, 0);
    GtkWidget* weight = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(weight), 10);
    Keep(d, "bump_weight", weight);
    gtk_box_pack_start(GTK_BOX(entries), weight, FALSE, FALSE, 0);
    GtkWidget* scale = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(scale), 10);
    Keep(d, "bump_scale", scale);
    gtk_box_pack_end(GTK_BOX(entries), scale, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(entries), LeftLabel("Scale factor on distances"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(page), entries, FALSE, FALSE, 5);
    GtkWidget* frame = PageFrame("List of anti-bump restraints");
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    gtk_alignment_set(GTK_ALIGNMENT(FrameBody(frame)), 0.5f, 0.5f, 0, 1);
    gtk_widget_set_sensitive(frame, FALSE);
    Keep(d, "frameabRestraints", frame);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_ETCHED_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkListStore* store = gtk_list_store_new(4, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), GTK_SELECTION_SINGLE);
    const char* heads[3] = {"Atom 1", "Atom 2", "Distance"};
    for (int c = 0; c < 3; ++c) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        if (c == ColDistance) {
            g_object_set(r, "editable", TRUE, nullptr);
            g_signal_connect(r, "edited", G_CALLBACK(OnDistanceEdited), list);
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(heads[c], r, "text", c, nullptr));
    }
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    g_signal_connect(toggle, "toggled", G_CALLBACK(OnActivateToggled), list);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                gtk_tree_view_column_new_with_attributes("Activate", toggle, "active", ColActive, nullptr));
    Keep(d, "listaabRestraints", list);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(FrameBody(frame)), scroll);
    gtk_box_pack_start(GTK_BOX(page), frame, TRUE, TRUE, 5);
    return page;
}

// The ticks of the list as the state codes of the restraints.
void ReadRestraintActivity(GtkWidget* list) {
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter it;
    std::size_t row = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok && row < GlobalOpt.Restraints.size();
         ok = gtk_tree_model_iter_next(model, &it), ++row) {
        gboolean on = FALSE;
        gtk_tree_model_get(model, &it, ColActive, &on, -1);
        GlobalOpt.Restraints[row].State = on ? 4 : -4;
    }
}

// ---------------------------------------------------------------- shell

void OnGlobalOptHelp(GtkButton*, gpointer) { ShowHelpPage("Solve.html#sannel"); }

void OnGlobalOptQuit(GtkButton*, gpointer) {
    auto& S = GlobalOpt;
    PopWindow();
    MainState.interaction = 1;
    ReleaseSaDialog();
    S.Fragments.clear();
    S.ShiftFlags.clear();
    S.Moves.clear();
    S.AtomRows.clear();
    S.CurrentFragment = 0;
    if (S.Dialog) gtk_widget_hide(S.Dialog);
}

// ---- the solutions menu: the best structure of each run, ranked ----

int LastChosenSolution = 1;       // kept for the program; set by Save
int SolutionShownOnOpening = 1;   // Cancel comes back to it
int CurrentSolution = -1;         // the selected row's solution, -1 none

void CloseSolutionsMenu(GtkWidget* menu) {
    gtk_widget_destroy(menu);
    PopWindow();
    if (GtkWidget* d = GlobalOpt.Dialog) {
        gtk_widget_show(d);
        PushWindow(d);
        gtk_window_present(GTK_WINDOW(d));
    }
}

void OnSolutionSelected(GtkTreeSelection* selection, gpointer) {
    const int row = GetSelectedRow(selection);
    CurrentSolution = row >= 0 ? row + 1 : -1;
    if (CurrentSolution > 0) ShowSaSolution(CurrentSolution);
}

void OnSolutionSave(GtkButton*, gpointer menu) {
    if (CurrentSolution == -1) {
        ShowErrorBox(static_cast<GtkWidget*>(menu), "%s", "No solutions selected.");
    } else {
        LastChosenSolution = CurrentSolution;
        KeepSaSolution(CurrentSolution);
    }
    CloseSolutionsMenu(static_cast<GtkWidget*>(menu));
}

void OnSolutionCancel(GtkButton*, gpointer menu) {
    RestoreSaSolution(SolutionShownOnOpening);
    CloseSolutionsMenu(static_cast<GtkWidget*>(menu));
}

void ShowSolutionsMenu(GtkWidget* dialog, int count, const std::vector<int32_t>& runs, const std::vector<float>& costs,
                       const std::string& name) {
    if (LastChosenSolution > count) LastChosenSolution = 1;
    SolutionShownOnOpening = LastChosenSolution;
    CurrentSolution = -1;
    GtkWidget* menu = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(menu), "Solutions menu");
    gtk_container_set_border_width(GTK_CONTAINER(menu), 10);
    gtk_widget_set_size_request(menu, 400, 350);
    if (dialog) gtk_window_set_transient_for(GTK_WINDOW(menu), GTK_WINDOW(gtk_widget_get_toplevel(dialog)));
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkListStore* store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    const char* heads[3] = {" Run nr. ", "  Cost Function ", "  File  "};
    for (int c = 0; c < 3; ++c)
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes(
                                                             heads[c], gtk_cell_renderer_text_new(), "text", c, nullptr));
    for (int i = 1; i <= count; ++i) {
        char run[256], cost[256], file[256];
        std::snprintf(run, sizeof run, "%6d", runs[static_cast<std::size_t>(i - 1)]);
        std::snprintf(cost, sizeof cost, "%12.6f", static_cast<double>(costs[static_cast<std::size_t>(i - 1)]));
        std::snprintf(file, sizeof file, "%s_best%d.cif", name.c_str(), i);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, run, 1, cost, 2, file, -1);
    }
    g_object_set_data(G_OBJECT(menu), "listaSoluzioni", list);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_container_add(GTK_CONTAINER(frame), scroll);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(menu)->vbox), frame, TRUE, TRUE, 0);
    GtkWidget* save = NewImageButton("   _Save ", "save.png");
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(menu), save, GTK_RESPONSE_OK);
    gtk_dialog_add_action_widget(GTK_DIALOG(menu), cancel, GTK_RESPONSE_CANCEL);
    g_object_set_data(G_OBJECT(menu), "save_button", save);
    g_object_set_data(G_OBJECT(menu), "cancel_button", cancel);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnSolutionSelected), nullptr);
    g_signal_connect(save, "clicked", G_CALLBACK(OnSolutionSave), menu);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnSolutionCancel), menu);
    g_signal_connect(menu, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel_button"));
    // The solution chosen last is selected (and shown) at once.
    GtkTreePath* path = gtk_tree_path_new_from_indices(LastChosenSolution - 1, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
    gtk_widget_show_all(menu);
    PushWindow(menu);
    gtk_window_present(GTK_WINDOW(menu));
    GlobalOpt.SolutionsMenu = menu;
    g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer*>(&GlobalOpt.SolutionsMenu));
}

void OnGlobalOptSolutions(GtkButton* button, gpointer) {
    std::vector<int32_t> runs;
    std::vector<float> costs;
    std::string name;
    const int count = ListSaSolutions(runs, costs, name);
    if (count < 1) {
        ShowErrorBox(GlobalOpt.Dialog, "%s", "No solutions available.");
        return;
    }
    GtkWidget* dialog = button ? gtk_widget_get_toplevel(GTK_WIDGET(button)) : GlobalOpt.Dialog;
    gtk_widget_hide(dialog);
    PopWindow();
    ShowSolutionsMenu(dialog, count, runs, costs, name);
}

// The torsion and fragment rows to the core.
void PushDofRowsToCore() {
    auto& S = GlobalOpt;
    for (std::size_t i = 1; i <= S.Torsions.size(); ++i) {
        const auto& t = S.Torsions[i - 1];
        SetTorsionRow(static_cast<int>(i), t.Refine, t.Value, t.Lower, t.Upper);
    }
    for (std::size_t f = 1; f <= S.Fragments.size(); ++f) {
        const auto& r = S.Fragments[f - 1];
        SetFragmentDofRow(static_cast<int>(f), {r.Atoms, r.Refine, r.Lower, r.Upper, r.Rotation});
    }
}

// The torsion values the core holds into the rows and the spins of the
// refined torsions.
void RefreshTorsionValueSpins(GtkWidget* d) {
    auto& S = GlobalOpt;
    for (std::size_t i = 1; i <= S.Torsions.size(); ++i) {
        SaTorsionData t;
        if (GetTorsionRow(static_cast<int>(i), t)) S.Torsions[i - 1].Value = t.Value;
        if (S.Torsions[i - 1].Refine != 0)
            if (GtkWidget* spin = Named(d, "value" + std::to_string(i)))
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), S.Torsions[i - 1].Value);
    }
}

void SendRowsToCore() {
    auto& S = GlobalOpt;
    PushDofRowsToCore();
    for (std::size_t a = 1; a <= S.AtomRows.size(); ++a) {
        for (int w = 1; w <= 5; ++w) SaAtomWord(static_cast<int>(a), w) = S.AtomRows[a - 1][static_cast<std::size_t>(w - 1)];
        SetAtomShiftFlags(static_cast<int>(a), S.ShiftFlags[a - 1]);
    }
}

void OnGlobalOptExecute(GtkButton* button, gpointer) {
    auto& S = GlobalOpt;
    GtkWidget* d = gtk_widget_get_toplevel(GTK_WIDGET(button));
    CollectSaConditions(d);
    PopWindow();
    PushToolbarByName("run2");
    SetMainWindowBusy();
    SetBusyStateRunning();
    S.Bump.Weight = static_cast<float>(std::atof(gtk_entry_get_text(GTK_ENTRY(Named(d, "bump_weight")))));
    S.Bump.Scale = static_cast<float>(std::atof(gtk_entry_get_text(GTK_ENTRY(Named(d, "bump_scale")))));
    S.Bump.Mode = 0;
    for (int i = 0; i < 3; ++i)
        if (IsActive(Named(d, "bact" + std::to_string(i)))) {
            S.Bump.Mode = i;
            break;
        }
    if (S.Bump.Mode > 0) {
        ReadRestraintActivity(Named(d, "listaabRestraints"));
        for (std::size_t r = 0; r < S.Restraints.size(); ++r)
            SetBumpPair(static_cast<int>(r + 1), S.Restraints[r].Distance, S.Restraints[r].State);
    }
    SendRowsToCore();
    gtk_widget_hide(d);
    RunSaFromDialog(S.Settings, S.Move, S.Cycle, S.MaximumShift, S.Bump);
    RestoreBusyState();
    SetMainWindowIdle();
    if (MainState.window) PopToolbar(MainState.window);
    PushWindow(d);
    RefreshTorsionValueSpins(d);
    gtk_widget_show(d);
}

void OnRandomizeParameters(GtkButton*, gpointer dialog) {
    PushDofRowsToCore();
    RandomizeSaParameters();
    RefreshTorsionValueSpins(static_cast<GtkWidget*>(dialog));
}

GtkWidget* BuildGlobalOptDialog(float lower, float upper) {
    GtkWidget* d = gtk_dialog_new();
    GlobalOpt.Dialog = d;
    g_object_add_weak_pointer(G_OBJECT(d), reinterpret_cast<gpointer*>(&GlobalOpt.Dialog));
    gtk_window_set_title(GTK_WINDOW(d), "Global optimization dialog");
    Keep(d, "sa_dlg", d);
    Keep(d, "dialog_vbox1", GTK_DIALOG(d)->vbox);
    GtkWidget* notebook = gtk_notebook_new();
    Keep(d, "notebook1", notebook);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), notebook, TRUE, TRUE, 0);
    GtkWidget* diff = gtk_vbox_new(FALSE, 0);
    Keep(d, "vbox_DiffMap", diff);
    struct Page {
        const char* tab;
        GtkWidget* page;
    };
    const Page pages[] = {{"DiffMap", diff},
                          {"SA conditions", BuildSaConditionsPage(d, lower, upper)},
                          {"External DOF", BuildExternalDofPage(d)},
                          {"Internal DOF", BuildInternalDofPage(d)},
                          {"Anti-bump", BuildAntiBumpPage(d)}};
    for (const Page& p : pages) gtk_notebook_append_page(GTK_NOTEBOOK(notebook), p.page, NewHeadingLabel(p.tab, 1.0f));
    GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 10);
    Keep(d, "hbox9", hbox);
    gtk_box_pack_start(GTK_BOX(hbox), gtk_label_new("Number of refined parameters:"), FALSE, FALSE, 0);
    GtkWidget* count = gtk_label_new("0");
    gtk_label_set_justify(GTK_LABEL(count), GTK_JUSTIFY_LEFT);
    Keep(d, "numRefPar", count);
    gtk_box_pack_start(GTK_BOX(hbox), count, FALSE, FALSE, 5);
    GtkWidget* align = gtk_alignment_new(1, 0.5f, 0, 0);
    GtkWidget* solutions = NewImageButton(" Solutions", "solutions.png");
    Keep(d, "solutions_button", solutions);
    g_signal_connect(solutions, "clicked", G_CALLBACK(OnGlobalOptSolutions), d);
    gtk_container_add(GTK_CONTAINER(align), solutions);
    gtk_box_pack_end(GTK_BOX(hbox), align, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), hbox, FALSE, FALSE, 0);
    struct Button {
        const char* key;
        const char* text;
        const char* image;
        GCallback handler;
    };
    for (const Button& b : {Button{"helpbutton1", "   _Help", "help.png", G_CALLBACK(OnGlobalOptHelp)},
                            Button{"cancelbutton1", "   _Quit", "quit.png", G_CALLBACK(OnGlobalOptQuit)},
                            Button{"okbutton1", "  _Execute", "go.png", G_CALLBACK(OnGlobalOptExecute)}}) {
        GtkWidget* w = NewImageButton(b.text, b.image);
        GTK_WIDGET_SET_FLAGS(w, GTK_CAN_DEFAULT);
        gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->action_area), w, FALSE, FALSE, 0);
        g_signal_connect(w, "clicked", b.handler, d);
        Keep(d, b.key, w);
    }
    g_signal_connect(d, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancelbutton1"));
    gtk_widget_show_all(GTK_DIALOG(d)->vbox);
    gtk_widget_show_all(GTK_DIALOG(d)->action_area);
    gtk_widget_hide(diff);
    return d;
}

void ShowGlobalOptDialog(float lower, float upper) {
    auto& S = GlobalOpt;
    const bool first = S.Dialog == nullptr;
    GtkWidget* d = first ? BuildGlobalOptDialog(lower, upper) : S.Dialog;
    if (!first) gtk_spin_button_set_range(GTK_SPIN_BUTTON(Named(d, "spinres")), lower, upper);
    S.CostChoice = S.Settings.Int(13);
    GtkComboBox* cost = GTK_COMBO_BOX(Named(d, "cost_combo"));
    gtk_combo_box_set_active(cost, -1);
    gtk_combo_box_set_active(cost, S.CostChoice - 1);
    // The checks first: their handlers make the spins of automatic values
    // insensitive, and a check already in its state still does so.
    auto check = [&](const char* key, bool on) {
        GtkWidget* w = Named(d, key);
        SetActive(w, on);
        g_signal_emit_by_name(w, "toggled");
    };
    check("auto_temp_check", S.Move.Int(9) != 0);
    check("auto_moves_check", S.Move.Int(10) != 0);
    check("auto_cycles_check", S.Cycle.Int(6) != 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "start_temp_spin")), S.Move.Real(1));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "spinres")), S.Settings.Real(12));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "Nmoves_spin")), S.Move.Int(5));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "Nrun_spin")), S.Settings.Int(16));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "ran_seed_spin")), S.Settings.Int(38));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "cool_rate_spin")), S.Move.Real(2));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Named(d, "Ncycles_spin")), S.Cycle.Int(2));
    const bool cycles = S.Settings.Int(40) == 2;
    if (cycles) {
        gtk_widget_show_all(Named(d, "frame_cycles"));
        gtk_widget_hide(Named(d, "sa_frame"));
    } else {
        gtk_widget_show_all(Named(d, "sa_frame"));
        gtk_widget_hide(Named(d, "frame_cycles"));
    }
    FillFragmentCombo(d);
    RebuildTorsionTable(d);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(S.Bump.Weight));
    gtk_entry_set_text(GTK_ENTRY(Named(d, "bump_weight")), text);
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(S.Bump.Scale));
    gtk_entry_set_text(GTK_ENTRY(Named(d, "bump_scale")), text);
    const int mode = std::clamp(S.Bump.Mode, 0, 2);
    SetActive(Named(d, "bact" + std::to_string(mode)), true);
    gtk_widget_set_sensitive(Named(d, "frameabRestraints"), mode > 0);
    FillRestraintList(Named(d, "listaabRestraints"), mode == 1);
    gtk_label_set_text(GTK_LABEL(Named(d, "numRefPar")), std::to_string(S.Settings.Int(1)).c_str());
    gtk_widget_grab_focus(Named(d, "okbutton1"));
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(MainState.window));
    gtk_widget_show(d);
    PushWindow(d);
    gtk_window_present(GTK_WINDOW(d));
}

// Receivers of the core's preparation.
void ResetRestraints(int count) { GlobalOpt.Restraints.assign(static_cast<std::size_t>(std::max(count, 0)), {}); }
void ReceiveRestraint(int index, int32_t state, float distance, const std::vector<int32_t>& elements) {
    if (index < 0 || index >= static_cast<int>(GlobalOpt.Restraints.size())) return;
    GlobalOpt.Restraints[static_cast<std::size_t>(index)] = {state, elements, distance};
}
void ReceiveModel(const std::vector<int32_t>& sizes, int torsions, int atoms, float maximumShift) {
    auto& S = GlobalOpt;
    S.AtomCount = atoms;
    S.MaximumShift = maximumShift;
    S.Fragments.assign(sizes.size(), {});
    for (std::size_t f = 0; f < sizes.size(); ++f) S.Fragments[f].Atoms.assign(static_cast<std::size_t>(sizes[f]), 0);
    S.Torsions.assign(static_cast<std::size_t>(std::max(torsions, 0)), {});
    S.AtomRows.assign(static_cast<std::size_t>(atoms), {});
    S.ShiftFlags.assign(static_cast<std::size_t>(atoms), {0, 0, 0});
    S.Moves.assign(static_cast<std::size_t>(atoms), 0);
    for (int a = 1; a <= atoms; ++a) {
        auto& row = S.AtomRows[static_cast<std::size_t>(a - 1)];
        for (int w = 1; w <= 5; ++w) row[static_cast<std::size_t>(w - 1)] = SaAtomWord(a, w);
        auto& flags = S.ShiftFlags[static_cast<std::size_t>(a - 1)];
        for (int c = 1; c <= 3; ++c) flags[static_cast<std::size_t>(c - 1)] = GetAtomShiftFlag(a, c);
        S.Moves[static_cast<std::size_t>(a - 1)] = flags[0] | flags[1] | flags[2];
    }
}
void ReceiveFragment(int index, const SaFragmentData& f) {
    if (index < 0 || index >= static_cast<int>(GlobalOpt.Fragments.size())) return;
    GlobalOpt.Fragments[static_cast<std::size_t>(index)] = {f.Atoms, f.Refine, f.Lower, f.Upper, f.Rotation};
}

void OfferStartingModel() { (void)ImportStructureDialog("Import starting model for Simulated Annealing"); }

} // namespace

int CountSaRefinedParameters() {
    const auto& S = GlobalOpt;
    int n = 0;
    for (const auto& f : S.Fragments)
        for (int32_t r : f.Refine) n += r;
    for (const auto& a : S.AtomRows) n += a[3].i();
    for (const auto& t : S.Torsions) n += t.Refine;
    for (const auto& s : S.ShiftFlags) n += s[0] + s[1] + s[2];
    if (S.Dialog) gtk_label_set_text(GTK_LABEL(Named(S.Dialog, "numRefPar")), std::to_string(n).c_str());
    return n;
}

void CollectSaConditions(GtkWidget* d) {
    auto& S = GlobalOpt;
    S.Settings.SetInt(1, CountSaRefinedParameters());
    S.Settings.SetInt(13, S.CostChoice);
    S.Settings.SetReal(12, static_cast<float>(SpinValue(Named(d, "spinres"))));
    S.Settings.SetInt(16, static_cast<int32_t>(SpinValue(Named(d, "Nrun_spin"))));
    S.Settings.SetInt(38, static_cast<int32_t>(SpinValue(Named(d, "ran_seed_spin"))));
    if (S.Settings.Int(40) == 1) {
        const bool autoTemp = IsActive(Named(d, "auto_temp_check"));
        S.Move.SetInt(9, autoTemp ? SaTrue : 0);
        if (!autoTemp) S.Move.SetReal(1, static_cast<float>(SpinValue(Named(d, "start_temp_spin"))));
        const bool autoMoves = IsActive(Named(d, "auto_moves_check"));
        S.Move.SetInt(10, autoMoves ? SaTrue : 0);
        if (!autoMoves) S.Move.SetInt(5, static_cast<int32_t>(SpinValue(Named(d, "Nmoves_spin"))));
        S.Move.SetReal(2, static_cast<float>(SpinValue(Named(d, "cool_rate_spin"))));
    } else {
        const bool autoCycles = IsActive(Named(d, "auto_cycles_check"));
        S.Cycle.SetInt(6, autoCycles ? SaTrue : 0);
        if (!autoCycles) S.Cycle.SetInt(2, static_cast<int32_t>(SpinValue(Named(d, "Ncycles_spin"))));
    }
}

void StartGlobalOptimisation(int origin) {
    auto& S = GlobalOpt;
    if (origin != 0) SelectMainDrawingTarget();
    if (MainState.window) {
        ApplyMenuSensitivity(MainState.window, 0);
        if (GtkWidget* t = GetWidgetData(MainState.window, "toolbar_main")) ApplyToolbarSensitivity(t, 0);
    }
    SetMainWindowBusy();
    float lower = 0, upper = 0;
    const int status = PrepareSaDialog(lower, upper, S.Settings, S.Move, S.Cycle, origin != 0 ? 1 : 0, S.Bump);
    SetMainWindowIdle();
    if (MainState.window) {
        if (GtkWidget* t = GetWidgetData(MainState.window, "toolbar_main")) ApplyToolbarSensitivity(t, 2);
        ApplyMenuSensitivity(MainState.window, 2);
    }
    if (status == -1) return;
    for (std::size_t i = 1; i <= S.Torsions.size(); ++i) {
        SaTorsionData t;
        if (!GetTorsionRow(static_cast<int>(i), t)) continue;
        std::string label;
        for (int k = 0; k < 4; ++k) {
            const int a = t.Atoms[static_cast<std::size_t>(k)];
            const std::string name = a >= 1 && Atomi.AtLabel.allocated() && a <= AtomCounts.AtomCount
                                         ? std::string(Trimmed(Atomi.AtLabel.Get(a)))
                                         : std::string();
            label += (k ? ":" : "") + name;
        }
        auto& row = S.Torsions[i - 1];
        row.Label = label.substr(0, 79);
        row.Refine = t.Refine;
        row.Value = t.Value;
        row.Lower = t.Lower;
        row.Upper = t.Upper;
    }
    ShowGlobalOptDialog(lower, upper);
}

void InstallAnnealingDialog() {
    ProcedureDialogs.SimulatedAnnealing = StartGlobalOptimisation;
    SaDialogHooks.ResetRestraints = ResetRestraints;
    SaDialogHooks.ReceiveRestraint = ReceiveRestraint;
    SaDialogHooks.ReceiveModel = ReceiveModel;
    SaDialogHooks.ReceiveFragment = ReceiveFragment;
    SaDialogHooks.OfferStartingModel = OfferStartingModel;
}

} // namespace vek
