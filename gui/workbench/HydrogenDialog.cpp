#include "gui/workbench/HydrogenDialog.h"

#include "core/gui_bridge/FourierEntries.h"
#include "core/gui_bridge/PickEntries.h"
#include "core/gui_bridge/PickEntries2D.h"
#include "core/model/Display2D.h"
#include "core/model/HydrogensProcedure.h"
#include "core/data/ModelCounts.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/FourierDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vek {

HydrogenCandidatesBlock HydrogenCandidates;

namespace {

const char* const kChoiceLabels[9] = {"Sp1", "Sp2", "Sp3", "carbonylic group", "alcoholic group", "water molecule",
                                      " ", " ", "No hydrogens"};

struct DialogState {
    GtkWidget* dialog = nullptr;
    GtkWidget* choices[9] = {};
    GtkWidget* hdist = nullptr;   // "c-hdist"
    GtkWidget* nhydut = nullptr;  // "nhydut"
    GtkWidget* geobutton = nullptr;
    GtkWidget* fourierButton = nullptr;
    GtkWidget* prompt = nullptr;  // "hlabel1"
    GtkWidget* hint = nullptr;    // "hlabel3"
    GtkWidget* text = nullptr;    // "hlabel2"
    GtkWidget* step = nullptr;    // "step"
    GtkWidget* viewMap = nullptr; // "ifViewmap"
    int32_t atom = 0;             // "natom"
    int32_t add = 0;              // peaks the synthesis adds
    float level = 1.0f;
    float distance = 0.96f;       // H distance last used
    int32_t choice = 0;           // choice last used
    bool onShow = false;
    bool waitingForPeaks = false; // the nested loop after a placement by Fourier
};
DialogState D;

int32_t CandidateOf(int32_t atom) {
    for (std::size_t k = 0; k < HydrogenCandidates.atoms.size(); ++k)
        if (HydrogenCandidates.atoms[k] == atom) return static_cast<int32_t>(k);
    return -1;
}

int32_t SubtractedOf(int32_t atom) {
    const auto& c = HydrogenCandidates;
    return atom >= 1 && static_cast<std::size_t>(atom) <= c.subtracted.size() ? c.subtracted[atom - 1] : 0;
}

void SetCountRange(int32_t n, bool editable) {
    if (!D.nhydut) return;
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(D.nhydut), n, editable ? n + 1 : n);
    gtk_widget_set_sensitive(D.nhydut, editable);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(D.nhydut), n);
}

void OnChoiceToggled(GtkToggleButton* button, gpointer data) {
    if (!gtk_toggle_button_get_active(button)) return;
    const int32_t k = GPOINTER_TO_INT(data);
    const int32_t z = AtomicNumberAt(D.atom);
    SetCountRange(HydrogenCountOfChoice(z, k, SubtractedOf(D.atom)), z == 7);
}

// The spin of a labelled spin row stored on the dialog.
GtkWidget* RowSpin(const char* key) {
    GtkWidget* row = D.dialog ? GTK_WIDGET(g_object_get_data(G_OBJECT(D.dialog), key)) : nullptr;
    return row ? GetWidgetData(row, keys::Spin) : nullptr;
}
double SpinValue(const char* key) {
    GtkWidget* s = RowSpin(key);
    return s ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(s)) : 0.0;
}
void SetSpinValue(const char* key, double v) {
    if (GtkWidget* s = RowSpin(key)) gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), v);
}

int32_t ActiveChoice() {
    for (int k = 0; k < 9; ++k)
        if (D.choices[k] && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D.choices[k]))) return k + 1;
    return 0;
}

GtkWidget* Spin(double lo, double hi, double step, int digits, double value) {
    GtkWidget* s = gtk_spin_button_new_with_range(lo, hi, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(s), static_cast<guint>(digits));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value);
    return s;
}

void SensitiveWith(GtkToggleButton* toggle, gpointer widget) {
    gtk_widget_set_sensitive(GTK_WIDGET(widget), gtk_toggle_button_get_active(toggle));
}

void Build() {
    GtkWidget* dialog = gtk_dialog_new();
    D.dialog = dialog;
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkWidget* content = GTK_DIALOG(dialog)->vbox;
    gtk_container_set_border_width(GTK_CONTAINER(content), 4);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 2);
    GtkWidget* vbox1 = gtk_vbox_new(FALSE, 4);
    GtkWidget* vbox2 = gtk_vbox_new(FALSE, 4);
    gtk_container_set_border_width(GTK_CONTAINER(vbox2), 6);
    gtk_box_pack_start(GTK_BOX(content), hbox, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), vbox1, TRUE, TRUE, 6);
    gtk_box_pack_start(GTK_BOX(hbox), vbox2, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "vbox1", vbox1);
    g_object_set_data(G_OBJECT(dialog), "vbox2", vbox2);

    // Distances and angles.
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* title = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(title), "Distances &amp; Angles");
    gtk_frame_set_label_widget(GTK_FRAME(frame), title);
    D.text = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(D.text), FALSE);
    gtk_text_buffer_create_tag(gtk_text_view_get_buffer(GTK_TEXT_VIEW(D.text)), "myfont", "family", "monospace", nullptr);
    gtk_text_buffer_create_tag(gtk_text_view_get_buffer(GTK_TEXT_VIEW(D.text)), "wide_margins", "left-margin", 6,
                               "right-margin", 6, nullptr);
    gtk_container_add(GTK_CONTAINER(frame), D.text);
    gtk_box_pack_start(GTK_BOX(vbox1), frame, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), "hlabel2", D.text);

    // By geometric considerations.
    D.geobutton = gtk_radio_button_new_with_label(nullptr, "by geometric considerations");
    GtkWidget* geo = gtk_frame_new(nullptr);
    gtk_frame_set_label_widget(GTK_FRAME(geo), D.geobutton);
    GtkWidget* geoBox = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(geo), geoBox);
    D.prompt = gtk_label_new(nullptr);
    gtk_label_set_width_chars(GTK_LABEL(D.prompt), 50);
    gtk_label_set_justify(GTK_LABEL(D.prompt), GTK_JUSTIFY_CENTER);
    D.hint = gtk_label_new(nullptr);
    gtk_label_set_justify(GTK_LABEL(D.hint), GTK_JUSTIFY_CENTER);
    gtk_box_pack_start(GTK_BOX(geoBox), D.prompt, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(geoBox), D.hint, FALSE, FALSE, 0);
    GtkWidget* table = gtk_table_new(2, 2, FALSE);
    GtkWidget* choices = gtk_vbox_new(FALSE, 0);
    GSList* group = nullptr;
    for (int k = 0; k < 9; ++k) {
        GtkWidget* b = gtk_radio_button_new_with_label(group, kChoiceLabels[k]);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        D.choices[k] = b;
        char name[16];
        std::snprintf(name, sizeof name, "Sp%d", k + 1);
        gtk_widget_set_name(b, name);
        g_object_set_data(G_OBJECT(dialog), name, b);
        g_signal_connect(b, "toggled", G_CALLBACK(OnChoiceToggled), GINT_TO_POINTER(k + 1));
        gtk_box_pack_start(GTK_BOX(choices), b, FALSE, FALSE, 0);
    }
    gtk_table_attach_defaults(GTK_TABLE(table), choices, 0, 1, 0, 2);
    GtkWidget* spins = gtk_vbox_new(FALSE, 2);
    D.hdist = Spin(0, 3, 0.01, 3, 0.96);
    D.nhydut = Spin(0, 3, 1, 0, 1);
    gtk_box_pack_start(GTK_BOX(spins), gtk_label_new("H Distance"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(spins), D.hdist, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(spins), gtk_label_new("Nr. of Hydrogens"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(spins), D.nhydut, FALSE, FALSE, 0);
    gtk_table_attach_defaults(GTK_TABLE(table), spins, 1, 2, 0, 2);
    gtk_box_pack_start(GTK_BOX(geoBox), table, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox1), geo, FALSE, FALSE, 0);
    g_signal_connect(D.geobutton, "toggled", G_CALLBACK(SensitiveWith), geoBox);
    g_object_set_data(G_OBJECT(dialog), "geobutton", D.geobutton);
    g_object_set_data(G_OBJECT(dialog), "c-hdist", D.hdist);
    g_object_set_data(G_OBJECT(dialog), "nhydut", D.nhydut);
    g_object_set_data(G_OBJECT(dialog), "hlabel1", D.prompt);
    g_object_set_data(G_OBJECT(dialog), "hlabel3", D.hint);

    // By Fourier.
    D.fourierButton = gtk_radio_button_new_with_label(gtk_radio_button_get_group(GTK_RADIO_BUTTON(D.geobutton)),
                                                      "by Fourier");
    GtkWidget* four = gtk_frame_new(nullptr);
    gtk_frame_set_label_widget(GTK_FRAME(four), D.fourierButton);
    GtkWidget* fourBox = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(four), fourBox);
    GtkWidget* frames = gtk_hbox_new(FALSE, 4);
    GtkWidget* typeFrame = NewFourierTypeFrame(dialog);
    GtkWidget* condFrame = NewFourierConditionsFrame(dialog);
    gtk_container_set_border_width(GTK_CONTAINER(typeFrame), 4);
    gtk_container_set_border_width(GTK_CONTAINER(condFrame), 4);
    gtk_box_pack_start(GTK_BOX(frames), typeFrame, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(frames), condFrame, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(fourBox), frames, FALSE, FALSE, 0);
    GtkWidget* grid = gtk_hbox_new(FALSE, 4);
    D.step = Spin(0.1, 0.5, 0.01, 2, 0.2);
    D.viewMap = gtk_check_button_new_with_label("View Fourier map");
    gtk_box_pack_start(GTK_BOX(grid), gtk_label_new("Grid Step"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(grid), D.step, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(grid), D.viewMap, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(fourBox), grid, FALSE, FALSE, 0);
    gtk_widget_set_sensitive(fourBox, FALSE);
    g_signal_connect(D.fourierButton, "toggled", G_CALLBACK(SensitiveWith), fourBox);
    gtk_box_pack_start(GTK_BOX(vbox1), four, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "by Fourier", D.fourierButton);
    g_object_set_data(G_OBJECT(dialog), "step", D.step);
    g_object_set_data(G_OBJECT(dialog), "ifViewmap", D.viewMap);

    // Buttons: Accept 1, previous -2, skip -1, Stop -3, Cancel 0.
    struct B {
        const char* label;
        const char* key;
        int response;
    };
    for (const B& b : {B{"  _Accept", "accept", 1}, B{"previous", "previous", -2}, B{"skip", "skip", -1},
                       B{"  _Stop", "stop", -3}, B{"_Cancel", "cancel", 0}}) {
        GtkWidget* w = gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.response);
        g_object_set_data(G_OBJECT(dialog), b.key, w);
    }
    g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                         gtk_dialog_response(GTK_DIALOG(w), 0);
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_show_all(content);
}

// The response of the dialog; true when the nested loop ends.
bool Respond(int mode) {
    auto& c = HydrogenCandidates;
    D.distance = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(D.hdist)));
    D.choice = mode;
    const bool valid = c.current >= 0 && static_cast<std::size_t>(c.current) < c.atoms.size();
    if (mode == 1 && valid) {
        const int32_t e = c.atoms[std::size_t(c.current)];
        int32_t status = 0;
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D.geobutton))) {
            const int32_t k = ActiveChoice();
            if (k >= 1) {
                c.chosen[std::size_t(c.current)] = k;
                c.distance[std::size_t(c.current)] = D.distance;
                c.definedAs[std::size_t(c.current)] = kChoiceLabels[k - 1];
                D.choice = k;
            }
            status = PlaceHydrogensGeometric(e, D.choice,
                                             gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(D.nhydut)), c.listMode,
                                             D.distance);
            if (status != 0) std::printf("Errore da geometriac\n");
        } else {
            FourierRequest.Peaks = SpinValue("add") > 0 ? static_cast<int32_t>(std::lround(SpinValue("add"))) : D.add;
            FourierRequest.Level = static_cast<int32_t>(std::lround(SpinValue("level") * 10));
            FourierRequest.ViewMap = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D.viewMap)) ? 1 : 0;
            FourierRequest.Region = 2;
            FourierRequest.Last = 1;
            FourierRequest.GridStep =
                static_cast<int32_t>(std::lround(gtk_spin_button_get_value(GTK_SPIN_BUTTON(D.step)) * 100));
            gtk_widget_hide(D.dialog);
            RunFourierFromDialog(status, FourierRequest);
            Display2DState.RegionMode = -1;
            DrawModel2D(0);
            // The user takes the new hydrogen peaks on the hydrogen peak
            // toolbar; its Back ends the wait.
            if (status != 100) {
                D.waitingForPeaks = true;
                gtk_main();
                D.waitingForPeaks = false;
            }
            gtk_widget_show(D.dialog);
        }
        if (status == 0 && c.listMode) {
            ++c.processed;
            ++c.current;
        }
    } else if (mode == -1) {
        ++c.current;
    } else if (mode == -2) {
        --c.current;
    } else if (mode == -3) {
        c.stop = 1;
    } else if (mode == 0) {
        c.stop = 1;
        if (c.listMode) c.processed = 0;
        ++c.current;
    }
    if (!c.listMode || mode == 0) {
        if (D.onShow) PopWindow();
        gtk_widget_hide(D.dialog);
        D.onShow = false;
        if (!c.listMode) EnterPickTool(nullptr, "Single");
    }
    return true;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

int32_t HydrogenCountOfChoice(int32_t z, int32_t choice, int32_t subtracted) {
    int32_t n = 0;
    if (z == 5 || z == 6) n = choice + 1;
    else if (z == 7) n = choice;
    else if (z == 8) n = choice == 9 ? 0 : choice - 3;
    n -= subtracted;
    return n < 0 || choice == 9 ? 0 : n;
}

void FillHydrogenCandidates() {
    auto& c = HydrogenCandidates;
    c.Reset();
    const int32_t n = AtomCounts.AtomCount;
    c.subtracted.assign(std::size_t(std::max(0, n)), 0);
    c.proposed.assign(std::size_t(std::max(0, n)), 0);
    for (int32_t a = 1; a <= n; ++a) {
        const HydrogenSummary s = HydrogenSummaryOf(a);
        c.subtracted[std::size_t(a - 1)] = s.NeighbourCount;
        c.proposed[std::size_t(a - 1)] = s.Hydrogens;
        if (s.NeighbourCount < 1 || s.NeighbourCount > 4 || s.Hybridisation < 1) continue;
        c.atoms.push_back(a);
        c.labels.push_back(Trim(s.Label));
        const int32_t k = std::clamp(s.Hybridisation, 1, 9);
        c.definedChoice.push_back(k);
        c.definedAs.push_back(kChoiceLabels[k - 1]);
        c.chosen.push_back(0);
        c.distance.push_back(0);
        c.colour.push_back(0);
    }
}

GtkWidget* HydrogenDialogWindow() { return D.dialog; }

bool WaitingForHydrogenPeaks() { return D.waitingForPeaks; }

void EndHydrogenPeaksWait() {
    if (D.waitingForPeaks && gtk_main_level() >= 1) gtk_main_quit();
}

int PlaceHydrogensOnAtom(int atom) {
    auto& c = HydrogenCandidates;
    HydrogenDialogText buffer;
    c.listMode = 0;
    if (!D.dialog) Build();
    D.atom = atom;
    FillHydrogenCandidates();
    int32_t choice = 0;
    float distance = 0;
    const int result = init_hydro(atom, buffer, choice, distance);
    GtkWidget* parent = MainState.window;
    const std::string text = buffer.Text.substr(0, buffer.Text.find('\0'));
    const std::string label = Trim(buffer.Label);
    if (result != 0) {
        ShowErrorBox(parent, "%s", Trim(text).c_str());
        EnterPickTool(nullptr, "Single");
        return result;
    }
    const int32_t position = CandidateOf(atom);
    if (position < 0) {
        ShowErrorBox(parent, "Problems with atom %d", atom);
        return -1;
    }
    const int32_t z = AtomicNumberAt(atom);
    if (choice < 1 || choice > 9) {
        ShowErrorBox(parent, "C'e' qualcosa che non va!\nDopo init_hydro\nnatom = %d (%s)\nError = 0\ndistch = %g\nnhyb = %d\nDistances and Angles\n%s\n",
                     atom, label.c_str(), static_cast<double>(distance), choice, text.c_str());
        EnterPickTool(nullptr, "Single");
        return result;
    }
    std::string prompt, hint;
    if (z == 7) prompt = "Select the hybridization and\nthe number of hydrogens for " + label;
    else if (z == 8) prompt = "Select the n. of hydrogens to be generated for " + label;
    else if (z == 5 || z == 6) prompt = "Select the hybridization for " + label + " ";
    if (z >= 5 && z <= 8)
        hint = "Defined as " + c.definedAs[std::size_t(position)] + " - Hint: " + kChoiceLabels[choice - 1];
    gchar* m = g_markup_escape_text(prompt.c_str(), -1);
    gtk_label_set_markup(GTK_LABEL(D.prompt), m);
    g_free(m);
    m = g_markup_escape_text(hint.c_str(), -1);
    gtk_label_set_markup(GTK_LABEL(D.hint), m);
    g_free(m);
    GtkTextBuffer* tb = gtk_text_view_get_buffer(GTK_TEXT_VIEW(D.text));
    gtk_text_buffer_set_text(tb, "", -1);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(tb, &end);
    gtk_text_buffer_insert_with_tags_by_name(tb, &end, text.c_str(), -1, "myfont", "wide_margins", nullptr);

    gtk_spin_button_set_value(GTK_SPIN_BUTTON(D.hdist), distance);
    const int32_t h = c.proposed[std::size_t(atom - 1)];
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(D.choices[choice - 1]), TRUE);
    OnChoiceToggled(GTK_TOGGLE_BUTTON(D.choices[choice - 1]), GINT_TO_POINTER(choice));
    SetCountRange(h, z == 7);
    D.add = h;
    D.level = 1.0f;
    SetSpinValue("add", h);
    SetSpinValue("level", D.level);
    if (GtkWidget* fobs = GTK_WIDGET(g_object_get_data(G_OBJECT(D.dialog), "fobs")))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fobs), TRUE);
    if (!D.onShow) {
        gtk_widget_show(D.dialog);
        PushWindow(D.dialog);
        D.onShow = true;
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(D.geobutton), TRUE);
        c.current = position;
        for (const char* key : {"skip", "stop", "previous", "vbox2"})
            gtk_widget_hide(GTK_WIDGET(g_object_get_data(G_OBJECT(D.dialog), key)));
        gtk_window_set_title(GTK_WINDOW(D.dialog), "Hydrogens");
    }
    // Only the choices of the element.
    auto only = [](std::initializer_list<int> shown) {
        for (int k = 1; k <= 9; ++k) gtk_widget_hide(D.choices[k - 1]);
        for (int k : shown) gtk_widget_show(D.choices[k - 1]);
    };
    if (z == 7) only({2, 3, 9});
    else if (z == 8) only({4, 5, 6, 9});
    else if (z == 5 || z == 6) only({1, 2, 3, 9});
    gtk_window_resize(GTK_WINDOW(D.dialog), 1, 1);
    // The nested loop of the request.
    const int response = gtk_dialog_run(GTK_DIALOG(D.dialog));
    Respond(response);
    return result;
}

void InstallHydrogenDialog() {
    PickOperations.ContinueHydrogenDialog = [] {
        const int32_t atom = PickedDialogAtom(1);
        if (atom > 0) PlaceHydrogensOnAtom(atom);
    };
}

} // namespace vek
