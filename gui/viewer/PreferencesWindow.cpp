#include "gui/viewer/PreferencesWindow.h"

#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/AntialiasingFrame.h"
#include "gui/viewer/BlobSurface.h"
#include "gui/viewer/DisplaySettings.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/MapSurfaces.h"
#include "core/viewer/ViewerMaps.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/workbench/ProgramConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vek {

namespace {

struct PageEntry {
    const char* label;
    const char* icon;
};
// The pages in notebook order; "Models " and "Maps " end in one blank.
constexpr PageEntry kPages[9] = {{"Models ", "model_settings_48"},
                                 {"Maps ", "map_settings_48"},
                                 {"Atoms", "ats_48"},
                                 {"Bonds", "bonds_48"},
                                 {"Polyhedra", "pol_48"},
                                 {"Drawing Options", "drawing_48"},
                                 {"Display Options", "display_48"},
                                 {"Lighting", "light_48"},
                                 {"Advanced", "adv_48"}};
constexpr int kPolyhedraPage = 4;

// The grid line styles in combo order and their stipple patterns.
constexpr const char* kLineStyles[4] = {"Continuous", "Dashed    ", "Dotted    ", "Dash/Dot  "};
constexpr int kLineStipple[4] = {0, 255, 257, 7239};

// Controls are being set from the viewer: their handlers change nothing.
bool Syncing = false;

GtkWidget* Control(const char* key) {
    GtkWidget* d = PreferencesWindow();
    return d ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d), key)) : nullptr;
}

void Keep(GtkWidget* dialog, const char* key, GtkWidget* w) {
    g_object_set_data(G_OBJECT(dialog), key, w);
}

bool Checked(const char* key) {
    GtkWidget* c = Control(key);
    return c && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c));
}

void FollowCheck(const char* check, const char* dependent) {
    if (GtkWidget* d = Control(dependent))
        gtk_widget_set_sensitive(d, Checked(check));
}

void Redraw() {
    if (GlWindow* w = ViewerGlWindow())
        RedrawViewer(*w);
}

// The check buttons of the two option pages, by kind.
enum ToggleKind {
    CellAxes = 1,
    CellEdges = 2,
    Clip = 3,
    Fog = 4,
    Grid = 8,
    Perspective = 10,
    Orthographic = 11
};

void OnDisplayToggle(GtkToggleButton* button, gpointer kind) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    const bool on = gtk_toggle_button_get_active(button);
    switch (GPOINTER_TO_INT(kind)) {
    case CellAxes:
        w->showInset = on ? 1 : 0;
        break;
    case CellEdges:
        if (w->showCell != on) {
            w->showCell = on;
            SetToggleState(ViewerAction("View Cell Edges"), on, true);
            RefreshView(*w, true);
        }
        FollowCheck("cellcheck", "cellcolor");
        break;
    case Clip:
        SetClipping(on, false);
        FollowCheck("clipcheck", "clipspin");
        break;
    case Fog:
        w->fogOn = on;
        FollowCheck("fogcheck", "fogspin");
        break;
    case Grid:
        w->showGrid = on;
        FollowCheck("ifgrid", "grid_box");
        break;
    case Perspective:
        if (on)
            w->orthographic = false;
        break;
    case Orthographic:
        if (on)
            w->orthographic = true;
        break;
    default:
        return;
    }
    Redraw();
}

void OnSpinChanged(GtkSpinButton* spin, gpointer kind) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    const double v = gtk_spin_button_get_value(spin);
    switch (GPOINTER_TO_INT(kind)) {
    case Clip:
        if (w->clipOn)
            w->slabDepth = v;
        break;
    case Fog:
        w->fogDensity = static_cast<float>(v);
        break;
    case Grid:
        w->gridDivisions = gtk_spin_button_get_value_as_int(spin);
        break;
    default:
        return;
    }
    Redraw();
}

void OnGridLineStyleChanged(GtkComboBox* combo, gpointer) {
    GlWindow* w = ViewerGlWindow();
    const int k = gtk_combo_box_get_active(combo);
    if (Syncing || !w || k < 0 || k > 3)
        return;
    w->gridStipple = kLineStipple[k];
    Redraw();
}

GtkWidget* NewSpin(double low, double high, double step, int digits, double value) {
    GtkWidget* spin = gtk_spin_button_new_with_range(low, high, step);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), static_cast<guint>(digits));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
    return spin;
}

GtkWidget* NewCheck(GtkWidget* dialog, const char* key, const char* label, int kind) {
    GtkWidget* check = gtk_check_button_new_with_mnemonic(label);
    g_signal_connect(check, "toggled", G_CALLBACK(OnDisplayToggle), GINT_TO_POINTER(kind));
    Keep(dialog, key, check);
    return check;
}

void BuildDrawingOptionsPage(GtkWidget* page, GtkWidget* dialog) {
    // The grid: its divisions and line style, usable while it is shown.
    GtkWidget* gridFrame = gtk_frame_new(nullptr);
    gtk_frame_set_label_widget(GTK_FRAME(gridFrame), NewCheck(dialog, "ifgrid", "View Grid", Grid));
    GtkWidget* gridBox = gtk_hbox_new(TRUE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(gridBox), 4);
    GtkWidget* divisions = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(divisions), gtk_label_new("Nr. of grid divisions: "), FALSE, FALSE,
                       2);
    GtkWidget* spin = NewSpin(1, 40, 1, 0, 5);
    g_signal_connect(spin, "value-changed", G_CALLBACK(OnSpinChanged), GINT_TO_POINTER(Grid));
    gtk_box_pack_start(GTK_BOX(divisions), spin, FALSE, FALSE, 2);
    Keep(dialog, "grid_d", spin);
    gtk_box_pack_start(GTK_BOX(gridBox), divisions, TRUE, TRUE, 2);
    GtkWidget* style = gtk_hbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(style), gtk_label_new("Line style: "), FALSE, FALSE, 2);
    GtkWidget* combo = gtk_combo_box_new_text();
    for (const char* s : kLineStyles)
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), s);
    g_signal_connect(combo, "changed", G_CALLBACK(OnGridLineStyleChanged), nullptr);
    gtk_box_pack_start(GTK_BOX(style), combo, FALSE, FALSE, 2);
    Keep(dialog, "line_s", combo);
    gtk_box_pack_start(GTK_BOX(gridBox), style, TRUE, TRUE, 2);
    gtk_container_add(GTK_CONTAINER(gridFrame), gridBox);
    gtk_widget_set_sensitive(gridBox, FALSE);
    Keep(dialog, "grid_box", gridBox);
    gtk_box_pack_start(GTK_BOX(page), gridFrame, TRUE, TRUE, 4);
    // The projection.
    GtkWidget* projection = NewFrameWithTitle("Projection type", nullptr, 1.2f, false);
    GtkWidget* radios = gtk_hbox_new(TRUE, 2);
    GtkWidget* perspective = gtk_radio_button_new_with_label(nullptr, "Perspective");
    GtkWidget* orthographic =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(perspective), "Orthographic");
    g_signal_connect(perspective, "toggled", G_CALLBACK(OnDisplayToggle),
                     GINT_TO_POINTER(Perspective));
    g_signal_connect(orthographic, "toggled", G_CALLBACK(OnDisplayToggle),
                     GINT_TO_POINTER(Orthographic));
    Keep(dialog, "Perspective", perspective);
    Keep(dialog, "Orthographic", orthographic);
    gtk_box_pack_start(GTK_BOX(radios), perspective, TRUE, TRUE, 2);
    gtk_box_pack_start(GTK_BOX(radios), orthographic, TRUE, TRUE, 2);
    gtk_container_add(GTK_CONTAINER(projection), radios);
    gtk_box_pack_start(GTK_BOX(page), projection, TRUE, TRUE, 4);
}

void BuildDisplayOptionsPage(GtkWidget* page, GtkWidget* dialog) {
    GtkWidget* table = gtk_table_new(4, 3, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 16);
    gtk_table_set_col_spacings(GTK_TABLE(table), 20);
    auto label = [&](const char* text, int row) {
        GtkWidget* l = gtk_label_new_with_mnemonic(text);
        gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
        gtk_table_attach(GTK_TABLE(table), l, 0, 1, static_cast<guint>(row),
                         static_cast<guint>(row + 1), GTK_FILL, GTK_FILL, 0, 0);
    };
    auto put = [&](GtkWidget* w, int column, int row) {
        gtk_table_attach(GTK_TABLE(table), w, static_cast<guint>(column),
                         static_cast<guint>(column + 1), static_cast<guint>(row),
                         static_cast<guint>(row + 1), GTK_FILL, GTK_FILL, 0, 0);
    };
    label("Cell Axes: ", 0);
    put(NewCheck(dialog, "axescheck", "Visible", CellAxes), 1, 0);
    label("Cell Edges: ", 1);
    put(NewCheck(dialog, "cellcheck", "Visible", CellEdges), 1, 1);
    // A check button and the spin it makes usable.
    auto checkAndSpin = [&](int row, const char* text, const char* check, const char* spinKey,
                            double high, double value, int kind) {
        label(text, row);
        put(NewCheck(dialog, check, "Enable", kind), 1, row);
        GtkWidget* spin = NewSpin(0, high, 0.05, 2, value);
        g_signal_connect(spin, "value-changed", G_CALLBACK(OnSpinChanged), GINT_TO_POINTER(kind));
        gtk_widget_set_sensitive(spin, FALSE);
        Keep(dialog, spinKey, spin);
        put(spin, 2, row);
    };
    checkAndSpin(2, "Clip: ", "clipcheck", "clipspin", 1, 1, Clip);
    checkAndSpin(3, "Fog: ", "fogcheck", "fogspin", 2, 0.3, Fog);
    GtkWidget* align = gtk_alignment_new(0, 0, 0, 0);
    gtk_container_add(GTK_CONTAINER(align), table);
    gtk_box_pack_start(GTK_BOX(page), align, TRUE, TRUE, 10);
}

// The Models page: one frame per loaded model with its display controls.
constexpr const char* kColourings[9] = {"by atom species",
                                        "by temperature (B fact.)",
                                        "by s.o.f.",
                                        "by symmetry operator",
                                        "monochromatic",
                                        "by residue",
                                        "by chain",
                                        "by secondary structure",
                                        "by position along chain"};

std::string Indexed(const char* key, int i) {
    return key + std::to_string(i);
}
std::string Prefixed(int i, const char* key) {
    return std::to_string(i) + key;
}

ViewerModel* PageModel(int i) {
    GlWindow* w = ViewerGlWindow();
    if (!w || i < 0 || i >= w->modelCount || i >= 5)
        return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(i)];
    return m.inUse ? &m : nullptr;
}

// The plot styles (positions in the full list of twelve) and colourings a
// model offers.
std::vector<int> OfferedStyles(const ViewerModel& m) {
    std::vector<int> styles;
    const bool residueStyles =
        (!m.traceBonds.empty() && m.hasSecondaryStructure) || m.residueCount > 0;
    for (int k = 0; k < 12; ++k) {
        if (k >= 7 && !residueStyles)
            break;
        if (k == 7 && !m.traceBonds.empty() && m.hasSecondaryStructure && m.backboneBonds.empty())
            continue;
        styles.push_back(k);
    }
    return styles;
}
std::vector<int> OfferedColourings(const ViewerModel& m) {
    std::vector<int> modes;
    for (int k = 0; k < (m.traceBonds.empty() ? 5 : 9); ++k)
        modes.push_back(k);
    return modes;
}

// A text combo of the offered entries; the full-list position of each
// entry is kept on the combo.
void FillOfferedCombo(GtkWidget* combo, const std::vector<int>& offered, const char* const* names,
                      int value) {
    GtkListStore* store = GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
    gtk_list_store_clear(store);
    auto* kept = new std::vector<int>(offered);
    g_object_set_data_full(G_OBJECT(combo), "offered", kept,
                           [](gpointer p) { delete static_cast<std::vector<int>*>(p); });
    int active = -1;
    for (std::size_t k = 0; k < offered.size(); ++k) {
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), names[offered[k]]);
        if (offered[k] == value)
            active = static_cast<int>(k);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
}

int ChosenEntry(GtkComboBox* combo) {
    const int k = gtk_combo_box_get_active(combo);
    const auto* offered =
        static_cast<const std::vector<int>*>(g_object_get_data(G_OBJECT(combo), "offered"));
    if (k < 0 || !offered || k >= static_cast<int>(offered->size()))
        return -1;
    return (*offered)[static_cast<std::size_t>(k)];
}

int ModelOf(gpointer widget) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "whichModel"));
}

void OnModelVisibleToggled(GtkToggleButton* b, gpointer) {
    ViewerModel* m = PageModel(ModelOf(b));
    if (Syncing || !m)
        return;
    m->shown = gtk_toggle_button_get_active(b);
    if (GtkWidget* box = Control(Indexed("model", ModelOf(b)).c_str()))
        gtk_widget_set_sensitive(box, m->shown);
    Redraw();
}

void OnPlotStyleChanged(GtkComboBox* combo, gpointer) {
    const int i = ModelOf(combo), style = ChosenEntry(combo);
    ViewerModel* m = PageModel(i);
    if (Syncing || !m || style < 0)
        return;
    m->style = style;
    GtkWidget* ligand = Control(Prefixed(i, "drawLigand").c_str());
    GtkWidget* ligandCombo = Control(Prefixed(i, "styleLigand").c_str());
    if (ligand) {
        if (style < 7)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ligand), FALSE);
        gtk_widget_set_sensitive(ligand, style >= 7);
    }
    if (ligandCombo)
        gtk_widget_set_sensitive(ligandCombo,
                                 style >= 7 && ligand &&
                                     gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ligand)));
    Redraw();
}

void OnColourModeChanged(GtkComboBox* combo, gpointer) {
    ViewerModel* m = PageModel(ModelOf(combo));
    const int mode = ChosenEntry(combo);
    if (Syncing || !m || mode < 0)
        return;
    m->colourMode = mode;
    Redraw();
}

// The ligands' own style: the chosen entry + 1 while "Draw ligand(s)" is
// on and usable, -1 otherwise.
void ApplyLigandDrawing(int i) {
    ViewerModel* m = PageModel(i);
    GtkWidget* check = Control(Prefixed(i, "drawLigand").c_str());
    GtkWidget* combo = Control(Prefixed(i, "styleLigand").c_str());
    if (!m || !check)
        return;
    if (!GTK_WIDGET_SENSITIVE(check)) {
        m->ligandStyle = -1;
        return;
    }
    const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    if (combo)
        gtk_widget_set_sensitive(combo, on);
    m->ligandStyle = on ? (combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) + 1 : 0) : -1;
    Redraw();
}

void OnDrawLigandToggled(GtkToggleButton* b, gpointer) {
    if (!Syncing)
        ApplyLigandDrawing(ModelOf(b));
}

void OnLigandStyleChanged(GtkComboBox* combo, gpointer) {
    ViewerModel* m = PageModel(ModelOf(combo));
    if (Syncing || !m)
        return;
    m->ligandStyle = gtk_combo_box_get_active(combo) + 1;
    Redraw();
}

void OnModelFlagToggled(GtkToggleButton* b, gpointer flag) {
    ViewerModel* m = PageModel(ModelOf(b));
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !m || !w)
        return;
    const bool on = gtk_toggle_button_get_active(b);
    switch (GPOINTER_TO_INT(flag)) {
    case 0:
        m->labelAll = on;
        break;
    case 1:
        m->showHydrogens = on;
        RefreshView(*w, false);
        break;
    case 2:
        m->showWaters = on;
        RefreshView(*w, false);
        break;
    default:
        return;
    }
    Redraw();
}

// The van der Waals surface of a model: shown or not, its colour, and a
// new radius factor or grid step rebuilding it at once.
void OnSurfaceToggled(GtkToggleButton* b, gpointer) {
    const int i = ModelOf(b);
    ViewerModel* m = PageModel(i);
    if (Syncing || !m)
        return;
    const bool on = gtk_toggle_button_get_active(b);
    m->surfaceShown = on;
    ModelSurfaces[static_cast<std::size_t>(i)].visible = on;
    if (GtkWidget* table = Control(Indexed("surfacetable", i).c_str()))
        gtk_widget_set_sensitive(table, on);
    Redraw();
}

void OnSurfaceColourSet(GtkColorButton* button, GParamSpec*, gpointer) {
    const int i = ModelOf(button);
    if (Syncing || !PageModel(i))
        return;
    GdkColor c;
    gtk_color_button_get_color(button, &c);
    ModelSurfaces[static_cast<std::size_t>(i)].colour = {c.red / 65535.0f, c.green / 65535.0f,
                                                         c.blue / 65535.0f, 1.0f};
    Redraw();
}

void RecomputeModelSurface(int i) {
    ViewerModel* m = PageModel(i);
    GlWindow* w = ViewerGlWindow();
    if (!m || !w)
        return;
    SurfaceObject& s = ModelSurfaces[static_cast<std::size_t>(i)];
    BuildBlobSurface(*m, *w, s.surfaceRadius, s.gridStep, i + 1);
    s.visible = true;
    RedrawViewer(*w);
}

void OnSurfaceSpinChanged(GtkSpinButton* spin, gpointer radius) {
    const int i = ModelOf(spin);
    if (Syncing || !PageModel(i))
        return;
    SurfaceObject& s = ModelSurfaces[static_cast<std::size_t>(i)];
    float& value = GPOINTER_TO_INT(radius) ? s.surfaceRadius : s.gridStep;
    const auto v = static_cast<float>(gtk_spin_button_get_value(spin));
    if (std::fabs(v - value) < 1e-6f)
        return;
    value = v;
    RecomputeModelSurface(i);
}

void BuildSurfaceFrame(GtkWidget* dialog, GtkWidget* box, int i) {
    auto tag = [&](GtkWidget* w, const std::string& key) {
        g_object_set_data(G_OBJECT(w), "whichModel", GINT_TO_POINTER(i));
        Keep(dialog, key.c_str(), w);
    };
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
    GtkWidget* check = gtk_check_button_new_with_mnemonic("Draw VanDerWaals Surface");
    gtk_frame_set_label_widget(GTK_FRAME(frame), check);
    tag(frame, Indexed("surface", i));
    tag(check, Indexed("surfacecheck", i));
    g_signal_connect_after(check, "toggled", G_CALLBACK(OnSurfaceToggled), nullptr);
    GtkWidget* table = gtk_table_new(2, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 16);
    gtk_table_set_col_spacings(GTK_TABLE(table), 2);
    gtk_container_set_border_width(GTK_CONTAINER(table), 6);
    tag(table, Indexed("surfacetable", i));
    GtkWidget* colour = gtk_color_button_new();
    gtk_color_button_set_title(GTK_COLOR_BUTTON(colour),
                               "Pick a color to be used for draw surface");
    tag(colour, Indexed("surfacecolor", i));
    g_signal_connect(colour, "notify::color", G_CALLBACK(OnSurfaceColourSet), nullptr);
    GtkWidget* colourBox = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(colourBox), gtk_label_new("Color "), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(colourBox), colour, FALSE, FALSE, 4);
    gtk_table_attach(GTK_TABLE(table), colourBox, 1, 2, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
    const struct {
        const char* label;
        const char* key;
        double low, high, step, value;
        int radius;
    } spins[] = {{"Surface radius ", "surfaceradius", 1.1, 5.0, 0.1, 1.2, 1},
                 {"Grid step ", "surfacestep", 0.1, 0.8, 0.01, 0.3, 0}};
    for (guint k = 0; k < 2; ++k) {
        GtkWidget* row = gtk_hbox_new(FALSE, 2);
        gtk_box_pack_start(GTK_BOX(row), gtk_label_new(spins[k].label), FALSE, FALSE, 0);
        GtkWidget* spin = NewSpin(spins[k].low, spins[k].high, spins[k].step, 2, spins[k].value);
        tag(spin, Indexed(spins[k].key, i));
        g_signal_connect(spin, "value-changed", G_CALLBACK(OnSurfaceSpinChanged),
                         GINT_TO_POINTER(spins[k].radius));
        gtk_box_pack_start(GTK_BOX(row), spin, FALSE, FALSE, 0);
        gtk_table_attach(GTK_TABLE(table), row, k, k + 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
    }
    gtk_widget_set_sensitive(table, FALSE);
    gtk_container_add(GTK_CONTAINER(frame), table);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 2);
}

void FillSurfaceWidgets(int i, const ViewerModel& m) {
    const SurfaceObject& s = ModelSurfaces[static_cast<std::size_t>(i)];
    if (GtkWidget* c = Control(Indexed("surfacecheck", i).c_str())) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), m.surfaceShown);
        gtk_widget_set_sensitive(c, !m.packed);
    }
    if (GtkWidget* t = Control(Indexed("surfacetable", i).c_str()))
        gtk_widget_set_sensitive(t, m.surfaceShown);
    if (GtkWidget* c = Control(Indexed("surfacecolor", i).c_str())) {
        GdkColor colour{0, static_cast<guint16>(s.colour[0] * 65535),
                        static_cast<guint16>(s.colour[1] * 65535),
                        static_cast<guint16>(s.colour[2] * 65535)};
        gtk_color_button_set_color(GTK_COLOR_BUTTON(c), &colour);
    }
    if (GtkWidget* c = Control(Indexed("surfaceradius", i).c_str()))
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(c), s.surfaceRadius);
    if (GtkWidget* c = Control(Indexed("surfacestep", i).c_str()))
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(c), s.gridStep);
}

void BuildModelDisplayFrame(GtkWidget* dialog, GtkWidget* box, int i) {
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(i)];
    auto tag = [&](GtkWidget* w, const std::string& key) {
        g_object_set_data(G_OBJECT(w), "whichModel", GINT_TO_POINTER(i));
        Keep(dialog, key.c_str(), w);
    };
    const std::string base = m.name.substr(m.name.find_last_of("/\\") + 1);
    char title[300];
    std::snprintf(title, sizeof title, "Visualize Model n. %d: %s", i + 1, base.c_str());
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* visible = gtk_check_button_new_with_label(title);
    gtk_frame_set_label_widget(GTK_FRAME(frame), visible);
    tag(visible, Indexed("vischeckmd", i));
    tag(frame, Indexed("modelname", i));
    g_signal_connect(visible, "toggled", G_CALLBACK(OnModelVisibleToggled), nullptr);
    GtkWidget* table = gtk_table_new(4, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_table_set_col_spacings(GTK_TABLE(table), 10);
    gtk_container_set_border_width(GTK_CONTAINER(table), 6);
    tag(table, Indexed("model", i));
    auto put = [&](GtkWidget* w, guint column, guint row) {
        gtk_table_attach(GTK_TABLE(table), w, column, column + 1, row, row + 1, GTK_FILL, GTK_FILL,
                         0, 0);
    };
    put(gtk_label_new("Plot Style: "), 0, 0);
    GtkWidget* style = gtk_combo_box_new_text();
    tag(style, Indexed("ps", i));
    g_signal_connect(style, "changed", G_CALLBACK(OnPlotStyleChanged), nullptr);
    put(style, 1, 0);
    put(gtk_label_new("Colours setting: "), 0, 1);
    GtkWidget* colours = gtk_combo_box_new_text();
    tag(colours, Indexed("cm", i));
    g_signal_connect(colours, "changed", G_CALLBACK(OnColourModeChanged), nullptr);
    put(colours, 1, 1);
    GtkWidget* ligand = gtk_check_button_new_with_label("Draw ligand(s)");
    tag(ligand, Prefixed(i, "drawLigand"));
    g_signal_connect(ligand, "toggled", G_CALLBACK(OnDrawLigandToggled), nullptr);
    put(ligand, 0, 2);
    GtkWidget* ligandStyle = gtk_combo_box_new_text();
    for (int k = 0; k < 5; ++k)
        gtk_combo_box_append_text(GTK_COMBO_BOX(ligandStyle), kStyleNames[k]);
    tag(ligandStyle, Prefixed(i, "styleLigand"));
    g_signal_connect(ligandStyle, "changed", G_CALLBACK(OnLigandStyleChanged), nullptr);
    gtk_widget_set_sensitive(ligandStyle, FALSE);
    put(ligandStyle, 1, 2);
    GtkWidget* flags = gtk_hbox_new(FALSE, 6);
    const struct {
        const char* key;
        const char* label;
        int flag;
    } checks[] = {{"labelcheck", "Draw _Labels    ", 0},
                  {"hydrocheck", "Draw _Hydrogens", 1},
                  {"watercheck", "Draw _Water Mol.", 2}};
    for (const auto& c : checks) {
        GtkWidget* check = gtk_check_button_new_with_mnemonic(c.label);
        tag(check, Indexed(c.key, i));
        g_signal_connect(check, "toggled", G_CALLBACK(OnModelFlagToggled), GINT_TO_POINTER(c.flag));
        gtk_box_pack_start(GTK_BOX(flags), check, FALSE, FALSE, 0);
    }
    gtk_table_attach(GTK_TABLE(table), flags, 0, 2, 3, 4, GTK_FILL, GTK_FILL, 0, 0);
    GtkWidget* inner = gtk_vbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(inner), table, FALSE, FALSE, 0);
    BuildSurfaceFrame(dialog, inner, i);
    gtk_container_add(GTK_CONTAINER(frame), inner);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 6);
}

// The widgets of model i set from the model.
void FillModelWidgets(int i) {
    ViewerModel* m = PageModel(i);
    if (!m)
        return;
    auto check = [&](const std::string& key, bool on) {
        if (GtkWidget* c = Control(key.c_str()))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), on);
    };
    check(Indexed("vischeckmd", i), m->shown);
    if (GtkWidget* box = Control(Indexed("model", i).c_str()))
        gtk_widget_set_sensitive(box, m->shown);
    if (m->style >= 7 && m->bonds.empty() && !m->traceBonds.empty())
        m->style = 8;
    if (GtkWidget* c = Control(Indexed("ps", i).c_str()))
        FillOfferedCombo(c, OfferedStyles(*m), kStyleNames, m->style);
    if (GtkWidget* c = Control(Indexed("cm", i).c_str()))
        FillOfferedCombo(c, OfferedColourings(*m), kColourings, m->colourMode);
    GtkWidget* ligand = Control(Prefixed(i, "drawLigand").c_str());
    GtkWidget* ligandStyle = Control(Prefixed(i, "styleLigand").c_str());
    const bool traced = !m->backboneBonds.empty() || !m->traceBonds.empty();
    for (GtkWidget* w : {ligand, ligandStyle})
        if (w) {
            if (traced)
                gtk_widget_show(w);
            else
                gtk_widget_hide(w);
        }
    if (ligand) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ligand), m->ligandStyle > 0);
        gtk_widget_set_sensitive(ligand, m->style >= 7);
    }
    if (ligandStyle) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(ligandStyle),
                                 m->ligandStyle > 0 ? m->ligandStyle - 1 : 0);
        gtk_widget_set_sensitive(ligandStyle, m->style >= 7 && m->ligandStyle > 0);
    }
    check(Indexed("labelcheck", i), m->labelAll);
    check(Indexed("hydrocheck", i), m->showHydrogens);
    check(Indexed("watercheck", i), m->showWaters);
    if (GtkWidget* water = Control(Indexed("watercheck", i).c_str())) {
        if (m->residueCount >= 1)
            gtk_widget_show(water);
        else
            gtk_widget_hide(water);
    }
    FillSurfaceWidgets(i, *m);
}

// The selector row shown with two models or more: one entry per model (the
// base name of its file), then "All"; the page's "whichModel" (entry + 1)
// says whose frames are visible, every model's when it is "All". A page
// without "whichModel" shows every frame and selects no entry.
void FillModelSelector(GtkWidget* dialog) {
    GlWindow* w = ViewerGlWindow();
    GtkWidget* row = Control("model_selector");
    GtkWidget* combo = Control("model_combo");
    if (!w || !row || !combo)
        return;
    const int count = std::min<int>(w->modelCount, 5);
    if (count >= 2)
        gtk_widget_show(row);
    else
        gtk_widget_hide(row);
    const int s = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")) - 1;
    if (count >= 2) {
        const gulong hnd = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(combo), "hnd")));
        g_signal_handler_block(combo, hnd);
        GtkListStore* store = GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)));
        gtk_list_store_clear(store);
        for (int i = 0; i < count; ++i) {
            const std::string& name = ViewerModels[static_cast<std::size_t>(i)].name;
            gtk_combo_box_append_text(GTK_COMBO_BOX(combo), name.substr(name.find_last_of("/\\") + 1).c_str());
        }
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), "All");
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), s >= 0 && s <= count ? s : -1);
        if (s < 0 || s > count)
            gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo))), "");
        g_signal_handler_unblock(combo, hnd);
    }
    if (s == -1)
        return;
    for (int i = 0; i < count; ++i)
        if (GtkWidget* frame = Control(Indexed("modelname", i).c_str())) {
            if (i == s || s == count)
                gtk_widget_show(frame);
            else
                gtk_widget_hide(frame);
        }
}

void OnModelSelectorChanged(GtkComboBox* combo, gpointer) {
    const int active = gtk_combo_box_get_active(combo);
    GtkWidget* dialog = PreferencesWindow();
    if (active < 0 || !dialog)
        return;
    g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(active + 1));
    FillModelSelector(dialog);
}

GtkWidget* BuildModelSelector(GtkWidget* dialog) {
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new_with_mnemonic("Select model"), FALSE, FALSE, 0);
    GtkWidget* combo = gtk_combo_box_entry_new_text();
    gtk_editable_set_editable(GTK_EDITABLE(gtk_bin_get_child(GTK_BIN(combo))), FALSE);
    GtkWidget* align = gtk_alignment_new(0, 0.5f, 0, 0);
    gtk_container_set_border_width(GTK_CONTAINER(align), 4);
    gtk_container_add(GTK_CONTAINER(align), combo);
    gtk_box_pack_start(GTK_BOX(row), align, FALSE, FALSE, 10);
    const gulong hnd = g_signal_connect(combo, "changed", G_CALLBACK(OnModelSelectorChanged), nullptr);
    g_object_set_data(G_OBJECT(combo), "hnd", GSIZE_TO_POINTER(hnd));
    Keep(dialog, "model_selector", row);
    Keep(dialog, "model_combo", combo);
    return row;
}

// The Models page's frames, built afresh for the loaded models, under the
// model selector.
void BuildModelsPage(GtkWidget* dialog) {
    GtkWidget* box = Control("box_models");
    GlWindow* w = ViewerGlWindow();
    if (!box || !w)
        return;
    DestroyChildren(box);
    gtk_box_pack_start(GTK_BOX(box), BuildModelSelector(dialog), FALSE, FALSE, 4);
    for (int i = 0; i < w->modelCount && i < 5; ++i)
        if (ViewerModels[static_cast<std::size_t>(i)].inUse)
            BuildModelDisplayFrame(dialog, box, i);
    gtk_widget_show_all(box);
    FillModelSelector(dialog);
}

// The Polyhedra page: one row per polyhedron style of the current model
// (its centre, faces shown, their colour and transparency, edges shown,
// their colour and line width).
PolyhedronStyle* CurrentPolyhedron(int i) {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount == 0)
        return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    if (!m.inUse || i < 0 || i >= static_cast<int>(m.polyhedronStyles.size()))
        return nullptr;
    return &m.polyhedronStyles[static_cast<std::size_t>(i)];
}

enum PolyhedronControl {
    FacesShown,
    FaceColour,
    FaceTransparency,
    EdgesShown,
    EdgeColour,
    EdgeWidth
};

void OnPolyhedronChanged(GtkWidget* widget, gpointer control) {
    PolyhedronStyle* p =
        CurrentPolyhedron(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), "polyhedron")));
    if (Syncing || !p)
        return;
    auto colourOf = [&](std::array<float, 4>& c) {
        GdkColor g;
        gtk_color_button_get_color(GTK_COLOR_BUTTON(widget), &g);
        c = {g.red / 65535.0f, g.green / 65535.0f, g.blue / 65535.0f, 1.0f};
    };
    switch (GPOINTER_TO_INT(control)) {
    case FacesShown:
        p->fill = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
        break;
    case EdgesShown:
        p->edges = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
        break;
    case FaceTransparency:
        p->transparency = static_cast<int32_t>(gtk_range_get_value(GTK_RANGE(widget)));
        break;
    case EdgeWidth:
        p->edgeWidth = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget)));
        break;
    case FaceColour:
        colourOf(p->fillColour);
        break;
    case EdgeColour:
        colourOf(p->edgeColour);
        break;
    default:
        return;
    }
    Redraw();
}
void OnPolyhedronColourSet(GtkColorButton* b, GParamSpec*, gpointer control) {
    OnPolyhedronChanged(GTK_WIDGET(b), control);
}

void BuildPolyhedraPage(GtkWidget* dialog) {
    GtkWidget* box = Control("frame_polyhedra");
    GlWindow* w = ViewerGlWindow();
    if (!box)
        return;
    DestroyChildren(box);
    if (!w || w->modelCount == 0)
        return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    if (!m.inUse)
        return;
    const int n = static_cast<int>(m.polyhedronStyles.size());
    if (n == 0) {
        GtkWidget* none = gtk_label_new("\n\nNo polyhedra in model\n\n");
        Keep(dialog, "no_polyhedra", none);
        gtk_box_pack_start(GTK_BOX(box), none, FALSE, FALSE, 0);
        gtk_widget_show_all(box);
        return;
    }
    Keep(dialog, "no_polyhedra", nullptr);
    GtkWidget* table = gtk_table_new(static_cast<guint>(n + 2), 8, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 4);
    gtk_table_set_col_spacings(GTK_TABLE(table), 4);
    auto put = [&](GtkWidget* widget, guint column, guint row, guint span = 1) {
        gtk_table_attach(GTK_TABLE(table), widget, column, column + span, row, row + 1, GTK_FILL,
                         GTK_FILL, 0, 0);
    };
    GtkWidget* planes = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(planes), "<b>Planes</b>");
    put(planes, 0, 0, 4);
    GtkWidget* edges = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(edges), "<b>Edges</b>");
    put(edges, 5, 0, 3);
    const char* const titles[8] = {"Centre", "Show", "Colour", "Transparency",
                                   "   ",    "Show", "Colour", "Line width"};
    for (guint c = 0; c < 8; ++c)
        put(gtk_label_new(titles[c]), c, 1);
    auto tag = [&](GtkWidget* widget, const char* key, int i) {
        g_object_set_data(G_OBJECT(widget), "polyhedron", GINT_TO_POINTER(i));
        Keep(dialog, (key + std::to_string(i)).c_str(), widget);
    };
    auto colourButton = [](const std::array<float, 4>& c, const char* title) {
        GdkColor g{0, static_cast<guint16>(c[0] * 65535), static_cast<guint16>(c[1] * 65535),
                   static_cast<guint16>(c[2] * 65535)};
        GtkWidget* b = gtk_color_button_new_with_color(&g);
        gtk_color_button_set_title(GTK_COLOR_BUTTON(b), title);
        return b;
    };
    for (int i = 0; i < n; ++i) {
        const PolyhedronStyle& p = m.polyhedronStyles[static_cast<std::size_t>(i)];
        const auto row = static_cast<guint>(i + 2);
        const auto& group = p.group >= 0 && p.group < static_cast<int>(m.groupAtomLists.size())
                                ? m.groupAtomLists[static_cast<std::size_t>(p.group)]
                                : std::vector<int32_t>{};
        put(gtk_label_new(
                group.empty()
                    ? "?"
                    : StripBlanks(m.atoms[static_cast<std::size_t>(group.front())].name).c_str()),
            0, row);
        GtkWidget* visible = gtk_check_button_new();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(visible), p.fill);
        tag(visible, "visible", i);
        g_signal_connect(visible, "toggled", G_CALLBACK(OnPolyhedronChanged),
                         GINT_TO_POINTER(FacesShown));
        put(visible, 1, row);
        GtkWidget* face = colourButton(p.fillColour, "Pick a color to be used for polyhedra");
        tag(face, "colore", i);
        g_signal_connect(face, "notify::color", G_CALLBACK(OnPolyhedronColourSet),
                         GINT_TO_POINTER(FaceColour));
        put(face, 2, row);
        GtkWidget* transparency = gtk_hscale_new_with_range(0, 100, 1);
        gtk_scale_set_digits(GTK_SCALE(transparency), 0);
        gtk_scale_set_value_pos(GTK_SCALE(transparency), GTK_POS_BOTTOM);
        gtk_range_set_value(GTK_RANGE(transparency), p.transparency);
        tag(transparency, "Transparency", i);
        g_signal_connect(transparency, "value-changed", G_CALLBACK(OnPolyhedronChanged),
                         GINT_TO_POINTER(FaceTransparency));
        put(transparency, 3, row);
        GtkWidget* border = gtk_check_button_new();
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(border), p.edges);
        tag(border, "ifBorder", i);
        g_signal_connect(border, "toggled", G_CALLBACK(OnPolyhedronChanged),
                         GINT_TO_POINTER(EdgesShown));
        put(border, 5, row);
        GtkWidget* edge = colourButton(p.edgeColour, "Pick a color to be used for polyhedra edges");
        tag(edge, "Bcolore", i);
        g_signal_connect(edge, "notify::color", G_CALLBACK(OnPolyhedronColourSet),
                         GINT_TO_POINTER(EdgeColour));
        put(edge, 6, row);
        GtkWidget* width = NewSpin(0.1, 10, 0.1, 1, p.edgeWidth);
        gtk_entry_set_width_chars(GTK_ENTRY(width), 4);
        tag(width, "line_width", i);
        g_signal_connect(width, "value-changed", G_CALLBACK(OnPolyhedronChanged),
                         GINT_TO_POINTER(EdgeWidth));
        put(width, 7, row);
    }
    GtkWidget* align = gtk_alignment_new(0, 0, 0.8f, 0.1f);
    gtk_container_add(GTK_CONTAINER(align), table);
    gtk_box_pack_start(GTK_BOX(box), align, FALSE, FALSE, 0);
    gtk_widget_show_all(box);
}

// The Atoms page: one radius slider per element of the loaded models
// (ascending atomic number); the largest factor (at least 1) sizes the
// scene's atoms.
void OnRadiusScaleChanged(GtkRange* range, gpointer z) {
    GlWindow* w = ViewerGlWindow();
    const int e = GPOINTER_TO_INT(z);
    if (Syncing || !w || e < 1 || e > 300)
        return;
    w->elementScale[static_cast<std::size_t>(e - 1)] =
        static_cast<float>(gtk_range_get_value(range));
    double largest = 1.0;
    for (int k = 0; k < w->modelCount && k < 5; ++k)
        for (const ViewerAtom& a : ViewerModels[static_cast<std::size_t>(k)].atoms)
            if (a.element >= 1 && a.element <= 300)
                largest = std::max(
                    largest,
                    static_cast<double>(w->elementScale[static_cast<std::size_t>(a.element - 1)]));
    w->maxElementScale = largest;
    Redraw();
}

// A species colour button: the configuration's colour of the code, and
// the same colour in every loaded model.
void OnSpeciesColourSet(GtkColorButton* button, GParamSpec*, gpointer kind) {
    GlWindow* w = ViewerGlWindow();
    const int code = GPOINTER_TO_INT(kind) / 100;
    if (Syncing || !w || code < 1 || code > 358)
        return;
    GdkColor c;
    gtk_color_button_get_color(button, &c);
    SetSpeciesColour(code - 1, c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f);
    Redraw();
}

void FillAtomsTable(GtkWidget* dialog) {
    GtkWidget* table = Control("atoms_prop");
    GlWindow* w = ViewerGlWindow();
    if (!table || !w)
        return;
    DestroyChildren(table);
    std::vector<int> elements;
    for (int k = 0; k < w->modelCount && k < 5; ++k)
        for (const ViewerAtom& a : ViewerModels[static_cast<std::size_t>(k)].atoms)
            if (a.element >= 1 && a.element <= 300 &&
                std::find(elements.begin(), elements.end(), a.element) == elements.end())
                elements.push_back(a.element);
    std::sort(elements.begin(), elements.end());
    gtk_table_resize(GTK_TABLE(table), static_cast<guint>(elements.size() + 1), 3);
    auto put = [&](GtkWidget* widget, guint column, guint row) {
        gtk_table_attach(GTK_TABLE(table), widget, column, column + 1, row, row + 1,
                         static_cast<GtkAttachOptions>(GTK_FILL | (column == 2 ? GTK_EXPAND : 0)),
                         GTK_FILL, 0, 0);
    };
    for (guint column = 0; column < 3; ++column) {
        static const char* const headers[3] = {"Atom", "Colour", "Radius                      "};
        GtkWidget* header = gtk_label_new(headers[column]);
        gtk_misc_set_alignment(GTK_MISC(header), 0, 0.5f);
        put(header, column, 0);
    }
    for (std::size_t r = 0; r < elements.size(); ++r) {
        const int z = elements[r];
        const auto row = static_cast<guint>(r + 1);
        GtkWidget* label = gtk_label_new(ElementNameText(z).c_str());
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
        put(label, 0, row);
        Keep(dialog, ("lab" + std::to_string(r + 1)).c_str(), label);
        const ConfigColour& colour = ViewerConfig.colours[16 + static_cast<std::size_t>(z - 1)];
        GdkColor shown{0, static_cast<guint16>(colour.r * 65535.0f + 0.5f),
                       static_cast<guint16>(colour.g * 65535.0f + 0.5f),
                       static_cast<guint16>(colour.b * 65535.0f + 0.5f)};
        GtkWidget* button = gtk_color_button_new_with_color(&shown);
        gtk_color_button_set_title(GTK_COLOR_BUTTON(button), "Pick a color");
        g_signal_connect(button, "notify::color", G_CALLBACK(OnSpeciesColourSet),
                         GINT_TO_POINTER(100 * z));
        GtkWidget* left = gtk_alignment_new(0, 0.5f, 0, 0);
        gtk_container_add(GTK_CONTAINER(left), button);
        put(left, 1, row);
        Keep(dialog, ("but" + std::to_string(r + 1)).c_str(), button);
        GtkWidget* slider = gtk_hscale_new_with_range(0.2, 3.0, 0.01);
        gtk_scale_set_value_pos(GTK_SCALE(slider), GTK_POS_RIGHT);
        gtk_range_set_value(GTK_RANGE(slider), w->elementScale[static_cast<std::size_t>(z - 1)]);
        g_signal_connect(slider, "value-changed", G_CALLBACK(OnRadiusScaleChanged),
                         GINT_TO_POINTER(z));
        put(slider, 2, row);
        Keep(dialog, ("scale" + std::to_string(r + 1)).c_str(), slider);
    }
    gtk_widget_show_all(table);
}

void BuildAtomsPage(GtkWidget* page, GtkWidget* dialog) {
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scrolled, -1, 300);
    GtkWidget* table = gtk_table_new(19, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_table_set_col_spacings(GTK_TABLE(table), 20);
    gtk_container_set_border_width(GTK_CONTAINER(table), 5);
    gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), table);
    gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
    Keep(dialog, "atoms_prop", table);
}

// The Bonds page: the bond radius factor, the colours of hydrogen bonds and
// short contacts, and multiple bonds drawn as such.
void OnBondRadiusChanged(GtkRange* range, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    w->bondRadiusFactor = gtk_range_get_value(range);
    Redraw();
}

void OnContactColourSet(GtkColorButton* button, GParamSpec*, gpointer hbonds) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    GdkColor c;
    gtk_color_button_get_color(button, &c);
    auto& colour = GPOINTER_TO_INT(hbonds) ? w->hbondColour : w->contactColour;
    colour = {c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f, colour[3]};
    Redraw();
}

void OnMultipleBondsToggled(GtkToggleButton* b, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    w->showBondOrders = gtk_toggle_button_get_active(b);
    Redraw();
}

void BuildBondsPage(GtkWidget* page, GtkWidget* dialog) {
    GtkWidget* radius = gtk_frame_new("Radius tuning ");
    GtkWidget* slider = gtk_hscale_new_with_range(0.1, 3.0, 0.01);
    gtk_scale_set_digits(GTK_SCALE(slider), 2);
    g_signal_connect(slider, "value-changed", G_CALLBACK(OnBondRadiusChanged), nullptr);
    Keep(dialog, "r_bonds", slider);
    gtk_container_add(GTK_CONTAINER(radius), slider);
    gtk_box_pack_start(GTK_BOX(page), radius, FALSE, FALSE, 4);
    GtkWidget* contacts = gtk_frame_new("Contact colours ");
    GtkWidget* table = gtk_table_new(1, 2, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 20);
    const struct {
        const char* label;
        const char* title;
        const char* key;
        int hbonds;
    } buttons[] = {
        {"Hydrogen Bonds", "Pick a color to be used for drawing hydrogen bonds", "hbcolor", 1},
        {"Short Contacts", "Pick a color to be used for drawing short contacts", "sccolor", 0}};
    for (guint k = 0; k < 2; ++k) {
        GtkWidget* box = gtk_hbox_new(FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new(buttons[k].label), FALSE, FALSE, 4);
        GtkWidget* colour = gtk_color_button_new();
        gtk_color_button_set_title(GTK_COLOR_BUTTON(colour), buttons[k].title);
        g_signal_connect(colour, "notify::color", G_CALLBACK(OnContactColourSet),
                         GINT_TO_POINTER(buttons[k].hbonds));
        Keep(dialog, buttons[k].key, colour);
        gtk_box_pack_start(GTK_BOX(box), colour, FALSE, FALSE, 4);
        gtk_table_attach(GTK_TABLE(table), box, k, k + 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
    }
    gtk_container_add(GTK_CONTAINER(contacts), table);
    Keep(dialog, "frame_con", contacts);
    Keep(dialog, "table_con", table);
    gtk_box_pack_start(GTK_BOX(page), contacts, FALSE, FALSE, 4);
    GtkWidget* multiple = gtk_check_button_new_with_label("Show Multiple Bonds");
    g_signal_connect(multiple, "toggled", G_CALLBACK(OnMultipleBondsToggled), nullptr);
    Keep(dialog, "multbondscheck", multiple);
    gtk_box_pack_start(GTK_BOX(page), multiple, FALSE, FALSE, 4);
}

// The Lighting page: the two OpenGL lights (enabled, diffuse and specular
// colours, position in eye coordinates) and the ambient light.
std::string LightKey(int k, const char* suffix) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "Light %d", k);
    return std::string(prefix) + suffix;
}

void OnLightEnabledToggled(GtkToggleButton* b, gpointer k) {
    GlWindow* w = ViewerGlWindow();
    const int light = GPOINTER_TO_INT(k);
    if (Syncing || !w || light < 1 || light > 3)
        return;
    w->lights[static_cast<std::size_t>(light - 1)].enabled = gtk_toggle_button_get_active(b) != 0;
    ReloadLights(*w);
}

void OnLightColourSet(GtkColorButton* button, GParamSpec*, gpointer kind) {
    GlWindow* w = ViewerGlWindow();
    const int light = GPOINTER_TO_INT(kind) / 100, which = GPOINTER_TO_INT(kind) % 100;
    if (Syncing || !w || light < 1 || light > 3 || which < 1 || which > 2)
        return;
    GdkColor c;
    gtk_color_button_get_color(button, &c);
    ViewerLight& l = w->lights[static_cast<std::size_t>(light - 1)];
    auto& target = which == 1 ? l.diffuse : l.specular;
    target[0] = c.red / 65535.0f;
    target[1] = c.green / 65535.0f;
    target[2] = c.blue / 65535.0f;
    ReloadLights(*w);
}

void OnLightPositionChanged(GtkSpinButton* spin, gpointer kind) {
    GlWindow* w = ViewerGlWindow();
    const int light = GPOINTER_TO_INT(kind) / 100, axis = GPOINTER_TO_INT(kind) % 100;
    if (Syncing || !w || light < 1 || light > 2 || axis < 1 || axis > 3)
        return;
    w->lights[static_cast<std::size_t>(light - 1)].position[static_cast<std::size_t>(axis - 1)] =
        static_cast<float>(gtk_spin_button_get_value(spin));
    ReloadLights(*w);
}

GdkColor ToGdkColor(const std::array<float, 4>& c) {
    auto channel = [](float v) { return static_cast<guint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f); };
    return GdkColor{0, channel(c[0]), channel(c[1]), channel(c[2])};
}

void BuildLightingPage(GtkWidget* page, GtkWidget* dialog) {
    GlWindow* w = ViewerGlWindow();
    const std::array<ViewerLight, 3> lights = w ? w->lights : DefaultLights();
    auto label = [](const char* text) {
        GtkWidget* l = gtk_label_new(text);
        gtk_misc_set_alignment(GTK_MISC(l), 0, 0.5f);
        return l;
    };
    auto colourButton = [&](const std::string& key, const std::array<float, 4>& colour, int kind) {
        const GdkColor c = ToGdkColor(colour);
        GtkWidget* b = gtk_color_button_new_with_color(&c);
        gtk_color_button_set_title(GTK_COLOR_BUTTON(b), key.c_str());
        g_signal_connect(b, "notify::color", G_CALLBACK(OnLightColourSet), GINT_TO_POINTER(kind));
        Keep(dialog, key.c_str(), b);
        return b;
    };
    auto attach = [](GtkWidget* table, GtkWidget* child, guint column, guint row) {
        gtk_table_attach(GTK_TABLE(table), child, column, column + 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    };
    for (int k = 1; k <= 2; ++k) {
        const ViewerLight& l = lights[static_cast<std::size_t>(k - 1)];
        GtkWidget* frame = NewFrameWithTitle(LightKey(k, "").c_str(), nullptr, 1.2f, false);
        GtkWidget* table = gtk_table_new(3, 7, FALSE);
        gtk_table_set_row_spacings(GTK_TABLE(table), 10);
        gtk_table_set_col_spacings(GTK_TABLE(table), 10);
        gtk_container_set_border_width(GTK_CONTAINER(table), 4);
        GtkWidget* enabled = gtk_check_button_new_with_label("Enabled");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(enabled), l.enabled);
        g_signal_connect(enabled, "toggled", G_CALLBACK(OnLightEnabledToggled), GINT_TO_POINTER(k));
        Keep(dialog, LightKey(k, "check").c_str(), enabled);
        attach(table, enabled, 0, 0);
        attach(table, label("Diffuse colour:"), 0, 1);
        attach(table, colourButton(LightKey(k, " diffuse"), l.diffuse, 100 * k + 1), 1, 1);
        attach(table, label("Specular colour:"), 2, 1);
        attach(table, colourButton(LightKey(k, " specular"), l.specular, 100 * k + 2), 3, 1);
        attach(table, label("Position"), 0, 2);
        static const char* const axes[3] = {"x", "y", "z"};
        for (int c = 0; c < 3; ++c) {
            GtkWidget* box = gtk_hbox_new(FALSE, 2);
            gtk_box_pack_start(GTK_BOX(box), gtk_label_new((std::string(axes[c]) + ":").c_str()), FALSE, FALSE, 0);
            GtkWidget* spin = gtk_spin_button_new_with_range(-10, 10, 0.1);
            gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), l.position[static_cast<std::size_t>(c)]);
            g_signal_connect(spin, "value-changed", G_CALLBACK(OnLightPositionChanged),
                             GINT_TO_POINTER(100 * k + c + 1));
            Keep(dialog, LightKey(k, axes[c]).c_str(), spin);
            gtk_box_pack_start(GTK_BOX(box), spin, FALSE, FALSE, 0);
            attach(table, box, static_cast<guint>(c + 1), 2);
        }
        gtk_container_add(GTK_CONTAINER(frame), table);
        gtk_box_pack_start(GTK_BOX(page), frame, FALSE, FALSE, 2);
    }
    GtkWidget* frame = NewFrameWithTitle("Ambient light", nullptr, 1.2f, false);
    GtkWidget* table = gtk_table_new(2, 4, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 10);
    gtk_table_set_col_spacings(GTK_TABLE(table), 10);
    gtk_container_set_border_width(GTK_CONTAINER(table), 4);
    GtkWidget* enabled = gtk_check_button_new_with_label("Enabled");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(enabled), lights[2].enabled);
    g_signal_connect(enabled, "toggled", G_CALLBACK(OnLightEnabledToggled), GINT_TO_POINTER(3));
    Keep(dialog, "ambient_check", enabled);
    attach(table, enabled, 0, 0);
    attach(table, label("Diffuse colour:"), 0, 1);
    GtkWidget* ambient = colourButton("ambient_light", lights[2].diffuse, 301);
    gtk_color_button_set_title(GTK_COLOR_BUTTON(ambient), "Ambient light");
    attach(table, ambient, 1, 1);
    gtk_container_add(GTK_CONTAINER(frame), table);
    gtk_box_pack_start(GTK_BOX(page), frame, FALSE, FALSE, 2);
}

// "Disable hardware rendering": the choice goes to the settings line and
// the viewer is opened again in the chosen mode, showing its models.
gboolean ReopenViewerWhenIdle(gpointer) {
    ReopenViewerWithModels();
    return FALSE;
}

void OnNormalsPerVertexToggled(GtkToggleButton* b, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w || !PreferencesWindow())
        return;
    w->normalsPerVertex = gtk_toggle_button_get_active(b) != 0;
    Redraw();
}

void OnSoftwareRenderingToggled(GtkToggleButton* b, gpointer) {
    if (Syncing || !ViewerGlWindow() || !PreferencesWindow())
        return;
    ViewerConfig.setting9 = gtk_toggle_button_get_active(b) ? 1 : 0;
    if (!ViewerConfig.configFile.empty())
        ViewerConfig.SaveSettingsLine();
    g_idle_add(ReopenViewerWhenIdle, nullptr);
}

// The Advanced page: the browser command, the antialiasing frame and the
// line-smoothing switch.
void OnBrowseBrowser(GtkButton* button, gpointer entry) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(button));
    gtk_window_set_modal(GTK_WINDOW(top), FALSE);
    std::string path;
    {
        KeepWorkingDirectory keep;
        path = RunFileChooser(top, gtk_entry_get_text(GTK_ENTRY(entry)), 4, "*.*", false, nullptr,
                              false, nullptr);
    }
    gtk_window_set_modal(GTK_WINDOW(top), TRUE);
    if (path.empty())
        return;
    ViewerConfig.browser = path;
    if (!ViewerConfig.configFile.empty())
        ViewerConfig.ReplaceConfigLine(2, path);
    gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
}

void OnLineSmoothToggled(GtkToggleButton* b, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (Syncing || !w)
        return;
    w->smoothLines = gtk_toggle_button_get_active(b) ? 0 : 1;
    Redraw();
}

void BuildAdvancedPage(GtkWidget* page, GtkWidget* dialog) {
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Internet Browser:"), FALSE, FALSE, 2);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), ViewerConfig.GetBrowserPath().c_str());
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 2);
    GtkWidget* browse = gtk_button_new_with_label("browse");
    g_signal_connect(browse, "clicked", G_CALLBACK(OnBrowseBrowser), entry);
    gtk_box_pack_start(GTK_BOX(row), browse, FALSE, FALSE, 2);
    Keep(dialog, "ib", entry);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 10);
    GtkWidget* normals = NewFrameWithTitle("Compute normals", nullptr, 1.2f, false);
    GtkWidget* choice = gtk_hbox_new(TRUE, 4);
    GtkWidget* perFace = gtk_radio_button_new_with_label(nullptr, "Per face");
    GtkWidget* perVertex = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(perFace), "Per vertex");
    GlWindow* w = ViewerGlWindow();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w && w->normalsPerVertex ? perVertex : perFace), TRUE);
    g_signal_connect(perVertex, "toggled", G_CALLBACK(OnNormalsPerVertexToggled), nullptr);
    Keep(dialog, "nperf", perFace);
    Keep(dialog, "nperv", perVertex);
    gtk_box_pack_start(GTK_BOX(choice), perFace, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(choice), perVertex, TRUE, TRUE, 10);
    gtk_container_add(GTK_CONTAINER(normals), choice);
    gtk_box_pack_start(GTK_BOX(page), normals, FALSE, FALSE, 10);
    gtk_box_pack_start(GTK_BOX(page), NewAntialiasingFrame(dialog), FALSE, FALSE, 10);
    GtkWidget* trouble = gtk_frame_new("If you experience any trouble with OpenGL, you can\ntry "
                                       "turning on some of the following features.");
    GtkWidget* checks = gtk_hbox_new(FALSE, 4);
    GtkWidget* smooth = gtk_check_button_new_with_label("Disable line smooth");
    g_signal_connect(smooth, "toggled", G_CALLBACK(OnLineSmoothToggled), nullptr);
    Keep(dialog, "smooth", smooth);
    gtk_box_pack_start(GTK_BOX(checks), smooth, FALSE, FALSE, 4);
    GtkWidget* software = gtk_check_button_new_with_label("Disable hardware rendering");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(software), ViewerConfig.setting9 != 0);
    g_signal_connect(software, "toggled", G_CALLBACK(OnSoftwareRenderingToggled), nullptr);
    Keep(dialog, "softrend", software);
    gtk_box_pack_start(GTK_BOX(checks), software, FALSE, FALSE, 4);
    gtk_container_add(GTK_CONTAINER(trouble), checks);
    gtk_box_pack_end(GTK_BOX(page), trouble, FALSE, FALSE, 10);
}

void OnSettingsTreeSelection(GtkTreeSelection* selection, gpointer notebook) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it))
        return;
    gchar* title = nullptr;
    GdkPixbuf* icon = nullptr;
    gint page = 0;
    gtk_tree_model_get(model, &it, 2, &page, 3, &title, 4, &icon, -1);
    if (auto* label = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(notebook), "label")))
        gtk_label_set_text(GTK_LABEL(label), title ? title : "");
    if (auto* image = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(notebook), "image")))
        gtk_image_set_from_pixbuf(GTK_IMAGE(image), icon);
    g_free(title);
    if (icon)
        g_object_unref(icon);
    const gulong id =
        static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(notebook), "hnd")));
    if (id)
        g_signal_handler_block(notebook, id);
    gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
    if (id)
        g_signal_handler_unblock(notebook, id);
}

void OnSettingsPageSwitched(GtkNotebook*, GtkNotebookPage*, guint page, gpointer selection) {
    GtkTreeModel* model =
        gtk_tree_view_get_model(gtk_tree_selection_get_tree_view(GTK_TREE_SELECTION(selection)));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gint number = -1;
        gtk_tree_model_get(model, &it, 2, &number, -1);
        if (number == static_cast<gint>(page)) {
            gtk_tree_selection_select_iter(GTK_TREE_SELECTION(selection), &it);
            return;
        }
    }
}

void CloseWindow(GtkWidget* dialog) {
    if (GtkWidget* viewer = ViewerWindow())
        if (g_object_get_data(G_OBJECT(viewer), "settings_window") == dialog)
            g_object_set_data(G_OBJECT(viewer), "settings_window", nullptr);
    gtk_widget_destroy(dialog);
}

// The factory settings of the opening, applied by Defaults.
DisplaySettings OpeningDefaults;

// OK: the changes are in force already; the colours and the settings line
// are written to the viewer's configuration.
void OnSettingsOk(GtkButton*, gpointer dialog) {
    if (!ViewerConfig.configFile.empty()) {
        ViewerConfig.SaveColourSettings();
        ViewerConfig.SaveSettingsLine();
    }
    CloseWindow(GTK_WIDGET(dialog));
}

void OnSettingsDefaults(GtkButton*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w)
        return;
    ApplyDisplaySettings(*w, &OpeningDefaults);
    SyncPreferencesWindow();
    RedrawViewer(*w);
}

void OnSettingsCancel(GtkButton*, gpointer dialog) {
    if (GlWindow* w = ViewerGlWindow()) {
        ApplyDisplaySettings(*w, nullptr);
        RestoreMapSettings();
        RefreshView(*w, false);
        RedrawViewer(*w);
    }
    CloseWindow(GTK_WIDGET(dialog));
}

gboolean OnSettingsDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    if (auto* cancel = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "cancelbutton")))
        gtk_button_clicked(GTK_BUTTON(cancel));
    return TRUE;
}

GtkWidget* NewSettingsWindow(GtkWidget* viewer) {
    GlWindow* w = ViewerGlWindow();
    if (!w || !viewer)
        return nullptr;
    SaveDisplaySettings(*w);
    OpeningDefaults = BuildDefaultSettings(*w);
    SaveMapSettings();
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Preferences");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    GtkWidget* row = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), row, TRUE, TRUE, 0);
    // The page tree.
    GtkTreeStore* store = gtk_tree_store_new(5, GDK_TYPE_PIXBUF, G_TYPE_STRING, G_TYPE_INT,
                                             G_TYPE_STRING, GDK_TYPE_PIXBUF);
    GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
    GtkTreeViewColumn* column = gtk_tree_view_column_new();
    GtkCellRenderer* pix = gtk_cell_renderer_pixbuf_new();
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_tree_view_column_pack_start(column, pix, FALSE);
    gtk_tree_view_column_add_attribute(column, pix, "pixbuf", 0);
    gtk_tree_view_column_pack_start(column, text, TRUE);
    gtk_tree_view_column_add_attribute(column, text, "text", 1);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), tree);
    gtk_box_pack_start(GTK_BOX(row), scroll, FALSE, FALSE, 0);
    // The header and the notebook.
    GtkWidget* right = gtk_vbox_new(FALSE, 12);
    gtk_box_pack_start(GTK_BOX(row), right, TRUE, TRUE, 0);
    GtkWidget* header = gtk_event_box_new();
    gtk_widget_set_state(header, GTK_STATE_PRELIGHT);
    GtkWidget* headerBox = gtk_hbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(headerBox), 6);
    GtkWidget* title = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(title), 0, 0.5f);
    GtkWidget* image = gtk_image_new();
    gtk_box_pack_start(GTK_BOX(headerBox), title, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(headerBox), image, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(header), headerBox);
    gtk_box_pack_start(GTK_BOX(right), header, FALSE, FALSE, 0);
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook), FALSE);
    gtk_notebook_set_show_border(GTK_NOTEBOOK(notebook), FALSE);
    gtk_box_pack_start(GTK_BOX(right), notebook, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(notebook), "label", title);
    g_object_set_data(G_OBJECT(notebook), "image", image);
    Keep(dialog, "nb", notebook);
    Keep(dialog, "page_tree", tree);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
    g_signal_connect(selection, "changed", G_CALLBACK(OnSettingsTreeSelection), notebook);
    const gulong switched =
        g_signal_connect(notebook, "switch-page", G_CALLBACK(OnSettingsPageSwitched), selection);
    g_object_set_data(G_OBJECT(notebook), "hnd", GSIZE_TO_POINTER(switched));
    // The pages.
    for (int k = 0; k < 9; ++k) {
        GtkWidget* page = gtk_vbox_new(FALSE, 12);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, nullptr);
        GdkPixbuf* icon = LoadPixbuf(kPages[k].icon);
        GdkPixbuf* small = gdk_pixbuf_scale_simple(icon, 24, 24, GDK_INTERP_BILINEAR);
        GtkTreeIter it;
        gtk_tree_store_append(store, &it, nullptr);
        gtk_tree_store_set(store, &it, 0, small, 1, kPages[k].label, 2, k, 3, kPages[k].label, 4,
                           icon, -1);
        g_object_unref(small);
        g_object_unref(icon);
        if (k == 0)
            gtk_tree_selection_select_iter(selection, &it);
        if (k == 0) {
            GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                           GTK_POLICY_AUTOMATIC);
            gtk_widget_set_size_request(scrolled, -1, 300);
            GtkWidget* box = gtk_vbox_new(FALSE, 4);
            gtk_container_set_border_width(GTK_CONTAINER(box), 5);
            gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), box);
            gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
            Keep(dialog, "box_models", box);
        } else if (k == 1) {
            GtkWidget* centre = gtk_vbox_new(FALSE, 0);
            GtkWidget* maps = gtk_vbox_new(FALSE, 0);
            gtk_box_pack_start(GTK_BOX(page), centre, FALSE, FALSE, 0);
            gtk_box_pack_start(GTK_BOX(page), maps, FALSE, FALSE, 0);
            Keep(dialog, "box_centre", centre);
            Keep(dialog, "box_maps", maps);
            if (ViewerMaps.mapCount > 0)
                BuildMapsFrame(dialog, maps, true);
        } else if (k == 8)
            BuildAdvancedPage(page, dialog);
        else if (k == 3)
            BuildBondsPage(page, dialog);
        else if (k == 7)
            BuildLightingPage(page, dialog);
        else if (k == 2)
            BuildAtomsPage(page, dialog);
        else if (k == 4) {
            GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                           GTK_POLICY_AUTOMATIC);
            gtk_widget_set_size_request(scrolled, -1, 300);
            GtkWidget* content = gtk_vbox_new(FALSE, 0);
            gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scrolled), content);
            gtk_box_pack_start(GTK_BOX(page), scrolled, TRUE, TRUE, 0);
            Keep(dialog, "frame_polyhedra", content);
        } else if (k == 5)
            BuildDrawingOptionsPage(page, dialog);
        else if (k == 6)
            BuildDisplayOptionsPage(page, dialog);
        else {
            // Pages whose controls are not part of this build say so.
            const std::string note =
                StripBlanks(kPages[k].label) + ": not available in this build.";
            gtk_box_pack_start(GTK_BOX(page), gtk_label_new(note.c_str()), TRUE, TRUE, 10);
        }
        gtk_widget_show_all(page);
    }
    // The buttons.
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    GtkWidget* defaults = NewImageButton(" _Defaults", "reset.png");
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), defaults, GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area),
                              GTK_BUTTONBOX_SPREAD);
    Keep(dialog, "okbutton", ok);
    Keep(dialog, "defaultsbutton", defaults);
    Keep(dialog, "cancelbutton", cancel);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnSettingsOk), dialog);
    g_signal_connect(defaults, "clicked", G_CALLBACK(OnSettingsDefaults), nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnSettingsCancel), dialog);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnSettingsDelete), nullptr);
    gtk_widget_show_all(dialog);
    return dialog;
}

void OpenPreferences(int page, bool setModel) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer || !ViewerGlWindow())
        return;
    GtkWidget* dialog = PreferencesWindow();
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = NewSettingsWindow(viewer);
        if (!dialog)
            return;
        g_object_set_data(G_OBJECT(viewer), "settings_window", dialog);
        if (setModel)
            g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(1));
        BuildModelsPage(dialog);
        SyncPreferencesWindow();
    }
    if (page >= 0)
        if (auto* notebook = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "nb")))
            gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), page);
}

} // namespace

GtkWidget* PreferencesWindow() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "settings_window"))
                  : nullptr;
}

void OnPreferences(GtkAction*, gpointer) {
    OpenPreferences(-1, true);
}
void OnPolyhedraProperties(GtkAction*, gpointer) {
    OpenPreferences(kPolyhedraPage, false);
}

void SyncPreferencesWindow() {
    GlWindow* w = ViewerGlWindow();
    if (!w || !PreferencesWindow())
        return;
    Syncing = true;
    auto check = [](const char* key, bool on) {
        if (GtkWidget* c = Control(key))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), on);
    };
    auto spin = [](const char* key, double v) {
        if (GtkWidget* s = Control(key))
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(s), v);
    };
    check("ifgrid", w->showGrid);
    spin("grid_d", w->gridDivisions);
    if (GtkWidget* combo = Control("line_s")) {
        int item = 1;
        for (int k = 0; k < 4; ++k)
            if (kLineStipple[k] == w->gridStipple)
                item = k;
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item);
    }
    check(w->orthographic ? "Orthographic" : "Perspective", true);
    check("axescheck", w->showInset != 0);
    check("cellcheck", w->showCell);
    check("clipcheck", w->clipOn);
    if (w->clipOn)
        spin("clipspin", w->slabDepth);
    check("fogcheck", w->fogOn);
    check("smooth", w->smoothLines == 0);
    check("softrend", ViewerConfig.setting9 != 0);
    check(w->normalsPerVertex ? "nperv" : "nperf", true);
    for (int k = 1; k <= 3; ++k) {
        const ViewerLight& l = w->lights[static_cast<std::size_t>(k - 1)];
        check(k == 3 ? "ambient_check" : LightKey(k, "check").c_str(), l.enabled);
        auto colour = [](const std::string& key, const std::array<float, 4>& c) {
            if (GtkWidget* b = Control(key.c_str())) {
                const GdkColor g = ToGdkColor(c);
                gtk_color_button_set_color(GTK_COLOR_BUTTON(b), &g);
            }
        };
        colour(k == 3 ? "ambient_light" : LightKey(k, " diffuse"), l.diffuse);
        if (k < 3) {
            colour(LightKey(k, " specular"), l.specular);
            static const char* const axes[3] = {"x", "y", "z"};
            for (std::size_t c = 0; c < 3; ++c)
                spin(LightKey(k, axes[c]).c_str(), l.position[c]);
        }
    }
    check("multbondscheck", w->showBondOrders);
    if (GtkWidget* r = Control("r_bonds")) {
        gtk_range_set_range(GTK_RANGE(r), 0.2, 3.0);
        gtk_range_set_value(GTK_RANGE(r), w->bondRadiusFactor);
    }
    auto colour = [](const char* key, const std::array<float, 4>& c) {
        if (GtkWidget* b = Control(key)) {
            GdkColor g{0, static_cast<guint16>(c[0] * 65535), static_cast<guint16>(c[1] * 65535),
                       static_cast<guint16>(c[2] * 65535)};
            gtk_color_button_set_color(GTK_COLOR_BUTTON(b), &g);
        }
    };
    colour("hbcolor", w->hbondColour);
    colour("sccolor", w->contactColour);
    FillAtomsTable(PreferencesWindow());
    BuildPolyhedraPage(PreferencesWindow());
    spin("fogspin", w->fogDensity);
    FollowCheck("ifgrid", "grid_box");
    FollowCheck("cellcheck", "cellcolor");
    FollowCheck("clipcheck", "clipspin");
    FollowCheck("fogcheck", "fogspin");
    for (int i = 0; i < w->modelCount && i < 5; ++i)
        FillModelWidgets(i);
    Syncing = false;
}

DisplaySettings BuildDefaultSettings(const GlWindow& w) {
    DisplaySettings d = CaptureDisplaySettings(w);
    d.smoothLines = 1;
    d.orthographic = true;
    d.clipOn = false;
    d.slabDepth = 1.0;
    d.fogOn = false;
    d.fogDensity = 0.3f;
    d.stereoOn = false;
    d.stereoMode = 0;
    d.showGrid = false;
    d.gridDivisions = 5;
    d.gridStipple = 255;
    d.showInset = 1;
    for (ModelDisplaySettings& r : d.models)
        r.speciesColours.clear();
    d.lights = DefaultLights();
    for (std::size_t i = 0; i < d.speciesColours.size(); ++i)
        d.speciesColours[i] = {ViewerConfig.defaultColours[16 + i].r, ViewerConfig.defaultColours[16 + i].g,
                               ViewerConfig.defaultColours[16 + i].b, ViewerConfig.defaultColours[16 + i].a};
    return d;
}

void SetClipping(bool on, bool redraw) {
    GlWindow* w = ViewerGlWindow();
    if (!w)
        return;
    w->clipOn = on;
    double depth = 1.0;
    if (on)
        if (GtkWidget* spin = Control("clipspin"))
            depth = gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin));
    w->slabDepth = depth;
    if (redraw)
        RedrawViewer(*w);
}

} // namespace vek
