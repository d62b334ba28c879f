// The viewer's chart and colour windows under Xvfb: the intensity bar
// chart of the information dialog drawn from the peak heights of the
// model the core shows.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/StructureFiles.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerServices.h"
#include "gui/toolkit/tests/GtkTestEnv.h"
#include "gui/toolkit/Keys.h"
#include "gui/viewer/BarChart.h"
#include "gui/viewer/CentroidsWindow.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/DisplaySettings.h"
#include "gui/viewer/ListExport.h"
#include "gui/viewer/PreferencesWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/ResidueModel.h"
#include "gui/viewer/ViewerModel.h"

#include <GL/gl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace vek {
namespace {

const std::string kSucrose = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res";

class ViewerChartWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) {
            GTEST_SKIP() << "no display";
        }
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        InstallViewer();
        ViewerModelSlots.Reset();
        ViewerDefaults.Reset();
        CrystalData.Reset();
        SymmetryData = SymmetryDataBlock{};
    }
    void TearDown() override {
        CloseViewer();
        test::Drain();
        InstallViewerServices(nullptr);
    }
    // Sucrose with the given peak height on every atom, shown as model 1.
    GlWindow& ShowSucrosePeaks(const std::function<float(int)>& height, AtomArray& atoms, BondArray& bonds) {
        int status = -1;
        ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 0);
        for (std::size_t k = 0; k < atoms.size(); ++k) atoms[k].ZCode = height(static_cast<int>(k) + 1);
        OpenViewerWindow("peaks");
        for (int i = 0; i < 200 && (!ViewerGlWindow() || ViewerGlWindow()->width < 50); ++i) {
            test::Drain();
            g_usleep(5000);
        }
        ShowStructureInViewer(atoms, &bonds);
        test::Drain();
        return *ViewerGlWindow();
    }
};

std::array<int, 3> Pixel(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

TEST_F(ViewerChartWindowTest, BarChartShowsThePeakHeightsOfTheModel) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    // Heights 1.5, 3.0, 4.5, ...: the last atom's is the largest.
    ShowSucrosePeaks([](int k) { return 1.5f * static_cast<float>(k); }, atoms, bonds);
    const ViewerModel& m = ViewerModels[0];
    ASSERT_TRUE(m.inUse);
    gtk_action_activate(ViewerAction("Bar Chart"));
    for (int i = 0; i < 50; ++i) {
        test::Drain();
        g_usleep(2000);
    }
    GtkWidget* dialog = InfoDialogWindow();
    ASSERT_NE(dialog, nullptr);
    GtkWidget* notebook = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "nb"));
    EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)), 5);
    GtkWidget* area = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "viewer"));
    ASSERT_NE(area, nullptr);
    auto* surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    ASSERT_NE(surface, nullptr);
    const int own = OwnAtomCount(m);
    ASSERT_EQ(own, static_cast<int>(atoms.size()));
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), "nreg")), own);
    const BarChartLayout l = LayoutBarChart(m, dialog->allocation.width);
    const float largest = 1.5f * static_cast<float>(own);
    for (int j = 0; j < own; ++j) {
        SCOPED_TRACE(j);
        const float height = 1.5f * static_cast<float>(j + 1);
        const int h = static_cast<int>(l.scale * height / largest + 0.5f);
        const int x = 100 + 20 * j;
        // The bar's tooltip over its middle, none just above it.
        const std::string tip = BarChartTooltipAt(area, x + 7, l.baseline - h / 2 - 1);
        char expected[64];
        std::snprintf(expected, sizeof expected, " - Height = %10.2f", static_cast<double>(height));
        EXPECT_NE(tip.find(expected), std::string::npos) << tip;
        EXPECT_EQ(tip.rfind(StripBlanks(atoms[static_cast<std::size_t>(j)].Label), 0), 0u) << tip;
        EXPECT_EQ(BarChartTooltipAt(area, x + 7, l.baseline - h - 2), "");
        // Its inside in the element's colour, white above it.
        if (h >= 4 && x + 14 < cairo_image_surface_get_width(surface)) {
            const ViewerAtom& a = m.atoms[static_cast<std::size_t>(m.groupAtomLists[static_cast<std::size_t>(j)].front())];
            const auto& c = m.colourTable[static_cast<std::size_t>(a.element - 1)];
            const auto p = Pixel(surface, x + 7, l.baseline - h / 2);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[static_cast<std::size_t>(k)], std::lround(255 * c[static_cast<std::size_t>(k)]), 1);
            // Some columns above a bar are white everywhere off the dotted lines.
            bool white = false;
            for (int dx = 3; dx <= 11 && !white; ++dx) white = Pixel(surface, x + dx, l.baseline - h - 3) == std::array<int, 3>{255, 255, 255};
            EXPECT_TRUE(white);
        }
    }
    // The export writes the chart as a PNG of the drawing area's size.
    const std::string png = std::string(g_get_home_dir()) + "/chart.png";
    ASSERT_TRUE(WriteInfoPage(dialog, 5, {}, png));
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(picture), cairo_image_surface_get_width(surface));
    EXPECT_EQ(gdk_pixbuf_get_height(picture), cairo_image_surface_get_height(surface));
    g_object_unref(picture);
    EXPECT_FALSE(WriteInfoPage(dialog, 5, {}, std::string(g_get_home_dir()) + "/no/such/chart.png"));
    gtk_dialog_response(GTK_DIALOG(dialog), 2);
    test::Drain();
}

// The species colour buttons of the Atoms page: a colour set there is the
// configuration's colour of the element and the model's at once; Cancel
// takes it back in both, OK keeps it, Defaults gives the built-in one.
TEST_F(ViewerChartWindowTest, SpeciesColoursApplyAtOnceAndCancelTakesThemBack) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    ShowSucrosePeaks([](int) { return 0.0f; }, atoms, bonds);
    ViewerModel& m = ViewerModels[0];
    const auto openingModel = m.colourTable;
    const auto openingConfig = ViewerConfig.colours;
    auto open = [] {
        gtk_action_activate(ViewerAction("Preferences"));
        test::Drain();
        return PreferencesWindow();
    };
    auto button = [](GtkWidget* dialog, int row) {
        return GTK_COLOR_BUTTON(g_object_get_data(G_OBJECT(dialog), ("but" + std::to_string(row)).c_str()));
    };
    GtkWidget* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Rows H, C, O; the buttons show the configuration's colours.
    const int elements[3] = {1, 6, 8};
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(button(dialog, row), nullptr);
        GdkColor c;
        gtk_color_button_get_color(button(dialog, row), &c);
        const ConfigColour& want = ViewerConfig.colours[static_cast<std::size_t>(16 + elements[row - 1] - 1)];
        EXPECT_NEAR(c.red / 65535.0, want.r, 1e-4);
        EXPECT_NEAR(c.blue / 65535.0, want.b, 1e-4);
    }
    EXPECT_EQ(g_object_get_data(G_OBJECT(dialog), "but4"), nullptr);
    const GdkColor red{0, 65535, 0, 0};
    gtk_color_button_set_color(button(dialog, 3), &red);
    test::Drain();
    EXPECT_EQ(m.colourTable[7], (std::array<float, 4>{1, 0, 0, openingModel[7][3]}));
    EXPECT_FLOAT_EQ(ViewerConfig.colours[23].r, 1.0f);
    EXPECT_FLOAT_EQ(ViewerConfig.colours[23].g, 0.0f);
    EXPECT_EQ(m.colourTable[5], openingModel[5]);
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(dialog), "cancelbutton")));
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), nullptr);
    EXPECT_EQ(m.colourTable, openingModel);
    for (std::size_t i = 0; i < openingConfig.size(); ++i) {
        EXPECT_EQ(ViewerConfig.colours[i].r, openingConfig[i].r) << i;
        EXPECT_EQ(ViewerConfig.colours[i].b, openingConfig[i].b) << i;
    }
    // OK keeps the new colour.
    dialog = open();
    const GdkColor green{0, 0, 65535, 0};
    gtk_color_button_set_color(button(dialog, 2), &green);
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(dialog), "okbutton")));
    test::Drain();
    EXPECT_EQ(m.colourTable[5], (std::array<float, 4>{0, 1, 0, openingModel[5][3]}));
    // Defaults: the built-in carbon colour again.
    dialog = open();
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(dialog), "defaultsbutton")));
    test::Drain();
    EXPECT_FLOAT_EQ(ViewerConfig.colours[21].g, ViewerConfig.defaultColours[21].g);
    EXPECT_FLOAT_EQ(m.colourTable[5][1], ViewerConfig.defaultColours[21].g);
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(dialog), "okbutton")));
    test::Drain();
}

// The Lighting page edits the window's lights at once and Cancel brings
// the opening's back; the Advanced page's normals choice and "Disable
// hardware rendering", which opens the viewer again with its model.
TEST_F(ViewerChartWindowTest, LightingAndAdvancedPagesEditTheWindow) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrosePeaks([](int) { return 0.0f; }, atoms, bonds);
    const std::array<ViewerLight, 3> defaults = DefaultLights();
    EXPECT_EQ(w.lights[0].diffuse, defaults[0].diffuse);
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    GtkWidget* dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    auto control = [&](const std::string& key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key.c_str())); };
    for (const char* key : {"Light 1check", "Light 1 diffuse", "Light 1 specular", "Light 1x", "Light 2z", "ambient_check",
                            "ambient_light", "nperf", "nperv", "softrend", "smooth"}) {
        SCOPED_TRACE(key);
        EXPECT_NE(control(key), nullptr);
    }
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(control("Light 2x"))), -1.0, 1e-6);
    EXPECT_STREQ(gtk_color_button_get_title(GTK_COLOR_BUTTON(control("Light 1 specular"))), "Light 1 specular");
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control("nperf"))));

    // Each control writes its light; the GL state follows.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("Light 1check")), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("ambient_check")), FALSE);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("Light 2y")), 0.0);
    const GdkColor blue{0, 0, 0, 65535};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(control("Light 1 specular")), &blue);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("nperv")), TRUE);
    test::Drain();
    EXPECT_FALSE(w.lights[0].enabled);
    EXPECT_FALSE(w.lights[2].enabled);
    EXPECT_EQ(w.lights[1].position, (std::array<float, 4>{-1, 0, 1, 1}));
    EXPECT_EQ(w.lights[0].specular, (std::array<float, 4>{0, 0, 1, 0.15f}));
    EXPECT_TRUE(w.normalsPerVertex);
    ReloadLights(w);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    float ambient[4] = {1, 1, 1, 1}, specular[4] = {};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
    EXPECT_EQ((std::array<float, 4>{ambient[0], ambient[1], ambient[2], ambient[3]}), (std::array<float, 4>{0, 0, 0, 1}));
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    EXPECT_FLOAT_EQ(specular[2], 1.0f);
    EXPECT_FLOAT_EQ(specular[0], 0.0f);

    // Cancel: the opening's lights and normals.
    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    EXPECT_TRUE(w.lights[0].enabled);
    EXPECT_TRUE(w.lights[2].enabled);
    EXPECT_EQ(w.lights[1].position, defaults[1].position);
    EXPECT_EQ(w.lights[0].specular, defaults[0].specular);
    EXPECT_FALSE(w.normalsPerVertex);

    // Software rendering: stored, and the viewer comes back with sucrose.
    const int before = ViewerModels[0].atomCount;
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("softrend")), TRUE);
    for (int i = 0; i < 100 && PreferencesWindow(); ++i) {
        test::Drain();
        g_usleep(5000);
    }
    EXPECT_EQ(ViewerConfig.setting9, 1);
    EXPECT_EQ(PreferencesWindow(), nullptr);
    ASSERT_NE(ViewerGlWindow(), nullptr);
    EXPECT_TRUE(ViewerModels[0].inUse);
    EXPECT_EQ(ViewerModels[0].atomCount, before);
    EXPECT_EQ(ViewerGlWindow()->modelCount, 1);
    ViewerConfig.setting9 = 0;
}

// The Centroids window: "Find Centroids" hands sucrose's two rings over,
// one row each with the ring's labels; rows show, label and highlight
// their centroid; the scene position follows the cell; a closed window is
// not refilled.
TEST_F(ViewerChartWindowTest, CentroidsWindowListsTheRingsOfTheCurrentModel) {
    test::Watchdog dog(60000);
    AtomArray atoms;
    BondArray bonds;
    GlWindow& w = ShowSucrosePeaks([](int) { return 0.0f; }, atoms, bonds);
    gtk_action_activate(ViewerAction("Centroids"));
    test::Drain();
    GtkWidget* window = CentroidsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Centroids");
    auto row = [&](const char* key, int i) {
        return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), (key + std::to_string(i)).c_str()));
    };
    EXPECT_EQ(row("eventbox", 0), nullptr); // nothing found yet: no rows
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(window), "find_b")));
    test::Drain();
    const std::vector<CentroidRecord>& list = ViewerCentroids[0];
    ASSERT_EQ(list.size(), 2u);
    ASSERT_NE(row("eventbox", 1), nullptr);
    EXPECT_EQ(row("eventbox", 2), nullptr);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CentroidRecord& r = list[i];
        // The label: the ring atoms' labels joined by ",".
        std::string joined;
        for (int32_t a : r.ringAtoms) joined += (joined.empty() ? "" : ",") + StripBlanks(ViewerModels[0].atoms[static_cast<std::size_t>(a)].name);
        EXPECT_EQ(r.label, joined);
        EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(row("label", static_cast<int>(i)))), joined.c_str());
        EXPECT_EQ(r.transparency, 50);
        // The scene position maps the centroid as the atoms are mapped:
        // the mean of the ring atoms' scene positions.
        std::array<double, 3> mean{};
        for (int32_t a : r.ringAtoms)
            for (std::size_t c = 0; c < 3; ++c) mean[c] += ViewerModels[0].atoms[static_cast<std::size_t>(a)].pos[c] / static_cast<double>(r.ringAtoms.size());
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(r.scenePosition[c], mean[c], 1e-4);
    }
    EXPECT_NEAR(CentroidRadius, 1.0 / w.viewSize, 1e-9);
    // Row controls.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row("visible", 0)), FALSE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(row("showlab", 1)), FALSE);
    gtk_range_set_value(GTK_RANGE(row("Transparency", 1)), 0);
    gtk_entry_set_text(GTK_ENTRY(row("label", 1)), "furanose ring of the sucrose molecule, fructose part");
    gtk_widget_activate(row("label", 1));
    test::Drain();
    EXPECT_FALSE(list[0].shown);
    EXPECT_FALSE(list[1].labelShown);
    EXPECT_EQ(list[1].transparency, 0);
    EXPECT_EQ(list[1].label, std::string("furanose ring of the sucrose molecule, fructose part").substr(0, 39));
    // Highlight: a press moves it, a second press on the same row clears it.
    PressCentroidRow(0);
    EXPECT_TRUE(list[0].highlighted);
    PressCentroidRow(1);
    EXPECT_FALSE(list[0].highlighted);
    EXPECT_TRUE(list[1].highlighted);
    EXPECT_EQ(GTK_WIDGET_STATE(row("eventbox", 1)), GTK_STATE_SELECTED);
    PressCentroidRow(1);
    EXPECT_FALSE(list[1].highlighted);
    EXPECT_EQ(GTK_WIDGET_STATE(row("eventbox", 1)), GTK_STATE_NORMAL);
    PressCentroidRow(7); // no such row
    // The scene draws with the markers.
    RedrawViewer(w);
    test::Drain();
    // A closed window is forgotten; a later hand-over keeps the lists.
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(window), "close_b")));
    test::Drain();
    EXPECT_EQ(CentroidsWindow(), nullptr);
    ClearCentroids();
    const float p[3] = {0.5f, 0.5f, 0.5f};
    std::vector<int32_t> many(atoms.size());
    for (std::size_t k = 0; k < many.size(); ++k) many[k] = static_cast<int32_t>(k + 1);
    AddCentroid(1, p, static_cast<int>(many.size()), many.data());
    EndCentroids();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].label.size(), 39u);
    EXPECT_EQ(list[0].ringAtoms.size(), atoms.size());
}

} // namespace
} // namespace vek
