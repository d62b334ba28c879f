#include "gui/viewer/SphereDialog.h"

#include "core/util/Text.h"
#include "core/viewer/SphereSearch.h"
#include "core/viewer/ViewerFileServices.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/viewer/DrawingPrimitives.h"
#include "gui/viewer/GeometryTool.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/ViewerModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

namespace vek {

SphereStateBlock SphereState;

namespace {

std::string TrimWhite(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

int DialogModelNumber(GtkWidget* dialog) {
    const int n = dialog ? GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")) : 0;
    return n >= 1 && n <= 5 ? n : 1;
}

void BlockedSet(GtkWidget* widget, const char* key, void (*set)(GtkWidget*)) {
    if (!widget) return;
    const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), key)));
    if (id) g_signal_handler_block(widget, id);
    set(widget);
    if (id) g_signal_handler_unblock(widget, id);
}

void SetEntryColour(GtkWidget* entry, bool red) {
    const GdkColor colour{0, 65535, 0, 0};
    for (int s = GTK_STATE_NORMAL; s <= GTK_STATE_INSENSITIVE; ++s)
        gtk_widget_modify_text(entry, static_cast<GtkStateType>(s), red ? &colour : nullptr);
}

void OnRadiusChanged(GtkSpinButton* spin, gpointer) {
    if (GlWindow* w = ViewerGlWindow()) SetSphereRadius(*w, static_cast<float>(gtk_spin_button_get_value(spin)), true);
}

void OnCentreEntered(GtkEntry* entry, gpointer) {
    if (GlWindow* w = ViewerGlWindow()) EnterSphereCentre(*w, gtk_entry_get_text(entry));
}

void OnRowsSelected(GtkTreeSelection* selection, gpointer data) {
    GtkWidget* dialog = static_cast<GtkWidget*>(data);
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(DialogModelNumber(dialog) - 1)];
    for (ViewerAtom& a : m.atoms) a.selected = false;
    m.selectedAtoms.clear();
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    for (GList* r = rows; r; r = r->next) {
        GtkTreeIter it;
        if (!gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(r->data))) continue;
        gint p = -1;
        gtk_tree_model_get(model, &it, 0, &p, -1);
        if (p < 0 || p >= static_cast<int>(m.atoms.size())) continue;
        m.atoms[static_cast<std::size_t>(p)].selected = true;
        m.selectedAtoms.push_back(p + 1);
    }
    for (GList* r = rows; r; r = r->next) gtk_tree_path_free(static_cast<GtkTreePath*>(r->data));
    g_list_free(rows);
    if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
}

void OnCloseClicked(GtkButton*, gpointer) { CloseSphereDialog(); }

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
    CloseSphereDialog();
    return TRUE;
}

GtkWidget* NewSphereDialog(GtkWidget* viewer) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Sphere");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(1));
    GtkWidget* area = GTK_DIALOG(dialog)->vbox;
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    gtk_box_pack_start(GTK_BOX(area), frame, FALSE, FALSE, 4);
    GtkWidget* box = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GtkWidget* hint = gtk_label_new("Click on centre or enter label of atom");
    gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "hint", hint);
    GtkWidget* table = gtk_table_new(2, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 8);
    gtk_table_set_col_spacings(GTK_TABLE(table), 8);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    const char* texts[2] = {"Radius of the sphere", "Centre of the sphere: "};
    for (int row = 0; row < 2; ++row) {
        GtkWidget* l = gtk_label_new(texts[row]);
        gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
        gtk_table_attach(GTK_TABLE(table), l, 0, 1, static_cast<guint>(row), static_cast<guint>(row + 1), GTK_FILL, GTK_FILL, 0, 0);
    }
    GtkWidget* spin = NewSizedSpinButton(3, 0.1, 6.0, SphereState.radius, 0.05);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 10);
    gtk_table_attach(GTK_TABLE(table), spin, 1, 2, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
    const gulong spinHandler = g_signal_connect(spin, "value-changed", G_CALLBACK(OnRadiusChanged), nullptr);
    g_object_set_data(G_OBJECT(spin), "hnd", GSIZE_TO_POINTER(spinHandler));
    g_object_set_data(G_OBJECT(dialog), "sphere_radius", spin);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 10);
    gtk_table_attach(GTK_TABLE(table), entry, 1, 2, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
    const gulong entryHandler = g_signal_connect(entry, "activate", G_CALLBACK(OnCentreEntered), nullptr);
    g_object_set_data(G_OBJECT(entry), "hnd", GSIZE_TO_POINTER(entryHandler));
    g_object_set_data(G_OBJECT(dialog), "sphere_centre", entry);
    SetPickMode(11, 3);
    GtkWidget* results = NewFrameWithTitle("Results", nullptr, 1.2f, false);
    gtk_box_pack_start(GTK_BOX(area), results, TRUE, TRUE, 4);
    GtkWidget* resultsBox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(results), resultsBox);
    static const char* const titles[4] = {"Number", "Atom", "Distance", "Symm.Op"};
    static const int widths[4] = {0, 80, 80, 160};
    static const GType types[4] = {G_TYPE_INT, G_TYPE_STRING, G_TYPE_FLOAT, G_TYPE_STRING};
    static const int precisions[4] = {0, 0, 3, 0};
    GtkWidget* list = NewEditableTable(dialog, resultsBox, "sphere_list", 4, titles, widths, types, precisions, nullptr, nullptr);
    if (GtkTreeViewColumn* hidden = gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0)) gtk_tree_view_column_set_visible(hidden, FALSE);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
    const gulong listHandler = g_signal_connect(selection, "changed", G_CALLBACK(OnRowsSelected), dialog);
    g_object_set_data(G_OBJECT(list), "hnd", GSIZE_TO_POINTER(listHandler));
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(listHandler));
    PangoLayout* layout = gtk_widget_create_pango_layout(list, "Ag");
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    g_object_unref(layout);
    g_object_set_data(G_OBJECT(list), "alt", GINT_TO_POINTER(lh + 4));
    g_object_set_data(G_OBJECT(dialog), "sphere_list", list);
    g_object_set_data(G_OBJECT(viewer), "sphere_dlg", dialog);
    GtkWidget* close = gtk_button_new_with_mnemonic("  _Close");
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->action_area), close, TRUE, TRUE, 0);
    g_signal_connect(close, "clicked", G_CALLBACK(OnCloseClicked), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDeleteEvent), nullptr);
    if (GlWindow* w = ViewerGlWindow()) {
        SyncSphereDialog(*w, -1, -1, true);
        SetSphereRadius(*w, -1, true);
    }
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(entry);
    return dialog;
}

} // namespace

GtkWidget* SphereDialog() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "sphere_dlg")) : nullptr;
}

void OnSphereAction(GtkAction*, gpointer) {
    if (!ViewerWithModels()) return;
    SetViewerActionState(-99);
    if (GtkWidget* dialog = SphereDialog()) gtk_window_present(GTK_WINDOW(dialog));
    else NewSphereDialog(ViewerWindow());
}

void SyncSphereDialog(GlWindow& w, int m, int k, bool redraw) {
    const bool valid = m >= 0 && m < 5 && k >= 0 && k < static_cast<int>(ViewerModels[static_cast<std::size_t>(m)].atoms.size());
    if (!valid) {
        SphereState.centreAtom = -1;
        SphereState.shown = false;
    } else {
        SphereState.centre = ViewerModels[static_cast<std::size_t>(m)].atoms[static_cast<std::size_t>(k)].pos;
        SphereState.centreAtom = k + 1;
        SphereState.shown = true;
        ListAtomsInSphere(k + 1, SphereState.radius, m + 1);
    }
    if (GtkWidget* dialog = SphereDialog()) {
        auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_centre"));
        auto* spin = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_radius"));
        static std::string text;
        text = valid ? TrimWhite(ViewerModels[static_cast<std::size_t>(m)].atoms[static_cast<std::size_t>(k)].name) : std::string();
        static double value;
        value = valid ? SphereState.radius : 1.5;
        BlockedSet(entry, "hnd", [](GtkWidget* e) { gtk_entry_set_text(GTK_ENTRY(e), text.c_str()); });
        BlockedSet(spin, "hnd", [](GtkWidget* s) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), value); });
    }
    if (redraw) RedrawViewer(w);
}

void SetSphereRadius(GlWindow& w, float radius, bool redraw) {
    if (radius > 0) SphereState.radius = radius;
    else radius = SphereState.radius;
    SphereState.drawRadius = w.viewSize != 0 ? static_cast<float>(2 * radius / w.viewSize) : radius;
    if (SphereState.centreAtom > 0) ListAtomsInSphere(SphereState.centreAtom, radius, DialogModelNumber(SphereDialog()));
    if (redraw) RedrawViewer(w);
}

std::string SphereSymmetryText(int32_t code) {
    if (code == 1555) return " ";
    const int s = code / 1000;
    const int ta = code / 100 % 10 - 5, tb = code / 10 % 10 - 5, tc = code % 10 - 5;
    std::string op = std::string(Trimmed(SymmetryOperatorText(s, 80)));
    if (op.empty()) op = "Error";
    std::string text = "(" + op + ")";
    if (ta != 0 || tb != 0 || tc != 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "+(%d,%d,%d)", ta, tb, tc);
        text += buf;
    }
    return text;
}

void FillSphereList(ViewerModel& m, GtkWidget* dialog, int n, const int32_t* atoms, const float* distances,
                    const int32_t* codes) {
    GtkWidget* list = dialog ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_list")) : nullptr;
    if (!list) return;
    const int alt = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(list), "alt"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(list), "hnd")));
    if (id) g_signal_handler_block(selection, id);
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    gtk_list_store_clear(store);
    for (ViewerAtom& a : m.atoms) a.inSphere = 0;
    if (SphereState.centreAtom >= 1 && SphereState.centreAtom <= static_cast<int>(m.atoms.size()))
        m.atoms[static_cast<std::size_t>(SphereState.centreAtom - 1)].inSphere = 1;
    if (auto* scroll = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(list), keys::ScrollWin)))
        gtk_widget_set_size_request(scroll, -1, std::min(n + 3, 6) * alt);
    else gtk_widget_set_size_request(list, -1, std::min(n + 3, 6) * alt);
    for (int i = 0; i < n; ++i) {
        const int a = atoms[i] - 1;
        if (a < 0 || a >= static_cast<int>(m.atoms.size())) continue;
        m.atoms[static_cast<std::size_t>(a)].inSphere = 1;
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, a, 1, TrimWhite(m.atoms[static_cast<std::size_t>(a)].name).c_str(), 2, distances[i], 3,
                           SphereSymmetryText(codes[i]).c_str(), -1);
    }
    if (id) g_signal_handler_unblock(selection, id);
}

void ShowSphereAtomsInDialog(int count, const int32_t* atoms, const float* distances, const int32_t* codes) {
    GtkWidget* dialog = SphereDialog();
    if (!dialog) return;
    FillSphereList(ViewerModels[static_cast<std::size_t>(DialogModelNumber(dialog) - 1)], dialog, count, atoms, distances, codes);
}

bool EnterSphereCentre(GlWindow& w, const std::string& typed) {
    const std::string text = UpperCaseCopy(TrimWhite(typed));
    const ViewerModel& m = ViewerModels[0];
    GtkWidget* dialog = SphereDialog();
    auto* entry = dialog ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_centre")) : nullptr;
    for (std::size_t k = 0; k < m.atoms.size(); ++k) {
        if (UpperCaseCopy(TrimWhite(m.atoms[k].name)) != text) continue;
        SyncSphereDialog(w, 0, static_cast<int>(k), true);
        if (entry) SetEntryColour(entry, false);
        return true;
    }
    if (entry) SetEntryColour(entry, true);
    return false;
}

void CloseSphereDialog() {
    for (ViewerModel& m : ViewerModels)
        for (ViewerAtom& a : m.atoms) a.inSphere = 0;
    if (GtkWidget* dialog = SphereDialog()) {
        g_object_set_data(G_OBJECT(ViewerWindow()), "sphere_dlg", nullptr);
        gtk_widget_destroy(dialog);
    }
    mouseMode = -1;
    SetViewerCursor(0);
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    SyncSphereDialog(*w, -1, -1, false);
    SphereState.drawRadius = w->viewSize != 0 ? static_cast<float>(2 * SphereState.radius / w->viewSize) : SphereState.radius;
    SphereState.shown = false;
    RedrawViewer(*w);
    SetViewerActionState(1);
}

void DrawSphereVolume(const GlWindow&) {
    if (!SphereState.shown) return;
    const GLfloat colour[4] = {0.837f, 1.0f, 1.0f, 0.3f};
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glColor4fv(colour);
    glPushMatrix();
    glTranslatef(SphereState.centre[0], SphereState.centre[1], SphereState.centre[2]);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    DrawSphere(std::max(2, static_cast<int>(250 * SphereState.drawRadius)), false, SphereState.drawRadius);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    const GLfloat black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
}

} // namespace vek
