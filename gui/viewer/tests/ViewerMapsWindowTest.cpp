// Maps in the viewer window under Xvfb: the core's current map handed to
// the viewer is meshed around the atoms and drawn; the Maps page changes
// a map's level, colour and style, and Cancel puts them back.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/data/Maps.h"
#include "core/gui_bridge/MapViewerEntries.h"
#include "core/model/StructureFiles.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerMaps.h"
#include "core/viewer/ViewerServices.h"
#include "gui/toolkit/tests/GtkTestEnv.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/PreferencesWindow.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/ViewerModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

const std::string kSucrose = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res";

class ViewerMapsWindowTest : public ::testing::Test {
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
        ClearViewerMaps(ViewerMaps);
        Mappa.MapCurrent.Release();
    }
    GlWindow& ShowSucrose() {
        int status = -1;
        ImportStructureFile(kSucrose, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 0);
        OpenViewerWindow(std::string("sucrose"));
        for (int i = 0; i < 200 && (!ViewerGlWindow() || ViewerGlWindow()->width < 50 || !ViewerGlWindow()->context.Valid()); ++i) {
            test::Drain();
            g_usleep(5000);
        }
        ShowStructureInViewer(atoms, &bonds);
        return *ViewerGlWindow();
    }
    // The density of the model's atoms (Gaussians of 0.5 Å, through the
    // cell's periodicity) on a grid of about 0.35 Å, as the core's map.
    void ModelDensity(const GlWindow& w) {
        for (int k = 0; k < 6; ++k) CrystalData.cell(k + 1) = w.cell[static_cast<std::size_t>(k)];
        int n[3];
        for (int a = 0; a < 3; ++a) n[a] = static_cast<int>(std::ceil(w.cell[static_cast<std::size_t>(a)] / 0.35));
        Mappa.MapCurrent.Release();
        Mappa.MapCurrent.Allocate(n[0], n[1], n[2]);
        const auto& M = w.orthMatrix;
        for (int z = 0; z < n[2]; ++z)
            for (int y = 0; y < n[1]; ++y)
                for (int x = 0; x < n[0]; ++x) {
                    double rho = 0;
                    for (const AtomRecord& at : atoms) {
                        double d[3] = {double(x) / n[0] - at.X, double(y) / n[1] - at.Y, double(z) / n[2] - at.Z};
                        for (double& v : d) v -= std::round(v);
                        double r2 = 0;
                        for (int k = 0; k < 3; ++k) {
                            const double c = M[3 * k] * d[0] + M[3 * k + 1] * d[1] + M[3 * k + 2] * d[2];
                            r2 += c * c;
                        }
                        if (r2 < 9) rho += std::exp(-r2 / (2 * 0.25));
                    }
                    Mappa.MapCurrent(x, y, z) = static_cast<float>(rho);
                }
    }
    AtomArray atoms;
    BondArray bonds;
};

TEST_F(ViewerMapsWindowTest, CurrentMapIsMeshedAroundTheAtomsAndDrawn) {
    test::Watchdog dog(60000);
    GlWindow& w = ShowSucrose();
    ASSERT_TRUE(w.context.Valid());
    ModelDensity(w);
    const std::vector<unsigned char> before = RenderAndReadFrame(w);
    ASSERT_EQ(ShowMapInViewer(1, 0), 0);
    test::Drain();
    ASSERT_EQ(ViewerMaps.mapCount, 1);
    const ViewerMap& map = ViewerMaps.maps[0];
    ASSERT_TRUE(map.inUse);
    EXPECT_EQ(map.name, "mappa");
    EXPECT_NEAR(map.level, 1.5 * map.sigma, 1e-6);
    ASSERT_TRUE(map.mesh);
    const MarchingCubes& mc = *map.mesh;
    ASSERT_GT(mc.triangleCount, 200);
    // Every vertex lies near an atom of the box (any image): the mesh
    // surrounds the atoms, not the empty space between molecules.
    const auto& M = w.orthMatrix;
    int far = 0;
    for (int v = 0; v < mc.vertexCount; ++v) {
        const MeshVertex& p = mc.vertices[static_cast<std::size_t>(v)];
        const double cart[3] = {(p.x + 1) * w.viewSize / 2 - w.viewShift[0], (p.y + 1) * w.viewSize / 2 - w.viewShift[1],
                                (p.z + 1) * w.viewSize / 2 - w.viewShift[2]};
        double best = 1e9;
        for (const AtomRecord& at : atoms)
            for (int i = -1; i <= 1; ++i)
                for (int j = -1; j <= 1; ++j)
                    for (int k = -1; k <= 1; ++k) {
                        const double f[3] = {at.X + i, at.Y + j, at.Z + k};
                        double r2 = 0;
                        for (int a = 0; a < 3; ++a) {
                            const double c = M[3 * a] * f[0] + M[3 * a + 1] * f[1] + M[3 * a + 2] * f[2] - cart[a];
                            r2 += c * c;
                        }
                        best = std::min(best, r2);
                    }
        if (std::sqrt(best) > 1.6) ++far;
    }
    EXPECT_EQ(far, 0) << "of " << mc.vertexCount;
    // The mesh is drawn: the frame changes, and hiding the map takes the
    // change away again.
    const std::vector<unsigned char> with = RenderAndReadFrame(w);
    ASSERT_EQ(with.size(), before.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < with.size(); ++i) changed += with[i] != before[i];
    EXPECT_GT(changed, with.size() / 200);
    ViewerMaps.maps[0].visible = false;
    const std::vector<unsigned char> hidden = RenderAndReadFrame(w);
    std::size_t left = 0;
    for (std::size_t i = 0; i < hidden.size(); ++i) left += hidden[i] != before[i];
    EXPECT_LT(left, changed / 10);
    // A difference map: two parts, the negative one red.
    ViewerMaps.maps[0].visible = true;
    ASSERT_EQ(ShowMapInViewer(1, 1), 0);
    EXPECT_EQ(ViewerMaps.maps[0].kind, 2);
    EXPECT_EQ(ViewerMaps.maps[5].kind, 3);
    EXPECT_EQ(ViewerMaps.maps[5].colour, mapColourTable[6]);
    // A new viewer window starts without maps.
    CloseViewer();
    test::Drain();
    OpenViewerWindow(std::string("again"));
    test::Drain();
    EXPECT_EQ(ViewerMaps.mapCount, 0);
    EXPECT_FALSE(ViewerMaps.maps[0].inUse);
}

TEST_F(ViewerMapsWindowTest, MapsPageChangesLevelColourAndStyleAndCancelRestores) {
    test::Watchdog dog(60000);
    GlWindow& w = ShowSucrose();
    ModelDensity(w);
    ASSERT_EQ(ShowMapInViewer(1, 0), 0);
    gtk_action_activate(ViewerAction("Preferences"));
    test::Drain();
    GtkWidget* dialog = PreferencesWindow();
    ASSERT_NE(dialog, nullptr);
    auto control = [&](const char* key) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), key)); };
    ViewerMap& map = ViewerMaps.maps[0];
    const float level = map.level;
    const auto colour = map.colour;
    const int triangles = map.mesh->triangleCount;
    ASSERT_NE(control("sigma0"), nullptr);
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(control("sigma0"))), 1.5, 1e-4);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control("vischeckm0"))));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control("actcheckm0"))));
    EXPECT_EQ(control("wire5"), nullptr); // a plain map has one part

    // The viewer's scale: sensitive once a map is loaded, at 1.5 sigma.
    GtkWidget* scale = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(ViewerWindow()), "Sigma"));
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(gtk_widget_is_sensitive(scale));
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(scale)), 1.5, 1e-9);
    // Moving the scale sets the active map's level and its row's spin.
    gtk_range_set_value(GTK_RANGE(scale), 2.5);
    EXPECT_NEAR(map.level, 2.5 * map.sigma, 1e-4);
    EXPECT_NEAR(gtk_spin_button_get_value(GTK_SPIN_BUTTON(control("sigma0"))), 2.5, 1e-4);
    EXPECT_LT(map.mesh->triangleCount, triangles);
    // A higher level in the row: a smaller mesh, rebuilt at once, and the
    // scale follows the active map.
    const int at25 = map.mesh->triangleCount;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(control("sigma0")), 3.0);
    test::Drain();
    EXPECT_NEAR(map.level, 3.0 * map.sigma, 1e-4);
    EXPECT_LT(map.mesh->triangleCount, at25);
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(scale)), 3.0, 1e-9);
    GdkColor red{0, 65535, 0, 0};
    gtk_color_button_set_color(GTK_COLOR_BUTTON(control("colorm0")), &red);
    g_signal_emit_by_name(control("colorm0"), "color-set");
    EXPECT_EQ(map.colour, (std::array<float, 4>{1, 0, 0, 1}));
    gtk_combo_box_set_active(GTK_COMBO_BOX(control("wire0")), 1);
    EXPECT_EQ(map.style, 1);
    RenderAndReadFrame(w); // a filled mesh draws
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control("vischeckm0")), FALSE);
    EXPECT_FALSE(map.visible);

    gtk_button_clicked(GTK_BUTTON(control("cancelbutton")));
    test::Drain();
    EXPECT_EQ(PreferencesWindow(), nullptr);
    EXPECT_FLOAT_EQ(map.level, level);
    EXPECT_EQ(map.colour, colour);
    EXPECT_EQ(map.style, 0);
    EXPECT_TRUE(map.visible);
    EXPECT_EQ(map.mesh->triangleCount, triangles); // rebuilt at the old level
    EXPECT_NEAR(gtk_range_get_value(GTK_RANGE(scale)), 1.5, 1e-4);
}

} // namespace
} // namespace vek
