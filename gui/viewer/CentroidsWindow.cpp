#include "gui/viewer/CentroidsWindow.h"

#include "core/viewer/RingCentroids.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/DrawingPrimitives.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/MeasurementDrawing.h"
#include "gui/viewer/ResidueModel.h"
#include "gui/viewer/ViewerModel.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace vek {

std::array<std::vector<CentroidRecord>, 5> ViewerCentroids;
double CentroidRadius = 0;

namespace {

std::vector<CentroidRecord>* CurrentList() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel >= 5)
        return nullptr;
    return &ViewerCentroids[static_cast<std::size_t>(w->currentModel)];
}

bool CurrentModelLoaded() {
    GlWindow* w = ViewerGlWindow();
    return w && w->currentModel >= 0 && w->currentModel < 5 &&
           ViewerModels[static_cast<std::size_t>(w->currentModel)].inUse;
}

GtkWidget* RowWidget(const char* key, int i) {
    GtkWidget* window = CentroidsWindow();
    return window ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), (key + std::to_string(i)).c_str()))
                  : nullptr;
}

// Record i of the current model's list when the row handlers may act on it.
CentroidRecord* RowRecord(int i) {
    if (!CurrentModelLoaded())
        return nullptr;
    std::vector<CentroidRecord>* list = CurrentList();
    if (!list || i < 0 || i >= static_cast<int>(list->size()))
        return nullptr;
    return &(*list)[static_cast<std::size_t>(i)];
}

void RedrawCurrent() {
    if (GlWindow* w = ViewerGlWindow())
        RedrawViewer(*w);
}

void OnShowToggled(GtkToggleButton* b, gpointer i) {
    if (CentroidRecord* r = RowRecord(GPOINTER_TO_INT(i))) {
        r->shown = gtk_toggle_button_get_active(b) != 0;
        RedrawCurrent();
    }
}

void OnLabelShowToggled(GtkToggleButton* b, gpointer i) {
    if (CentroidRecord* r = RowRecord(GPOINTER_TO_INT(i))) {
        r->labelShown = gtk_toggle_button_get_active(b) != 0;
        RedrawCurrent();
    }
}

void OnLabelEdited(GtkEntry* entry, gpointer i) {
    if (CentroidRecord* r = RowRecord(GPOINTER_TO_INT(i))) {
        r->label = std::string(gtk_entry_get_text(entry)).substr(0, 39);
        RedrawCurrent();
    }
}

void OnColourSet(GtkColorButton* button, GParamSpec*, gpointer i) {
    if (CentroidRecord* r = RowRecord(GPOINTER_TO_INT(i))) {
        GdkColor c;
        gtk_color_button_get_color(button, &c);
        r->colour = {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f,
                     gtk_color_button_get_alpha(button) / 65535.0f};
        RedrawCurrent();
    }
}

void OnTransparencyChanged(GtkRange* range, gpointer i) {
    if (CentroidRecord* r = RowRecord(GPOINTER_TO_INT(i))) {
        r->transparency = static_cast<int32_t>(gtk_range_get_value(range));
        RedrawCurrent();
    }
}

gboolean OnRowPressed(GtkWidget*, GdkEventButton*, gpointer i) {
    PressCentroidRow(GPOINTER_TO_INT(i));
    return TRUE;
}

void OnFindCentroids(GtkButton*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    FindCentroids(w ? w->currentModel + 1 : 0);
}

void OnCentroidsClose(GtkButton*, gpointer window) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), "win_centroids") == window)
            g_object_set_data(G_OBJECT(viewer), "win_centroids", nullptr);
    gtk_widget_destroy(GTK_WIDGET(window));
}

gboolean OnCentroidsDelete(GtkWidget* window, GdkEvent*, gpointer) {
    OnCentroidsClose(nullptr, window);
    return TRUE;
}

void OnCentroidsDestroyed(GtkWidget* window, gpointer) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), "win_centroids") == window)
            g_object_set_data(G_OBJECT(viewer), "win_centroids", nullptr);
}

void DrawCentroidMarker(const CentroidRecord& r) {
    std::array<float, 4> colour = r.colour;
    if (r.transparency > 0) {
        glDepthMask(GL_FALSE);
        colour[3] = static_cast<float>(100 - r.transparency) / 100.0f;
    }
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour.data());
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glTranslatef(r.scenePosition[0], r.scenePosition[1], r.scenePosition[2]);
    DrawSphere(100, false, CentroidRadius);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void DrawCentroidHighlight(const CentroidRecord& r, const GlWindow& w) {
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glColor4f(1.0f, 0.8f, 1.0f, 0.4f);
    glLineWidth(1);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_SRC_COLOR);
    glDepthMask(GL_FALSE);
    glPushMatrix();
    glTranslatef(r.scenePosition[0], r.scenePosition[1], r.scenePosition[2]);
    DrawSphere(100, false, (w.viewSize != 0 ? 0.3 / w.viewSize : 0.0) + CentroidRadius);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
    const float black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_EMISSION, black);
}

void DrawCentroidLabel(const CentroidRecord& r, const ViewerModel& m, const GlWindow& w) {
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    GLdouble wx = 0, wy = 0, wz = 0;
    if (gluProject(r.scenePosition[0], r.scenePosition[1], r.scenePosition[2], mv, pr, vp, &wx, &wy, &wz) != GL_TRUE)
        return;
    const double a = w.zoom * w.maxElementScale * CentroidRadius / 1.2;
    const double side = std::min(w.width, w.height);
    const int textHeight = 13;
    wx += m.labelOffsetX * a * side / 2;
    wy += m.labelOffsetY * a * side / 2 - textHeight / 2.0;
    wz = std::max(0.0, wz - a / 10);
    GLdouble x = 0, y = 0, z = 0;
    if (gluUnProject(wx, wy, wz, mv, pr, vp, &x, &y, &z) != GL_TRUE)
        return;
    DrawTextLabel3D(r.label, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), m.labelColour);
}

} // namespace

void ClearCentroids() {
    if (std::vector<CentroidRecord>* list = CurrentList())
        list->clear();
}

void AddCentroid(int, const float* position, int count, const int32_t* atoms) {
    std::vector<CentroidRecord>* list = CurrentList();
    GlWindow* w = ViewerGlWindow();
    if (!list || !w || !position)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    CentroidRecord r;
    r.position = {position[0], position[1], position[2]};
    for (int k = 0; k < count && atoms; ++k) {
        const int a = atoms[k] - 1;
        r.ringAtoms.push_back(a);
        if (a < 0 || a >= static_cast<int>(m.atoms.size()))
            continue;
        if (!r.label.empty())
            r.label += ",";
        r.label += StripBlanks(m.atoms[static_cast<std::size_t>(a)].name);
    }
    if (r.label.size() > 39)
        r.label.resize(39);
    list->push_back(std::move(r));
}

void EndCentroids() {
    GlWindow* w = ViewerGlWindow();
    if (!w || !CurrentModelLoaded())
        return;
    FillCentroidsList();
    RefreshView(*w, false);
    RedrawViewer(*w);
}

void ProjectCentroids(GlWindow& w) {
    const double s = w.viewSize;
    CentroidRadius = s != 0 ? 1.0 / s : 0.0;
    for (int m = 0; m < w.modelCount && m < 5; ++m)
        for (CentroidRecord& r : ViewerCentroids[static_cast<std::size_t>(m)])
            for (std::size_t c = 0; c < 3; ++c) {
                const double p = w.orthMatrix[3 * c] * r.position[0] + w.orthMatrix[3 * c + 1] * r.position[1] +
                                 w.orthMatrix[3 * c + 2] * r.position[2];
                r.scenePosition[c] = static_cast<float>(s != 0 ? 2 / s * (p + w.viewShift[c]) - 1 : p);
            }
}

void DrawCentroids(GlWindow& w) {
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    for (int m = 0; m < w.modelCount && m < 5; ++m)
        for (const CentroidRecord& r : ViewerCentroids[static_cast<std::size_t>(m)]) {
            if (!r.shown)
                continue;
            DrawCentroidMarker(r);
            if (r.highlighted)
                DrawCentroidHighlight(r, w);
            if (r.labelShown)
                DrawCentroidLabel(r, ViewerModels[static_cast<std::size_t>(m)], w);
        }
}

GtkWidget* CentroidsWindow() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "win_centroids")) : nullptr;
}

void FillCentroidsList() {
    GtkWidget* window = CentroidsWindow();
    if (!window)
        return;
    GtkWidget* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "list_centroids"));
    if (!box)
        return;
    DestroyChildren(box);
    std::vector<CentroidRecord>* list = CurrentList();
    if (!list || list->empty() || !CurrentModelLoaded())
        return;
    GtkWidget* rows = gtk_vbox_new(FALSE, 0);
    GtkSizeGroup* groups[6];
    for (GtkSizeGroup*& g : groups)
        g = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    static const char* const headers[6] = {"Number", "Show", "Label", "Show label", "Colour", "Transparency"};
    GtkWidget* header = gtk_hbox_new(FALSE, 0);
    for (int k = 0; k < 6; ++k) {
        GtkWidget* l = gtk_label_new(headers[k]);
        gtk_size_group_add_widget(groups[k], l);
        gtk_box_pack_start(GTK_BOX(header), l, TRUE, TRUE, 6);
    }
    gtk_box_pack_start(GTK_BOX(rows), header, FALSE, FALSE, 4);
    for (std::size_t i = 0; i < list->size(); ++i) {
        const CentroidRecord& r = (*list)[i];
        const int index = static_cast<int>(i);
        auto keep = [&](const char* key, GtkWidget* widget) {
            g_object_set_data(G_OBJECT(window), (key + std::to_string(i)).c_str(), widget);
        };
        GtkWidget* event = gtk_event_box_new();
        gtk_widget_set_name(event, "myebox");
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(event), TRUE);
        gtk_widget_add_events(event, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(event, "button_press_event", G_CALLBACK(OnRowPressed), GINT_TO_POINTER(index));
        keep("eventbox", event);
        GtkWidget* row = gtk_hbox_new(FALSE, 0);
        char number[16];
        std::snprintf(number, sizeof number, "%2d", index + 1);
        GtkWidget* cells[6];
        cells[0] = gtk_label_new(number);
        cells[1] = gtk_check_button_new();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cells[1]), r.shown);
        g_signal_connect(cells[1], "toggled", G_CALLBACK(OnShowToggled), GINT_TO_POINTER(index));
        keep("visible", cells[1]);
        cells[2] = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(cells[2]), 40);
        gtk_entry_set_text(GTK_ENTRY(cells[2]), r.label.c_str());
        g_signal_connect(cells[2], "activate", G_CALLBACK(OnLabelEdited), GINT_TO_POINTER(index));
        keep("label", cells[2]);
        cells[3] = gtk_check_button_new();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cells[3]), r.labelShown);
        g_signal_connect(cells[3], "toggled", G_CALLBACK(OnLabelShowToggled), GINT_TO_POINTER(index));
        keep("showlab", cells[3]);
        const GdkColor colour{0, static_cast<guint16>(r.colour[0] * 65535.0f + 0.5f),
                              static_cast<guint16>(r.colour[1] * 65535.0f + 0.5f),
                              static_cast<guint16>(r.colour[2] * 65535.0f + 0.5f)};
        cells[4] = gtk_color_button_new_with_color(&colour);
        gtk_color_button_set_use_alpha(GTK_COLOR_BUTTON(cells[4]), TRUE);
        gtk_color_button_set_alpha(GTK_COLOR_BUTTON(cells[4]), static_cast<guint16>(r.colour[3] * 65535.0f + 0.5f));
        gtk_color_button_set_title(GTK_COLOR_BUTTON(cells[4]), "Pick a color to be used for polyhedra");
        gtk_widget_set_size_request(cells[4], 22, 22);
        g_signal_connect(cells[4], "notify::color", G_CALLBACK(OnColourSet), GINT_TO_POINTER(index));
        keep("colore", cells[4]);
        cells[5] = gtk_hscale_new_with_range(0, 100, 1);
        gtk_scale_set_digits(GTK_SCALE(cells[5]), 0);
        gtk_scale_set_value_pos(GTK_SCALE(cells[5]), GTK_POS_BOTTOM);
        gtk_range_set_value(GTK_RANGE(cells[5]), r.transparency);
        const gulong handler = g_signal_connect(cells[5], "value-changed", G_CALLBACK(OnTransparencyChanged),
                                                GINT_TO_POINTER(index));
        g_object_set_data(G_OBJECT(cells[5]), "hnd", GSIZE_TO_POINTER(handler));
        keep("Transparency", cells[5]);
        for (int k = 0; k < 6; ++k) {
            gtk_size_group_add_widget(groups[k], cells[k]);
            gtk_box_pack_start(GTK_BOX(row), cells[k], k != 4, k != 4, 6);
        }
        gtk_container_add(GTK_CONTAINER(event), row);
        gtk_widget_set_state(event, r.highlighted ? GTK_STATE_SELECTED : GTK_STATE_NORMAL);
        gtk_box_pack_start(GTK_BOX(rows), event, FALSE, FALSE, 4);
    }
    for (GtkSizeGroup* g : groups)
        g_object_unref(g);
    gtk_box_pack_start(GTK_BOX(box), rows, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
}

void PressCentroidRow(int i) {
    std::vector<CentroidRecord>* list = CurrentList();
    if (!RowRecord(i) || !list)
        return;
    CentroidRecord& r = (*list)[static_cast<std::size_t>(i)];
    if (r.highlighted) {
        r.highlighted = false;
        if (GtkWidget* row = RowWidget("eventbox", i))
            gtk_widget_set_state(row, GTK_STATE_NORMAL);
    } else {
        for (std::size_t k = 0; k < list->size(); ++k) {
            (*list)[k].highlighted = static_cast<int>(k) == i;
            if (GtkWidget* row = RowWidget("eventbox", static_cast<int>(k)))
                gtk_widget_set_state(row, static_cast<int>(k) == i ? GTK_STATE_SELECTED : GTK_STATE_NORMAL);
        }
    }
    RedrawCurrent();
}

void OnCentroids(GtkAction*, gpointer) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer || !CurrentModelLoaded())
        return;
    if (GtkWidget* open = CentroidsWindow())
        gtk_widget_destroy(open);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Centroids");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_widget_set_size_request(dialog, 780, -1);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    g_object_set_data(G_OBJECT(viewer), "win_centroids", dialog);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, -1, 300);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scroll, TRUE, TRUE, 0);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), box);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroll))), GTK_SHADOW_NONE);
    g_object_set_data(G_OBJECT(dialog), "list_centroids", box);
    GtkWidget* find = NewImageButton("_Find Centroids", "find3.png");
    GtkWidget* close = NewImageButton("    _Close", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), find, 1);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), close, 0);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_object_set_data(G_OBJECT(dialog), "find_b", find);
    g_object_set_data(G_OBJECT(dialog), "close_b", close);
    g_signal_connect(find, "clicked", G_CALLBACK(OnFindCentroids), nullptr);
    g_signal_connect(close, "clicked", G_CALLBACK(OnCentroidsClose), dialog);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnCentroidsDelete), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnCentroidsDestroyed), nullptr);
    gtk_widget_show_all(dialog);
    FillCentroidsList();
}

} // namespace vek
