#include "gui/viewer/MapSurfaces.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/MapViewerEntries.h"
#include "core/run/RunMessages.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerMaps.h"
#include "gui/toolkit/ColourWidgets.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/viewer/PreferencesWindow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vek {

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

std::string Key(const char* prefix, int n) { return prefix + std::to_string(n); }

GtkWidget* Find(GtkWidget* settings, const std::string& key) {
    return settings ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(settings), key.c_str())) : nullptr;
}

void Refresh() {
    if (GlWindow* w = ViewerGlWindow()) {
        RefreshView(*w, false);
        RedrawViewer(*w);
    }
}

// The window's cell and scene as the map records see them.
void SyncMapScene(GlWindow& w) {
    ViewerMapSet& s = ViewerMaps;
    for (std::size_t a = 0; a < 3; ++a) s.cellLengths[a] = w.cell[a];
    for (std::size_t k = 0; k < 9; ++k) s.cellToCartesian[k] = w.orthMatrix[k];
    s.sceneScale = w.viewSize;
    for (std::size_t a = 0; a < 3; ++a) s.sceneOffset[a] = w.viewShift[a];
    s.modelCount = 0; // model surfaces are drawn with their models
}

void FillMeshArrays(const MarchingCubes& mc, std::vector<double>& positions, std::vector<double>& normals) {
    positions.clear();
    normals.clear();
    for (int t = 0; t < mc.triangleCount; ++t)
        for (int v : mc.triangles[U(t)].v) {
            // A triangle naming a missing vertex is left out.
            if (v < 0 || v >= mc.vertexCount) {
                positions.resize(positions.size() - positions.size() % 9);
                normals.resize(positions.size());
                break;
            }
            const MeshVertex& p = mc.vertices[U(v)];
            positions.insert(positions.end(), {p.x, p.y, p.z});
            normals.insert(normals.end(), {p.nx, p.ny, p.nz});
        }
}

void DrawMapMesh(const ViewerMap& map, GlWindow& w) {
    if (!map.mesh || map.mesh->triangleCount == 0) return;
    std::vector<double> positions, normals;
    FillMeshArrays(*map.mesh, positions, normals);
    GLenum primitive = GL_TRIANGLES;
    if (map.style == 1 || map.style == 2) {
        glEnable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const float rgba[4] = {map.colour[0], map.colour[1], map.colour[2], map.style == 2 ? 0.6f : 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
        glColor4fv(rgba);
        if (map.style == 2) glDepthMask(GL_FALSE);
    } else {
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(0.5f, -0.1f);
        glLineWidth(1.5f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        float rgb[3] = {map.colour[0], map.colour[1], map.colour[2]};
        if (w.stereoOn) AnaglyphColour(rgb);
        glColor3fv(rgb);
        glDisable(GL_LIGHTING);
        glDisable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (map.style == 3) primitive = GL_POINTS;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_DOUBLE, 0, positions.data());
    glNormalPointer(GL_DOUBLE, 0, normals.data());
    glDrawArrays(primitive, 0, static_cast<GLsizei>(positions.size() / 3));
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glLineWidth(1.0f);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

// The viewer's "Sigma" scale, when the window has one.
GtkWidget* SigmaScale() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "Sigma")) : nullptr;
}

void SetScaleBlocked(GtkWidget* scale, double value) {
    const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(scale), keys::Handler)));
    if (id) g_signal_handler_block(scale, id);
    gtk_range_set_value(GTK_RANGE(scale), value);
    if (id) g_signal_handler_unblock(scale, id);
}

void SyncSigmaScale(GtkWidget* settings, int i) {
    GtkWidget* spin = Find(settings, Key("sigma", i));
    GtkWidget* scale = SigmaScale();
    if (spin && scale) SetScaleBlocked(scale, gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)));
}

void SyncActiveSigmaSpin(GtkWidget* settings) {
    const int a = ViewerMaps.activeMap;
    if (a < 0 || a >= ViewerMaps.mapCount || a >= 5) return;
    GtkWidget* spin = Find(settings, Key("sigma", a));
    if (!spin) return;
    const ViewerMap& m = ViewerMaps.maps[U(a)];
    const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(spin), keys::Handler)));
    if (id) g_signal_handler_block(spin, id);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), m.sigma != 0 ? m.level / m.sigma : m.level);
    if (id) g_signal_handler_unblock(spin, id);
}

// The scale sets the level of the active map (both parts of a difference
// map) and rebuilds only its meshes, the view kept.
void OnSigmaScaleChanged(GtkRange* scale, gpointer) {
    ViewerMapSet& s = ViewerMaps;
    const int a = s.activeMap;
    if (a < 0 || a >= s.mapCount || a >= 5) return;
    const float v = static_cast<float>(gtk_range_get_value(scale));
    ViewerMap& m = s.maps[U(a)];
    m.level = v * m.sigma;
    ViewerMap& negative = s.maps[U(a + 5)];
    const bool both = m.kind == 2 && negative.inUse;
    if (both) negative.level = v * negative.sigma;
    if (GtkWidget* settings = PreferencesWindow()) SyncActiveSigmaSpin(settings);
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    SyncMapScene(*w);
    s.sceneFitted = 1;
    RebuildMapMesh(s, m, false);
    if (both) RebuildMapMesh(s, negative, false);
    RedrawViewer(*w);
}

// ---- the Maps page ----

struct SavedMap {
    bool visible = true;
    float level = 0;
    int style = 0;
    std::array<float, 4> colour{};
};
std::array<SavedMap, 10> SavedMaps;
int SavedActiveMap = 0;

void BlockRow(GtkWidget* settings, int i, bool block) {
    auto one = [&](const std::string& key) {
        GtkWidget* widget = Find(settings, key);
        if (!widget) return;
        const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), keys::Handler)));
        if (id == 0) return;
        if (block) g_signal_handler_block(widget, id);
        else g_signal_handler_unblock(widget, id);
    };
    one(Key("vischeckm", i));
    one(Key("actcheckm", i));
    one(Key("sigma", i));
    for (int p = 0; p < std::min(ViewerMaps.maps[U(i)].kind, 2); ++p) {
        one(Key("colorm", i + 5 * p));
        one(Key("wire", i + 5 * p));
    }
}

void OnMapVisibleToggled(GtkToggleButton* button, gpointer data) {
    const int i = GPOINTER_TO_INT(data);
    if (i < 0 || i >= 5 || ViewerMaps.maps[U(i)].kind == 3) return;
    const bool on = gtk_toggle_button_get_active(button);
    for (int p = 0; p < std::min(ViewerMaps.maps[U(i)].kind, 2); ++p) ViewerMaps.maps[U(i + 5 * p)].visible = on;
    Refresh();
}

void OnActiveMapToggled(GtkToggleButton* button, gpointer data) {
    const int i = GPOINTER_TO_INT(data);
    if (i < 0 || i >= ViewerMaps.mapCount || ViewerMaps.maps[U(i)].kind == 3 || !gtk_toggle_button_get_active(button)) return;
    ViewerMaps.activeMap = i;
    SyncSigmaScale(gtk_widget_get_toplevel(GTK_WIDGET(button)), i);
    Refresh();
}

void OnMapSigmaChanged(GtkSpinButton* spin, gpointer data) {
    const int i = GPOINTER_TO_INT(data);
    if (i < 0 || i >= 5 || ViewerMaps.maps[U(i)].kind == 3) return;
    const double v = gtk_spin_button_get_value(spin);
    SetMapLevelInSigma(ViewerMaps, i, static_cast<float>(v));
    if (i == ViewerMaps.activeMap)
        if (GtkWidget* scale = SigmaScale()) SetScaleBlocked(scale, v);
    Refresh();
}

void OnMapColourSet(GtkColorButton* button, gpointer data) {
    const int r = GPOINTER_TO_INT(data);
    if (r < 0 || r >= 10) return;
    GdkColor c;
    gtk_color_button_get_color(button, &c);
    ViewerMaps.maps[U(r)].colour = {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, 1.0f};
    Refresh();
}

void OnMapStyleChanged(GtkWidget* combo, int item) {
    const int r = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(combo), "whichMap"));
    if (r < 0 || r >= 10 || item < 0) return;
    ViewerMaps.maps[U(r)].style = item;
    Refresh();
}

void Store(GtkWidget* settings, const std::string& key, GtkWidget* widget, gulong handler) {
    g_object_set_data(G_OBJECT(settings), key.c_str(), widget);
    g_object_set_data(G_OBJECT(widget), keys::Handler, GSIZE_TO_POINTER(handler));
}

GtkWidget* NewSigmaSpin(GtkWidget* settings, const std::string& key) {
    GtkWidget* align = gtk_alignment_new(0.1f, 0.5f, 0, 0);
    GtkWidget* box = gtk_hbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 2);
    gtk_container_add(GTK_CONTAINER(align), box);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Sigma: "), FALSE, FALSE, 0);
    GtkWidget* inner = gtk_alignment_new(0.1f, 0.5f, 0, 0);
    gtk_alignment_set_padding(GTK_ALIGNMENT(inner), 2, 2, 2, 2);
    GtkWidget* spin = gtk_spin_button_new_with_range(0.0001, 20, 0.1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 4);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1.0);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 7);
    gtk_container_add(GTK_CONTAINER(inner), spin);
    gtk_box_pack_start(GTK_BOX(box), inner, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(align), "sigma", spin);
    g_object_set_data(G_OBJECT(settings), key.c_str(), spin);
    return align;
}

void BuildMapRow(int i, GtkWidget* settings, GtkWidget* box, bool block) {
    const ViewerMap& map = ViewerMaps.maps[U(i)];
    FrameStyle style;
    style.shadow = GTK_SHADOW_NONE;
    style.top = 6, style.bottom = 6, style.left = 15, style.right = 6;
    GtkWidget* frame = NewStyledFrame(nullptr, style);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 2);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    GtkWidget* table = gtk_table_new(2, 5, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_container_add(GTK_CONTAINER(g_object_get_data(G_OBJECT(frame), keys::Align)), table);

    const std::string title = "Visualize Map: " + map.name;
    GtkWidget* visible = gtk_check_button_new_with_label(title.c_str());
    gtk_misc_set_alignment(GTK_MISC(gtk_bin_get_child(GTK_BIN(visible))), 0, 0.5f);
    gtk_frame_set_label_widget(GTK_FRAME(frame), visible);

    auto* group = static_cast<GSList*>(g_object_get_data(G_OBJECT(settings), "radio_group"));
    GtkWidget* active = gtk_radio_button_new_with_mnemonic(group, "_Active");
    g_object_set_data(G_OBJECT(settings), "radio_group", gtk_radio_button_get_group(GTK_RADIO_BUTTON(active)));
    gtk_table_attach(GTK_TABLE(table), active, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
    Store(settings, Key("actcheckm", i), active, g_signal_connect(active, "toggled", G_CALLBACK(OnActiveMapToggled), GINT_TO_POINTER(i)));

    g_signal_connect(visible, "toggled", G_CALLBACK(SensitiveWhenActive), table);
    g_signal_connect(visible, "toggled", G_CALLBACK(SensitiveWhenActive), active);
    Store(settings, Key("vischeckm", i), visible,
          g_signal_connect_after(visible, "toggled", G_CALLBACK(OnMapVisibleToggled), GINT_TO_POINTER(i)));

    GtkWidget* sigma = NewSigmaSpin(settings, Key("sigma", i));
    gtk_container_set_border_width(GTK_CONTAINER(sigma), 4);
    gtk_table_attach(GTK_TABLE(table), sigma, 1, 2, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
    GtkWidget* spin = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(sigma), "sigma"));
    Store(settings, Key("sigma", i), spin, g_signal_connect(spin, "value-changed", G_CALLBACK(OnMapSigmaChanged), GINT_TO_POINTER(i)));

    const int parts = std::min(map.kind, 2);
    for (int p = 0; p < parts; ++p) {
        const int r = i + 5 * p;
        const std::string label = std::string("Style") + (parts == 2 ? (p == 0 ? " (positive)" : " (negative)") : "");
        GtkWidget* text = gtk_label_new(label.c_str());
        gtk_misc_set_alignment(GTK_MISC(text), 0, 0.5f);
        gtk_table_attach(GTK_TABLE(table), text, 2, 3, U(p), U(p + 1), GTK_FILL, GTK_FILL, 0, 0);
        GtkWidget* combo = NewTextCombo({"Wireframe", "Fill", "Transparent"}, OnMapStyleChanged, ViewerMaps.maps[U(r)].style);
        g_object_set_data(G_OBJECT(combo), "whichMap", GINT_TO_POINTER(r));
        g_object_set_data(G_OBJECT(settings), Key("wire", r).c_str(), combo);
        GtkWidget* a1 = gtk_alignment_new(0, 0.5f, 0, 0);
        gtk_container_add(GTK_CONTAINER(a1), combo);
        gtk_table_attach(GTK_TABLE(table), a1, 3, 4, U(p), U(p + 1), GTK_FILL, GTK_FILL, 0, 0);
        const float white[3] = {1, 1, 1};
        GtkWidget* colour = NewColourButton(white, "Pick a color to be used for draw map");
        GtkWidget* a2 = gtk_alignment_new(0, 0.5f, 0, 0);
        gtk_container_add(GTK_CONTAINER(a2), colour);
        gtk_table_attach(GTK_TABLE(table), a2, 4, 5, U(p), U(p + 1), GTK_FILL, GTK_FILL, 0, 0);
        Store(settings, Key("colorm", r), colour, g_signal_connect(colour, "color-set", G_CALLBACK(OnMapColourSet), GINT_TO_POINTER(r)));
    }
    gtk_widget_show_all(frame);
    if (block) BlockRow(settings, i, true);
    FillMapRowWidgets(settings, i);
    if (block) BlockRow(settings, i, false);
}

} // namespace

void FillMapRowWidgets(GtkWidget* settings, int i) {
    if (i < 0 || i >= 5) return;
    const ViewerMap& map = ViewerMaps.maps[U(i)];
    if (GtkWidget* b = Find(settings, Key("vischeckm", i))) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), map.visible);
    if (GtkWidget* b = Find(settings, Key("actcheckm", i))) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), i == ViewerMaps.activeMap);
    if (GtkWidget* s = Find(settings, Key("sigma", i))) {
        gtk_spin_button_set_range(GTK_SPIN_BUTTON(s), 0.0001, std::max(0.02f, map.peakRatio));
        // A map without spread shows its level as such.
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), map.sigma != 0 ? map.level / map.sigma : map.level);
    }
    for (int p = 0; p < std::min(map.kind, 2); ++p) {
        const ViewerMap& part = ViewerMaps.maps[U(i + 5 * p)];
        if (GtkWidget* c = Find(settings, Key("colorm", i + 5 * p))) {
            const float rgb[3] = {part.colour[0], part.colour[1], part.colour[2]};
            SetColourButtonColour(c, rgb);
        }
        if (GtkWidget* c = Find(settings, Key("wire", i + 5 * p)); c && part.style >= 0) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(c), -1);
            gtk_combo_box_set_active(GTK_COMBO_BOX(c), part.style);
        }
    }
}

void BuildMapsFrame(GtkWidget* settings, GtkWidget* parent, bool block) {
    FrameStyle style;
    style.shadow = GTK_SHADOW_NONE;
    style.top = 6, style.bottom = 6, style.left = 20, style.right = 6;
    GtkWidget* frame = NewStyledFrame(nullptr, style);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(g_object_get_data(G_OBJECT(frame), keys::Align)), box);
    g_object_set_data(G_OBJECT(settings), "frame_maps", box);
    g_object_set_data(G_OBJECT(settings), "radio_group", nullptr);
    for (int i = 0; i < ViewerMaps.mapCount && i < 5; ++i)
        if (ViewerMaps.maps[U(i)].kind != 3) BuildMapRow(i, settings, box, block);
    gtk_widget_show_all(frame);
}

void AddMapToSettings(GtkWidget* settings) {
    if (!settings) return;
    if (GtkWidget* box = Find(settings, "frame_maps")) {
        const int i = ViewerMaps.mapCount - 1;
        if (i >= 0 && i < 5) BuildMapRow(i, settings, box, false);
    } else if (GtkWidget* maps = Find(settings, "box_maps")) {
        BuildMapsFrame(settings, maps, false);
    }
}

void RebuildMapRows(GtkWidget* settings) {
    GtkWidget* box = Find(settings, "frame_maps");
    if (!box) return;
    ClearContainer(box);
    g_object_set_data(G_OBJECT(settings), "radio_group", nullptr);
    for (int i = 0; i < ViewerMaps.mapCount && i < 5; ++i)
        if (ViewerMaps.maps[U(i)].kind != 3) BuildMapRow(i, settings, box, false);
}

void SaveMapSettings() {
    for (std::size_t r = 0; r < 10; ++r) {
        const ViewerMap& m = ViewerMaps.maps[r];
        SavedMaps[r] = {m.visible, m.level, m.style, m.colour};
    }
    SavedActiveMap = ViewerMaps.activeMap;
}

void RestoreMapSettings() {
    for (std::size_t r = 0; r < 10; ++r) {
        ViewerMap& m = ViewerMaps.maps[r];
        m.visible = SavedMaps[r].visible;
        m.level = SavedMaps[r].level;
        m.style = SavedMaps[r].style;
        m.colour = SavedMaps[r].colour;
    }
    ViewerMaps.activeMap = SavedActiveMap;
    const ViewerMap& m = ViewerMaps.maps[U(std::clamp(SavedActiveMap, 0, 4))];
    if (GtkWidget* scale = SigmaScale(); scale && m.inUse) SetScaleBlocked(scale, m.sigma != 0 ? m.level / m.sigma : m.level);
}

// ---- the scene ----

void RefreshMapSurfaces(GlWindow& w) {
    ViewerMapSet& s = ViewerMaps;
    if (s.mapCount == 0) return;
    SyncMapScene(w);
    s.fillUnitCell = false;
    // A model fitted the view; alone, the maps fit it to their box.
    s.sceneFitted = w.fitState != 0 ? 1 : 0;
    s.FitSceneToBox = [&w](const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
        FitSceneToPoints(w, lo, hi);
        SyncMapScene(w);
    };
    s.FitSceneToCell = nullptr;
    UpdateMapBoxes(s);
    RebuildMapSurfaces(s);
    s.FitSceneToBox = nullptr;
}

void DrawMapSurfaces(GlWindow& w) {
    for (int i = 0; i < ViewerMaps.mapCount && i < 5; ++i) {
        const ViewerMap& m = ViewerMaps.maps[U(i)];
        if (!m.inUse || !m.visible) continue;
        DrawMapMesh(m, w);
        if (m.kind > 1) DrawMapMesh(ViewerMaps.maps[U(i + 5)], w);
    }
}

int ShowMapInViewerWindow(int mode, int difference) {
    if (!ViewerIsVisible()) OpenViewerWindow();
    if (mode != 1) return 0;
    const Grid3& map = Mappa.MapCurrent;
    if (!map.allocated() || map.size() == 0) {
        ShowRunMessage("Info", "No map to show in the viewer.", 1);
        return -1;
    }
    GlWindow* w = ViewerGlWindow();
    if (w) {
        for (int k = 0; k < 6; ++k) w->cell[U(k)] = CrystalData.cell(k + 1);
        SetCellCorners(*w);
        SyncMapScene(*w);
    } else {
        for (std::size_t a = 0; a < 3; ++a) ViewerMaps.cellLengths[a] = CrystalData.cell(static_cast<int>(a) + 1);
    }
    const std::array<int, 3> grid{static_cast<int>(map.extent(1)), static_cast<int>(map.extent(2)), static_cast<int>(map.extent(3))};
    const int replaced = LoadViewerMap(ViewerMaps, "mappa", 1, 1, grid, ReflectionCounts.nrefl, ReflectionCounts.ResolutionLimit,
                                       difference == 1 ? 2 : 1,
                                       nullptr, CurrentMapValues());
    if (replaced < 0) return -1;
    if (GtkWidget* scale = SigmaScale()) {
        const ViewerMap& m = ViewerMaps.maps[U(ViewerMaps.activeMap)];
        if (GtkWidget* box = gtk_widget_get_parent(scale)) gtk_widget_set_sensitive(box, TRUE);
        gtk_scale_set_digits(GTK_SCALE(scale), 2);
        gtk_range_set_range(GTK_RANGE(scale), 0.0001, std::max(0.2f, m.peakRatio));
        gtk_range_set_value(GTK_RANGE(scale), 1.5);
    }
    if (GtkWidget* settings = PreferencesWindow()) {
        if (replaced == 1) RebuildMapRows(settings);
        else AddMapToSettings(settings);
    }
    if (w) {
        RefreshView(*w, false);
        RedrawViewer(*w);
    }
    return 0;
}

void AddSigmaScale(GtkWidget* window, GtkWidget* toolbar) {
    GtkToolItem* item = gtk_tool_item_new();
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* scale = gtk_vscale_new_with_range(0.0001, 0.2, 0.01);
    gtk_range_set_inverted(GTK_RANGE(scale), TRUE);
    gtk_widget_set_size_request(scale, -1, 120);
    gtk_box_pack_start(GTK_BOX(box), scale, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_set_sensitive(box, FALSE);
    gtk_toolbar_insert(GTK_TOOLBAR(toolbar), item, -1);
    gtk_widget_show_all(GTK_WIDGET(item));
    g_object_set_data(G_OBJECT(window), "box_Sigma", box);
    g_object_set_data(G_OBJECT(window), "Sigma", scale);
    g_object_set_data(G_OBJECT(scale), keys::Handler,
                      GSIZE_TO_POINTER(g_signal_connect(scale, "value-changed", G_CALLBACK(OnSigmaScaleChanged), nullptr)));
}

void InstallViewerMaps() {
    InitViewerMaps(ViewerMaps);
    MapViewerEntries.ShowMapInViewer = ShowMapInViewerWindow;
}

} // namespace vek
