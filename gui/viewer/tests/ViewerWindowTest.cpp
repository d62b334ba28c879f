// The viewer window under Xvfb with Mesa: opened through the core's
// interface, sucrose shown, a frame read back, atoms picked.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/data/CurrentModel.h"
#include "core/model/StructureFiles.h"
#include "core/model/Torsions.h"
#include "core/model/BondAngles.h"
#include "core/viewer/ModelOperations.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerServices.h"
#include "gui/toolkit/tests/GtkTestEnv.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/viewer/AntialiasingFrame.h"
#include "gui/viewer/BlobSurface.h"
#include "gui/viewer/GeometryTool.h"
#include "gui/viewer/ModelLists.h"
#include "gui/viewer/MeasurementDrawing.h"
#include "gui/viewer/ViewerInfoText.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/Pictures.h"
#include "core/model/BondDistanceTable.h"
#include "core/crystal/SymmetryData.h"
#include "gui/viewer/GoToAtom.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/PropertyEditors.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/ListExport.h"
#include "gui/viewer/SequenceWindow.h"
#include "gui/viewer/PreferencesWindow.h"
#include "gui/viewer/HydrogenLengthsDialog.h"
#include "core/model/CrystalGeometry.h"
#include "core/crystal/UnitCell.h"
#include "gui/viewer/BondSettingsDialog.h"
#include "gui/viewer/HBondOptions.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/SecondaryStructure.h"
#include "gui/viewer/ViewerFiles.h"
#include "gui/viewer/SphereDialog.h"
#include "core/gui_bridge/ProjectActions.h"
#include "gui/viewer/OverlayInfo.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "gui/viewer/HoverReadout.h"
#include "gui/viewer/DisplaySettings.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/ViewerModel.h"
#include "gui/workbench/ProgramConfig.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace vek {
namespace {

const std::string kSucrose = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res";

// The first 30 residues of rnase chain A with atom_residue_number_chain
// labels, handed over as a macromolecule.
ModelTransfer RnaseTransfer() {
    ModelTransfer t;
    t.Cell = {64.897f, 78.323f, 38.792f, 90, 90, 90};
    t.SpaceGroup = "P 21 21 21";
    t.Macromolecule = 1;
    t.SpeciesElement = {6, 7, 8, 16};
    t.SpeciesSymbol = {"C", "N", "O", "S"};
    t.SpeciesCount = {1, 1, 1, 1};
    t.BallRadius = {0.7f, 0.7f, 0.7f, 1.0f};
    t.VdwRadius = {1.7f, 1.55f, 1.52f, 1.8f};
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/gui/viewer/tests/fixtures/rnase_a1_30.pdb");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM", 0) != 0) continue;
        auto field = [&](std::size_t from, std::size_t count) {
            std::string f = line.substr(from, count);
            f.erase(0, f.find_first_not_of(' '));
            f.erase(f.find_last_not_of(' ') + 1);
            return f;
        };
        AtomRecord a;
        a.Label = field(12, 4) + "_" + field(17, 3) + "_" + field(22, 4) + "_" + field(21, 1);
        a.X = std::stof(field(30, 8)) / t.Cell[0];
        a.Y = std::stof(field(38, 8)) / t.Cell[1];
        a.Z = std::stof(field(46, 8)) / t.Cell[2];
        const std::string e = field(76, 2);
        a.SpeciesCode = 10000 * (e == "C" ? 1 : e == "N" ? 2 : e == "O" ? 3 : 4);
        t.Atoms.push_back(a);
    }
    t.OwnAtomCount = static_cast<int32_t>(t.Atoms.size());
    for (std::size_t i = 0; i < t.Atoms.size(); ++i) t.Images.push_back(AtomImage{static_cast<int32_t>(i + 1), 1, 1});
    return t;
}

class ViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        InstallViewer();
        ViewerModelSlots.Reset();
        ViewerDefaults.Reset();
    }
    void TearDown() override {
        CloseViewer();
        test::Drain();
        InstallViewerServices(nullptr);
    }
    // Sucrose read and shown as model 1 of a new window.
    GlWindow& ShowSucrose(const std::string& title, AtomArray& atoms, BondArray& bonds) {
        int status = -1;
        ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 0);
        GlWindow& w = OpenAndWait(title);
        ShowStructureInViewer(atoms, &bonds);
        return w;
    }
    // Waits until the window has its size and context.
    GlWindow& OpenAndWait(const std::string& name) {
        OpenViewerWindow(name);
        for (int i = 0; i < 200 && (!ViewerGlWindow() || ViewerGlWindow()->width < 50 || !ViewerGlWindow()->context.Valid()); ++i) {
            test::Drain();
            g_usleep(5000);
        }
        return *ViewerGlWindow();
    }
};

TEST_F(ViewerWindowTest, SucroseShowsPicksAndUndoes) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(atoms.size(), 20u);

    GlWindow& w = OpenAndWait("sucrose.res");
    ASSERT_TRUE(w.context.Valid());
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ViewerWindow())), "sucrose.res");
    EXPECT_NE(ViewerStatusText().find(" Welcome to ovix"), std::string::npos) << ViewerStatusText();
    EXPECT_EQ(ActionLabel("Undo"), "Undo  ");
    EXPECT_FALSE(ActionSensitive("Undo"));
    // A second opening only shows the window again.
    GtkWidget* first = ViewerWindow();
    OpenViewerWindow();
    EXPECT_EQ(ViewerWindow(), first);

    CurrentModelState.CurrentPlotStyle = 0; // any other plot style: Stick and Balls
    ShowStructureInViewer(atoms, &bonds);
    const ViewerModel& m = ViewerModels[0];
    ASSERT_EQ(m.atomCount, static_cast<int>(atoms.size()));
    EXPECT_EQ(GetViewerStateItem(3, 1), 4 + 1); // stick and balls below 201 atoms
    EXPECT_EQ(GetViewerStateItem(5, 1), 0);
    EXPECT_EQ(GetViewerStateItem(1, 6), 0); // model 6 does not exist

    // The frame against the same frame without the model: the model
    // changes a good part of the picture, inside the fitted box.
    ViewerModels[0].shown = false;
    const std::vector<unsigned char> background = RenderAndReadFrame(w);
    ViewerModels[0].shown = true;
    const std::vector<unsigned char> pixels = RenderAndReadFrame(w);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(w.width * w.height * 3));
    ASSERT_EQ(background.size(), pixels.size());
    std::size_t changed = 0;
    int xmin = w.width, xmax = -1, ymin = w.height, ymax = -1;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w.width) + static_cast<std::size_t>(x)) * 3;
            if (pixels[i] == background[i] && pixels[i + 1] == background[i + 1] && pixels[i + 2] == background[i + 2]) continue;
            ++changed;
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    EXPECT_GT(changed, static_cast<std::size_t>(w.width * w.height / 100));
    // Every changed pixel lies inside the projection of the fitted box.
    double bx0 = 1e9, bx1 = -1e9, by0 = 1e9, by1 = -1e9;
    for (int i = 0; i < m.atomCount; ++i) {
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectAtom(w, 0, i, x, y));
        bx0 = std::min(bx0, x);
        bx1 = std::max(bx1, x);
        by0 = std::min(by0, y);
        by1 = std::max(by1, y);
    }
    const double pad = 0.1 * std::max(w.width, w.height); // ball radii
    EXPECT_GE(xmin, bx0 - pad);
    EXPECT_LE(xmax, bx1 + pad);
    EXPECT_GE(ymin, by0 - pad);
    EXPECT_LE(ymax, by1 + pad);
    // The picture, once, for the eye.
    if (const char* out = getenv("VEK_VIEWER_PNG")) {
        GdkPixbuf* pb = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, w.width, w.height,
                                                 w.width * 3, nullptr, nullptr);
        GdkPixbuf* flipped = gdk_pixbuf_flip(pb, FALSE);
        gdk_pixbuf_save(flipped, out, "png", nullptr, nullptr);
        g_object_unref(flipped);
        g_object_unref(pb);
        // The whole window with its menus, tool bars and status bar.
        GtkWidget* top = ViewerWindow();
        RedrawViewer(w);
        test::Drain();
        GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, top->window, nullptr, 0, 0, 0, 0,
                                                       top->allocation.width, top->allocation.height);
        if (shot) {
            gdk_pixbuf_save(shot, (std::string(out) + ".window.png").c_str(), "png", nullptr, nullptr);
            g_object_unref(shot);
        }
    }

    // An oxygen atom: its pixel has the oxygen colour (red, shaded), and a
    // click there selects it.
    int oxygen = -1;
    double ox = 0, oy = 0, front = -1e9;
    for (int i = 0; i < m.atomCount; ++i) {
        if (m.atoms[static_cast<std::size_t>(i)].element != 8) continue;
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectAtom(w, 0, i, x, y));
        // The front-most oxygen (largest z after the view rotation).
        const auto& p = m.atoms[static_cast<std::size_t>(i)].pos;
        const double z = w.rotation[8] * p[0] + w.rotation[9] * p[1] + w.rotation[10] * p[2];
        if (z > front) {
            front = z;
            oxygen = i;
            ox = x;
            oy = y;
        }
    }
    ASSERT_GE(oxygen, 0);
    const std::size_t at = (static_cast<std::size_t>(oy) * static_cast<std::size_t>(w.width) + static_cast<std::size_t>(ox)) * 3;
    EXPECT_GT(pixels[at], 2 * pixels[at + 1]) << "pixel " << int(pixels[at]) << " " << int(pixels[at + 1]) << " " << int(pixels[at + 2]);
    EXPECT_GT(pixels[at], 2 * pixels[at + 2]);
    ASSERT_TRUE(OnClickSelect(static_cast<int>(ox), static_cast<int>(oy), w, false));
    ASSERT_EQ(ViewerModels[0].selectedAtoms.size(), 1u);
    EXPECT_EQ(ViewerModels[0].selectedAtoms[0], oxygen + 1);
    EXPECT_NE(ViewerStatusText().find("#" + std::to_string(oxygen + 1) + " Dist: "), std::string::npos) << ViewerStatusText();

    // Hovering names the first atom under the pointer; nowhere near an
    // atom, or a pointer moved by less than 10 pixels, leaves the bar.
    PushViewerStatus("before");
    ASSERT_TRUE(HoverReadout(w, static_cast<int>(ox), static_cast<int>(oy)));
    EXPECT_NE(ViewerStatusText().find(" Dist: "), std::string::npos) << ViewerStatusText();
    EXPECT_NE(ViewerStatusText().find(" #"), std::string::npos) << ViewerStatusText();
    PushViewerStatus("before");
    EXPECT_FALSE(HoverReadout(w, 1, 1));
    EXPECT_EQ(ViewerStatusText(), "before");
    ViewerModels[0].shown = false;
    EXPECT_FALSE(HoverReadout(w, static_cast<int>(ox), static_cast<int>(oy)));
    ViewerModels[0].shown = true;
    MouseMotion(static_cast<int>(ox), w.height - static_cast<int>(oy), -1);
    EXPECT_NE(ViewerStatusText(), "before");
    PushViewerStatus("before");
    MouseMotion(static_cast<int>(ox) + 9, w.height - static_cast<int>(oy) + 9, -1);
    EXPECT_EQ(ViewerStatusText(), "before");

    // Delete it through the dispatcher; Undo names the operation.
    ASSERT_EQ(DoModelOperation({oxygen + 1}, {}, 0, 1, 0.6f, 1, 0, ""), 0);
    test::Drain();
    EXPECT_EQ(ViewerModels[0].atomCount, static_cast<int>(atoms.size()) - 1);
    EXPECT_EQ(ActionLabel("Undo"), "Undo delete           ");
    EXPECT_TRUE(ActionSensitive("Undo"));
    ASSERT_TRUE(UndoRedoStep(-1));
    test::Drain();
    EXPECT_EQ(ViewerModels[0].atomCount, static_cast<int>(atoms.size()));
    EXPECT_TRUE(ActionSensitive("Redo"));
}

// A screenshot has the window's size; with "Transparent" exactly the black
// pixels (the background) get alpha 0; extensions are matched without case.
TEST_F(ViewerWindowTest, ScreenshotsInEveryFormatAndTransparent) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    GlWindow& w = OpenAndWait("sucrose.res");
    ShowStructureInViewer(atoms, &bonds);
    w.backgroundColour = {0.2f, 0.4f, 0.6f, 1};
    const std::string dir = ::testing::TempDir();
    EXPECT_EQ(ImageFormatOfFile("x.JPG"), "jpeg");
    EXPECT_EQ(ImageFormatOfFile("x.png"), "png");
    EXPECT_EQ(ImageFormatOfFile("x.d/noext"), "");
    EXPECT_FALSE(SaveScreenshotFile(w, dir + "shot.xyz", false).empty());
    ASSERT_EQ(SaveScreenshotFile(w, dir + "shot.JPG", false), "");
    ASSERT_EQ(SaveScreenshotFile(w, dir + "shot.png", true), "");
    EXPECT_FLOAT_EQ(w.backgroundColour[2], 0.6f); // the background is given back
    GError* error = nullptr;
    GdkPixbuf* jpg = gdk_pixbuf_new_from_file((dir + "shot.JPG").c_str(), &error);
    ASSERT_TRUE(jpg);
    EXPECT_EQ(gdk_pixbuf_get_width(jpg), w.width);
    g_object_unref(jpg);
    GdkPixbuf* png = gdk_pixbuf_new_from_file((dir + "shot.png").c_str(), &error);
    ASSERT_TRUE(png);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
    EXPECT_EQ(gdk_pixbuf_get_width(png), w.width);
    EXPECT_EQ(gdk_pixbuf_get_height(png), w.height);
    const int stride = gdk_pixbuf_get_rowstride(png);
    const guchar* p = gdk_pixbuf_get_pixels(png);
    std::size_t clear = 0, opaque = 0;
    for (int y = 0; y < w.height; ++y)
        for (int x = 0; x < w.width; ++x) {
            const guchar* q = p + y * stride + 4 * x;
            const bool black = q[0] == 0 && q[1] == 0 && q[2] == 0;
            ASSERT_EQ(q[3], black ? 0 : 255) << x << "," << y;
            (q[3] == 0 ? clear : opaque)++;
        }
    EXPECT_GT(clear, opaque); // mostly background around the molecule
    EXPECT_GT(opaque, 100u);
    g_object_unref(png);
}

// The geometry tool: two clicks in distance mode give the distance of the
// two atoms as a record, a result line and the status text; a selection of
// every atom (Select All) before a click restarts the measurement instead
// of running past the four picked slots.
TEST_F(ViewerWindowTest, MeasuringDistancesAndAFullSelection) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    GlWindow& w = OpenAndWait("sucrose.res");
    ShowStructureInViewer(atoms, &bonds);
    RenderAndReadFrame(w);
    ViewerModel& m = ViewerModels[0];
    // Atoms a click reaches: the pick at their projection finds them.
    std::vector<std::pair<int, std::array<int, 2>>> reachable;
    for (int i = 0; i < m.atomCount && reachable.size() < 4; ++i) {
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectAtom(w, 0, i, x, y));
        bool found = false;
        const auto hits = PickObjects(static_cast<int>(x), static_cast<int>(y), w, true, false, 5, 5, found);
        if (found && !hits.empty() && hits.front().item == i) reachable.push_back({i, {static_cast<int>(x), static_cast<int>(y)}});
    }
    ASSERT_GE(reachable.size(), 2u);
    SetPickMode(12, 3);
    EXPECT_EQ(mouseMode, 12);
    const auto [a, pa] = reachable[0];
    const auto [b, pb] = reachable[1];
    EXPECT_FALSE(OnMeasurePick(pa[0], pa[1], w));
    EXPECT_EQ(PickedAtoms.Count, 1);
    ASSERT_TRUE(OnMeasurePick(pb[0], pb[1], w));
    ASSERT_EQ(w.measurements.size(), 1u);
    const Measurement& r = w.measurements[0];
    EXPECT_EQ(r.count, 2);
    const auto& ca = m.atoms[static_cast<std::size_t>(a)].cart;
    const auto& cb = m.atoms[static_cast<std::size_t>(b)].cart;
    const float d = std::sqrt((ca[0] - cb[0]) * (ca[0] - cb[0]) + (ca[1] - cb[1]) * (ca[1] - cb[1]) + (ca[2] - cb[2]) * (ca[2] - cb[2]));
    EXPECT_NEAR(r.value, d, 1e-4f);
    EXPECT_EQ(ViewerStatusText().rfind("Distance (", 0), 0u) << ViewerStatusText();
    EXPECT_NE(ViewerStatusText().find("\xC3\x85"), std::string::npos) << ViewerStatusText();
    EXPECT_TRUE(m.selectedAtoms.empty());
    EXPECT_EQ(PickedAtoms.Count, 0);
    // The scene draws the measurement: a dashed line and its value in the
    // measurement colour.
    w.measureColour = {1, 0, 1};
    const std::vector<unsigned char> with = RenderAndReadFrame(w);
    const auto kept = w.measurements;
    w.measurements.clear();
    const std::vector<unsigned char> without = RenderAndReadFrame(w);
    w.measurements = kept;
    ASSERT_EQ(with.size(), without.size());
    std::size_t marked = 0;
    for (std::size_t i = 0; i + 2 < with.size(); i += 3)
        if ((with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2]) && with[i] > 128 &&
            with[i + 1] < 100 && with[i + 2] > 128)
            ++marked;
    EXPECT_GT(marked, 20u);
    // Every atom selected, then a click in torsion mode: a fresh start.
    SetPickMode(14, 3);
    for (int i = 0; i < m.atomCount; ++i) ToggleAtomSelection(m, i);
    ASSERT_GT(m.selectedAtoms.size(), 4u);
    EXPECT_FALSE(OnMeasurePick(pa[0], pa[1], w));
    EXPECT_EQ(PickedAtoms.Count, 1);
    EXPECT_EQ(m.selectedAtoms.size(), 1u);
    EXPECT_EQ(w.measurements.size(), 1u);
    OnClearMeasurementsTool(nullptr, nullptr);
    EXPECT_TRUE(w.measurements.empty());
    // The result line's number: six significant digits, no trailing zeros.
    PickedAtoms.Count = 0;
    EXPECT_NE(AppendMeasurementResult(1.5f, 2).find(") = 1.5 \xC3\x85"), std::string::npos);
    EXPECT_NE(AppendMeasurementResult(-60.00012f, 4).find(") = -60.0001 \xC2\xB0"), std::string::npos);
}

// The crystal information labels and the keyboard help read from a
// ".kbd" file: four fields give a row, a fifth its icon, short lines none;
// the dialog is built once and only hidden when closed.
TEST_F(ViewerWindowTest, CrystalInformationTextAndKeyboardHelp) {
    test::Watchdog dog(30000);
    GlWindow& w = OpenAndWait("info");
    w.cell = {10, 10, 10, 90, 90, 90};
    w.spaceGroup = "  ";
    w.symOpCount = 4;
    const std::string cell = CrystalCellMarkup(true);
    EXPECT_NE(cell.find("10.000 10.000 10.000\n   90.000 90.000 90.000"), std::string::npos) << cell;
    EXPECT_NE(cell.find("Cell Volume:</span>\n   1000.000"), std::string::npos) << cell;
    const std::string sym = CrystalSymmetryMarkup(true);
    EXPECT_NE(sym.find("Space group:</span>\n   n.a.\n"), std::string::npos) << sym;
    EXPECT_NE(sym.find("operators:</span>\n   4"), std::string::npos) << sym;
    w.cell = {10, 10, 10, 10, 10, 170}; // no real cell: volume 0
    EXPECT_NE(CrystalCellMarkup(true).find("Cell Volume:</span>\n   0.000"), std::string::npos);
    EXPECT_EQ(CrystalCellMarkup(false), "<span foreground=\"blue\">Cell Parameters:</span>\n   \n\n"
                                        "<span foreground=\"blue\">Cell Volume:</span>\n   ");
    GtkWidget* dialog = gtk_dialog_new();
    GtkWidget* cellLabel = gtk_label_new("");
    g_object_set_data(G_OBJECT(dialog), "cellp", cellLabel);
    BuildCrystalInfoText(dialog, false);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(cellLabel))), "Cell Parameters:\n   \n\nCell Volume:\n   ");
    gtk_widget_destroy(cellLabel);
    gtk_widget_destroy(dialog);

    const std::string kbd = ::testing::TempDir() + "viewer.kbd";
    std::ofstream(kbd) << "View , Rotate, Left drag ,  Turn the model\nx\nab\nEdit,Undo,Ctrl+Z,Undo the last edit,undo.png\n";
    GtkWidget* help = KeyboardHelpWindow(kbd, ViewerWindow());
    ASSERT_TRUE(help);
    auto* store = GTK_TREE_MODEL(g_object_get_data(G_OBJECT(help), "store"));
    ASSERT_EQ(gtk_tree_model_iter_n_children(store, nullptr), 3);
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(store, &it));
    gchar *category = nullptr, *keys = nullptr;
    GdkPixbuf* icon = nullptr;
    gtk_tree_model_get(store, &it, 0, &category, 2, &keys, 4, &icon, -1);
    EXPECT_STREQ(category, "View");
    EXPECT_STREQ(keys, "Left drag");
    EXPECT_EQ(icon, nullptr);
    g_free(category);
    g_free(keys);
    ASSERT_TRUE(gtk_tree_model_iter_next(store, &it)); // "ab"
    ASSERT_TRUE(gtk_tree_model_iter_next(store, &it));
    gtk_tree_model_get(store, &it, 4, &icon, -1);
    EXPECT_NE(icon, nullptr);
    if (icon) g_object_unref(icon);
    gtk_widget_destroy(help);
    ShowKeyboardHelp(kbd, ViewerWindow());
    GtkWidget* shown = KeyboardHelpDialog();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(gtk_widget_get_visible(shown));
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    gboolean handled = FALSE;
    g_signal_emit_by_name(shown, "delete-event", event, &handled);
    gdk_event_free(event);
    EXPECT_FALSE(gtk_widget_get_visible(shown));
    ShowKeyboardHelp(kbd, ViewerWindow());
    EXPECT_EQ(KeyboardHelpDialog(), shown);
    EXPECT_TRUE(gtk_widget_get_visible(shown));
    gtk_widget_hide(shown);
}

// Atom labels: with labels on every atom is written in the label colour;
// with labels off only measured atoms are; the texts by label content.
TEST_F(ViewerWindowTest, AtomLabelsFollowTheSwitchesAndTheContent) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    GlWindow& w = OpenAndWait("sucrose.res");
    ShowStructureInViewer(atoms, &bonds);
    ViewerModel& m = ViewerModels[0];
    m.labelColour = {0, 1, 0};
    auto greenPixels = [&] {
        const std::vector<unsigned char> f = RenderAndReadFrame(w);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < f.size(); i += 3)
            if (f[i] < 60 && f[i + 1] > 200 && f[i + 2] < 60) ++n;
        return n;
    };
    m.labelAll = false;
    for (auto& a : m.atoms) a.measured = 0;
    const std::size_t off = greenPixels();
    m.labelAll = true;
    const std::size_t on = greenPixels();
    EXPECT_GT(on, off + 200);
    m.labelAll = false;
    m.atoms[0].measured = 1;
    const std::size_t one = greenPixels();
    EXPECT_GT(one, off);
    EXPECT_LT(one, on);
    m.atoms[0].measured = 0;

    int oxygen = -1;
    for (int i = 0; i < m.atomCount && oxygen < 0; ++i)
        if (m.atoms[static_cast<std::size_t>(i)].element == 8) oxygen = i;
    ASSERT_GE(oxygen, 0);
    m.labelContent = 1;
    EXPECT_EQ(AtomLabelText(m, oxygen), "O");
    const int element = m.atoms[0].element;
    m.atoms[0].element = 0;
    EXPECT_EQ(AtomLabelText(m, 0), "Q");
    m.atoms[0].element = element;
    m.labelContent = 2;
    EXPECT_EQ(AtomLabelText(m, oxygen), std::to_string(oxygen + 1));
    m.labelContent = 0;
    EXPECT_FALSE(AtomLabelText(m, oxygen).empty());
    EXPECT_NE(AtomLabelText(m, oxygen).back(), ' ');

    // Hydrogen bonds as dashed lines in their colour, not to hidden atoms.
    ViewerBond hb;
    hb.atomI = 1;
    hb.atomJ = m.atomCount;
    m.hBonds = {hb};
    w.hbondColour = {0, 1, 1, 1};
    auto cyanPixels = [&] {
        const std::vector<unsigned char> f = RenderAndReadFrame(w);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < f.size(); i += 3)
            if (f[i] < 60 && f[i + 1] > 200 && f[i + 2] > 200) ++n;
        return n;
    };
    w.hbondsOn = 0;
    const std::size_t none = cyanPixels();
    w.hbondsOn = 1;
    EXPECT_GT(cyanPixels(), none + 5);
    m.atoms[0].hidden = true;
    EXPECT_EQ(cyanPixels(), none);
    m.atoms[0].hidden = false;
    w.hbondsOn = 0;
    m.hBonds.clear();

    // The list windows' exchange: atom lines with B or U, records of the
    // asymmetric unit, five-word lists, the atoms of known elements.
    std::vector<std::string> lines = FormatAtomLines(m);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(m.atomCount));
    char expected[160];
    const ViewerAtom& first = m.atoms[0];
    std::snprintf(expected, sizeof expected, "%-16.16s (%7.3f,%7.3f,%7.3f) %7.3f%7.3f", first.name, first.frac[0], first.frac[1],
                  first.frac[2], first.sof, first.bIso);
    EXPECT_EQ(lines[0], expected);
    GtkWidget* dialog = gtk_vbox_new(FALSE, 0);
    g_object_ref_sink(dialog);
    GtkWidget* iso = gtk_combo_box_new_text();
    gtk_combo_box_append_text(GTK_COMBO_BOX(iso), "B");
    gtk_combo_box_append_text(GTK_COMBO_BOX(iso), "U");
    gtk_combo_box_set_active(GTK_COMBO_BOX(iso), 1);
    g_object_set_data(G_OBJECT(dialog), "iso_combo", iso);
    std::snprintf(expected, sizeof expected, "%7.3f", first.bIso / 78.95683520871486f);
    EXPECT_EQ(FormatAtomLines(m, dialog)[0].substr(lines[0].size() - 7), expected);
    gtk_widget_destroy(iso);
    g_object_unref(dialog);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_ref_sink(view);
    FillTextList(view, {"one", "", "two"});
    EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(store), nullptr), 2);
    g_object_unref(view);
    g_object_unref(store);
    const AtomArray records = AsymmetricAtomRecords(m);
    ASSERT_EQ(records.size(), m.atoms.size());
    const auto filled = std::count_if(records.begin(), records.end(), [](const AtomRecord& r) { return r.SiteFactor > 0; });
    EXPECT_EQ(filled, static_cast<long>(m.groupAtomLists.size()));
    const int32_t five[10] = {1, 2, 3, 0, 0, 2, 3, 4, 0, 0};
    SetModelAngles(m, 2, five);
    ASSERT_EQ(m.angles.size(), 2u);
    EXPECT_EQ(m.angles[1][2], 4);
    SetModelAngles(m, 0, nullptr);
    EXPECT_TRUE(m.angles.empty());
    const int element0 = m.atoms[0].element;
    m.atoms[0].element = kPlaceholderColour;
    SelectKnownElementAtoms(m);
    EXPECT_EQ(m.selectedAtoms.size(), static_cast<std::size_t>(m.atomCount - 1));
    EXPECT_EQ(m.selectedAtoms.front(), 2);
    EXPECT_FALSE(m.atoms[1].selected);
    m.atoms[0].element = element0;
    m.selectedAtoms.clear();
}

// The antialiasing frame: the probed counts offered as "2x", "4x", "8x";
// a count chosen stores it with its pixel format, switching off stores 0
// samples and keeps the format; with empty lists only the switch changes.
TEST_F(ViewerWindowTest, AntialiasingFrameStoresTheChoice) {
    const std::vector<int> counts = ProbedSampleCounts(), formats = ProbedSampleFormats();
    const auto settings = ViewerConfig.viewerSettings;
    SetProbedSamples({2, 4, 8}, {11, 12, 13});
    ViewerConfig.viewerSettings = {1, 0, 0, 0};
    GtkWidget* parent = gtk_vbox_new(FALSE, 0);
    g_object_ref_sink(parent);
    GtkWidget* frame = NewAntialiasingFrame(parent);
    gtk_box_pack_start(GTK_BOX(parent), frame, FALSE, FALSE, 0);
    auto* check = GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(parent), "msaa"));
    auto* combo = GTK_COMBO_BOX(g_object_get_data(G_OBJECT(parent), "nsamples"));
    ASSERT_TRUE(check && combo);
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(combo)));
    EXPECT_EQ(CurrentSampleIndex(), -1);
    gtk_combo_box_set_active(combo, 2);
    EXPECT_EQ(ViewerConfig.viewerSettings, (std::array<int32_t, 4>{1, 0, 8, 13}));
    EXPECT_EQ(CurrentSampleIndex(), 2);
    gtk_toggle_button_set_active(check, TRUE);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(combo)));
    EXPECT_EQ(ViewerConfig.viewerSettings, (std::array<int32_t, 4>{1, 1, 8, 13}));
    gtk_toggle_button_set_active(check, FALSE);
    EXPECT_EQ(ViewerConfig.viewerSettings, (std::array<int32_t, 4>{1, 0, 0, 13}));
    // Empty lists.
    SetProbedSamples({}, {});
    gtk_toggle_button_set_active(check, TRUE);
    EXPECT_EQ(ViewerConfig.viewerSettings, (std::array<int32_t, 4>{1, 1, 0, 13}));
    gtk_toggle_button_set_active(check, FALSE);
    EXPECT_EQ(ViewerConfig.viewerSettings, (std::array<int32_t, 4>{1, 0, 0, 13}));
    OnSampleCountChanged(5); // no such entry
    EXPECT_EQ(ViewerConfig.viewerSettings[2], 0);
    g_object_unref(parent);
    SetProbedSamples(counts, formats);
    ViewerConfig.viewerSettings = settings;
}

// Snapshot mode: a bare window of the picture size draws the structure
// once, saves it as a PNG file and goes; a blank name or a file that cannot
// be written saves nothing and says so to the caller.
TEST_F(ViewerWindowTest, SnapshotWritesThePictureAndLeavesNoWindow) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    const std::string dir = ::testing::TempDir();
    struct Case {
        std::string name;
        bool saved;
        int width = 320, height = 240;
    } cases[] = {{dir + "snap.png", true},
                 {" ", false},
                 {dir + "no/such/dir/snap.png", false},
                 // Rows of 3 x 333 bytes are padded to 1000 in the read-back.
                 {dir + "odd.png", true, 333, 201}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSnapshotMode(1, c.name);
        SetSnapshotSize(c.width, c.height);
        GlWindow& w = OpenAndWait("sucrose.res");
        ASSERT_TRUE(w.context.Valid());
        ShowStructureInViewer(atoms, &bonds);
        for (int i = 0; i < 400 && (!SnapshotOutcome.Ended || ViewerWindow()); ++i) {
            test::Drain();
            g_usleep(5000);
        }
        ASSERT_EQ(SnapshotOutcome.Ended, 1);
        EXPECT_EQ(ViewerWindow(), nullptr);
        EXPECT_EQ(SnapshotOutcome.Saved, c.saved ? 1 : 0) << SnapshotOutcome.Message;
        if (c.saved) {
            GError* error = nullptr;
            GdkPixbuf* png = gdk_pixbuf_new_from_file(c.name.c_str(), &error);
            ASSERT_TRUE(png);
            EXPECT_EQ(gdk_pixbuf_get_width(png), c.width);
            EXPECT_EQ(gdk_pixbuf_get_height(png), c.height);
            // White background into every corner: the whole picture was drawn.
            const int stride = gdk_pixbuf_get_rowstride(png), n = gdk_pixbuf_get_n_channels(png);
            const guchar* p = gdk_pixbuf_get_pixels(png);
            const int xe = c.width - 1, ye = c.height - 1;
            for (auto [x, y] : {std::pair{0, 0}, {xe, 0}, {0, ye}, {xe, ye}})
                for (int k = 0; k < 3; ++k) EXPECT_EQ(p[y * stride + x * n + k], 255) << x << "," << y;
            // And the structure in it: some pixel of every row band is not white.
            int drawn = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    if (p[y * stride + x * n] != 255 || p[y * stride + x * n + 1] != 255) ++drawn;
            EXPECT_GT(drawn, 100);
            g_object_unref(png);
        } else if (c.name != " ") {
            EXPECT_NE(SnapshotOutcome.Message.find("Cannot save the picture"), std::string::npos);
        }
    }
    // The next window is an ordinary one again.
    OpenAndWait("sucrose.res");
    auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "menubar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(gtk_widget_get_visible(bar));
}

TEST_F(ViewerWindowTest, RectangleOverTenThousandAtomsSelectsAll) {
    test::Watchdog dog(60000);
    GlWindow& w = OpenAndWait("grid");
    for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 100.0f;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
    CrystalData.nSpecies = 1;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesCovRadius(1) = 0.77f;
    CrystalData.speciesContactRadius(1) = 1.7f;
    AtomArray atoms;
    for (int i = 0; i < 10000; ++i) {
        AtomRecord a;
        a.X = 0.05f + 0.009f * static_cast<float>(i % 100);
        a.Y = 0.05f + 0.009f * static_cast<float>(i / 100);
        a.Z = 0.5f;
        a.ZCode = 60000;
        a.SpeciesCode = 10000;
        atoms.push_back(a);
    }
    const BondArray none;
    ShowStructureInViewer(atoms, &none);
    ASSERT_EQ(ViewerModels[0].atomCount, 10000);
    OnRectangleSelect(w.width / 2, w.height / 2, w.width, w.height, w);
    EXPECT_EQ(ViewerModels[0].selectedAtoms.size(), 10000u);
}

TEST_F(ViewerWindowTest, ProbeListsSampleCountsAndWritesLineTwelve) {
    OpenAndWait("probe");
    const std::vector<int>& counts = ProbedSampleCounts();
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_LT(counts[i - 1], counts[i]);
    for (int c : counts) EXPECT_TRUE(c == 2 || c == 4 || c == 8 || c == 16);
    ASSERT_FALSE(ViewerConfig.configFile.empty());
    std::ifstream in(ViewerConfig.configFile);
    std::string line;
    // Line 0 names the program; line 12 is the thirteenth.
    for (int i = 0; i <= 12 && std::getline(in, line); ++i) {
    }
    int v[4] = {-1, -1, -1, -1};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]), 4) << line;
    EXPECT_EQ(v[0], counts.empty() ? 0 : 1);
}


// Atoms of the given elements, one per species, in a 20 Å cube.
void ShowSpecies(const std::vector<int>& elements, int model) {
    for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 20.0f;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
    CrystalData.nSpecies = static_cast<int>(elements.size());
    AtomArray atoms;
    for (std::size_t s = 0; s < elements.size(); ++s) {
        CrystalData.speciesZ(static_cast<int>(s + 1)) = elements[s];
        CrystalData.speciesCovRadius(static_cast<int>(s + 1)) = 0.8f;
        CrystalData.speciesContactRadius(static_cast<int>(s + 1)) = 1.6f;
        AtomRecord a;
        a.X = 0.1f + 0.05f * static_cast<float>(s);
        a.Y = a.Z = 0.5f;
        a.ZCode = static_cast<float>(elements[s]) * 10000.0f;
        a.SpeciesCode = static_cast<int32_t>(10000 * (s + 1));
        atoms.push_back(a);
    }
    const BondArray none;
    ShowStructureInViewer(atoms, &none, nullptr, model);
}

int ItemCount(const std::string& items) {
    return items.empty() ? 0 : static_cast<int>(std::count(items.begin(), items.end(), ',')) + 1;
}

TEST_F(ViewerWindowTest, SpeciesMenusAndActionStates) {
    test::Watchdog dog(60000);
    OpenAndWait("species");
    OpenViewerWindow(std::string("    ")); // a blank name
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ViewerWindow())), "No title");
    // Two models with twelve species each: 24 element codes in the menus.
    std::vector<int> first, second;
    for (int z = 1; z <= 12; ++z) first.push_back(z);
    for (int z = 13; z <= 24; ++z) second.push_back(z);
    ShowSpecies(first, 1);
    ShowSpecies(second, 2);
    test::Drain();
    std::string items = SpeciesMenuItems("Select Type ...");
    EXPECT_EQ(ItemCount(items), 25) << items; // "Ghosts" and 24 species
    EXPECT_EQ(items.substr(0, 16), "Ghosts, H Atoms,");
    EXPECT_EQ(ItemCount(SpeciesMenuItems("Add Atom")), 25);
    // Model 2 again with three species: no item of the previous build stays.
    ShowSpecies({26, 27, 28}, 2);
    test::Drain();
    items = SpeciesMenuItems("Select Type ...");
    EXPECT_EQ(ItemCount(items), 16) << items;
    EXPECT_EQ(ViewerAction("Select Type ..._16"), nullptr);
    EXPECT_NE(ViewerAction("Select Type ..._15"), nullptr);
    const std::string change = SpeciesMenuItems("Change Species");
    EXPECT_EQ(change.substr(change.size() - 5), "Other");

    // Locked with Info: Info stays, editing and Undo go.
    ASSERT_EQ(DoModelOperation({1, 2}, {}, 0, 2, 0.6f, 1, 0, ""), 0); // a bond: Undo becomes available
    EXPECT_TRUE(ActionSensitive("Undo"));
    SetViewerMode(3);
    EXPECT_TRUE(ActionSensitive("List of Atoms"));
    EXPECT_FALSE(ActionSensitive("Select All"));
    EXPECT_FALSE(ActionSensitive("Build Bonds"));
    EXPECT_FALSE(ActionSensitive("Undo"));
    SetViewerMode(0);
    EXPECT_FALSE(ActionSensitive("List of Atoms"));
    SetViewerMode(1); // Undo as it was at the locking call
    EXPECT_TRUE(ActionSensitive("Undo"));
    EXPECT_TRUE(ActionSensitive("Build Bonds"));
    EXPECT_TRUE(ActionSensitive("Select All"));
    // Everything off: manipulation mode forced.
    SetToggleState(ViewerAction("ZoomOn"), true, false);
    SetViewerMode(-99);
    EXPECT_TRUE(GetToggleState(ViewerAction("ManipulationOn")));
    EXPECT_FALSE(GetToggleState(ViewerAction("ZoomOn")));
    EXPECT_FALSE(ActionSensitive("Select All"));
    EXPECT_EQ(mouseMode, -1);
    SetViewerMode(1);
    // The contact toggles as the core sets them, read back in the state.
    SetContactToggles(1);
    EXPECT_EQ(GetViewerStateItem(8, 1), 1);
    EXPECT_EQ(GetViewerStateItem(9, 2), 1);
    EXPECT_TRUE(ActionSensitive("Delete Hanging Contacts"));
    SetContactToggles(0);
    EXPECT_EQ(GetViewerStateItem(8, 1), 0);
    EXPECT_FALSE(ActionSensitive("Delete Hanging Contacts"));
    // Lists and selections the core and the main window hand over.
    const int32_t angles[10] = {1, 2, 3, 1095, 0, 2, 1, 3, 1100, 0};
    SetModelAngleList(1, angles, 2);
    EXPECT_EQ(ViewerModels[0].angles.size(), 2u);
    EXPECT_EQ(ViewerModels[0].angles[1][3], 1100);
    SetModelAngleList(1, nullptr, 0);
    EXPECT_TRUE(ViewerModels[0].angles.empty());
    SetSelectionFromList({0, 2});
    EXPECT_EQ(ViewerModels[0].selectedAtoms, (std::vector<int32_t>{1, 3}));
    ClearModelSelection(0);
    EXPECT_TRUE(ViewerModels[0].selectedAtoms.empty());
    Viewer().SetMapVolumeExtent(4, 6, 8);
    EXPECT_FLOAT_EQ(ViewerGlWindow()->mapRadius, 6.0f);
    // Keys: W a white background kept as the default; Alt+W nothing;
    // Control+W like W.
    GlWindow& w = *ViewerGlWindow();
    EXPECT_FALSE(HandleViewerKey(GDK_w, GDK_MOD1_MASK, w));
    ASSERT_TRUE(HandleViewerKey(GDK_w, 0, w));
    EXPECT_EQ(w.backgroundType, 1);
    EXPECT_EQ(ViewerConfig.background, 1);
    ASSERT_TRUE(HandleViewerKey(GDK_B, GDK_CONTROL_MASK, w));
    EXPECT_EQ(w.backgroundType, 0);
    // Page Up in orthographic projection makes the model larger; zooming
    // out stops above zero.
    const float zoom = w.zoom;
    HandleViewerKey(GDK_Page_Up, 0, w);
    EXPECT_GT(w.zoom, zoom);
    for (int i = 0; i < 500; ++i) HandleViewerKey(GDK_Page_Down, 0, w);
    EXPECT_GT(w.zoom, 0.0f);
}


// The window manager closes the viewer while the core is sending a model:
// the window goes at the next idle moment, inside the core's refresh, and
// nothing uses it afterwards.
TEST_F(ViewerWindowTest, AWindowClosedDuringARefreshIsNotUsedAfterwards) {
    test::Watchdog dog(30000);
    OpenAndWait("closing");
    ShowSpecies({6, 8}, 1);
    ASSERT_NE(ViewerGlWindow(), nullptr);
    CloseViewerWindow();
    EXPECT_NE(ViewerWindow(), nullptr); // still there until the idle moment
    UpdateViewerModel(1);               // loads, then drains: the window goes
    EXPECT_EQ(ViewerWindow(), nullptr);
    EXPECT_EQ(ViewerGlWindow(), nullptr);
    EXPECT_EQ(GetViewerStateItem(3, 1), 0);
    EXPECT_EQ(DoModelOperation({1, 2}, {}, 0, 2, 0.6f, 1, 0, ""), 0); // the core's slot still changes
    EXPECT_FALSE(ViewerIsVisible());
}

// A protein read from labelled atoms starts in Cartoons; the trace
// styles, a polyhedron and the blob surface draw what they should.
TEST_F(ViewerWindowTest, TraceStylesPolyhedraAndBlobSurfaceDraw) {
    test::Watchdog dog(60000);
    GlWindow& w = OpenAndWait("rnase");
    const ModelTransfer t = RnaseTransfer();
    LoadModelFromCore(t);
    ViewerModel& m = ViewerModels[0];
    ASSERT_EQ(m.residues.size(), 30u);
    EXPECT_EQ(m.style, 11);
    EXPECT_EQ(m.colourMode, 7);
    // A frame of a known size (other tests may have stored another).
    gtk_window_resize(GTK_WINDOW(ViewerWindow()), 640, 480);
    for (int i = 0; i < 200 && w.drawingArea->allocation.width < 500; ++i) {
        test::Drain();
        g_usleep(5000);
    }
    ASSERT_GE(w.drawingArea->allocation.width, 500);
    RefreshView(w, true);
    // Pixels that differ from the frame without the model.
    w.showCell = false;
    m.shown = false;
    const std::vector<unsigned char> empty = RenderAndReadFrame(w);
    m.shown = true;
    auto lit = [&] {
        const std::vector<unsigned char> f = RenderAndReadFrame(w);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < f.size() && i + 2 < empty.size(); i += 3)
            if (std::abs(f[i] - empty[i]) + std::abs(f[i + 1] - empty[i + 1]) + std::abs(f[i + 2] - empty[i + 2]) > 30) ++n;
        return n;
    };
    w.showCell = false;
    const std::size_t cartoon = lit();
    EXPECT_GT(cartoon, 100u);
    m.style = 9;
    const std::size_t ribbon = lit();
    EXPECT_GT(ribbon, cartoon); // 6 r bands are wider than the 1.5 r coil tubes
    m.style = 10;
    const std::size_t strands = lit();
    EXPECT_GT(strands, 50u); // five lines along the band
    // Without bonds the backbone style shows the chain trace.
    m.style = 7;
    EXPECT_GT(lit(), 50u);
    EXPECT_EQ(m.style, 8);
    // Residue labels in the trace styles: none with labels off, one per
    // residue with labels on; ligand atoms labelled only as ligands.
    m.labelColour = {1, 1, 0};
    auto yellow = [&] {
        const std::vector<unsigned char> f = RenderAndReadFrame(w);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < f.size(); i += 3)
            if (f[i] > 200 && f[i + 1] > 200 && f[i + 2] < 60) ++n;
        return n;
    };
    m.labelAll = false;
    m.labelMode = 0;
    const std::size_t noLabels = yellow();
    m.labelAll = true;
    const std::size_t residueLabels = yellow();
    EXPECT_GT(residueLabels, noLabels + 300);
    m.labelAll = false;
    m.labelMode = 3; // only the ligand labels, for elements from 10 up
    m.ligandStyle = 1;
    EXPECT_EQ(yellow(), noLabels);
    const int sulphur = [&] {
        for (int i = 0; i < m.atomCount; ++i)
            if (m.atoms[static_cast<std::size_t>(i)].element == 16) return i;
        return -1;
    }();
    ASSERT_GE(sulphur, 0);
    m.atoms[static_cast<std::size_t>(m.atomGroup[static_cast<std::size_t>(sulphur)])].isLigand = 1;
    const std::size_t ligand = yellow();
    EXPECT_GT(ligand, noLabels + 10);
    EXPECT_LT(ligand, residueLabels);
    m.atoms[static_cast<std::size_t>(m.atomGroup[static_cast<std::size_t>(sulphur)])].isLigand = 0;
    m.labelMode = 0;
    m.ligandStyle = -1;

    // Hetero groups over the band: waters as balls when shown, ligand
    // atoms by the ligand style.
    m.style = 9;
    const std::size_t bandOnly = lit();
    for (int r = 22; r <= 29; ++r)
        for (int32_t a : m.residues[static_cast<std::size_t>(r)].atoms) m.atoms[static_cast<std::size_t>(a)].isWater = true;
    m.showWaters = true;
    const std::size_t withWaters = lit();
    EXPECT_GT(withWaters, bandOnly + 20);
    m.showWaters = false;
    EXPECT_EQ(lit(), bandOnly);
    for (auto& a : m.atoms) a.isWater = false;
    for (int r = 10; r <= 20; ++r)
        for (int32_t a : m.residues[static_cast<std::size_t>(r)].atoms) m.atoms[static_cast<std::size_t>(a)].isLigand = 1;
    m.ligandStyle = 5;
    EXPECT_GT(lit(), bandOnly + 20);
    m.ligandStyle = -1;
    for (auto& a : m.atoms) a.isLigand = 0;

    // A selected residue adds its highlight over the band.
    m.style = 9;
    m.residues[12].selected = true;
    EXPECT_GT(lit(), ribbon);
    m.residues[12].selected = false;

    // The blob surface covers far more of the frame than the band.
    m.surfaceShown = true;
    m.surfaceBuilt = false;
    const std::size_t blob = lit();
    EXPECT_TRUE(m.surfaceBuilt);
    EXPECT_GT(blob, ribbon + 1000);
    m.surfaceShown = false;

    // A polyhedron around the first atom: drawn in its fill colour only
    // when the first style for the centre's group fills.
    m.style = 4;
    m.polyhedraShown = true;
    m.polyhedra.assign(27, 0);
    m.polyhedra[0] = 4;
    m.polyhedra[1] = 1;
    // Corners: the CA atoms of residues 1, 8, 15 and 22 (1-based atoms).
    int ca[4];
    for (int k = 0; k < 4; ++k) ca[k] = m.residues[static_cast<std::size_t>(7 * k)].guideAtom + 1;
    const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c) m.polyhedra[static_cast<std::size_t>(2 + 3 * f + c)] = ca[faces[f][c]];
    auto magenta = [&] {
        const std::vector<unsigned char> f = RenderAndReadFrame(w);
        std::size_t n = 0;
        for (std::size_t i = 0; i + 2 < f.size(); i += 3)
            if (f[i] > f[i + 1] + 40 && f[i + 2] > f[i + 1] + 40 && f[i] + 30 > f[i + 2]) ++n;
        return n;
    };
    PolyhedronStyle off;
    off.fill = false;
    off.edges = true;
    off.group = m.atomGroup[0];
    PolyhedronStyle on = off;
    on.fill = true;
    on.fillColour = {1, 0, 1, 1};
    m.polyhedronStyles = {off, on}; // the first style of the group wins
    const std::size_t none = magenta();
    m.polyhedronStyles = {on, off};
    EXPECT_GT(magenta(), none + 20);
    m.polyhedraShown = false;
}

// The preferences' snapshot: saved, changed, restored; a second restore
// sends no packing; an equal cell-edge switch leaves its toggle alone.
TEST_F(ViewerWindowTest, DisplaySettingsSnapshotRestoresTheViewAndModels) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrose("sucrose.res", atoms, bonds);
    ViewerModel& m = ViewerModels[0];
    PolyhedronStyle style;
    style.fillColour = {0, 1, 0, 1};
    m.polyhedronStyles = {style};
    SaveDisplaySettings(w);
    const DisplaySettings before = SavedDisplaySettings;
    const std::vector<unsigned char> frame = RenderAndReadFrame(w);

    w.backgroundColour = {1, 1, 1, 1};
    w.fogOn = !w.fogOn;
    w.slabDepth = 0.25;
    w.hbondColour = {0, 0, 0, 1};
    m.style = 0;
    m.colourMode = 4;
    m.labelAll = !m.labelAll;
    m.packLevels = {1, 1, 1};
    m.polyhedronStyles[0].fillColour = {1, 0, 0, 1};
    EXPECT_NE(RenderAndReadFrame(w), frame);

    EXPECT_EQ(ApplyDisplaySettings(w, nullptr), 1); // the packing differed
    EXPECT_EQ(m.style, before.models[0].style);
    EXPECT_EQ(m.colourMode, before.models[0].colourMode);
    EXPECT_EQ(m.labelAll, before.models[0].labelAll);
    EXPECT_EQ(m.packLevels, before.models[0].packLevels);
    EXPECT_EQ(m.polyhedronStyles[0].fillColour, style.fillColour);
    EXPECT_EQ(w.backgroundColour, before.backgroundColour);
    EXPECT_EQ(w.fogOn, before.fogOn);
    EXPECT_EQ(w.slabDepth, before.slabDepth);
    EXPECT_EQ(w.hbondColour, before.hbondColour);
    EXPECT_EQ(ViewerDefaults.newModelStyle, before.models[0].style);
    EXPECT_EQ(RenderAndReadFrame(w), frame);
    EXPECT_EQ(ApplyDisplaySettings(w, nullptr), 0); // nothing differs now

    // The cell-edge toggle follows only a record that differs.
    GtkAction* cell = ViewerAction("View Cell Edges");
    ASSERT_NE(cell, nullptr);
    SetToggleState(cell, !w.showCell, true); // out of step on purpose
    const bool toggled = GetToggleState(cell);
    ApplyDisplaySettings(w, nullptr);
    EXPECT_EQ(GetToggleState(cell), toggled);
    DisplaySettings off = CaptureDisplaySettings(w);
    off.showCell = !w.showCell;
    ApplyDisplaySettings(w, &off);
    EXPECT_EQ(w.showCell, off.showCell);
    EXPECT_EQ(GetToggleState(cell), off.showCell);

    // Small services.
    EXPECT_EQ(DecodeCellTranslation(555), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(DecodeCellTranslation(465), (std::array<int, 3>{-1, 1, 0}));
    EXPECT_EQ(DecodeCellTranslation(1655), (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(FormatIndexedName("map", 3), "map_03");
    EXPECT_EQ(FormatIndexedName("map", 123), "map_123");
    EXPECT_EQ(MeasureMarkupText(w, "Sans 10", "")[2], 0);
    EXPECT_GT(MeasureMarkupText(w, "Sans 10", "<b>Cell</b>")[2], 10);
    std::ostringstream info;
    info << "old";
    AppendMapInfoLine(info, "Sigma", 1);
    AppendMapInfoLine(info, "Min", 2);
    info << 1.5;
    AppendMapInfoLine(info, "Max", 3);
    info << 2.5;
    EXPECT_EQ(info.str(), "<span foreground=\"blue\">Sigma</span>\n   \n\n<span foreground=\"blue\">Min</span> 1.500\n\n"
                          "<span foreground=\"blue\">Max</span> 2.500000000000e+00");
}

// "Overlay Info": refused without an overlay; with sucrose and a copy
// moved along b every atom is matched; selecting rows selects exactly
// their first-model atoms; a second request reuses the window.
TEST_F(ViewerWindowTest, OverlayInfoListsThePairsAndSelectsTheirAtoms) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrose("sucrose.res", atoms, bonds);
    LastOverlayFile.clear();
    ResetMessageTexts();
    OnOverlayInfo(nullptr, nullptr);
    EXPECT_NE(MessageText.find("Sorry. You should load another model to overlay."), std::string::npos);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "info_overlay"), nullptr);

    AtomArray moved = atoms;
    for (AtomRecord& a : moved) a.Y += 0.37f; // an allowed origin shift of P 1 21 1
    ShowStructureInViewer(moved, &bonds, nullptr, 2);
    test::Drain();
    ASSERT_EQ(w.modelCount, 2);
    LastOverlayFile = "/tmp/moved.res";
    w.currentModel = 0;
    OnOverlayInfo(nullptr, nullptr);
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "info_overlay"));
    ASSERT_NE(dialog, nullptr);
    GtkTreeView* list = GTK_TREE_VIEW(g_object_get_data(G_OBJECT(dialog), "listacoppie"));
    GtkTreeModel* model = gtk_tree_view_get_model(list);
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), static_cast<int>(atoms.size()));
    EXPECT_EQ(OverlayResult.matchesFound, static_cast<int>(atoms.size()));
    const std::string results = gtk_label_get_text(GTK_LABEL(g_object_get_data(G_OBJECT(dialog), "results")));
    EXPECT_NE(results.find("Matches found:    " + std::to_string(atoms.size())), std::string::npos) << results;
    EXPECT_NE(results.find("RMSD:             0.0"), std::string::npos) << results;
    EXPECT_EQ(std::string(gtk_tree_view_column_get_title(gtk_tree_view_get_column(list, 4))).rfind("x,y,z (", 0), 0u);

    GtkTreeSelection* selection = gtk_tree_view_get_selection(list);
    for (int row : {0, 4, 9}) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_path_free(path);
    }
    const ViewerModel& first = ViewerModels[0];
    ASSERT_EQ(first.selectedAtoms.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(first.selectedAtoms[k], OverlayResult.firstAtomIndex[static_cast<std::size_t>(std::array<int, 3>{0, 4, 9}[k])]);
    int selected = 0;
    for (const ViewerAtom& a : first.atoms) selected += a.selected ? 1 : 0;
    EXPECT_EQ(selected, 3);

    // Changing the limit recomputes the pairs shown.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(dialog), "distance")), 0.001);
    EXPECT_LE(OverlayResult.pairCount, static_cast<int>(atoms.size()));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), OverlayResult.pairCount);
    OnOverlayInfo(nullptr, nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "info_overlay"), dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "info_overlay"), nullptr);
    LastOverlayFile.clear();
}

// File > Import and Export of the viewer: model 1 read in the chosen
// format (the measurements dropped), written by the file's extension; an
// unknown extension is said.
TEST_F(ViewerWindowTest, ImportAndExportOfModelOne) {
    test::Watchdog dog(60000);
    const int importCodes[10] = {0, 1, 7, 9, 8, 2, 6, 4, 5, 3};
    const int exportCodes[10] = {0, 1, 7, 9, 2, 6, 4, 5, 3, 10};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(ImportFormatCode(k), importCodes[k]);
        EXPECT_EQ(ExportFormatCode(k), exportCodes[k]);
    }
    EXPECT_EQ(ImportFormatCode(-1), 0);
    EXPECT_EQ(ExportFormatCode(-1), 0);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    GlWindow& w = OpenAndWait("import");
    atoms.resize(10); // a part of it first
    ShowStructureInViewer(atoms, nullptr);
    Measurement d;
    d.count = 2;
    d.atom = {0, 1, 0, 0};
    w.measurements = {d};
    ASSERT_EQ(ImportStructureIntoViewer(kSucrose, 0), 0);
    test::Drain();
    EXPECT_TRUE(w.measurements.empty());
    EXPECT_EQ(ViewerModels[0].atomCount, 45);
    const std::string cif = ::testing::TempDir() + "viewer-export.cif";
    std::remove(cif.c_str());
    EXPECT_EQ(ExportStructureFromViewer(cif, 2), 0); // the extension decides, not the filter
    std::ifstream in(cif);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("_atom_site"), std::string::npos);
    ResetMessageTexts();
    EXPECT_NE(ExportStructureFromViewer(::testing::TempDir() + "viewer-export.abc", 0), 0);
    EXPECT_NE(MessageText.find("Unknown file format. File "), std::string::npos) << MessageText;
    // "From File": the file's atoms appended as a fragment of model 1.
    ASSERT_EQ(AddFragmentFromFile(cif, 0), 0);
    test::Drain();
    EXPECT_EQ(ViewerModels[0].atomCount, 90);
}

// Packing: the menu toggle packs the current model through the core and
// keeps the toolbar toggle in step; Expand and Reduce move the limits by
// 0.1 within 0 to 3 and follow them with their sensitivity.
TEST_F(ViewerWindowTest, PackingTogglesAndTheRangeOfThePackedView) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrose("packing", atoms, bonds);
    test::Drain();
    ViewerModel& m = ViewerModels[0];
    const int own = m.atomCount;
    GtkAction* packing = ViewerAction("Packing");
    GtkAction* symm = ViewerAction("SymmOn");
    ASSERT_NE(packing, nullptr);
    ASSERT_NE(symm, nullptr);
    EXPECT_FALSE(gtk_action_get_sensitive(ViewerAction("Expand")));
    gtk_action_activate(packing);
    test::Drain();
    EXPECT_TRUE(m.packed);
    EXPECT_TRUE(GetToggleState(symm));
    const int packed = m.atomCount;
    EXPECT_GT(packed, own);
    EXPECT_TRUE(gtk_action_get_sensitive(ViewerAction("Expand")));
    gtk_action_activate(ViewerAction("Expand"));
    test::Drain();
    EXPECT_NEAR(m.packLevels[0], 0.2f, 1e-6f);
    EXPECT_GE(m.atomCount, packed);
    gtk_action_activate(ViewerAction("Reduce"));
    gtk_action_activate(ViewerAction("Reduce"));
    gtk_action_activate(ViewerAction("Reduce")); // already at 0: nothing
    test::Drain();
    EXPECT_EQ(m.packLevels, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FALSE(gtk_action_get_sensitive(ViewerAction("Reduce")));
    gtk_action_activate(symm); // off from the toolbar
    test::Drain();
    EXPECT_FALSE(m.packed);
    EXPECT_FALSE(GetToggleState(packing));
    EXPECT_EQ(m.atomCount, own);
}

// The tools that ask first: Rename and Renumber name the selected atoms,
// Complete refuses a wrong selection count, Regularize tidies a ring;
// Cancel sends nothing.
TEST_F(ViewerWindowTest, RenameRenumberAndTheRingTools) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrose("tools", atoms, bonds);
    test::Drain();
    ViewerModel& m = ViewerModels[0];
    auto nameOf = [&](int i) {
        std::string n = m.atoms[static_cast<std::size_t>(i)].name;
        return n.substr(0, n.find_last_not_of(' ') + 1);
    };
    auto select = [&](std::initializer_list<int> list) {
        for (int i : list) ToggleAtomSelection(m, i);
        UpdateSelectionActions(true, true);
    };
    select({0});
    {
        test::Responder r([](GtkWindow* d) {
            gtk_entry_set_text(GTK_ENTRY(g_object_get_data(G_OBJECT(d), "entry")), "X9");
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
        });
        gtk_action_activate(ViewerAction("Rename"));
        EXPECT_EQ(r.SeenTitle(), "Rename");
    }
    test::Drain();
    EXPECT_EQ(nameOf(0), "X9");
    EXPECT_TRUE(m.selectedAtoms.empty());

    select({1, 2});
    {
        test::Responder r([](GtkWindow* d) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(d), "userdef")), TRUE);
            gtk_entry_set_text(GTK_ENTRY(g_object_get_data(G_OBJECT(d), "entry")), "Q");
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(g_object_get_data(G_OBJECT(d), "spin")), 7);
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
        });
        gtk_action_activate(ViewerAction("Renumber"));
    }
    test::Drain();
    EXPECT_EQ(nameOf(1), "Q7");
    EXPECT_EQ(nameOf(2), "Q8");

    // Six atoms are too many for Complete: the box says so, nothing asked.
    select({0, 1, 2, 3, 4, 5});
    {
        std::string said;
        test::Responder r([&](GtkWindow* d) {
            said = test::FindMessageText(GTK_WIDGET(d));
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        });
        gtk_action_activate(ViewerAction("Complete"));
        EXPECT_NE(said.find("Sorry. You should select 3, 4 or 5 atoms."), std::string::npos) << said;
    }
    // Regularize takes them; Cancel in the length dialog changes nothing.
    const std::vector<ViewerAtom> before = m.atoms;
    {
        test::Responder r([](GtkWindow* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
        gtk_action_activate(ViewerAction("Regularize"));
        EXPECT_EQ(r.SeenTitle(), "Regularize");
    }
    EXPECT_EQ(m.selectedAtoms.size(), 6u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(m.atoms[i].frac, before[i].frac);

    // "Expand to molecule": one atom's selection becomes its whole molecule.
    ClearModelSelection(0);
    select({0});
    gtk_action_activate(ViewerAction("Expand to molecule"));
    EXPECT_EQ(m.selectedAtoms.size(), static_cast<std::size_t>(m.atomCount)); // sucrose is one molecule
    int flagged = 0;
    for (const ViewerAtom& a : m.atoms) flagged += a.selected ? 1 : 0;
    EXPECT_EQ(flagged, m.atomCount);
}

// "H-bonds Options": the core's criteria shown (a zero tolerance as
// "minus" on the minimum row and "plus" on the maximum row), Apply hands
// the edits over, Defaults restores them, Cancel gives back the criteria
// of the opening.
TEST_F(ViewerWindowTest, HydrogenBondOptionsEditTheCriteria) {
    test::Watchdog dog(60000);
    HBondSettings.Reset();
    OpenAndWait("hbonds");
    ShowSpecies({7, 8}, 1);
    test::Drain();
    HBondSettings.TolMin = -0.5f;
    OnEditHBonds(nullptr, nullptr);
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "edit_hbopt"));
    ASSERT_NE(dialog, nullptr);
    auto widget = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("signmin"))), 0); // minus 0.50
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget("tolmin"))), 0.5, 1e-6);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("signmax"))), 1); // plus 0.00
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("d0"))));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("d3")))); // carbon off
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(widget("nminbond")));

    // Edits through Apply: carbon donates, hydrogens required, maximum
    // +0.3, intramolecular off (its bond count left alone).
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("d3")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("hpresent")), TRUE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("tolmax")), 0.3);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("nminbond")), 7);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("intra")), FALSE);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(widget("nminbond")));
    gtk_dialog_response(GTK_DIALOG(dialog), 1);
    EXPECT_EQ(HBondSettings.Donors[3].second, 1);
    EXPECT_EQ(HBondSettings.HPresent, 1);
    EXPECT_NEAR(HBondSettings.TolMax, 0.3f, 1e-6f);
    EXPECT_EQ(HBondSettings.Intra, 0);
    EXPECT_EQ(HBondSettings.NMinBond, 3);
    // Defaults, then Cancel: the criteria of the opening come back.
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    EXPECT_EQ(HBondSettings.Donors[3].second, 0);
    EXPECT_FLOAT_EQ(HBondSettings.TolMin, -5.0f);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "edit_hbopt"), nullptr);
    EXPECT_FLOAT_EQ(HBondSettings.TolMin, -0.5f);
    EXPECT_EQ(HBondSettings.HPresent, 0);
    EXPECT_EQ(HBondSettings.Intra, 1);
    HBondSettings.Reset();
}

// "Bond Settings": the rows of the structure's elements; Apply with a
// wider maximum finds more bonds, Cancel after it brings back the bonds of
// the settings in force; Defaults shows 0, 0 and 38 degrees.
TEST_F(ViewerWindowTest, BondSettingsRebuildTheBonds) {
    test::Watchdog dog(60000);
    float v = 0;
    EXPECT_FALSE(AcceptDistanceText("0", v));
    EXPECT_FALSE(AcceptDistanceText("-1.2", v));
    EXPECT_FALSE(AcceptDistanceText("abc", v));
    EXPECT_TRUE(AcceptDistanceText("1.75", v));
    EXPECT_FLOAT_EQ(v, 1.75f);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrose("bonds", atoms, bonds);
    test::Drain();
    const int before = ViewerModels[0].bondCount;
    OnBondSettings(nullptr, nullptr);
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "bond_setting"));
    ASSERT_NE(dialog, nullptr);
    auto widget = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    const int rows = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "numT"));
    EXPECT_GT(rows, 0); // the pairs of C, H and O the table holds
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(widget("bond_table"))), nullptr), rows);
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget("angb"))), 38.0, 1e-6);
    gtk_combo_box_set_active(GTK_COMBO_BOX(widget("signmax")), 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget("tolmax")), 1.2);
    gtk_dialog_response(GTK_DIALOG(dialog), 1); // Apply
    test::Drain();
    EXPECT_GT(ViewerModels[0].bondCount, before);
    gtk_dialog_response(GTK_DIALOG(dialog), 2); // Defaults
    test::Drain();
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(widget("tolmax"))), 0.0, 1e-6);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("signmax"))), 1);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(widget("signmin"))), 0);
    EXPECT_EQ(ViewerModels[0].bondCount, before);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    test::Drain();
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "bond_setting"), nullptr);
    EXPECT_EQ(ViewerModels[0].bondCount, before);
}

// "Transform Model": the operators of P 1 21 1 listed, the chosen one's R
// and T shown; Transform moves model 1 by it; Close ends the tool.
TEST_F(ViewerWindowTest, TransformModelAppliesTheChosenOperator) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrose("transform", atoms, bonds);
    test::Drain();
    gtk_action_activate(ViewerAction("Transform"));
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "transform_model"));
    ASSERT_NE(dialog, nullptr);
    auto entry = [&](const std::string& key) {
        return std::string(gtk_entry_get_text(GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), key.c_str()))));
    };
    GtkTreeView* list = GTK_TREE_VIEW(g_object_get_data(G_OBJECT(dialog), "symmops"));
    ASSERT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(list), nullptr), 2);
    EXPECT_EQ(entry("T00"), "1");
    EXPECT_EQ(entry("T11"), "1");
    GtkTreePath* second = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), second);
    gtk_tree_path_free(second);
    EXPECT_EQ(entry("T00"), "-1");
    EXPECT_EQ(entry("T11"), "1");
    EXPECT_EQ(entry("T22"), "-1");
    EXPECT_EQ(entry("T1"), "0.5");
    const AtomArray before = ViewerModelSlots(1).Atoms;
    auto setEntry = [&](const std::string& key, const char* text) {
        gtk_entry_set_text(GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), key.c_str())), text);
    };
    // A translation that is not a number is refused with a message and
    // moves nothing.
    for (const char* bad : {"abc", "0.5x", "1/2", "--1", "."}) {
        SCOPED_TRACE(bad);
        setEntry("T1", bad);
        std::string said;
        {
            test::Responder r([&](GtkWindow* d) {
                said = test::FindMessageText(GTK_WIDGET(d));
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
            });
            gtk_dialog_response(GTK_DIALOG(dialog), 1);
            test::Drain();
        }
        EXPECT_NE(said.find("Sorry. The translation \"" + std::string(bad) + "\" of row 2 is not a number."),
                  std::string::npos)
            << said;
        const AtomArray& same = ViewerModelSlots(1).Atoms;
        ASSERT_EQ(same.size(), before.size());
        for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].Y, before[i].Y);
    }
    // An operator text that is not an operator leaves R and T as shown.
    const std::string kept = SymmetryData.opText(1);
    SymmetryData.opText(1) = "x,y,z+rm -rf";
    setEntry("T1", " 0.5 ");
    {
        GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
        testing::internal::CaptureStdout();
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), first);
        const std::string out = testing::internal::GetCapturedStdout();
        gtk_tree_path_free(first);
        EXPECT_EQ(out, "Something wrong with symmetry operators\n");
        EXPECT_EQ(entry("T00"), "-1");
        EXPECT_EQ(entry("T22"), "-1");
        EXPECT_EQ(entry("T1"), " 0.5 ");
    }
    SymmetryData.opText(1) = kept;
    GtkTreePath* again = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), again);
    gtk_tree_path_free(again);
    EXPECT_EQ(entry("T1"), "0.5");
    gtk_dialog_response(GTK_DIALOG(dialog), 1);
    test::Drain();
    const AtomArray& after = ViewerModelSlots(1).Atoms;
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].X, -before[i].X, 1e-5f);
        EXPECT_NEAR(after[i].Y, before[i].Y + 0.5f, 1e-5f);
        EXPECT_NEAR(after[i].Z, -before[i].Z, 1e-5f);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), 4);
    test::Drain();
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "transform_model"), nullptr);
}

// "Move Atoms": the tool waits for a pick (mode 4, status text), and the
// pick of an atom ends it.
TEST_F(ViewerWindowTest, MoveAtomsWaitsForOnePick) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrose("move", atoms, bonds);
    test::Drain();
    RenderAndReadFrame(w);
    double x = 0, y = 0;
    ASSERT_TRUE(ProjectAtom(w, 0, 0, x, y));
    ToggleAtomSelection(ViewerModels[0], 5); // the tool is offered with atoms selected
    UpdateSelectionActions(true, true);
    gtk_action_activate(ViewerAction("Move Atoms"));
    EXPECT_EQ(mouseMode, 4);
    EXPECT_EQ(ViewerStatusText(), "Select atom to minimize distances");
    MouseRelease(static_cast<int>(x), w.height - static_cast<int>(y), 1);
    test::Drain();
    EXPECT_EQ(mouseMode, -1);
    EXPECT_EQ(ViewerModels[0].atomCount, static_cast<int>(atoms.size()));
    EXPECT_NE(ViewerStatusText(), "Select atom to minimize distances");
}

// "Normalise Hydrogens": an edited O-H length applied moves sucrose's
// hydroxyl hydrogens to it; Cancel puts every hydrogen back.
TEST_F(ViewerWindowTest, NormaliseHydrogensAppliesAndCancels) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrose("hydrogens", atoms, bonds);
    test::Drain();
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f g = CellMetricTensor(cell);
    // Distances of the hydroxyl hydrogens to their oxygen atoms.
    auto hydroxyl = [&] {
        std::vector<float> out;
        const AtomArray& a = ViewerModelSlots(1).Atoms;
        for (const AtomRecord& h : a) {
            if (AtomicNumberOf(h) != 1) continue;
            float best = 9, z = 0;
            for (const AtomRecord& x : a) {
                if (AtomicNumberOf(x) == 1) continue;
                float d = 0;
                Vec3f v;
                MinimumImageDistance(PositionOf(h), PositionOf(x), g, d, v);
                if (d < best) {
                    best = d;
                    z = static_cast<float>(AtomicNumberOf(x));
                }
            }
            if (z == 8) out.push_back(best);
        }
        return out;
    };
    ASSERT_FALSE(hydroxyl().empty());
    const AtomArray before = ViewerModelSlots(1).Atoms;
    gtk_action_activate(ViewerAction("Normalise Hydrogens"));
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "edit_hdist"));
    ASSERT_NE(dialog, nullptr);
    GtkTreeModel* list = gtk_tree_view_get_model(GTK_TREE_VIEW(g_object_get_data(G_OBJECT(dialog), "disthn_list")));
    ASSERT_EQ(gtk_tree_model_iter_n_children(list, nullptr), 11);
    GtkTreeIter row;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(list, &row, nullptr, 6)); // O-H
    gchar* label = nullptr;
    gfloat length = 0;
    gtk_tree_model_get(list, &row, 0, &label, 1, &length, -1);
    EXPECT_STREQ(label, "O-H");
    g_free(label);
    EXPECT_NEAR(length, 0.95f, 1e-6f);
    gtk_list_store_set(GTK_LIST_STORE(list), &row, 1, 1.20f, -1);
    gtk_dialog_response(GTK_DIALOG(dialog), 1); // Apply
    test::Drain();
    for (float d : hydroxyl()) EXPECT_NEAR(d, 1.20f, 0.01f);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    test::Drain();
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "edit_hdist"), nullptr);
    EXPECT_EQ(ViewerModelSlots(1).Atoms, before);
}

// "Go to atom": without models the box says so; a small molecule lists
// its atoms, a protein its chains and residues; Go and the residue steps
// centre the view on the chosen atom.
TEST_F(ViewerWindowTest, GoToAtomCentresTheChosenAtom) {
    test::Watchdog dog(60000);
    GlWindow& w = OpenAndWait("goto");
    {
        std::string said;
        test::Responder r([&](GtkWindow* d) {
            said = test::FindMessageText(GTK_WIDGET(d));
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        });
        gtk_action_activate(ViewerAction("Go to atom"));
        EXPECT_NE(said.find("Sorry. No models loaded."), std::string::npos) << said;
    }
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    ShowStructureInViewer(atoms, &bonds);
    test::Drain();
    OnGoToAtomAction(nullptr, nullptr);
    GtkWidget* dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "gotoatom"));
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    GtkTreeView* flat = GTK_TREE_VIEW(child("atoms_o"));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(flat), nullptr), static_cast<int>(atoms.size()));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_FALSE(GoToChosenAtom(dialog)); // nothing chosen yet
    GtkTreePath* row = gtk_tree_path_new_from_indices(3, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(flat), row);
    gtk_tree_path_free(row);
    ASSERT_TRUE(GoToChosenAtom(dialog));
    const ViewerAtom& a = ViewerModels[0].atoms[3];
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w.mapBoxCentre[k], a.frac[k], 1e-5);
    EXPECT_EQ(ViewerStatusText(), std::string(a.name));
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    EXPECT_EQ(g_object_get_data(G_OBJECT(ViewerWindow()), "gotoatom"), nullptr);

    // A protein: residues in the chain tree, the first chosen; Next moves
    // on to the second residue's CA.
    LoadModelFromCore(RnaseTransfer());
    test::Drain();
    ASSERT_FALSE(ViewerModels[0].residues.empty());
    OnGoToAtomAction(nullptr, nullptr);
    dialog = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "gotoatom"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichResidue")), 0);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(child("atoms_PDB"))), nullptr),
              static_cast<int>(ViewerModels[0].residues[0].atoms.size()));
    {
        // The go button before an atom row is picked.
        std::string said;
        test::Responder r([&](GtkWindow* d) {
            said = test::FindMessageText(GTK_WIDGET(d));
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        });
        gtk_dialog_response(GTK_DIALOG(dialog), 1);
        EXPECT_NE(said.find("Sorry. No atom selected"), std::string::npos) << said;
    }
    StepResidue(dialog, 1);
    const ViewerAtom& ca = ViewerModels[0].atoms[static_cast<std::size_t>(ViewerModels[0].residues[1].guideAtom)];
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w.mapBoxCentre[k], ca.frac[k], 1e-5);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichResidue")), 1);
    StepResidue(dialog, 0);
    StepResidue(dialog, 0); // before the first residue: nothing
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichResidue")), 0);
    // The chain's last residue and a step past it.
    const int last = static_cast<int>(ViewerModels[0].chains[0].chainResidues.size()) - 1;
    const std::string beforeLast = "0:" + std::to_string(last - 1);
    GtkTreePath* near = gtk_tree_path_new_from_string(beforeLast.c_str());
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(child("Chains"))), near);
    gtk_tree_path_free(near);
    for (int k = 0; k < 3; ++k) StepResidue(dialog, 1);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichResidue")), last);
    const ViewerAtom& lastCa = ViewerModels[0].atoms[static_cast<std::size_t>(ViewerModels[0].residues.back().guideAtom)];
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w.mapBoxCentre[k], lastCa.frac[k], 1e-5);
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
}

// "Polyhedra": the core completes an iron's octahedron with the image of
// its sixth oxygen and hands the polyhedron over; the viewer gives the
// iron's group a style, so it is drawn.
TEST_F(ViewerWindowTest, PolyhedraToggleShowsTheCompletedOctahedron) {
    test::Watchdog dog(60000);
    InitBondDistanceTable();
    const CrystalDataBlock saved = CrystalData;
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 26;
    CrystalData.speciesZ(2) = 8;
    for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 10;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90;
    SymmetryData.generalPositionCount = 1;
    SymmetryData.rot(1) = Mat3i::Identity();
    SymmetryData.trans(1) = Vec3f(0, 0, 0);
    auto atomAt = [](int32_t species, float x, float y, float z) {
        AtomRecord a;
        a.SpeciesCode = species * 10000;
        a.Label = species == 1 ? "FE1" : "O" + std::to_string(static_cast<int>(x * 100 + y * 10 + z));
        SetPosition(a, Vec3f(x, y, z));
        return a;
    };
    const AtomArray atoms{atomAt(1, 0.05f, 0.5f, 0.5f), atomAt(2, 0.25f, 0.5f, 0.5f), atomAt(2, 0.85f, 0.5f, 0.5f),
                          atomAt(2, 0.05f, 0.7f, 0.5f), atomAt(2, 0.05f, 0.3f, 0.5f), atomAt(2, 0.05f, 0.5f, 0.7f),
                          atomAt(2, 0.05f, 0.5f, 0.3f)};
    const BondArray bonds{MakeBond(1, 2), MakeBond(1, 4), MakeBond(1, 5), MakeBond(1, 6), MakeBond(1, 7)};
    OpenAndWait("polyhedra");
    ShowStructureInViewer(atoms, &bonds);
    test::Drain();
    ViewerModel& m = ViewerModels[0];
    ASSERT_EQ(m.atomCount, 7);
    gtk_action_activate(ViewerAction("Polyhedra"));
    test::Drain();
    EXPECT_TRUE(m.polyhedraShown);
    EXPECT_EQ(m.atomCount, 8); // the sixth oxygen's image joins
    ASSERT_EQ(m.polyhedra.size(), 27u);
    EXPECT_EQ(m.polyhedra[0], 6);
    EXPECT_EQ(m.polyhedra[1], 1);
    ASSERT_EQ(m.polyhedronStyles.size(), 1u);
    EXPECT_EQ(m.polyhedronStyles[0].group, m.atomGroup[0]);
    EXPECT_TRUE(m.polyhedronStyles[0].fill);
    gtk_action_activate(ViewerAction("Polyhedra"));
    test::Drain();
    EXPECT_FALSE(m.polyhedraShown);
    EXPECT_EQ(m.atomCount, 7);
    CrystalData = saved;
}

// The contact toggles: "Hydrogen Bonds" has the core add the bonded
// images and hand the bonds over; "Delete Hanging Contacts" hides the far
// atoms of the contacts the search added and follows the contact toggles;
// with no model holding atoms a toggle stays off.
TEST_F(ViewerWindowTest, ContactTogglesRebuildThroughTheCore) {
    test::Watchdog dog(60000);
    GlWindow& w = OpenAndWait("contacts");
    GtkAction* hb = ViewerAction("Hydrogen Bonds");
    GtkAction* hanging = ViewerAction("Delete Hanging Contacts");
    ASSERT_NE(hb, nullptr);
    gtk_action_activate(hb); // nothing loaded: stays off
    EXPECT_FALSE(GetToggleState(hb));
    EXPECT_EQ(w.hbondsOn, 0);
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    ShowStructureInViewer(atoms, &bonds);
    test::Drain();
    ViewerModel& m = ViewerModels[0];
    const int own = m.atomCount;
    gtk_action_activate(hb);
    test::Drain();
    EXPECT_EQ(w.hbondsOn, 1);
    EXPECT_FALSE(m.hBonds.empty());
    EXPECT_GT(m.atomCount, own);
    EXPECT_TRUE(gtk_action_get_sensitive(hanging));
    int hangingBonds = 0;
    for (const ViewerBond& b : m.hBonds) hangingBonds += b.hanging ? 1 : 0;
    gtk_action_activate(hanging);
    EXPECT_EQ(w.deleteHangingOn, 1);
    int hidden = 0;
    for (const ViewerAtom& a : m.atoms) hidden += a.hidden ? 1 : 0;
    EXPECT_EQ(hidden > 0, hangingBonds > 0);
    {
        // The information dialog's Contacts page lists the hydrogen bonds,
        // then the short contacts numbered on, each row with a swatch of
        // its kind's colour.
        gtk_action_activate(ViewerAction("Short Contacts"));
        test::Drain();
        gtk_action_activate(ViewerAction("List of Contacts"));
        test::Drain();
        GtkWidget* dialog = InfoDialogWindow();
        ASSERT_NE(dialog, nullptr);
        GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "cont"));
        GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
        const std::size_t rows = m.hBonds.size() + m.shortContacts.size();
        ASSERT_FALSE(m.hBonds.empty());
        ASSERT_FALSE(m.shortContacts.empty());
        ASSERT_EQ(static_cast<std::size_t>(gtk_tree_model_iter_n_children(store, nullptr)), rows);
        GtkTreeIter it;
        std::size_t k = 0;
        for (gboolean ok = gtk_tree_model_get_iter_first(store, &it); ok; ok = gtk_tree_model_iter_next(store, &it), ++k) {
            SCOPED_TRACE(k);
            PixNum* number = nullptr;
            gchar* name1 = nullptr;
            gfloat length = 0;
            gtk_tree_model_get(store, &it, 0, &number, 1, &name1, 3, &length, -1);
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->number, static_cast<int>(k + 1));
            const bool hbond = k < m.hBonds.size();
            const ViewerBond& c = hbond ? m.hBonds[k] : m.shortContacts[k - m.hBonds.size()];
            EXPECT_EQ(std::string(name1), StripBlanks(m.atoms[static_cast<std::size_t>(std::abs(c.atomI) - 1)].name));
            EXPECT_FLOAT_EQ(length, c.length);
            // The swatch's middle pixel is the kind's colour.
            const auto& colour = hbond ? w.hbondColour : w.contactColour;
            const guchar* px = gdk_pixbuf_get_pixels(number->image) + 8 * gdk_pixbuf_get_rowstride(number->image) +
                               8 * gdk_pixbuf_get_n_channels(number->image);
            for (int c3 = 0; c3 < 3; ++c3) EXPECT_NEAR(px[c3], colour[static_cast<std::size_t>(c3)] * 255, 1.0) << c3;
            g_boxed_free(PixNumGetType(), number);
            g_free(name1);
        }
        // Sorted by "Distance" (two clicks: descending) each row keeps its
        // number, label, length and swatch; "Number" restores the order.
        auto contactRows = [&] {
            std::vector<std::pair<int, float>> out;
            GtkTreeIter r;
            for (gboolean ok = gtk_tree_model_get_iter_first(store, &r); ok; ok = gtk_tree_model_iter_next(store, &r)) {
                PixNum* number = nullptr;
                gchar* name1 = nullptr;
                gfloat length = 0;
                gtk_tree_model_get(store, &r, 0, &number, 1, &name1, 3, &length, -1);
                const std::size_t e = static_cast<std::size_t>(number->number - 1);
                const bool hbond = e < m.hBonds.size();
                const ViewerBond& c = hbond ? m.hBonds[e] : m.shortContacts[e - m.hBonds.size()];
                EXPECT_EQ(std::string(name1), StripBlanks(m.atoms[static_cast<std::size_t>(std::abs(c.atomI) - 1)].name));
                EXPECT_FLOAT_EQ(length, c.length);
                const auto& colour = hbond ? w.hbondColour : w.contactColour;
                const guchar* px = gdk_pixbuf_get_pixels(number->image) + 8 * gdk_pixbuf_get_rowstride(number->image) +
                                   8 * gdk_pixbuf_get_n_channels(number->image);
                EXPECT_NEAR(px[0], colour[0] * 255, 1.0);
                out.emplace_back(number->number, length);
                g_boxed_free(PixNumGetType(), number);
                g_free(name1);
            }
            return out;
        };
        for (int click = 0; click < 2; ++click)
            gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(list), 3));
        test::Drain();
        std::vector<std::pair<int, float>> sorted = contactRows();
        ASSERT_EQ(sorted.size(), rows);
        for (std::size_t r = 0; r + 1 < sorted.size(); ++r) EXPECT_GE(sorted[r].second, sorted[r + 1].second) << r;
        gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(list), 0));
        test::Drain();
        sorted = contactRows();
        for (std::size_t r = 0; r < sorted.size(); ++r) EXPECT_EQ(sorted[r].first, static_cast<int>(r + 1));
        gtk_action_activate(ViewerAction("Short Contacts"));
        test::Drain();
        EXPECT_EQ(static_cast<std::size_t>(gtk_tree_model_iter_n_children(store, nullptr)), m.hBonds.size());
        gtk_dialog_response(GTK_DIALOG(dialog), 2);
    }
    gtk_action_activate(hb); // off: the hanging toggle goes off too
    test::Drain();
    EXPECT_EQ(w.hbondsOn, 0);
    EXPECT_FALSE(GetToggleState(hanging));
    EXPECT_FALSE(gtk_action_get_sensitive(hanging));
    EXPECT_EQ(m.atomCount, own);
    EXPECT_TRUE(m.hBonds.empty());
}

// The workbench's import into the viewer opens the window on the file:
// a PDB file with HELIX and SHEET records becomes model 1 drawn as cartoons
// from its residues.
TEST_F(ViewerWindowTest, ImportIntoTheViewerOpensTheWindowOnAProtein) {
    test::Watchdog dog(60000);
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ImportRecord record;
    const std::string folder = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures";
    record.FileName = Padded("4hg7.pdb", 256);
    record.Folder = Padded(folder, 256);
    record.FileLength = 8;
    record.FolderLength = static_cast<int32_t>(folder.size());
    ImportIntoViewerCore(record);
    test::Drain();
    ASSERT_NE(ViewerGlWindow(), nullptr);
    const ViewerModel& m = ViewerModels[0];
    EXPECT_EQ(m.atomCount, 932);
    EXPECT_TRUE(m.isMacromolecule);
    EXPECT_EQ(m.residues.size(), 91u);
    EXPECT_EQ(m.style, 11);
    EXPECT_EQ(m.colourMode, 7);
}

// The sphere tool: a typed centre (case and blanks ignored) lists its
// neighbours with distances and symmetry texts and marks them; a smaller
// radius lists fewer; picked rows select those atoms; an unknown label
// changes nothing; Close clears the marks, the centre and the mode.
TEST_F(ViewerWindowTest, SphereToolListsTheNeighboursOfACentre) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrose("sphere", atoms, bonds);
    test::Drain();
    OnSphereAction(nullptr, nullptr);
    GtkWidget* dialog = SphereDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(mouseMode, 11);
    auto* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_list"));
    ASSERT_NE(list, nullptr);
    GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    SetSphereRadius(w, 3.2f, false);
    ASSERT_TRUE(EnterSphereCentre(w, " o10 "));
    test::Drain();
    const int wide = gtk_tree_model_iter_n_children(store, nullptr);
    EXPECT_GT(wide, 2);
    const ViewerModel& m = ViewerModels[0];
    EXPECT_EQ(SphereState.centreAtom, 1);
    EXPECT_EQ(m.atoms[0].inSphere, 1);
    int marked = 0;
    for (const ViewerAtom& a : m.atoms) marked += a.inSphere;
    std::set<int> listed{0};
    GtkTreeIter row;
    for (gboolean ok = gtk_tree_model_get_iter_first(store, &row); ok; ok = gtk_tree_model_iter_next(store, &row)) {
        gint p = -1;
        gtk_tree_model_get(store, &row, 0, &p, -1);
        listed.insert(p);
    }
    EXPECT_EQ(marked, static_cast<int>(listed.size())); // an atom listed under two images is marked once
    auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "sphere_centre"));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "O10");
    bool sawImage = false;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(store, &it); ok; ok = gtk_tree_model_iter_next(store, &it)) {
        gchar* sym = nullptr;
        gtk_tree_model_get(store, &it, 3, &sym, -1);
        sawImage = sawImage || (sym && sym[0] == '(');
        g_free(sym);
    }
    EXPECT_TRUE(sawImage);
    // Two rows picked select exactly those atoms.
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_model_get_iter_first(store, &it);
    gint first = -1;
    gtk_tree_model_get(store, &it, 0, &first, -1);
    gtk_tree_selection_select_iter(selection, &it);
    test::Drain();
    ASSERT_EQ(ViewerModels[0].selectedAtoms.size(), 1u);
    EXPECT_EQ(ViewerModels[0].selectedAtoms[0], first + 1);
    SetSphereRadius(w, 1.6f, false);
    test::Drain();
    EXPECT_LT(gtk_tree_model_iter_n_children(store, nullptr), wide);
    EXPECT_FALSE(EnterSphereCentre(w, "Xx99"));
    EXPECT_EQ(SphereState.centreAtom, 1);
    // The symmetry texts of the list.
    EXPECT_EQ(SphereSymmetryText(1555), " ");
    EXPECT_EQ(SphereSymmetryText(1655).substr(SphereSymmetryText(1655).size() - 9), ")+(1,0,0)");
    EXPECT_EQ(SphereSymmetryText(1465).substr(SphereSymmetryText(1465).size() - 10), ")+(-1,1,0)");
    EXPECT_EQ(SphereSymmetryText(2555).front(), '(');
    EXPECT_EQ(SphereSymmetryText(9555), "(Error)");
    CloseSphereDialog();
    test::Drain();
    EXPECT_EQ(SphereDialog(), nullptr);
    EXPECT_EQ(mouseMode, -1);
    EXPECT_FALSE(SphereState.shown);
    for (const ViewerAtom& a : ViewerModels[0].atoms) EXPECT_EQ(a.inSphere, 0);
    EXPECT_FLOAT_EQ(SphereState.radius, 1.6f); // kept for the next time
}


// The distance (Å) between two fractional positions in a cell.
double CellDistance(const std::array<float, 6>& cell, const std::array<float, 3>& p, const std::array<float, 3>& q) {
    constexpr double rad = 0.017453292519943295;
    const double d[3] = {(p[0] - q[0]) * cell[0], (p[1] - q[1]) * cell[1], (p[2] - q[2]) * cell[2]};
    const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad), cg = std::cos(cell[5] * rad);
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + 2 * d[0] * d[1] * cg + 2 * d[0] * d[2] * cb +
                     2 * d[1] * d[2] * ca);
}

// The rnase fixture read into the viewer as the workbench's import does;
// the fixture folder.
std::string ImportRnaseIntoViewer() {
    const std::string folder = std::string(VEK_SOURCE_DIR) + "/gui/viewer/tests/fixtures";
    ImportRecord record;
    record.FileName = Padded("rnase_model.pdb", 256);
    record.Folder = Padded(folder, 256);
    record.FileLength = 15;
    record.FolderLength = static_cast<int32_t>(folder.size());
    ImportIntoViewerCore(record);
    test::Drain();
    return folder;
}

// The residues of a PDB file as the file itself lists them: chains in
// order of first appearance, residues by number text within their chain,
// with each residue's atom names in file order.
struct PdbResidue {
    std::string number, name;
    std::vector<std::string> atoms;
};
struct PdbChain {
    std::string name;
    std::vector<PdbResidue> residues;
};
std::vector<PdbChain> ReadPdbResidues(const std::string& file) {
    std::vector<PdbChain> chains;
    std::ifstream in(file);
    std::string line;
    auto trim = [](std::string f) {
        f.erase(0, f.find_first_not_of(' '));
        f.erase(f.find_last_not_of(' ') + 1);
        return f;
    };
    while (std::getline(in, line)) {
        if (line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) continue;
        const std::string chain = trim(line.substr(21, 1)), number = trim(line.substr(22, 4));
        auto c = std::find_if(chains.begin(), chains.end(), [&](const PdbChain& x) { return x.name == chain; });
        if (c == chains.end()) c = chains.insert(chains.end(), PdbChain{chain, {}});
        auto r = std::find_if(c->residues.begin(), c->residues.end(), [&](const PdbResidue& x) { return x.number == number; });
        if (r == c->residues.end()) r = c->residues.insert(c->residues.end(), PdbResidue{number, trim(line.substr(17, 3)), {}});
        r->atoms.push_back(trim(line.substr(12, 4)));
    }
    return chains;
}

std::vector<std::string> TreeChildTexts(GtkTreeModel* model, GtkTreeIter* parent) {
    std::vector<std::string> texts;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_iter_children(model, &it, parent); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &it, 0, &text, -1);
        texts.emplace_back(text ? text : "");
        g_free(text);
    }
    return texts;
}

std::vector<std::string> ListTexts(GtkWidget* view) {
    std::vector<std::string> texts;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &it, 0, &text, -1);
        texts.emplace_back(text ? text : "");
        g_free(text);
    }
    return texts;
}

void SelectPath(GtkWidget* view, const char* path) {
    GtkTreePath* p = gtk_tree_path_new_from_string(path);
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(view), p);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), p);
    gtk_tree_path_free(p);
}

// "List of Atoms" on a protein read from a PDB file: the chain tree holds
// the file's chains and residues, a residue row lists that residue's atoms
// in file order, a picked atom row selects that atom in the model, the B
// column turns into U, and the Structure page names the chains with their
// amino-acid counts.
TEST_F(ViewerWindowTest, InformationDialogShowsTheChainsResiduesAndAtomsOfAPdbFile) {
    test::Watchdog dog(60000);
    const CrystalDataBlock savedCrystal = CrystalData;
    const SymmetryDataBlock savedSymmetry = SymmetryData;
    OpenAndWait("info");
    {
        std::string said;
        test::Responder r([&](GtkWindow* d) {
            said = test::FindMessageText(GTK_WIDGET(d));
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CLOSE);
        });
        gtk_action_activate(ViewerAction("List of Atoms"));
        EXPECT_NE(said.find("Sorry. No models loaded."), std::string::npos) << said;
        EXPECT_EQ(InfoDialogWindow(), nullptr);
    }
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    const std::string folder = ImportRnaseIntoViewer();
    ASSERT_NE(ViewerGlWindow(), nullptr);
    const ViewerModel& m = ViewerModels[0];
    ASSERT_TRUE(m.isMacromolecule);
    const std::vector<PdbChain> file = ReadPdbResidues(folder + "/rnase_model.pdb");
    ASSERT_EQ(file.size(), 3u); // A, B and the waters W

    gtk_action_activate(ViewerAction("List of Atoms"));
    test::Drain();
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(child("nb"))), 1);
    EXPECT_EQ(child("model_combo"), nullptr); // one model: no model choice
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("frame_noPDB")));

    // The tree: one row per chain, one row per residue under it.
    GtkWidget* tree = child("Chains");
    ASSERT_NE(tree, nullptr);
    GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
    const std::vector<std::string> top = TreeChildTexts(store, nullptr);
    ASSERT_EQ(top.size(), file.size());
    for (std::size_t c = 0; c < file.size(); ++c) {
        SCOPED_TRACE(file[c].name);
        EXPECT_EQ(top[c], "Chain " + file[c].name);
        GtkTreeIter chainRow;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(store, &chainRow, nullptr, static_cast<gint>(c)));
        const std::vector<std::string> rows = TreeChildTexts(store, &chainRow);
        ASSERT_EQ(rows.size(), file[c].residues.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r], file[c].name + " " + file[c].residues[r].number + " " + file[c].residues[r].name) << r;
    }

    // The first residue is chosen on opening; then residue 4 of chain B
    // and a water, each with the file's atoms in file order.
    auto residueAtomNames = [&] {
        std::vector<std::string> names;
        for (const std::string& line : ListTexts(child("atoms_PDB"))) names.push_back(StripBlanks(line.substr(0, 8)));
        return names;
    };
    EXPECT_EQ(residueAtomNames(), file[0].residues[0].atoms);
    const struct {
        const char* path;
        int chain, residue;
    } picks[] = {{"1:3", 1, 3}, {"2:5", 2, 5}, {"0:0", 0, 0}};
    for (const auto& p : picks) {
        SCOPED_TRACE(p.path);
        SelectPath(tree, p.path);
        test::Drain();
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichChain")), p.chain);
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichResidue")), p.residue);
        EXPECT_EQ(residueAtomNames(), file[static_cast<std::size_t>(p.chain)].residues[static_cast<std::size_t>(p.residue)].atoms);
    }
    // A chain row, closed or open, leaves the residue's atoms alone.
    SelectPath(tree, "1:3");
    for (int twice = 0; twice < 2; ++twice) {
        GtkTreePath* chainRow = gtk_tree_path_new_from_string("2");
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), chainRow);
        EXPECT_TRUE(gtk_tree_view_row_expanded(GTK_TREE_VIEW(tree), chainRow));
        gtk_tree_path_free(chainRow);
        test::Drain();
        EXPECT_EQ(residueAtomNames(), file[1].residues[3].atoms) << twice;
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)));
    }

    // Row 2 of the residue's atoms selects that atom in the model.
    GtkTreePath* row = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(child("atoms_PDB"))), row);
    gtk_tree_path_free(row);
    test::Drain();
    ASSERT_EQ(m.selectedAtoms.size(), 1u);
    const int picked = m.selectedAtoms[0] - 1;
    EXPECT_TRUE(m.atoms[static_cast<std::size_t>(picked)].selected);
    EXPECT_EQ(LabelAtomName(m.atomNames[static_cast<std::size_t>(picked)]), file[1].residues[3].atoms[2]);
    EXPECT_EQ(LabelResidueNumber(m.atomNames[static_cast<std::size_t>(picked)]), file[1].residues[3].number);
    EXPECT_EQ(LabelChainId(m.atomNames[static_cast<std::size_t>(picked)]), "B");

    // B becomes U = B / 8 pi^2 in the residue's atom lines.
    const ViewerResidue& shown = m.chains[1].chainResidues[3];
    const float b = m.atoms[static_cast<std::size_t>(shown.residueAtoms[0])].bIso;
    ASSERT_GT(b, 1.0f);
    auto lastNumber = [&] {
        const std::string line = ListTexts(child("atoms_PDB")).at(0);
        return std::stof(line.substr(line.size() - 7));
    };
    EXPECT_NEAR(lastNumber(), b, 1e-3);
    gtk_combo_box_set_active(GTK_COMBO_BOX(child("iso_combo")), 1);
    test::Drain();
    EXPECT_NEAR(lastNumber(), b / 78.95683520871486, 1e-3);
    gtk_combo_box_set_active(GTK_COMBO_BOX(child("iso_combo")), 0);
    test::Drain();
    EXPECT_NEAR(lastNumber(), b, 1e-3);

    // The Structure page: chains with their amino-acid counts, and the
    // buttons of a protein.
    // The twenty standard amino acids count; SO4, waters (and MSE) do not.
    static const std::set<std::string> amino = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS", "ILE",
                                                "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP", "TYR", "VAL"};
    auto aminoCount = [&](const PdbChain& c) {
        return std::count_if(c.residues.begin(), c.residues.end(), [](const PdbResidue& r) { return amino.count(r.name) > 0; });
    };
    ASSERT_LT(aminoCount(file[0]), static_cast<long>(file[0].residues.size())); // the sulphate is left out
    const std::string summary = gtk_label_get_text(GTK_LABEL(child("0")));
    std::ostringstream chains;
    chains << "Chains               A (" << aminoCount(file[0]) << " residues), B (" << aminoCount(file[1]) << " residues), W";
    EXPECT_NE(summary.find(chains.str()), std::string::npos) << summary;
    EXPECT_NE(summary.find("Number of chains     3"), std::string::npos) << summary;
    EXPECT_EQ(UpperCaseCopy(ViewerGlWindow()->spaceGroup), "P 21 21 21");
    EXPECT_NE(summary.find("Space Group          " + ViewerGlWindow()->spaceGroup + " (non-centrosymmetric) \n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Atoms in model       " + std::to_string(m.atoms.size())), std::string::npos) << summary;
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(child("box_tasti")));

    // "Structure" raises the same dialog on page 0; closing by the frame
    // forgets it, and the next action builds a new one.
    gtk_action_activate(ViewerAction("Structure"));
    test::Drain();
    EXPECT_EQ(InfoDialogWindow(), dialog);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(child("nb"))), 0);
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(dialog->window));
    gtk_main_do_event(event);
    gdk_event_free(event);
    test::Drain();
    EXPECT_EQ(InfoDialogWindow(), nullptr);
    CrystalData = savedCrystal;
    SymmetryData = savedSymmetry;
}

// A small molecule: one row per displayed atom with its label, species
// and coordinates; rows picked in the table select the atoms, and atoms
// selected in the view show as the selected rows.
TEST_F(ViewerWindowTest, InformationDialogTableFollowsTheSelectionBothWays) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("info-small", atoms, bonds);
    test::Drain();
    const ViewerModel& m = ViewerModels[0];
    ASSERT_FALSE(m.atoms.empty());
    gtk_action_activate(ViewerAction("List of Atoms"));
    test::Drain();
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("box_tasti")));
    GtkWidget* table = child("atoms");
    GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    ASSERT_EQ(gtk_tree_model_iter_n_children(store, nullptr), static_cast<int>(m.atoms.size()));
    for (int k : {0, 5, static_cast<int>(m.atoms.size()) - 1}) {
        SCOPED_TRACE(k);
        GtkTreeIter it;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(store, &it, nullptr, k));
        gint number = 0;
        gchar *label = nullptr, *type = nullptr;
        gfloat x = 0, b = 0;
        gtk_tree_model_get(store, &it, 0, &number, 1, &label, 2, &type, 4, &x, 7, &b, -1);
        const ViewerAtom& a = m.atoms[static_cast<std::size_t>(k)];
        EXPECT_EQ(number, k + 1);
        EXPECT_EQ(std::string(label), StripBlanks(a.name));
        EXPECT_EQ(std::string(type), m.speciesSymbols[static_cast<std::size_t>(a.species)].substr(0, 4));
        EXPECT_FLOAT_EQ(x, a.frac[0]);
        EXPECT_FLOAT_EQ(b, a.bIso);
        g_free(label);
        g_free(type);
    }
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    for (int rowIndex : {2, 5}) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(rowIndex, -1);
        gtk_tree_selection_select_path(selection, p);
        gtk_tree_path_free(p);
    }
    test::Drain();
    EXPECT_EQ(m.selectedAtoms, (std::vector<int32_t>{3, 6}));
    EXPECT_TRUE(m.atoms[2].selected && m.atoms[5].selected);

    // The ADP line: blank for two rows; for one anisotropic atom its betas
    // 2 pi² a*i a*j Uij (monoclinic cell: a* = 1 / (a sin beta), b* = 1 / b),
    // or in U its U values.
    auto adp = [&] { return std::string(gtk_label_get_label(GTK_LABEL(child("bij")))); };
    EXPECT_EQ(adp(), " ");
    gtk_tree_selection_unselect_all(selection);
    GtkTreePath* one = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_selection_select_path(selection, one);
    gtk_tree_path_free(one);
    test::Drain();
    const ViewerAtom& o10 = m.atoms[0];
    ASSERT_NE(o10.aniso[0], 0.0f);
    const std::array<float, 6>& c = ViewerGlWindow()->cell;
    const double sinBeta = std::sin(c[4] * 0.017453292519943295);
    const double astar = 1 / (c[0] * sinBeta), bstar = 1 / c[1];
    auto fixed = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%10.5f", v);
        return std::string(buf);
    };
    auto valueAfter = [&](const std::string& name) {
        const std::string text = adp(), key = "<b>" + name + " </b>";
        const std::size_t at = text.find(key);
        return at == std::string::npos ? -999.0 : std::stod(text.substr(at + key.size(), 10));
    };
    EXPECT_EQ(adp().rfind("<b>\xce\xb2" "11 </b>", 0), 0u) << adp();
    EXPECT_NEAR(valueAfter("\xce\xb2" "11"), 19.739208 * astar * astar * o10.aniso[0], 2e-5) << adp();
    EXPECT_NEAR(valueAfter("\xce\xb2" "12"), 19.739208 * astar * bstar * o10.aniso[3], 2e-5) << adp();
    gtk_combo_box_set_active(GTK_COMBO_BOX(child("iso_combo")), 1);
    test::Drain();
    EXPECT_EQ(adp().rfind("<b>U11 </b>" + fixed(o10.aniso[0]), 0), 0u) << adp();
    GtkTreeIter firstRow;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(store, &firstRow));
    gfloat u = 0;
    gtk_tree_model_get(store, &firstRow, 7, &u, -1);
    EXPECT_NEAR(u, o10.bIso / 78.95683520871486, 1e-6);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 1); // the pick stays
    gtk_combo_box_set_active(GTK_COMBO_BOX(child("iso_combo")), 0);
    test::Drain();
    ASSERT_TRUE(gtk_tree_model_get_iter_first(store, &firstRow));
    gtk_tree_model_get(store, &firstRow, 7, &u, -1);
    EXPECT_FLOAT_EQ(u, o10.bIso);

    // Selected in the view: the table follows without touching the model.
    ViewerModels[0].selectedAtoms = {1, 4, 7};
    UpdateSelectionActions(true, true);
    EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 3);
    for (int rowIndex : {0, 3, 6}) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(rowIndex, -1);
        EXPECT_TRUE(gtk_tree_selection_path_is_selected(selection, p)) << rowIndex;
        gtk_tree_path_free(p);
    }
    EXPECT_EQ(m.selectedAtoms, (std::vector<int32_t>{1, 4, 7}));

    // Bonds: every bond with its atoms and the length its fractional
    // coordinates give in the cell; a picked row selects the bond and keeps
    // the atom selection.
    const std::array<float, 6> cell = ViewerGlWindow()->cell;
    auto metricDistance = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) { return CellDistance(cell, p, q); };
    gtk_action_activate(ViewerAction("List of Bonds"));
    test::Drain();
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(child("nb"))), 2);
    GtkWidget* bondTable = child("conn");
    GtkTreeModel* bondStore = gtk_tree_view_get_model(GTK_TREE_VIEW(bondTable));
    ASSERT_EQ(gtk_tree_model_iter_n_children(bondStore, nullptr), static_cast<int>(m.bonds.size()));
    GtkTreeIter it;
    int bondRow = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(bondStore, &it); ok; ok = gtk_tree_model_iter_next(bondStore, &it), ++bondRow) {
        gint number = 0;
        gchar *name1 = nullptr, *name2 = nullptr;
        gfloat length = 0;
        gtk_tree_model_get(bondStore, &it, 0, &number, 2, &name1, 3, &name2, 4, &length, -1);
        const ViewerBond& b = m.bonds[static_cast<std::size_t>(number - 1)];
        const ViewerAtom& p = m.atoms[static_cast<std::size_t>(b.atomI - 1)];
        const ViewerAtom& q = m.atoms[static_cast<std::size_t>(b.atomJ - 1)];
        EXPECT_EQ(std::string(name1), StripBlanks(p.name)) << bondRow;
        EXPECT_EQ(std::string(name2), StripBlanks(q.name)) << bondRow;
        EXPECT_NEAR(length, metricDistance(p.frac, q.frac), 2e-3) << name1 << "-" << name2;
        g_free(name1);
        g_free(name2);
    }
    GtkTreePath* pick = gtk_tree_path_new_from_indices(4, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(bondTable)), pick);
    gtk_tree_path_free(pick);
    test::Drain();
    EXPECT_EQ(m.selectedBonds, std::vector<int32_t>{5});
    EXPECT_TRUE(m.bonds[4].selected);
    EXPECT_EQ(m.selectedAtoms, (std::vector<int32_t>{1, 4, 7}));

    // Angles and torsions: as many rows as the core's lists of the model's
    // own atoms, each value the angle of its atoms' positions; a picked row
    // selects the fragment's atoms and bonds.
    AngleArray coreAngles;
    TorsionArray coreTorsions;
    BuildBondAngleList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, coreAngles);
    BuildTorsionList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, coreTorsions);
    ASSERT_FALSE(coreAngles.empty());
    ASSERT_FALSE(coreTorsions.empty());
    const struct {
        const char* action;
        const char* key;
        int page, atoms;
        std::size_t rows;
    } fragments[] = {{"List of Bonds Angles", "angleb", 3, 3, coreAngles.size()},
                     {"List of Torsion Angles", "torsions", 4, 4, coreTorsions.size()}};
    for (const auto& f : fragments) {
        SCOPED_TRACE(f.action);
        gtk_action_activate(ViewerAction(f.action));
        test::Drain();
        EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(child("nb"))), f.page);
        GtkWidget* fragmentTable = child(f.key);
        GtkTreeModel* fragmentStore = gtk_tree_view_get_model(GTK_TREE_VIEW(fragmentTable));
        ASSERT_EQ(static_cast<std::size_t>(gtk_tree_model_iter_n_children(fragmentStore, nullptr)), f.rows);
        if (f.atoms == 3) {
            // Row 0: the angle at the vertex from the positions.
            ASSERT_TRUE(gtk_tree_model_get_iter_first(fragmentStore, &it));
            gchar* vertex = nullptr;
            gfloat value = 0;
            gtk_tree_model_get(fragmentStore, &it, 3, &vertex, 5, &value, -1);
            const BondAngle& a = coreAngles[0];
            const ViewerAtom& p = m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(a.Atom1 - 1)][0])];
            const ViewerAtom& v = m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(a.Centre - 1)][0])];
            const ViewerAtom& q = m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(a.Atom3 - 1)][0])];
            EXPECT_EQ(std::string(vertex), StripBlanks(v.name));
            const double pv = metricDistance(p.frac, v.frac), qv = metricDistance(q.frac, v.frac), pq = metricDistance(p.frac, q.frac);
            EXPECT_NEAR(value, std::acos((pv * pv + qv * qv - pq * pq) / (2 * pv * qv)) * 57.29577951308232, 0.02);
            g_free(vertex);
        }
        GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(fragmentTable)), first);
        gtk_tree_path_free(first);
        test::Drain();
        EXPECT_EQ(m.selectedAtoms.size(), static_cast<std::size_t>(f.atoms));
        EXPECT_EQ(m.selectedBonds.size(), static_cast<std::size_t>(f.atoms - 1));
        for (int32_t b : m.selectedBonds) EXPECT_TRUE(m.bonds[static_cast<std::size_t>(b - 1)].selected);
    }
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    test::Drain();
    EXPECT_EQ(InfoDialogWindow(), nullptr);
}

// The information dialog's tables sort by a click on a column header:
// ascending, then descending, each column with its own order; the rows move
// whole (each keeps its entry number) and the picked rows stay picked
// without touching the model's selection.
TEST_F(ViewerWindowTest, InformationDialogSortsItsTablesByAnyColumn) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("info-sort", atoms, bonds);
    test::Drain();
    const ViewerModel& m = ViewerModels[0];
    gtk_action_activate(ViewerAction("List of Atoms"));
    test::Drain();
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    auto click = [](GtkWidget* table, int column) {
        gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(table), column));
        test::Drain();
    };
    struct Row {
        int number = 0;
        std::string text1, text2;
        float value = 0;
        int z = 0;
        bool picked = false;
    };
    // Column 0, texts of columns t1 and t2, the real of column v, the int of
    // column zc (-1: none).
    auto rowsOf = [](GtkWidget* table, int t1, int t2, int v, int zc) {
        GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
        std::vector<Row> rows;
        GtkTreeIter it;
        for (gboolean ok = gtk_tree_model_get_iter_first(store, &it); ok; ok = gtk_tree_model_iter_next(store, &it)) {
            Row r;
            gchar *a = nullptr, *b = nullptr;
            gtk_tree_model_get(store, &it, 0, &r.number, t1, &a, t2, &b, v, &r.value, -1);
            if (zc >= 0) gtk_tree_model_get(store, &it, zc, &r.z, -1);
            r.text1 = a ? a : "";
            r.text2 = b ? b : "";
            g_free(a);
            g_free(b);
            r.picked = gtk_tree_selection_iter_is_selected(sel, &it);
            rows.push_back(r);
        }
        return rows;
    };

    // Atoms: three rows picked, then "Type" sorts by atomic number (hidden
    // last column), not by the symbol text.
    GtkWidget* table = child("atoms");
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    for (int rowIndex : {1, 4, 20}) {
        GtkTreePath* p = gtk_tree_path_new_from_indices(rowIndex, -1);
        gtk_tree_selection_select_path(selection, p);
        gtk_tree_path_free(p);
    }
    test::Drain();
    const std::vector<int32_t> picked = m.selectedAtoms;
    ASSERT_EQ(picked, (std::vector<int32_t>{2, 5, 21}));
    auto checkAtomRows = [&](const std::vector<Row>& rows) {
        ASSERT_EQ(rows.size(), m.atoms.size());
        std::set<int> seen, pickedNow;
        for (const Row& r : rows) {
            ASSERT_GE(r.number, 1);
            ASSERT_LE(r.number, static_cast<int>(m.atoms.size()));
            const ViewerAtom& a = m.atoms[static_cast<std::size_t>(r.number - 1)];
            EXPECT_EQ(r.text1, StripBlanks(a.name)) << "row of entry " << r.number;
            EXPECT_FLOAT_EQ(r.value, a.frac[0]) << "row of entry " << r.number;
            seen.insert(r.number);
            if (r.picked) pickedNow.insert(r.number);
        }
        EXPECT_EQ(seen.size(), m.atoms.size());
        EXPECT_EQ(pickedNow, (std::set<int>{2, 5, 21}));
        EXPECT_EQ(m.selectedAtoms, picked) << "the model's selection is not touched";
    };
    click(table, 2);
    std::vector<Row> rows = rowsOf(table, 1, 2, 4, 10);
    checkAtomRows(rows);
    std::set<std::string> typesSeen;
    for (std::size_t k = 0; k + 1 < rows.size(); ++k) EXPECT_LE(rows[k].z, rows[k + 1].z) << k;
    for (const Row& r : rows) typesSeen.insert(StripBlanks(r.text2));
    ASSERT_GE(typesSeen.size(), 3u);
    EXPECT_EQ(StripBlanks(rows.front().text2), "H");
    EXPECT_EQ(StripBlanks(rows.back().text2), "O");
    // Its second click descends.
    click(table, 2);
    rows = rowsOf(table, 1, 2, 4, 10);
    checkAtomRows(rows);
    EXPECT_EQ(StripBlanks(rows.front().text2), "O");
    EXPECT_EQ(StripBlanks(rows.back().text2), "H");
    // "Label" ascends on its first click whatever "Type" did: text order,
    // ASCII case-insensitive ("c110" before "C12").
    GtkTreeModel* store = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(store, &it));
    click(table, 1);
    rows = rowsOf(table, 1, 2, 4, 10);
    checkAtomRows(rows);
    for (std::size_t k = 0; k + 1 < rows.size(); ++k)
        EXPECT_LE(g_ascii_strcasecmp(rows[k].text1.c_str(), rows[k + 1].text1.c_str()), 0) << rows[k].text1;
    {
        GtkListStore* ls = GTK_LIST_STORE(store);
        std::map<std::string, int> where;
        for (std::size_t k = 0; k < rows.size(); ++k) where[rows[k].text1] = static_cast<int>(k);
        ASSERT_TRUE(where.count("C11") && where.count("C12")) << "sucrose names C11 and C12";
        GtkTreeIter row;
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(store, &row, nullptr, where["C11"]));
        gtk_list_store_set(ls, &row, 1, "c110", -1);
        click(table, 1); // descending
        click(table, 1); // ascending again
        rows = rowsOf(table, 1, 2, 4, 10);
        int c110 = -1, c12 = -1;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (rows[k].text1 == "c110") c110 = static_cast<int>(k);
            if (rows[k].text1 == "C12") c12 = static_cast<int>(k);
        }
        ASSERT_GE(c110, 0);
        EXPECT_EQ(c12, c110 + 1) << "c110 then C12, with nothing between";
        ASSERT_TRUE(gtk_tree_model_iter_nth_child(store, &row, nullptr, c110));
        gtk_list_store_set(ls, &row, 1, "C11", -1);
    }
    // "Number" brings back the file order.
    click(table, 0);
    rows = rowsOf(table, 1, 2, 4, 10);
    checkAtomRows(rows);
    for (std::size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].number, static_cast<int>(k) + 1);

    // Bonds: "Distance" ascends, then descends; "Atom 1" then ascends by
    // the first atom's label. Each row keeps its bond's atoms and length.
    gtk_action_activate(ViewerAction("List of Bonds"));
    test::Drain();
    GtkWidget* bondTable = child("conn");
    auto checkBondRows = [&](const std::vector<Row>& bondRows) {
        ASSERT_EQ(bondRows.size(), m.bonds.size());
        for (const Row& r : bondRows) {
            const ViewerBond& b = m.bonds[static_cast<std::size_t>(r.number - 1)];
            EXPECT_EQ(r.text1, StripBlanks(m.atoms[static_cast<std::size_t>(b.atomI - 1)].name)) << r.number;
            EXPECT_EQ(r.text2, StripBlanks(m.atoms[static_cast<std::size_t>(b.atomJ - 1)].name)) << r.number;
        }
    };
    std::map<int, float> lengthOf;
    for (const Row& r : rowsOf(bondTable, 2, 3, 4, -1)) lengthOf[r.number] = r.value;
    const struct {
        int column;
        bool ascending;
        bool byLength;
    } steps[] = {{4, true, true}, {4, false, true}, {2, true, false}, {4, true, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE("column " + std::to_string(step.column) + (step.ascending ? " up" : " down"));
        click(bondTable, step.column);
        const std::vector<Row> bondRows = rowsOf(bondTable, 2, 3, 4, -1);
        checkBondRows(bondRows);
        for (const Row& r : bondRows) EXPECT_EQ(r.value, lengthOf[r.number]);
        for (std::size_t k = 0; k + 1 < bondRows.size(); ++k) {
            if (step.byLength) {
                if (step.ascending) EXPECT_LE(bondRows[k].value, bondRows[k + 1].value) << k;
                else EXPECT_GE(bondRows[k].value, bondRows[k + 1].value) << k;
            } else {
                EXPECT_LE(g_ascii_strcasecmp(bondRows[k].text1.c_str(), bondRows[k + 1].text1.c_str()), 0) << k;
            }
        }
        if (step.byLength)
            EXPECT_NE(bondRows.front().value < bondRows.back().value, !step.ascending) << "not all one length";
    }
    gtk_widget_destroy(dialog);
    test::Drain();
}

// The list exchange: species codes by name, atom records read from a list
// up to the first row numbered past its length, bond lengths taken from a
// bond list, angle and torsion rows named from the model, and the flat
// atom list of a small molecule at most ten rows high.
TEST_F(ViewerWindowTest, ListRowsAndModelRecordsConvertBothWays) {
    ListWindowTables.Reset();
    ListWindowTables.species = {{"C", 6}, {"Fe", 26}, {"O", 8}};
    const struct {
        const char* name;
        int code;
    } species[] = {{"C", 6}, {"fe", 26}, {"FE", 26}, {" O ", 8}, {"N", 0}, {"", 0}};
    for (const auto& s : species) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(SpeciesCodeFromName(s.name), s.code);
    }

    // An atom list of three rows whose third is numbered 7: two records.
    GtkListStore* atomStore = gtk_list_store_new(9, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT, G_TYPE_FLOAT,
                                                 G_TYPE_FLOAT, G_TYPE_FLOAT, G_TYPE_FLOAT, G_TYPE_FLOAT);
    const struct {
        int number;
        const char* name;
        const char* species;
        float x, y, z, b, occ;
    } rows[] = {{1, "Fe1", "fe", 0.1f, 0.2f, 0.3f, 2.5f, 1.0f}, {2, "O12", "O", 0.4f, 0.5f, 0.6f, 3.0f, 0.5f},
                {7, "C3", "C", 0.7f, 0.8f, 0.9f, 4.0f, 1.0f}};
    for (const auto& r : rows) {
        GtkTreeIter it;
        gtk_list_store_append(atomStore, &it);
        gtk_list_store_set(atomStore, &it, 0, r.number, 1, r.name, 2, r.species, 4, r.x, 5, r.y, 6, r.z, 7, r.b, 8, r.occ, -1);
    }
    GtkWidget* atomView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(atomStore));
    g_object_ref_sink(atomView);
    int count = -1;
    const AtomArray records = AtomRecordsFromList(atomView, &count);
    ASSERT_EQ(count, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const AtomRecord& a = records[static_cast<std::size_t>(k)];
        EXPECT_EQ(a.Label, Padded(rows[k].name, 16));
        EXPECT_EQ(a.Element, SpeciesCodeFromName(rows[k].species));
        EXPECT_FLOAT_EQ(a.X, rows[k].x);
        EXPECT_FLOAT_EQ(a.Z, rows[k].z);
        EXPECT_FLOAT_EQ(a.Biso, rows[k].b);
        EXPECT_FLOAT_EQ(a.Occupancy, rows[k].occ);
    }

    // Bonds: the rows' lengths go into the table's bonds; names filled in.
    ListWindowTables.bonds = {MakeBond(1, 2, 1.5f, 0), MakeBond(2, 3, 1.2f, 0)};
    ListWindowTables.atomNames = {"Fe1", "O12", "C3"};
    GtkListStore* bondStore = gtk_list_store_new(5, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT);
    for (int k = 1; k <= 2; ++k) {
        GtkTreeIter it;
        gtk_list_store_append(bondStore, &it);
        gtk_list_store_set(bondStore, &it, 0, k, 4, 1.0f + k, -1);
    }
    GtkWidget* bondView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(bondStore));
    g_object_ref_sink(bondView);
    const BondArray fromList = BondRecordsFromList(bondView);
    ASSERT_EQ(fromList.size(), 2u);
    EXPECT_FLOAT_EQ(fromList[0].Length, 2.0f);
    EXPECT_FLOAT_EQ(fromList[1].Length, 3.0f);
    EXPECT_EQ(fromList[1].Atom1, 2);
    EXPECT_FLOAT_EQ(BondRecordsFromModel()[1].Length, 1.2f); // the table itself is unchanged
    FillBondListNames(bondView);
    GtkTreeIter second;
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(bondStore), &second, nullptr, 1));
    gchar *n1 = nullptr, *n2 = nullptr;
    gfloat length = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(bondStore), &second, 2, &n1, 3, &n2, 4, &length, -1);
    EXPECT_STREQ(n1, "O12");
    EXPECT_STREQ(n2, "C3");
    EXPECT_FLOAT_EQ(length, 1.2f);
    g_free(n1);
    g_free(n2);

    // Torsions: names from the model's atoms, the value word from the row.
    ViewerModel m;
    for (const char* name : {" C1 ", "C2", "C3", "O4"}) {
        ViewerAtom a;
        std::snprintf(a.name, sizeof a.name, "%s", name);
        m.atoms.push_back(a);
    }
    const float torsion = -61.5f;
    int32_t word = 0;
    std::memcpy(&word, &torsion, sizeof word);
    m.torsions = {{1, 2, 3, 4, word}};
    GtkListStore* torsionStore = gtk_list_store_new(7, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING,
                                                    G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT);
    GtkTreeIter t;
    gtk_list_store_append(torsionStore, &t);
    gtk_list_store_set(torsionStore, &t, 0, 1, -1);
    GtkWidget* torsionView = gtk_tree_view_new_with_model(GTK_TREE_MODEL(torsionStore));
    g_object_ref_sink(torsionView);
    FillTorsionListNames(m, torsionView);
    gchar* first = nullptr;
    gfloat value = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(torsionStore), &t, 2, &first, 6, &value, -1);
    EXPECT_STREQ(first, "C1");
    EXPECT_FLOAT_EQ(value, torsion);
    g_free(first);
    gtk_list_store_set(torsionStore, &t, 6, 55.0f, -1);
    const auto edited = TorsionRecordsFromList(m, torsionView);
    ASSERT_EQ(edited.size(), 1u);
    float back = 0;
    std::memcpy(&back, &edited[0][4], sizeof back);
    EXPECT_FLOAT_EQ(back, 55.0f);
    EXPECT_EQ(edited[0][3], 4);

    // A small molecule's flat list: min(atoms + 1, 10) rows high, the first
    // atom of every group listed.
    GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(dialog), box);
    GtkWidget* pdb = gtk_frame_new(nullptr);
    GtkWidget* flat = gtk_frame_new(nullptr);
    GtkListStore* lineStore = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* lines = gtk_tree_view_new_with_model(GTK_TREE_MODEL(lineStore));
    g_object_unref(lineStore);
    gtk_container_add(GTK_CONTAINER(flat), lines);
    gtk_box_pack_start(GTK_BOX(box), pdb, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), flat, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "frame_PDB", pdb);
    g_object_set_data(G_OBJECT(dialog), "frame_noPDB", flat);
    g_object_set_data(G_OBJECT(dialog), "atoms_o", lines);
    ListWindowTables.rowHeight = 12;
    for (const int atomCount : {15, 4}) {
        SCOPED_TRACE(atomCount);
        ViewerModel small;
        for (int k = 0; k < atomCount; ++k) {
            ViewerAtom a;
            std::snprintf(a.name, sizeof a.name, "C%d", k + 1);
            small.atoms.push_back(a);
        }
        for (int k = 0; k < atomCount; k += 2) small.groupAtomLists.push_back({k, k + 1});
        FillChainList(small, dialog);
        gint height = 0;
        gtk_widget_get_size_request(lines, nullptr, &height);
        EXPECT_EQ(height, std::min(atomCount + 1, 10) * 12);
        const std::vector<std::string> texts = ListTexts(lines);
        ASSERT_EQ(texts.size(), small.groupAtomLists.size());
        EXPECT_EQ(texts[1].rfind("C3 ", 0), 0u) << texts[1];
        EXPECT_FALSE(GTK_WIDGET_VISIBLE(pdb));
    }
    gtk_widget_destroy(dialog);
    g_object_unref(atomView);
    g_object_unref(bondView);
    g_object_unref(torsionView);
    g_object_unref(atomStore);
    g_object_unref(bondStore);
    g_object_unref(torsionStore);
    ListWindowTables.Reset();
}

// The preferences window: controls change the view at once, Cancel (or
// closing the window) brings back the settings of the opening, Defaults
// applies the factory settings and keeps the window open, and "Polyhedra
// Properties" shows the Polyhedra page with its row and header.
TEST_F(ViewerWindowTest, PreferencesApplyAtOnceAndCancelRestoresTheOpening) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    GlWindow& w = ShowSucrose("prefs", atoms, bonds);
    test::Drain();
    w.fogDensity = 0.5f;
    w.gridDivisions = 7;
    const DisplaySettings opening = CaptureDisplaySettings(w);
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    GtkWidget* dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    auto control = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    auto header = [&] {
        GtkWidget* notebook = control("nb");
        return std::string(gtk_label_get_text(GTK_LABEL(g_object_get_data(G_OBJECT(notebook), "label"))));
    };
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Preferences");
    EXPECT_EQ(header(), "Models ");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")), 1);
    GtkTreeModel* pages = gtk_tree_view_get_model(GTK_TREE_VIEW(control("page_tree")));
    EXPECT_EQ(gtk_tree_model_iter_n_children(pages, nullptr), 9);
    // The controls show the window's settings.
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(control("fogspin"))), 0.5, 1e-6);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(control("grid_d"))), 7);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(control("fogspin")));
    // A small molecule's model frame: the seven atom styles and five
    // colourings, no water or ligand controls.
    auto comboCount = [&](const char* key) {
        return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(control(key))), nullptr);
    };
    EXPECT_EQ(comboCount("ps0"), 7);
    EXPECT_EQ(comboCount("cm0"), 5);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(control("watercheck0")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(control("0drawLigand")));

    auto toggle = [&](const char* key, bool on) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(key)), on);
        test::Drain();
    };
    const struct {
        const char* key;
        std::function<bool()> applied;
    } checks[] = {{"fogcheck", [&] { return w.fogOn; }},
                  {"ifgrid", [&] { return w.showGrid; }},
                  {"Perspective", [&] { return !w.orthographic; }},
                  {"axescheck", [&] { return w.showInset == 0; }}};
    toggle("axescheck", true);
    for (const auto& c : checks) {
        SCOPED_TRACE(c.key);
        toggle(c.key, std::string(c.key) != "axescheck");
        EXPECT_TRUE(c.applied());
    }
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(control("fogspin")));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("fogspin")), 1.25);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("grid_d")), 12);
    gtk_combo_box_set_active(GTK_COMBO_BOX(control("line_s")), 2);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("clipspin")), 0.4);
    toggle("clipcheck", true);
    EXPECT_NEAR(w.fogDensity, 1.25f, 1e-6);
    EXPECT_EQ(w.gridDivisions, 12);
    EXPECT_EQ(w.gridStipple, 257);
    EXPECT_TRUE(w.clipOn);
    EXPECT_NEAR(w.slabDepth, 0.4, 1e-6);
    // The Advanced page: the browser command shown, the antialiasing
    // controls, and line smoothing switched off.
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(control("ib"))), ViewerConfig.GetBrowserPath().c_str());
    EXPECT_NE(control("msaa"), nullptr);
    EXPECT_NE(control("nsamples"), nullptr);
    toggle("smooth", true);
    EXPECT_EQ(w.smoothLines, 0);
    // The Bonds page: the radius factor, multiple bonds and the contact
    // colours.
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(control("r_bonds"))), w.bondRadiusFactor, 1e-6);
    gtk_range_set_value(GTK_RANGE(control("r_bonds")), 1.75);
    const bool orders = w.showBondOrders;
    toggle("multbondscheck", !orders);
    EXPECT_NE(w.showBondOrders, orders);
    GdkColor red{0, 65535, 0, 0};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(control("sccolor")), &red);
    test::Drain();
    EXPECT_NEAR(w.bondRadiusFactor, 1.75, 1e-6);
    EXPECT_FLOAT_EQ(w.contactColour[0], 1.0f);
    EXPECT_FLOAT_EQ(w.contactColour[1], 0.0f);
    // The Atoms page: one radius slider per element of sucrose (H, C, O),
    // a larger oxygen raising the scene's largest factor.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control("lab1"))), ElementNameText(1).c_str());
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control("lab3"))), ElementNameText(8).c_str());
    EXPECT_EQ(control("lab4"), nullptr);
    gtk_range_set_value(GTK_RANGE(control("scale3")), 1.8);
    test::Drain();
    EXPECT_FLOAT_EQ(w.elementScale[7], 1.8f);
    EXPECT_NEAR(w.maxElementScale, 1.8, 1e-6);

    // Cancel: the opening's settings again, and the window gone.
    auto sameAsOpening = [&] {
        const DisplaySettings now = CaptureDisplaySettings(w);
        EXPECT_EQ(now.fogOn, opening.fogOn);
        EXPECT_FLOAT_EQ(now.fogDensity, opening.fogDensity);
        EXPECT_EQ(now.showGrid, opening.showGrid);
        EXPECT_EQ(now.gridDivisions, opening.gridDivisions);
        EXPECT_EQ(now.gridStipple, opening.gridStipple);
        EXPECT_EQ(now.orthographic, opening.orthographic);
        EXPECT_EQ(now.clipOn, opening.clipOn);
        EXPECT_DOUBLE_EQ(now.slabDepth, opening.slabDepth);
        EXPECT_EQ(now.showInset, opening.showInset);
        EXPECT_EQ(now.smoothLines, opening.smoothLines);
        EXPECT_DOUBLE_EQ(now.bondRadiusFactor, opening.bondRadiusFactor);
        EXPECT_EQ(now.showBondOrders, opening.showBondOrders);
        EXPECT_EQ(now.contactColour, opening.contactColour);
        EXPECT_EQ(now.elementScale, opening.elementScale);
        EXPECT_DOUBLE_EQ(now.maxElementScale, opening.maxElementScale);
    };
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), nullptr);
    sameAsOpening();

    // Defaults: the factory values, twice the same, the window open; then
    // closing by the frame is a Cancel back to the opening.
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    toggle("fogcheck", true);
    for (int twice = 0; twice < 2; ++twice) {
        gtk_button_clicked(GTK_BUTTON(control("defaultsbutton")));
        test::Drain();
        EXPECT_EQ(PreferencesWindow(), dialog);
        EXPECT_FALSE(w.fogOn);
        EXPECT_FLOAT_EQ(w.fogDensity, 0.3f);
        EXPECT_EQ(w.gridDivisions, 5);
        EXPECT_EQ(w.gridStipple, 255);
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control("fogcheck"))));
        EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(control("fogspin"))), 0.3, 1e-6);
    }
    // "Polyhedra Properties" on the open window: its page, row and header.
    gtk_action_activate(ViewerAction("Polyhedra Properties"));
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), dialog);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(control("nb"))), 4);
    EXPECT_EQ(header(), "Polyhedra");
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(dialog->window));
    gtk_main_do_event(event);
    gdk_event_free(event);
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), nullptr);
    sameAsOpening();

    // The Polyhedra page: "No polyhedra in model" without styles; with one,
    // its row edits the style at once and Cancel brings it back.
    gtk_action_activate(ViewerAction("Polyhedra Properties"));
    test::Drain();
    dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(control("no_polyhedra"), nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(control("no_polyhedra"))), "\n\nNo polyhedra in model\n\n");
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    PolyhedronStyle style;
    style.group = 0;
    style.transparency = 30;
    ViewerModels[0].polyhedronStyles = {style};
    gtk_action_activate(ViewerAction("Polyhedra Properties"));
    test::Drain();
    dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(control("nb"))), 4);
    ASSERT_NE(control("visible0"), nullptr);
    EXPECT_EQ(control("visible1"), nullptr);
    toggle("visible0", false);
    gtk_range_set_value(GTK_RANGE(control("Transparency0")), 70);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("line_width0")), 2.5);
    test::Drain();
    const PolyhedronStyle& edited = ViewerModels[0].polyhedronStyles[0];
    EXPECT_FALSE(edited.fill);
    EXPECT_EQ(edited.transparency, 70);
    EXPECT_FLOAT_EQ(edited.edgeWidth, 2.5f);
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    EXPECT_TRUE(ViewerModels[0].polyhedronStyles[0].fill);
    EXPECT_EQ(ViewerModels[0].polyhedronStyles[0].transparency, 30);

    // OK keeps the changes and writes the settings line (line 11) anew.
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    toggle("fogcheck", !w.fogOn);
    const bool fog = w.fogOn;
    const auto savedWidth = ViewerConfig.width;
    ViewerConfig.width = 777;
    gtk_button_clicked(GTK_BUTTON(control("okbutton")));
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), nullptr);
    EXPECT_EQ(w.fogOn, fog);
    ASSERT_FALSE(ViewerConfig.configFile.empty());
    std::ifstream config(ViewerConfig.configFile);
    std::string line;
    for (int i = 0; i <= 11 && std::getline(config, line); ++i) {
    }
    EXPECT_EQ(line, ViewerConfig.SettingsLineText());
    EXPECT_NE(line.find(" 777 "), std::string::npos) << line;
    ViewerConfig.width = savedWidth;
}

// The Models page on a protein read from a PDB file: every plot style and
// colouring offered, a residue style taken at once, the ligands drawn in a
// style of their own, waters shown; Cancel brings the model's settings of
// the opening back.
TEST_F(ViewerWindowTest, PreferencesModelsPageChangesAProteinsDisplay) {
    test::Watchdog dog(60000);
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    OpenAndWait("prefs-protein");
    ImportRnaseIntoViewer();
    ViewerModel& m = ViewerModels[0];
    ASSERT_TRUE(m.isMacromolecule);
    ASSERT_GT(m.residueCount, 0);
    const int style = m.style, ligandStyle = m.ligandStyle;
    const bool waters = m.showWaters;
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    GtkWidget* dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    auto control = [&](const std::string& key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key.c_str())); };
    GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(control("modelname0")));
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(title))),
              "Visualize Model n. 1: " + m.name.substr(m.name.find_last_of('/') + 1));
    GtkTreeModel* styles = gtk_combo_box_get_model(GTK_COMBO_BOX(control("ps0")));
    const int offered = gtk_tree_model_iter_n_children(styles, nullptr);
    EXPECT_GE(offered, 11);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(control("cm0"))), nullptr), 9);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(control("watercheck0")));
    // The combo shows the model's style by name.
    gchar* shown = gtk_combo_box_get_active_text(GTK_COMBO_BOX(control("ps0")));
    EXPECT_STREQ(shown, kStyleNames[style]);
    g_free(shown);

    // "Ribbons" (position 9 of the full list) and a ligand style.
    for (int k = 0; k < offered; ++k) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(control("ps0")), k);
        gchar* text = gtk_combo_box_get_active_text(GTK_COMBO_BOX(control("ps0")));
        const bool ribbons = std::string(text) == "Ribbons";
        g_free(text);
        if (ribbons) break;
    }
    test::Drain();
    EXPECT_EQ(m.style, 9);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(control("0drawLigand")));
    gtk_combo_box_set_active(GTK_COMBO_BOX(control("0styleLigand")), 3);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("0drawLigand")), TRUE);
    test::Drain();
    EXPECT_EQ(m.ligandStyle, 4);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("watercheck0")), !waters);
    test::Drain();
    EXPECT_EQ(m.showWaters, !waters);
    // An atom style makes the ligand check unusable and clears it.
    gtk_combo_box_set_active(GTK_COMBO_BOX(control("ps0")), 4);
    test::Drain();
    EXPECT_EQ(m.style, 4);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(control("0drawLigand")));
    EXPECT_EQ(m.ligandStyle, -1);
    RenderAndReadFrame(*ViewerGlWindow()); // draws in the new style

    // The van der Waals surface: a coarse grid step, then a larger radius
    // factor gives a larger surface; the same value again rebuilds
    // nothing; the check button shows it.
    auto extent = [] {
        const SurfaceMesh& mesh = ModelSurfaces[0].mesh;
        float low = 1e30f, high = -1e30f;
        for (const auto& v : mesh.vertices) {
            low = std::min(low, v[0]);
            high = std::max(high, v[0]);
        }
        return high - low;
    };
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(control("surfacetable0")));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("surfacestep0")), 0.8);
    test::Drain();
    ASSERT_TRUE(ModelSurfaces[0].built);
    EXPECT_FLOAT_EQ(ModelSurfaces[0].scale, 1.2f);
    EXPECT_FLOAT_EQ(ModelSurfaces[0].step, 0.8f);
    const float small = extent();
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("surfaceradius0")), 2.0);
    test::Drain();
    EXPECT_FLOAT_EQ(ModelSurfaces[0].scale, 2.0f);
    const float large = extent();
    EXPECT_GT(large, small + 0.5f);
    ModelSurfaces[0].mesh.vertices.clear();
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("surfaceradius0")), 2.0);
    test::Drain();
    EXPECT_TRUE(ModelSurfaces[0].mesh.vertices.empty());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("surfacecheck0")), TRUE);
    test::Drain();
    EXPECT_TRUE(m.surfaceShown);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(control("surfacetable0")));

    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    EXPECT_EQ(m.style, style);
    EXPECT_EQ(m.ligandStyle, ligandStyle);
    EXPECT_EQ(m.showWaters, waters);
    EXPECT_FALSE(m.surfaceShown);
}

// The list export: the fixed-width layout of a table, the file name taken
// from the chosen one, the column choice dialog, and the Bonds and Atoms
// pages of sucrose written with the columns ticked.
TEST_F(ViewerWindowTest, InformationDialogExportsTheShownPage) {
    test::Watchdog dog(60000);
    // Layout: a Distance of 1.5 with 5 decimals takes three blanks, 1.50000
    // and two blanks; the float title stands over its value.
    const std::vector<ListColumn> columns{{"Number", G_TYPE_INT, 0, true},
                                          {"Atom 1", G_TYPE_STRING, 0, true},
                                          {"Distance", G_TYPE_FLOAT, 5, true}};
    std::vector<ListCell> cells(10);
    cells[0].number = 7;
    cells[1].text = "  C12 ";
    cells[2].value = 1.5f;
    std::ostringstream table;
    WriteListTable(columns, cells, table);
    EXPECT_EQ(table.str(), "Number      Atom 1       Distance   \n7           C12            1.50000  \n");
    std::vector<ListColumn> none = columns;
    for (ListColumn& c : none) c.chosen = false;
    std::ostringstream empty;
    WriteListTable(none, cells, empty);
    EXPECT_EQ(empty.str(), "\n\n");
    EXPECT_EQ(ExportFilePath("/data/run/", "bonds.old.txt"), "/data/run/bonds.txt");
    EXPECT_EQ(ExportFilePath("/data/run/", "bonds"), "/data/run/bonds.txt");

    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("export", atoms, bonds);
    test::Drain();
    const ViewerModel& m = ViewerModels[0];
    gtk_action_activate(ViewerAction("List of Bonds"));
    test::Drain();
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);

    // The column choice: one column unticked and confirmed; a cancel gives
    // every column back.
    const std::vector<std::string> titles{"Number", "Type", "Atom 1"};
    std::vector<bool> flags(3, true);
    {
        test::Responder r([](GtkWindow* d) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(d), "check1")), FALSE);
            test::ClickButton(GTK_WIDGET(d), "OK");
        });
        EXPECT_TRUE(RunColumnChooser(titles, flags));
        EXPECT_EQ(r.SeenTitle(), "Details selection");
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    {
        test::Responder r([](GtkWindow* d) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(d), "check0")), FALSE);
            test::ClickButton(GTK_WIDGET(d), "Cancel");
        });
        EXPECT_FALSE(RunColumnChooser(titles, flags));
    }
    EXPECT_EQ(flags, (std::vector<bool>(3, true)));

    // The Bonds page without its Type column: a title line and a line per
    // bond with its number, atoms and length.
    const std::string folder = g_get_home_dir();
    const std::string bondsFile = ExportFilePath(folder + "/", "bonds.old.txt");
    ASSERT_TRUE(WriteInfoPage(dialog, 2, {true, false, true, true, true, true, true}, bondsFile));
    std::ifstream in(bondsFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), m.bonds.size() + 1);
    EXPECT_EQ(lines[0].rfind("Number      Atom 1      Atom 2       Distance   Symm.Op1    Symm.Op2", 0), 0u) << lines[0];
    for (std::size_t k : {std::size_t{0}, m.bonds.size() - 1}) {
        SCOPED_TRACE(k);
        const ViewerBond& b = m.bonds[k];
        std::istringstream row(lines[k + 1]);
        int number = 0;
        std::string a1, a2;
        float length = 0;
        row >> number >> a1 >> a2 >> length;
        EXPECT_EQ(number, static_cast<int>(k + 1));
        EXPECT_EQ(a1, StripBlanks(m.atoms[static_cast<std::size_t>(b.atomI - 1)].name));
        EXPECT_EQ(a2, StripBlanks(m.atoms[static_cast<std::size_t>(b.atomJ - 1)].name));
        EXPECT_NEAR(length, b.length, 1e-5);
    }
    // The Atoms page never offers its hidden last column; the Structure
    // page is the summary without colours.
    const std::string atomsFile = folder + "/atoms.txt";
    ASSERT_TRUE(WriteInfoPage(dialog, 1, std::vector<bool>(10, true), atomsFile));
    std::ifstream atomsIn(atomsFile);
    std::string title;
    std::getline(atomsIn, title);
    EXPECT_NE(title.find("Symm.Op"), std::string::npos) << title;
    EXPECT_EQ(title.find(" z "), std::string::npos) << title;
    const std::string summaryFile = folder + "/summary.txt";
    ASSERT_TRUE(WriteInfoPage(dialog, 0, {}, summaryFile));
    std::ifstream summaryIn(summaryFile);
    std::stringstream summary;
    summary << summaryIn.rdbuf();
    EXPECT_EQ(summary.str().find("<span"), std::string::npos);
    EXPECT_NE(summary.str().find("Atoms in model       " + std::to_string(m.atoms.size())), std::string::npos);
    EXPECT_FALSE(WriteInfoPage(dialog, 2, {}, folder + "/no/such/folder/bonds.txt"));
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
}

// The sequence window of a protein read from a PDB file: one row of
// letters per chain with a backbone, the file's residues in order with
// waters and the sulphate left out (and shown as uncoloured X with "View not
// Amino"), each letter coloured by its structure code; a click centres the
// view on the residue's CA; FASTA and ruler-and-blocks texts of the same
// letters.
TEST_F(ViewerWindowTest, SequenceWindowShowsAndWritesTheChainsOfAPdbFile) {
    test::Watchdog dog(60000);
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    GlWindow& w = OpenAndWait("sequence");
    const std::string folder = ImportRnaseIntoViewer();
    const ViewerModel& m = ViewerModels[0];
    ASSERT_TRUE(m.isMacromolecule);
    // The letters the file gives, by the standard one-letter codes.
    static const std::map<std::string, char> code = {
        {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"GLN", 'Q'}, {"GLU", 'E'},
        {"GLY", 'G'}, {"HIS", 'H'}, {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'},
        {"PRO", 'P'}, {"SER", 'S'}, {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}};
    const std::vector<PdbChain> file = ReadPdbResidues(folder + "/rnase_model.pdb");
    std::vector<std::pair<std::string, std::string>> expected; // chain, letters
    for (const PdbChain& c : file) {
        std::string letters;
        for (const PdbResidue& r : c.residues)
            if (code.count(r.name)) letters += code.at(r.name);
        if (!letters.empty()) expected.emplace_back(c.name, letters);
    }
    ASSERT_EQ(expected.size(), 2u);

    OpenSequenceWindow(0);
    test::Drain();
    GtkWidget* window = SequenceWindow();
    ASSERT_NE(window, nullptr);
    GtkWidget* chains = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "box2"));
    auto rows = [&] {
        std::vector<std::pair<std::string, std::vector<GtkWidget*>>> out;
        GList* frames = gtk_container_get_children(GTK_CONTAINER(chains));
        for (GList* f = frames; f; f = f->next) {
            GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(f->data));
            std::string name = title && GTK_IS_LABEL(title) ? gtk_label_get_text(GTK_LABEL(title)) : "";
            GtkWidget* row = gtk_bin_get_child(GTK_BIN(f->data));
            GList* boxes = gtk_container_get_children(GTK_CONTAINER(row));
            std::vector<GtkWidget*> labels;
            for (GList* b = boxes; b; b = b->next) labels.push_back(GTK_WIDGET(b->data));
            g_list_free(boxes);
            out.emplace_back(name, labels);
        }
        g_list_free(frames);
        return out;
    };
    auto letterOf = [](GtkWidget* box) {
        return std::string(gtk_label_get_text(GTK_LABEL(g_object_get_data(G_OBJECT(box), "label"))));
    };
    auto shown = rows();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t c = 0; c < shown.size(); ++c) {
        SCOPED_TRACE(expected[c].first);
        EXPECT_EQ(StripBlanks(shown[c].first), "Chain: " + expected[c].first);
        std::string letters;
        for (GtkWidget* box : shown[c].second) letters += letterOf(box);
        EXPECT_EQ(letters, expected[c].second);
    }
    // Colours by the structure code: a helix residue red on white text.
    const ViewerChain& chainA = m.chains[0];
    std::size_t shownIndex = 0;
    bool sawHelix = false;
    for (const ViewerResidue& r : chainA.chainResidues) {
        if (ResidueLetter(r, true) == "X") continue;
        GtkWidget* box = shown[0].second[shownIndex++];
        const int category = StructureCodeCategory(r.structureCode);
        const GdkColor bg = gtk_widget_get_style(box)->bg[GTK_STATE_NORMAL];
        GdkColor want;
        ASSERT_TRUE(gdk_color_parse(category == 1 ? "red" : category == 2 ? "yellow" : category == 3 ? "blue" : "green", &want));
        if (category >= 0 && category <= 3) EXPECT_TRUE(bg.red == want.red && bg.green == want.green && bg.blue == want.blue) << r.numberText;
        sawHelix = sawHelix || category == 1;
    }
    EXPECT_TRUE(sawHelix);
    // A click on the second letter of chain B centres its CA.
    const ViewerResidue& b2 = m.chains[1].chainResidues[1];
    int ca = -1;
    for (int32_t a : b2.residueAtoms)
        if (LabelAtomName(m.atomNames[static_cast<std::size_t>(a)]) == "CA") ca = a;
    ASSERT_GE(ca, 0);
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.button = 1;
    gboolean handled = FALSE;
    g_signal_emit_by_name(shown[1].second[1], "button-press-event", press, &handled);
    gdk_event_free(press);
    EXPECT_TRUE(handled);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(w.mapBoxCentre[k], m.atoms[static_cast<std::size_t>(ca)].frac[k], 1e-5);
    // "View not Amino": the waters' chain too, every residue shown, the
    // waters and the sulphate as X.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_object_get_data(G_OBJECT(window), "not_amino")), TRUE);
    test::Drain();
    shown = rows();
    ASSERT_EQ(shown.size(), file.size());
    EXPECT_EQ(shown[2].second.size(), file[2].residues.size());
    EXPECT_EQ(letterOf(shown[2].second[0]), "X");
    EXPECT_EQ(shown[0].second.size(), file[0].residues.size());

    // The two text layouts.
    std::ostringstream fasta, pir;
    WriteFastaSequences(m, fasta);
    WritePirSequences(m, pir);
    std::string wantFasta;
    for (const auto& [chain, letters] : expected) {
        wantFasta += ">XXXX:" + chain + "|PDBID|CHAIN|SEQUENCE\n";
        for (std::size_t k = 0; k < letters.size(); ++k) {
            wantFasta += letters[k];
            if ((k + 1) % 80 == 0) wantFasta += "\n";
        }
        wantFasta += "\n";
    }
    EXPECT_EQ(fasta.str(), wantFasta);
    std::string all = expected[0].second + expected[1].second, wantPir = ">---------+----------+----------+----------+----------+\n\n";
    for (std::size_t k = 0; k < all.size(); ++k) {
        wantPir += all[k];
        if ((k + 1) % 10 == 0) wantPir += " ";
        if ((k + 1) % 50 == 0) wantPir += "\n";
    }
    wantPir += "*\n";
    EXPECT_EQ(pir.str(), wantPir);
    // The identifier of a HEADER line ending in one, else XXXX.
    const std::string header = std::string(g_get_home_dir()) + "/header.pdb";
    const struct {
        const char* text;
        const char* id;
    } ids[] = {{"HEADER    HYDROLASE                               01-JAN-00   7RSA\nATOM\n", "7RSA"},
               {"HEADER    HYDROLASE 01-JAN-00   7RSA    \n", "XXXX"},
               {"REMARK none\n", "XXXX"}};
    for (const auto& c : ids) {
        SCOPED_TRACE(c.text);
        std::ofstream(header) << c.text;
        EXPECT_EQ(ReadPdbId(header), c.id);
    }
    EXPECT_EQ(ReadPdbId(header + ".missing"), "XXXX");
    // Closing by the frame forgets the window.
    gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    test::Drain();
    EXPECT_EQ(SequenceWindow(), nullptr);
}

// A file chooser may move the working directory: the viewer's choosers
// come back to the one they started in.
TEST_F(ViewerWindowTest, WorkingDirectoryComesBackAfterAChooser) {
    const std::string start = g_get_home_dir(), elsewhere = start + "/elsewhere";
    g_mkdir_with_parents(elsewhere.c_str(), 0700);
    gchar* before = g_get_current_dir();
    ASSERT_EQ(g_chdir(start.c_str()), 0);
    {
        KeepWorkingDirectory keep;
        ASSERT_EQ(g_chdir(elsewhere.c_str()), 0);
    }
    gchar* now = g_get_current_dir();
    gchar* expected = realpath(start.c_str(), nullptr);
    EXPECT_STREQ(now, expected);
    free(expected);
    g_free(now);
    g_chdir(before);
    g_free(before);
}

// The bond and angle editors on sucrose: a length typed into a bond row is
// reached by moving atoms and every row shows its new length; Cancel brings
// every atom back; an angle typed and accepted stays.
TEST_F(ViewerWindowTest, BondAndAngleEditorsMoveAtomsAndCancelRestoresThem) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    GlWindow& w = ShowSucrose("editors", atoms, bonds);
    test::Drain();
    const AtomArray original = ViewerModelSlots(1).Atoms;
    auto position = [](const AtomRecord& a) { return std::array<float, 3>{a.X, a.Y, a.Z}; };
    auto slotLength = [&](const BondRecord& b) {
        const AtomArray& now = ViewerModelSlots(1).Atoms;
        return CellDistance(w.cell, position(now[static_cast<std::size_t>(b.Atom1 - 1)]),
                            position(now[static_cast<std::size_t>(b.Atom2 - 1)]));
    };
    // Types a value into a row's value column as the cell editor does.
    auto typeInto = [](GtkWidget* table, int row, int column, const char* text) {
        GtkTreeViewColumn* c = gtk_tree_view_get_column(GTK_TREE_VIEW(table), column);
        auto* renderer = static_cast<GtkCellRenderer*>(g_object_get_data(G_OBJECT(c), "renderer"));
        GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(table)), p);
        gchar* path = gtk_tree_path_to_string(p);
        g_signal_emit_by_name(renderer, "edited", path, text);
        g_free(path);
        gtk_tree_path_free(p);
        test::Drain();
    };

    gtk_action_activate(ViewerAction("Bond Properties"));
    test::Drain();
    GtkWidget* bondEditor = BondEditorWindow();
    ASSERT_NE(bondEditor, nullptr);
    GtkWidget* conn = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bondEditor), "conn"));
    GtkTreeModel* rows = gtk_tree_view_get_model(GTK_TREE_VIEW(conn));
    const BondArray& slotBonds = ViewerModelSlots(1).Bonds;
    ASSERT_EQ(gtk_tree_model_iter_n_children(rows, nullptr), static_cast<int>(slotBonds.size()));
    typeInto(conn, 2, 4, "1.600");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(bondEditor), "whichBond")), 2);
    EXPECT_NEAR(slotLength(slotBonds[2]), 1.6, 1e-3);
    int k = 0;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(rows, &it); ok; ok = gtk_tree_model_iter_next(rows, &it), ++k) {
        gfloat length = 0;
        gtk_tree_model_get(rows, &it, 4, &length, -1);
        EXPECT_NEAR(length, slotLength(slotBonds[static_cast<std::size_t>(k)]), 1e-4) << k;
    }
    bool moved = false;
    for (std::size_t i = 0; i < original.size(); ++i) moved = moved || !(ViewerModelSlots(1).Atoms[i] == original[i]);
    EXPECT_TRUE(moved);
    // Sorted by "Distance", a row still edits its own bond: the shortest
    // bond, now in the first row, takes the typed length.
    gtk_tree_view_column_clicked(gtk_tree_view_get_column(GTK_TREE_VIEW(conn), 4));
    test::Drain();
    std::vector<std::pair<int, float>> sorted;
    for (gboolean ok = gtk_tree_model_get_iter_first(rows, &it); ok; ok = gtk_tree_model_iter_next(rows, &it)) {
        gint number = 0;
        gfloat length = 0;
        gtk_tree_model_get(rows, &it, 0, &number, 4, &length, -1);
        sorted.emplace_back(number, length);
    }
    ASSERT_EQ(sorted.size(), slotBonds.size());
    for (std::size_t r = 0; r + 1 < sorted.size(); ++r) EXPECT_LE(sorted[r].second, sorted[r + 1].second) << r;
    const int shortest = sorted.front().first;
    ASSERT_NE(shortest, 1) << "the sort must have moved the rows";
    typeInto(conn, 0, 4, "1.700");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(bondEditor), "whichBond")), shortest - 1);
    EXPECT_NEAR(slotLength(slotBonds[static_cast<std::size_t>(shortest - 1)]), 1.7, 1e-3);
    gtk_dialog_response(GTK_DIALOG(bondEditor), 3); // Cancel
    test::Drain();
    EXPECT_EQ(BondEditorWindow(), nullptr);
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_FLOAT_EQ(ViewerModelSlots(1).Atoms[i].X, original[i].X) << i;
        EXPECT_FLOAT_EQ(ViewerModelSlots(1).Atoms[i].Y, original[i].Y) << i;
        EXPECT_FLOAT_EQ(ViewerModelSlots(1).Atoms[i].Z, original[i].Z) << i;
    }

    gtk_action_activate(ViewerAction("Angle Properties"));
    test::Drain();
    GtkWidget* angleEditor = AngleEditorWindow();
    ASSERT_NE(angleEditor, nullptr);
    GtkWidget* angleb = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(angleEditor), "angleb"));
    AngleArray expected;
    BuildBondAngleList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, expected);
    ASSERT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(angleb)), nullptr),
              static_cast<int>(expected.size()));
    typeInto(angleb, 0, 5, "100.0");
    AngleArray after;
    BuildBondAngleList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, after);
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(after[0].Angle, 100.0, 0.05);
    gtk_dialog_response(GTK_DIALOG(angleEditor), 1); // OK keeps it
    test::Drain();
    EXPECT_EQ(AngleEditorWindow(), nullptr);
    AngleArray kept;
    BuildBondAngleList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, kept);
    EXPECT_NEAR(kept[0].Angle, 100.0, 0.05);

    // Torsions: a typed angle turns the group beyond an open-chain central
    // bond (ring bonds cannot turn); Cancel brings the atoms back.
    const AtomArray beforeTorsions = ViewerModelSlots(1).Atoms;
    gtk_action_activate(ViewerAction("Torsion Properties"));
    test::Drain();
    GtkWidget* torsionEditor = TorsionEditorWindow();
    ASSERT_NE(torsionEditor, nullptr);
    GtkWidget* torsionTable = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(torsionEditor), "torsions"));
    TorsionArray listed;
    BuildTorsionList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, listed);
    ASSERT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(torsionTable)), nullptr),
              static_cast<int>(listed.size()));
    // Picking a row selects the torsion's four atoms and three bonds.
    GtkTreePath* firstTorsion = gtk_tree_path_new_from_indices(0, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(torsionTable)), firstTorsion);
    gtk_tree_path_free(firstTorsion);
    test::Drain();
    EXPECT_EQ(ViewerModels[0].selectedAtoms.size(), 4u);
    EXPECT_EQ(ViewerModels[0].selectedBonds.size(), 3u);
    bool turned = false;
    for (int row = 0; row < static_cast<int>(listed.size()) && !turned; ++row) {
        typeInto(torsionTable, row, 6, "60.0");
        TorsionArray now;
        BuildTorsionList(ViewerModelSlots(1).Bonds, ViewerModelSlots(1).Atoms, now);
        turned = std::fabs(now[static_cast<std::size_t>(row)].Angle - 60.0f) < 0.1f;
    }
    EXPECT_TRUE(turned);
    gtk_dialog_response(GTK_DIALOG(torsionEditor), 3);
    test::Drain();
    EXPECT_EQ(TorsionEditorWindow(), nullptr);
    for (std::size_t i = 0; i < beforeTorsions.size(); ++i) EXPECT_TRUE(ViewerModelSlots(1).Atoms[i] == beforeTorsions[i]) << i;
}

// The atom editor on sucrose: a typed coordinate moves that atom alone
// (its displacement tensor kept), Delete takes the atom out and renumbers
// the rows, Add and a typed label make a new atom at the origin, and
// Cancel puts every atom back.
TEST_F(ViewerWindowTest, AtomEditorEditsAddsDeletesAndCancels) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("atom-editor", atoms, bonds);
    test::Drain();
    const AtomArray original = ViewerModelSlots(1).Atoms;
    gtk_action_activate(ViewerAction("Atom Properties"));
    test::Drain();
    GtkWidget* dialog = AtomEditorWindow();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* table = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "atoms"));
    GtkTreeModel* rows = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    ASSERT_EQ(gtk_tree_model_iter_n_children(rows, nullptr), static_cast<int>(original.size()));
    auto cellText = [&](int row, int column) {
        GtkTreeIter it;
        gchar* text = nullptr;
        if (gtk_tree_model_iter_nth_child(rows, &it, nullptr, row)) gtk_tree_model_get(rows, &it, column, &text, -1);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    EXPECT_EQ(cellText(0, 1), StripBlanks(original[0].Label));
    auto typeInto = [&](int row, int column, const char* text) {
        GtkTreeViewColumn* c = gtk_tree_view_get_column(GTK_TREE_VIEW(table), column);
        auto* renderer = static_cast<GtkCellRenderer*>(g_object_get_data(G_OBJECT(c), "renderer"));
        gchar* path = g_strdup_printf("%d", row);
        g_signal_emit_by_name(renderer, "edited", path, text);
        g_free(path);
        test::Drain();
    };
    typeInto(0, 4, "0.25");
    const AtomArray& now = ViewerModelSlots(1).Atoms;
    EXPECT_FLOAT_EQ(now[0].X, 0.25f);
    EXPECT_EQ(now[0].Uaniso, original[0].Uaniso);
    EXPECT_EQ(now[0].Biso, original[0].Biso);
    EXPECT_EQ(now[0].SpeciesCode, original[0].SpeciesCode);
    for (std::size_t i = 1; i < original.size(); ++i) EXPECT_TRUE(now[i] == original[i]) << i;

    // Delete row 3: the atom goes, the rows stay numbered without a gap.
    GtkTreePath* third = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(table)), third);
    gtk_tree_path_free(third);
    test::Drain();
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "delete_b"))));
    DeletePickedAtomRow(dialog);
    test::Drain();
    ASSERT_EQ(ViewerModelSlots(1).Atoms.size(), original.size() - 1);
    EXPECT_EQ(ViewerModelSlots(1).Atoms[2].Label, original[3].Label);
    int expectedNumber = 1;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(rows, &it); ok; ok = gtk_tree_model_iter_next(rows, &it), ++expectedNumber) {
        gint number = 0;
        gtk_tree_model_get(rows, &it, 0, &number, -1);
        EXPECT_EQ(number, expectedNumber);
    }
    // Add, then a label: a new atom at the origin with B 1 and occupancy 1.
    AddAtomRow(dialog);
    test::Drain();
    // The new row's label cell is being edited: type into it and finish.
    auto* editable = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(rows), "celleditable"));
    if (editable && GTK_IS_ENTRY(editable) && g_object_get_data(G_OBJECT(rows), "insospeso")) {
        gtk_entry_set_text(GTK_ENTRY(editable), "O99");
        gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(editable));
        test::Drain();
    } else {
        typeInto(gtk_tree_model_iter_n_children(rows, nullptr) - 1, 1, "O99");
    }
    ASSERT_EQ(ViewerModelSlots(1).Atoms.size(), original.size());
    const AtomRecord& added = ViewerModelSlots(1).Atoms.back();
    EXPECT_EQ(StripBlanks(added.Label), "O99");
    EXPECT_FLOAT_EQ(added.X, 0.0f);
    EXPECT_FLOAT_EQ(added.Biso, 1.0f);
    EXPECT_FLOAT_EQ(added.Occupancy, 1.0f);

    gtk_dialog_response(GTK_DIALOG(dialog), 3); // Cancel
    test::Drain();
    EXPECT_EQ(AtomEditorWindow(), nullptr);
    ASSERT_EQ(ViewerModelSlots(1).Atoms.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) EXPECT_TRUE(ViewerModelSlots(1).Atoms[i] == original[i]) << i;
}

// The Models page's selector: hidden with one model; with two it lists
// their files and "All", and shows the frames of the chosen model or of
// every model. Opened without a chosen model (Polyhedra Properties) the page
// shows every frame and selects no entry.
TEST_F(ViewerWindowTest, PreferencesModelSelectorShowsOneModelOrAll) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("model-selector", atoms, bonds);
    test::Drain();
    auto control = [](const std::string& key) {
        GtkWidget* d = PreferencesWindow();
        return d ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(d), key.c_str())) : nullptr;
    };
    auto shown = [&](const std::string& key) {
        GtkWidget* w = control(key);
        return w != nullptr && GTK_WIDGET_VISIBLE(w);
    };
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    ASSERT_NE(PreferencesWindow(), nullptr);
    ASSERT_NE(control("model_selector"), nullptr);
    EXPECT_FALSE(shown("model_selector"));
    EXPECT_TRUE(shown("modelname0"));
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    ASSERT_EQ(PreferencesWindow(), nullptr);

    ModelTransfer protein = RnaseTransfer();
    protein.Model = 2;
    protein.ModelCount = 2;
    LoadModelFromCore(protein);
    test::Drain();
    ASSERT_EQ(ViewerGlWindow()->modelCount, 2);
    ViewerModels[1].name = "/data/rnase_a1_30.pdb";
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    GtkWidget* dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* combo = control("model_combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(shown("model_selector"));
    GtkTreeModel* entries = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    ASSERT_EQ(gtk_tree_model_iter_n_children(entries, nullptr), 3);
    auto entryText = [&](int k) {
        GtkTreeIter it;
        gchar* text = nullptr;
        if (gtk_tree_model_iter_nth_child(entries, &it, nullptr, k)) gtk_tree_model_get(entries, &it, 0, &text, -1);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    EXPECT_EQ(entryText(1), "rnase_a1_30.pdb");
    EXPECT_EQ(entryText(2), "All");
    const std::string first = ViewerModels[0].name;
    EXPECT_EQ(entryText(0), first.substr(first.find_last_of("/\\") + 1));
    const struct {
        int entry;
        bool frame0, frame1;
    } choices[] = {{-1, true, false}, {1, false, true}, {2, true, true}, {0, true, false}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.entry);
        if (c.entry >= 0) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), c.entry);
            test::Drain();
        }
        const int chosen = c.entry >= 0 ? c.entry : 0; // opened on model 1
        EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(combo)), chosen);
        EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")), chosen + 1);
        EXPECT_EQ(shown("modelname0"), c.frame0);
        EXPECT_EQ(shown("modelname1"), c.frame1);
    }
    // The frames shown still drive their own model.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    test::Drain();
    GtkWidget* hydrogens = control("hydrocheck1");
    ASSERT_NE(hydrogens, nullptr);
    const bool was = ViewerModels[1].showHydrogens;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hydrogens), !was);
    test::Drain();
    EXPECT_EQ(ViewerModels[1].showHydrogens, !was);
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    ASSERT_EQ(PreferencesWindow(), nullptr);

    gtk_action_activate(ViewerAction("Polyhedra Properties"));
    test::Drain();
    ASSERT_NE(PreferencesWindow(), nullptr);
    EXPECT_TRUE(shown("model_selector"));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control("model_combo"))), -1);
    EXPECT_TRUE(shown("modelname0"));
    EXPECT_TRUE(shown("modelname1"));
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
}

// Two models: the information dialog offers both by file name; picking
// the second shows its chains, picking the first again its flat table.
TEST_F(ViewerWindowTest, InformationDialogSwitchesBetweenModels) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    ShowSucrose("two-models", atoms, bonds);
    test::Drain();
    ModelTransfer protein = RnaseTransfer();
    protein.Model = 2;
    protein.ModelCount = 2;
    LoadModelFromCore(protein);
    test::Drain();
    ASSERT_EQ(ViewerGlWindow()->modelCount, 2);
    ViewerModels[1].name = "/data/rnase_a1_30.pdb";
    gtk_action_activate(ViewerAction("List of Atoms"));
    test::Drain();
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);
    auto child = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    GtkWidget* combo = child("model_combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr), 2);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")), 1);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 1);
    test::Drain();
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel")), 2);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "rnase_a1_30.pdb");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(child("Chains"))), nullptr),
              static_cast<int>(ViewerModels[1].chains.size()));
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    test::Drain();
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(child("frame_PDB")));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(child("atoms"))), nullptr),
              static_cast<int>(ViewerModels[0].atoms.size()));
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
}

} // namespace
} // namespace vek
