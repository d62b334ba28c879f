#include "gui/viewer/GeometryTool.h"
#include "gui/viewer/SphereDialog.h"

#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerMath.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vek {

PickedAtomsBlock PickedAtoms;

namespace {

GtkWidget* GeometryDialog() {
    GtkWidget* window = ViewerWindow();
    return window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "geocalc")) : nullptr;
}

void SelectNoneEverywhere() {
    for (int m = 0; m < 5; ++m) ClearModelSelection(m);
}

void ClearMeasured(ViewerModel& m) {
    for (auto& a : m.atoms) a.measured = 0;
}

// The picks start again: nothing picked, nothing selected.
void Restart() {
    for (auto& m : ViewerModels) ClearMeasured(m);
    PickedAtoms.Count = 0;
    SelectNoneEverywhere();
}

std::string AtomName(int model, int atom) {
    if (model < 0 || model > 4) return "";
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model)];
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return "";
    std::string name(m.atoms[static_cast<std::size_t>(atom)].name);
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

void OnKindToggled(GtkToggleButton* button, gpointer data) {
    if (gtk_toggle_button_get_active(button)) SetPickMode(GPOINTER_TO_INT(data) + 11, 3);
}

void OnGeometryClose(GtkWidget*, gpointer) {
    GtkWidget* window = ViewerWindow();
    GtkWidget* dialog = GeometryDialog();
    if (window) g_object_set_data(G_OBJECT(window), "geocalc", nullptr);
    if (dialog) gtk_widget_destroy(dialog);
    if (!window) return;
    mouseMode = -1;
    SetViewerCursor(0);
    for (auto& m : ViewerModels) ClearMeasured(m);
    PickedAtoms.Count = 0;
    if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
}

gboolean OnGeometryDelete(GtkWidget*, GdkEvent*, gpointer button) {
    gtk_button_clicked(GTK_BUTTON(button));
    return TRUE;
}

} // namespace

void SetGeometryHint(const char* text) {
    GtkWidget* dialog = GeometryDialog();
    if (!dialog) return;
    auto* hint = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "hint"));
    if (!hint) return;
    SetLabelMarkup(hint, text, 1.2f, nullptr, false);
    gtk_widget_show(hint);
}

void SetPickMode(int mode, int cursorKind) {
    if (!ViewerWindow()) return;
    mouseMode = mode;
    SetViewerCursor(cursorKind);
    if (cursorKind != 3) return;
    Restart();
    if (mode >= 12) {
        const std::string text = "Click on " + std::to_string(mode - 10) + " atoms";
        SetGeometryHint(text.c_str());
    }
}

std::string AppendMeasurementResult(float value, int count) {
    std::string line = count == 2 ? "Distance " : count == 3 ? "Angle " : "Torsion Angle ";
    line += "(";
    for (int i = 0; i < count && i < 4; ++i) {
        if (i > 0) line += ", ";
        line += AtomName(PickedAtoms.Slots[static_cast<std::size_t>(i)].first, PickedAtoms.Slots[static_cast<std::size_t>(i)].second);
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", static_cast<double>(value));
    line += ") = " + std::string(number) + " " + (count == 2 ? "\xC3\x85" : "\xC2\xB0");
    if (GtkWidget* dialog = GeometryDialog()) {
        if (auto* view = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "results"))) {
            GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
            GtkTextIter end;
            gtk_text_buffer_get_end_iter(buffer, &end);
            gtk_text_buffer_insert_with_tags_by_name(buffer, &end, line.c_str(), -1, "Monospace", nullptr);
            gtk_text_buffer_get_end_iter(buffer, &end);
            gtk_text_buffer_insert(buffer, &end, "\n", -1);
        }
    }
    return line;
}

bool OnMeasurePick(int x, int y, GlWindow& w) {
    const int n = mouseMode - 10;
    if (n < 1 || n > 4) return false;
    bool found = false;
    const auto hits = PickObjects(x, y, w, true, false, 5, 5, found);
    if (!found || hits.empty()) return false;
    const int model = hits.front().model, atom = hits.front().item;
    if (model < 0 || model > 4) return false;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model)];
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return false;
    // The sphere tool picks its centre in this mode.
    if (n == 1 && SphereDialog()) {
        SyncSphereDialog(w, model, atom, true);
        return true;
    }
    // A selection made by other means (Select All) can hold more atoms
    // than a measurement takes, or atoms of another model: the measurement
    // starts again from this atom.
    if (PickedAtoms.Count >= 4 || static_cast<int>(m.selectedAtoms.size()) >= n ||
        (PickedAtoms.Count > 0 && PickedAtoms.Slots[0].first != model)) {
        Restart();
    }
    PickedAtoms.Slots[static_cast<std::size_t>(PickedAtoms.Count)] = {model, atom};
    ToggleAtomSelection(m, atom);
    PickedAtoms.Count = static_cast<int>(m.selectedAtoms.size());
    if (PickedAtoms.Count > 4) {
        Restart();
        ToggleAtomSelection(m, atom);
        PickedAtoms.Slots[0] = {model, atom};
        PickedAtoms.Count = 1;
    }
    m.atoms[static_cast<std::size_t>(atom)].measured = 1;
    RedrawViewer(w);
    if (n == 1) {
        ClearMeasured(m);
        m.atoms[static_cast<std::size_t>(atom)].measured = 1;
        PickedAtoms.Count = 0;
        return true;
    }
    if (PickedAtoms.Count == n) {
        Measurement record;
        record.count = n;
        std::array<float, 12> points{};
        for (int i = 0; i < n; ++i) {
            const int a = m.selectedAtoms[static_cast<std::size_t>(i)] - 1; // 1-based numbers
            PickedAtoms.Slots[static_cast<std::size_t>(i)] = {model, a};
            record.model[static_cast<std::size_t>(i)] = model;
            record.atom[static_cast<std::size_t>(i)] = a;
            const auto& c = m.atoms[static_cast<std::size_t>(a)].cart;
            for (int k = 0; k < 3; ++k) points[static_cast<std::size_t>(3 * i + k)] = c[static_cast<std::size_t>(k)];
        }
        record.value = GeometryOfPoints(n, points.data());
        w.measurements.push_back(record);
        for (int i = 0; i < n; ++i) m.atoms[static_cast<std::size_t>(record.atom[static_cast<std::size_t>(i)])].measured = 0;
        SetViewerCursor(0);
        const std::string text = AppendMeasurementResult(record.value, n);
        PickedAtoms.Count = 0;
        SetGeometryHint(" ");
        SelectNoneEverywhere();
        PushViewerStatus(text.c_str());
        RedrawViewer(w);
        return true;
    }
    if (mouseMode >= 11 && mouseMode <= 14 && !m.atoms[static_cast<std::size_t>(atom)].selected)
        m.atoms[static_cast<std::size_t>(atom)].measured = 0;
    static const char* const kPrompts[4] = {"Click on first atom.", "Click on second atom.", "Click on third atom.",
                                            "Click on fourth atom."};
    SetGeometryHint(kPrompts[std::clamp(PickedAtoms.Count, 0, 3)]);
    return false;
}

void OnGeometry(GtkAction*, gpointer) {
    GlWindow* w = ViewerWithModels();
    if (!w) return;
    GtkWidget* window = ViewerWindow();
    SelectNoneEverywhere();
    if (GtkWidget* open = GeometryDialog()) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Geometric calculations");
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkWidget* box = GTK_DIALOG(dialog)->vbox;
    GtkWidget* table = gtk_table_new(1, 3, TRUE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 10);
    GtkSizeGroup* group = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    GtkWidget* hidden = gtk_radio_button_new_with_label(nullptr, " ");
    struct Kind {
        const char* label;
        const char* tip;
    } kinds[3] = {{"Distance", "Distance between two atoms"},
                  {"Angle", "Angle between three atoms"},
                  {"Tors.Angle", "Torsion angle between four atoms"}};
    GtkWidget* first = nullptr;
    for (int k = 0; k < 3; ++k) {
        GtkWidget* radio = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(hidden), kinds[k].label);
        gtk_widget_set_tooltip_text(radio, kinds[k].tip);
        gtk_table_attach(GTK_TABLE(table), radio, static_cast<guint>(k), static_cast<guint>(k + 1), 0, 1, GTK_FILL, GTK_FILL, 0, 0);
        gtk_size_group_add_widget(group, radio);
        g_signal_connect(radio, "toggled", G_CALLBACK(OnKindToggled), GINT_TO_POINTER(k + 1));
        if (k == 0) first = radio;
    }
    g_object_unref(group);
    g_object_set_data(G_OBJECT(dialog), "default_op", first);
    g_object_set_data_full(G_OBJECT(dialog), "hidden_op", g_object_ref_sink(hidden), g_object_unref);
    GtkWidget* hint = gtk_label_new(" ");
    gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 4);
    g_object_set_data(G_OBJECT(dialog), "hint", hint);
    GtkWidget* frame = NewFrameWithTitle("Results", nullptr, 1.0f, false);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 4);
    GtkWidget* results = NewOutputTextView(frame);
    gtk_widget_set_size_request(frame, -1, 100);
    g_object_set_data(G_OBJECT(dialog), "results", results);
    GtkWidget* close = NewImageButton("  _Close", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), close, 1);
    g_signal_connect(close, "clicked", G_CALLBACK(OnGeometryClose), window);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(OnGeometryDelete), close);
    g_object_set_data(G_OBJECT(window), "geocalc", dialog);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(first), TRUE);
    gtk_widget_show_all(dialog);
}

void OnClearMeasurementsTool(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount < 1) return;
    for (auto& m : ViewerModels) ClearMeasured(m);
    w->measurements.clear();
    PushViewerStatus(" ");
    RedrawViewer(*w);
}

} // namespace vek
