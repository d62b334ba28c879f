#include "GuiTestShell.h"
#include "TestSupport.h"

#include "gui/services/MessageService.h"
#include "gui/services/Primitives.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

using namespace vek;
using namespace vektest;

namespace {
constexpr uint32_t kWhite = 0xffffff;
} // namespace

TEST_F(GuiFixture, BeforeOpeningDrawingFailsButWaitSlotAndUnknownsWork) {
    int32_t r = 77;
    DrawCommand(r, 3, {}, 1);
    EXPECT_EQ(r, -1) << "no drawing context before opcode 1";
    r = 5;
    DrawCommand(r, 0, {}, 0);
    EXPECT_EQ(r, 5) << "opcode 0 does nothing before the window";
    EXPECT_EQ(StdoutOf([] {
                  int32_t q = 0;
                  DrawCommand(q, -1);
              }),
              "caso non gestito -1 \n");
    DrawCommand(r, 3000, "project slot text");
    EXPECT_STREQ(GuiSide.GuiTextSlot, "project slot text");
    GuiSide.GuiCommand = 12;
    r = 0;
    DrawCommand(r, 999, {}, 0);
    EXPECT_EQ(r, 12) << "no window: no wait, the stored command comes back";

    // Batch run: the gateway touches nothing.
    RunFlags.GraphicsWanted = 0;
    r = 33;
    DrawCommand(r, 1);
    EXPECT_EQ(r, 33);
}

TEST_F(GuiFixture, OpeningWithoutAMainWindowBuilderFailsPlainly) {
    ShellServices.BuildMainWindow = nullptr;
    int32_t r = 0;
    const std::string out = StdoutOf([&] { DrawCommand(r, 1); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out, "The main window is not available in this build\n");
    EXPECT_EQ(GuiSide.MainWindowBuilt, 0);
}

TEST_F(GuiFixture, OpeningReturnsMeasurementsAndMessageColours) {
    GuiState.SymmetryToggle = 1;
    GuiState.LabelToggle = 0;
    GuiState.BackgroundToggle = 1;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 1);
    const auto& x = GuiCall.PixelX;
    const auto& y = GuiCall.PixelY;
    EXPECT_EQ(x[0], kAreaWidth);
    EXPECT_EQ(y[0], kAreaHeight);
    EXPECT_EQ(x[1], GuiFonts.PlotCharWidth);
    EXPECT_EQ(y[1], GuiFonts.PlotLineHeight);
    EXPECT_GT(x[1], 0);
    EXPECT_GT(y[1], x[1]);
    EXPECT_EQ(x[2], 0);
    EXPECT_EQ(x[3], 2);
    EXPECT_EQ(x[4], x[0]);
    EXPECT_EQ(y[4], y[0]);
    EXPECT_GT(y[5], 0);
    EXPECT_EQ(x[6], 1);
    EXPECT_EQ(x[7], 0);
    EXPECT_EQ(y[7], 1);
    const int expected[21] = {374, 378, 379, 380, 381, 382, 383, 376, 377, 384, 385,
                              386, 387, 388, 389, 375, 2, 3, 4, 5, 6};
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(MessageColours.Word(i), expected[i - 1]) << "word " << i;
    EXPECT_EQ(GuiState.OpenedWordA, 374);
    EXPECT_EQ(GuiState.OpenedWordB, 15);
    EXPECT_NE(g_object_get_data(G_OBJECT(GuiSide.MainWindow), keys::CurrentWindow), nullptr);

    // Closing without the exit flag: the window goes, drawing fails again.
    int32_t r = 0;
    DrawCommand(r, 0, {}, 0);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 0);
    EXPECT_EQ(Draw(3, {1, 2}, {1, 2}), -1);
}

TEST_F(GuiFixture, PointsLinesAndDotsOfZeroLength) {
    ASSERT_EQ(Open(), 0);
    struct Case {
        int op;
        const char* what;
    };
    for (const Case c : {Case{3, "line"}, Case{25, "filled dots"}, Case{5, "dotted line"}, Case{2, "point"}}) {
        SCOPED_TRACE(c.what);
        ClearWhite();
        EXPECT_EQ(Pixel(0, 0), kWhite);
        Draw(c.op, {40, 40}, {30, 30}, 0, 1);
        EXPECT_EQ(CountNot(kWhite), 1) << "a single pixel";
        EXPECT_EQ(Pixel(40, 30), 0x000000u);
    }
    ClearWhite();
    Draw(3, {10, 60}, {20, 20}, 0, 1);
    EXPECT_EQ(Pixel(30, 19) == kWhite && Pixel(30, 20) == kWhite, false) << "a horizontal line through y = 20";
}

TEST_F(GuiFixture, RectangleOutlineAndFill) {
    ASSERT_EQ(Open(), 0);
    ClearWhite();
    Draw(17, {10, 40}, {10, 40}, 0, 1, -1);
    EXPECT_EQ(Pixel(25, 25), kWhite) << "aux -1: outline only";
    EXPECT_NE(Pixel(10, 25), kWhite);
    ClearWhite();
    const prim::Rgb16 blue = ColourRGB16(6); // carbon grey of the element colours
    Draw(17, {10, 40}, {10, 40}, 0, 1, 6);
    const uint32_t fill = Pixel(25, 25);
    EXPECT_EQ((fill >> 16) & 0xff, blue.r >> 8);
    // A rectangle one pixel high has an empty inner fill.
    ClearWhite();
    Draw(17, {60, 90}, {60, 61}, 0, 0, 6);
    EXPECT_EQ(CountNot(kWhite), 0) << "white outline, no fill height";
}

TEST_F(GuiFixture, PolygonClosesPolylineDoesNot) {
    ASSERT_EQ(Open(), 0);
    for (const int op : {14, 16}) {
        SCOPED_TRACE(op);
        ClearWhite();
        Draw(op, {10, 90, 90}, {10, 10, 90}, 3, 1);
        // Lines on whole pixel coordinates may fall on either neighbouring row.
        EXPECT_TRUE(Pixel(50, 10) != kWhite || Pixel(50, 9) != kWhite) << "first side";
        EXPECT_TRUE(Pixel(90, 50) != kWhite || Pixel(89, 50) != kWhite) << "second side";
        const bool closingSide = Pixel(50, 50) != kWhite || Pixel(49, 50) != kWhite || Pixel(50, 49) != kWhite;
        EXPECT_EQ(closingSide, op == 14) << "the side from the third point back to the first";
    }
}

TEST_F(GuiFixture, FontChoiceSelectsTheFontThatTextWidthMeasures) {
    ASSERT_EQ(Open(), 0);
    GuiCall.PixelX[0] = 0;
    Draw(44, {}, {}, 2);
    EXPECT_EQ(GuiCall.PixelX[0], GuiFonts.FixedCharWidth);
    EXPECT_EQ(GuiCall.PixelY[0], GuiFonts.FixedLineHeight);
    Draw(70, {2}, {}, 0, 0, 0, "iiiiiiii");
    const int fixedWidth = GuiCall.PixelX[0];
    EXPECT_EQ(fixedWidth, prim::MeasureTextWidth(GuiFonts.FixedFont, "mmmmmmmm")) << "fixed-width font";
    Draw(44, {}, {}, 1);
    EXPECT_EQ(GuiCall.PixelX[0], GuiFonts.PlotCharWidth);
    Draw(70, {2}, {}, 0, 0, 0, "iiiiiiii");
    EXPECT_EQ(GuiCall.PixelX[0], prim::MeasureTextWidth(GuiFonts.PlotFont, "iiiiiiii"));
    // Size classes: 3 is larger, 1 smaller.
    Draw(70, {3}, {}, 0, 0, 0, "Wilson plot");
    const int large = GuiCall.PixelX[0];
    Draw(70, {1}, {}, 0, 0, 0, "Wilson plot");
    EXPECT_LT(GuiCall.PixelX[0], large);
}

TEST_F(GuiFixture, UnlistedOpcodesPrintAndReturn) {
    ASSERT_EQ(Open(), 0);
    for (const int op : {83, 24, 91, 998, 1001}) {
        SCOPED_TRACE(op);
        int32_t r = 9;
        const std::string out = StdoutOf([&] { DrawCommand(r, op); });
        EXPECT_EQ(out, "caso non gestito " + std::to_string(op) + " \n");
        EXPECT_EQ(r, 9);
    }
}

TEST_F(GuiFixture, WaitRunsANestedLoopUntilACommandIsStored) {
    ASSERT_EQ(Open(), 0);
    struct Probe {
        int32_t nestedResult = -99;
        int nestedStatus = -99;
    } probe;
    g_idle_add(
        [](gpointer data) -> gboolean {
            auto* p = static_cast<Probe*>(data);
            // An action that itself reaches opcode 999 does not nest a wait.
            GuiCallArgs nested;
            nested.opcode = 999;
            nested.result = -99;
            p->nestedStatus = DispatchGuiCall(nested);
            p->nestedResult = nested.result;
            StoreGuiCommand(42);
            return FALSE;
        },
        &probe);
    int32_t r = 0;
    DrawCommand(r, 999, {}, 0);
    EXPECT_EQ(r, 42);
    EXPECT_EQ(probe.nestedStatus, 0);
    EXPECT_EQ(probe.nestedResult, -99) << "result untouched";
    EXPECT_EQ(GuiSide.Waiting, 0);
    EXPECT_EQ(GuiSide.EventPumping, 0) << "the wait turns event pumping off";

    // No-wait flag: the last stored command at once, no main loop.
    GuiSide.GuiCommand = 7;
    r = 0;
    DrawCommand(r, 999, {}, 1);
    EXPECT_EQ(r, 7);
}

TEST_F(GuiFixture, EventPumpingSwitchAndDrain) {
    ASSERT_EQ(Open(), 0);
    Draw(85, {}, {}, 0);
    EXPECT_EQ(GuiSide.EventPumping, 0);
    Draw(85, {}, {}, 3);
    EXPECT_EQ(GuiSide.EventPumping, 1);
    int ran = 0;
    g_idle_add(
        [](gpointer d) -> gboolean {
            ++*static_cast<int*>(d);
            return FALSE;
        },
        &ran);
    Draw(86, {}, {});
    EXPECT_EQ(ran, 1);
    Draw(81, {}, {}, 0, 0, 0, "Vek - project ångström");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(GuiSide.MainWindow)), "Vek - project ångström");
}

TEST_F(GuiFixture, PngHardCopyMatchesTheSurface) {
    ASSERT_EQ(Open(), 0);
    TempDir tmp;
    ClearWhite();
    Draw(17, {20, 60}, {20, 60}, 0, 1, 7); // filled in nitrogen blue
    const std::string png = (tmp.path() / "plot.png").string();
    GuiHooks.WritePlotPng(png.c_str());
    GError* err = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(png.c_str(), &err);
    ASSERT_NE(pb, nullptr) << (err ? err->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(pb), kAreaWidth);
    EXPECT_EQ(gdk_pixbuf_get_height(pb), kAreaHeight);
    const guchar* p = gdk_pixbuf_get_pixels(pb) + 40 * gdk_pixbuf_get_rowstride(pb) + 40 * gdk_pixbuf_get_n_channels(pb);
    const uint32_t expect = Pixel(40, 40);
    EXPECT_EQ(p[0], (expect >> 16) & 0xff);
    EXPECT_EQ(p[1], (expect >> 8) & 0xff);
    EXPECT_EQ(p[2], expect & 0xff);
    g_object_unref(pb);
}

namespace {
std::string gSaveFolder;
int FakeSelector(const char* pattern, GtkWidget*, const char*, char** folder, char** name, int* transparent) {
    EXPECT_STREQ(pattern, "*.png");
    *folder = g_strdup(gSaveFolder.c_str());
    *name = g_strdup("copy.PNG");
    *transparent = 1;
    return 1;
}
} // namespace

TEST_F(GuiFixture, HardCopyWithTransparencyClearsTheBackground) {
    GuiState.BackgroundToggle = 1; // the white-background setting
    ASSERT_EQ(Open(), 0);
    TempDir tmp;
    gSaveFolder = tmp.str();
    ShellServices.SaveAsSelector = FakeSelector;
    ClearWhite();
    Draw(17, {20, 60}, {20, 60}, 0, 1, 1);
    CwdGuard keep;
    HardCopy();
    GdkPixbuf* pb = gdk_pixbuf_new_from_file((tmp.path() / "copy.PNG").c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pb));
    const int rs = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    EXPECT_EQ(px[5 * rs + 5 * 4 + 3], 0) << "white background is transparent";
    EXPECT_EQ(px[40 * rs + 40 * 4 + 3], 255) << "the black square is opaque";
    g_object_unref(pb);
}

TEST_F(GuiFixture, TooltipRegionsAccumulateOnTheWindow) {
    ASSERT_EQ(Open(), 0);
    Draw(50, {10, 20}, {10, 8}, 0, 1, 0, "first peak");
    Draw(50, {60, 20}, {10, 8}, 0, 1, 0, "second peak");
    GdkWindow* w = gtk_widget_get_window(PlotCanvas->area);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), keys::NReg)), 2);
    const TooltipRecord* r0 = TooltipAt(w, 0);
    const TooltipRecord* r1 = TooltipAt(w, 1);
    ASSERT_NE(r0, nullptr);
    ASSERT_NE(r1, nullptr);
    EXPECT_STREQ(r0->text, "first peak");
    EXPECT_STREQ(r1->text, "second peak");
    EXPECT_TRUE(cairo_region_contains_point(r1->region, 65, 12));
    EXPECT_FALSE(cairo_region_contains_point(r0->region, 65, 12));
    EXPECT_EQ(TooltipAt(w, 2), nullptr);
}

TEST_F(GuiFixture, LegendTableFromAtSignTexts) {
    ASSERT_EQ(Open(), 0);
    Draw(18, {}, {}, 0, 3, 0, " a @ b@c ");
    EXPECT_EQ(GuiTable.rows, 3);
    EXPECT_STREQ(GuiTable.first[0], "a");
    EXPECT_STREQ(GuiTable.first[1], "b");
    EXPECT_STREQ(GuiTable.first[2], "c");
    Draw(18, {5, 6, 7, 8}, {15, 16, 17, 18}, 0, 0, 1, "x@y@z");
    EXPECT_EQ(GuiTable.values1[2], 7);
    EXPECT_EQ(GuiTable.values2[0], 15);
    EXPECT_EQ(GuiTable.values1[3], 0) << "only the row count is copied";
    EXPECT_STREQ(GuiTable.second[2], "z");
}

TEST_F(GuiFixture, TextOpcodesDrawInThePlotFont) {
    ASSERT_EQ(Open(), 0);
    ClearWhite();
    Draw(9, {-10}, {20}, 2, 1, 0, "Wilson");
    // The text starts 50 + |x0| = 60 pixels from the left edge.
    bool left = false, right = false;
    for (int y = 0; y < kAreaHeight; ++y) {
        for (int x = 0; x < 60; ++x) left = left || Pixel(x, y) != kWhite;
        for (int x = 60; x < kAreaWidth; ++x) right = right || Pixel(x, y) != kWhite;
    }
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);
    ClearWhite();
    Draw(29, {0}, {60}, 2, 1, 0, "vertical");
    EXPECT_EQ(CountNot(kWhite), 0) << "vertical text only when x0 > 0";
    Draw(29, {100, 0}, {60}, 2, 1, 0, "vertical");
    EXPECT_GT(CountNot(kWhite), 0);
}

TEST_F(GuiFixture, ViewerProgramTakesTheSettingsWithoutAWindow) {
    RunFlags.Program = ProgramKind::Ovix;
    ShellServices.BuildMainWindow = nullptr;
    GuiCall.PixelX[0] = 640;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 1);
    EXPECT_EQ(GuiCall.PixelX[0], 1);
    EXPECT_EQ(GuiCall.PixelY[0], 1);
    EXPECT_GT(GuiCall.PixelX[1], 0) << "fonts measured";
    EXPECT_EQ(MessageColours.Word(16), 375);
    EXPECT_EQ(Draw(3, {1, 2}, {1, 2}), -1) << "no drawing context";
    EXPECT_EQ(Draw(70, {2}, {}, 0, 0, 0, "abc"), -1);
    GuiSide.GuiCommand = 9;
    int32_t r = 5;
    DrawCommand(r, 999, {}, 0);
    EXPECT_EQ(r, 0);
    DrawCommand(r, 3000, "slot");
    EXPECT_STREQ(GuiSide.GuiTextSlot, "");
    DrawCommand(r, 0, {}, 1);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 1) << "opcode 0 does nothing in the viewer";
    GuiSide.MainWindowBuilt = 0;
}

TEST_F(GuiFixture, ProteinProgramGetsTitleAndSizeAndKeepsRunningOnClose) {
    RunFlags.Program = ProgramKind::Pelkar;
    GuiCall.PixelX[0] = 700;
    GuiCall.PixelY[0] = 500;
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(GuiSide.WindowTitle, "Vek test");
    EXPECT_EQ(GuiSide.RequestedWidth, 700);
    EXPECT_EQ(GuiSide.RequestedHeight, 500);
    int32_t r = 0;
    DrawCommand(r, 3000, "slot");
    EXPECT_STREQ(GuiSide.GuiTextSlot, "");
    DrawCommand(r, 0, {}, 1); // the exit flag does not end the protein program
    EXPECT_EQ(GuiSide.MainWindowBuilt, 0);
    EXPECT_EQ(GuiSide.MainWindow, nullptr);
}

TEST_F(GuiFixture, EveryFigureStaysInsideItsBox) {
    ASSERT_EQ(Open(), 0);
    struct Case {
        int op;
        std::vector<int32_t> xs, ys;
        int32_t s, aux;
        int x0, y0, x1, y1; // the figure's box; the drawing must touch it and stay inside (1 pixel slack)
    };
    const std::vector<Case> cases = {
        {4, {20, 100}, {50, 50}, 1, 10, 20, 45, 100, 55},      // thick line, filled
        {4, {30, 30}, {20, 90}, 0, 6, 27, 20, 33, 90},         // thick vertical line, outlined
        {6, {20, 100}, {50, 50}, 8, 0, 20, 45, 100, 55},       // shaded tube
        {10, {30}, {30}, 20, 0, 30, 30, 50, 50},               // circle
        {11, {30}, {30}, 20, 6, 30, 30, 50, 50},               // filled circle
        {12, {30}, {30}, 20, 0, 30, 30, 50, 50},               // dashed circle
        {13, {30, 0}, {30, 90}, 20, 0, 40, 30, 50, 40},        // quarter arc counter-clockwise from 3 o'clock
        {15, {10, 60, 35}, {10, 10, 50}, 3, 0, 10, 10, 60, 50}, // filled triangle
        {20, {20, 60, 0}, {20, 30, 360}, 0, 0, 20, 20, 80, 50}, // ellipse in the box (20, 20, 60, 30)
        {21, {20, 60, 0}, {20, 30, 360}, 0, 6, 20, 20, 80, 50},
        {22, {20, 60, 0}, {20, 30, 360}, 0, 0, 20, 20, 80, 50},
        {23, {30, 0}, {30, 90}, 20, 0, 40, 30, 50, 40},        // quarter pie
        {25, {100, 20}, {50, 50}, 0, 0, 20, 50, 91, 56},       // six dots of side 6, 13 pixels apart (80 / 6)
        {33, {60}, {60}, 5, 0, 55, 55, 65, 65},
        {34, {60}, {60}, 5, 0, 55, 55, 65, 65},
        {40, {60}, {60}, 0, 0, 53, 53, 67, 68},                // star marker (its sharp corners reach a pixel out)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode " << c.op << " aux " << c.aux);
        ClearWhite();
        std::vector<int32_t> xs = c.xs, ys = c.ys;
        for (std::size_t i = 0; i < xs.size(); ++i) GuiCall.PixelX[i] = xs[i];
        for (std::size_t i = 0; i < ys.size(); ++i) GuiCall.PixelY[i] = ys[i];
        int32_t r = c.s;
        DrawCommand(r, c.op, {}, 1, c.aux);
        EXPECT_EQ(r, c.s);
        int minX = kAreaWidth, minY = kAreaHeight, maxX = -1, maxY = -1;
        for (int y = 0; y < kAreaHeight; ++y)
            for (int x = 0; x < kAreaWidth; ++x)
                if (Pixel(x, y) != kWhite) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        ASSERT_GE(maxX, 0) << "something is drawn";
        EXPECT_GE(minX, c.x0 - 1);
        EXPECT_GE(minY, c.y0 - 1);
        EXPECT_LE(maxX, c.x1 + 1);
        EXPECT_LE(maxY, c.y1 + 1);
        EXPECT_LE(minX, c.x0 + 1);
        EXPECT_GE(maxX, c.x1 - 2);
    }
}

TEST_F(GuiFixture, ImagesFromThePixmapDirectoriesAndTextAboveAPoint) {
    ASSERT_EQ(Open(), 0);
    CwdGuard keep;
    TempDir tmp;
    ASSERT_EQ(chdir(tmp.str().c_str()), 0);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 6);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(img, "logo.png"), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(img);
    ClearWhite();
    Draw(19, {100}, {50}, 0, 0, 0, "logo");
    EXPECT_EQ(Pixel(100, 50), 0xff0000u);
    EXPECT_EQ(Pixel(107, 55), 0xff0000u);
    EXPECT_EQ(Pixel(108, 50), kWhite);
    EXPECT_EQ(CountNot(kWhite), 48);
    ClearWhite();
    Draw(19, {100}, {50}, 0, 0, 0, "missing");
    EXPECT_EQ(CountNot(kWhite), 0);

    // Opcode 90 puts the text's top one line height above y0.
    Draw(90, {30}, {80}, 2, 1, 0, "Emax");
    int top = kAreaHeight;
    for (int y = 0; y < kAreaHeight && top == kAreaHeight; ++y)
        for (int x = 0; x < kAreaWidth; ++x)
            if (Pixel(x, y) != kWhite) {
                top = y;
                break;
            }
    EXPECT_GE(top, 80 - GuiFonts.PlotLineHeight);
    EXPECT_LT(top, 80);
}

TEST_F(GuiFixture, AWindowDestroyedElsewhereIsForgotten) {
    ASSERT_EQ(Open(), 0);
    gtk_widget_destroy(GuiSide.MainWindow);
    EXPECT_EQ(GuiSide.MainWindow, nullptr);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 0);
    EXPECT_EQ(Draw(3, {1, 2}, {1, 2}), -1);
    const int op = 4;
    int i = 0, n = 0;
    EXPECT_EQ(ProgressService(nullptr, &op, &i, &n, "after close"), 0);
}
