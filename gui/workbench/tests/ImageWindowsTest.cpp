// Picture and chart windows under a real display: their widgets and sizes,
// the window kinds of the core's service, saved pictures, closing by the
// window manager, and the chart layer reaching them through the gateway.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "core/plot/Charts.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/GraphicsArea.h"
#include "gui/workbench/ImageWindows.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ShellRegistration.h"
#include "gui/workbench/SideView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vek;

TEST(ImageWindowLayout, AutomaticHeightScrollingAndPictureNames) {
    struct Case { int width, height, monitor; int used; bool automatic, scrolled; int dialog; };
    const Case cases[] = {
        {1200, -1, 1600, 400, true, true, 1066},   // 0.65 x 1066 capped at 400
        {600, -1, 1600, 390, true, false, -1},     // 0.65 x 600
        {1066, -1, 1600, 400, true, false, -1},    // exactly two thirds: no scrolling
        {300, 200, 1600, 200, false, false, -1},   // given height: as asked
        {1200, 250, 1600, 250, false, false, -1},  // given height: no scrolling even when wide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const ImageAreaLayout l = ImageAreaSize(c.width, c.height, c.monitor);
        EXPECT_EQ(l.height, c.used);
        EXPECT_EQ(l.automatic, c.automatic);
        EXPECT_EQ(l.scrolled, c.scrolled);
        EXPECT_EQ(l.dialogWidth, c.dialog);
    }
    struct Name { const char* bin; int number; const char* expected; };
    const Name names[] = {
        {"mycryst.bin", 0, "mycryst_Wilson.png"},
        {"mycryst.bin", 3, "mycryst_Wilson3.png"},
        {"mycryst.bin", -2, "mycryst_Spot-2.png"},
        {"a.b.bin", 1, "a_Wilson1.png"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.expected);
        EXPECT_EQ(SavedPictureName(n.bin, n.number), n.expected);
    }
}

namespace {

class ImageWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::MakeScratchHome("vekimage");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        MainState.Reset();
        ImageWindows.Reset();
        GraphicsFlags.Reset();
        ChartState.Reset();
        char arg0[] = "korvan";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
        // The window opens as the core opens it: through the gateway.
        RegisterWorkbenchShell();
        RunFlags.GraphicsWanted = 1;
        int32_t result = 0;
        GuiCall.PixelX[0] = 700;
        GuiCall.PixelY[0] = 500;
        GuiCall.PixelY[1] = 0;
        DrawCommand(result, GuiOpOpen, "Korvan");
        ASSERT_EQ(result, 0);
        ASSERT_NE(MainState.window, nullptr);
        MainState.busyFlag = 0;
        test::Drain();
        oldDir_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        if (!oldDir_.empty()) fs::current_path(oldDir_);
        DestroyImageWindows();
        if (ImageWindows.slot) gtk_widget_destroy(ImageWindows.slot);
        int32_t result = 0;
        if (MainState.window) DrawCommand(result, GuiOpClose, "", 0);
        SetDrawCommandHandler({});
        ShellServices.Reset();
        RunFlags.Reset();
        ChartWindowHooks.Reset();
        MainState.Reset();
        ImageWindows.Reset();
        GraphicsFlags.Reset();
        ChartState.Reset();
        test::Drain();
    }

    static GtkWidget* Area(GtkWidget* window) { return GetWidgetData(window, keys::Viewer); }
    static cairo_t* MainContext() {
        return static_cast<cairo_t*>(g_object_get_data(G_OBJECT(GetWidgetData(MainState.window, keys::AreaGrafica)),
                                                       keys::Context));
    }
    static void CollectLabels(GtkWidget* w, gpointer out) {
        if (GTK_IS_LABEL(w)) *static_cast<std::string*>(out) += gtk_label_get_text(GTK_LABEL(w));
        else if (GTK_IS_CONTAINER(w)) gtk_container_foreach(GTK_CONTAINER(w), CollectLabels, out);
    }
    static std::vector<std::string> ButtonLabels(GtkWidget* dialog) {
        std::vector<std::string> labels;
        GList* children = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area));
        for (GList* l = children; l; l = l->next) {
            std::string text;
            CollectLabels(GTK_WIDGET(l->data), &text);
            labels.push_back(text);
        }
        g_list_free(children);
        return labels;
    }
    // Fills the current drawing target with one colour.
    static void PaintCurrent(double r, double g, double b) {
        cairo_t* cr = CurrentContext();
        ASSERT_NE(cr, nullptr);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_paint(cr);
    }
    static void SendDelete(GtkWidget* window) {
        GdkEvent* ev = gdk_event_new(GDK_DELETE);
        ev->any.window = GDK_WINDOW(g_object_ref(window->window));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }

    static fs::path root_;
    fs::path oldDir_;
};
fs::path ImageWindowTest::root_;

} // namespace

TEST_F(ImageWindowTest, ViewerWindowDrawsSavesUnderTheProjectAndCloses) {
    MainState.projectBinName = "mycryst.bin";
    int first = 240, second = 160;
    ASSERT_EQ(ImageWindowService(2, first, second, "Wilson plot"), 0);
    GtkWidget* viewer = ImageWindows.slot;
    ASSERT_NE(viewer, nullptr);
    g_object_add_weak_pointer(G_OBJECT(viewer), reinterpret_cast<gpointer*>(&viewer));
    test::Drain();
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(viewer));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(viewer)), "Wilson plot");
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(viewer)));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(viewer)), GTK_WINDOW(MainState.window));
    EXPECT_EQ(ButtonLabels(viewer), (std::vector<std::string>{"   OK"}));
    EXPECT_EQ(FindImageWindow(viewer), -1); // viewers are not chart windows
    GtkWidget* area = Area(viewer);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->allocation.width, 240);
    EXPECT_EQ(area->allocation.height, 160);
    // The area became the drawing target with a surface of its size.
    EXPECT_EQ(CurrentContext(), g_object_get_data(G_OBJECT(area), keys::Context));
    EXPECT_EQ(GraphicsFlags.viewerInUse, 1);
    EXPECT_EQ(ChartState.ChartWindowOpen, 1);
    PaintCurrent(1, 0, 0);

    // A second viewer is refused; the first stays as it was.
    std::string text;
    {
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), "Close");
        });
        EXPECT_EQ(ImageWindowService(2, first, second, "Other"), -1);
        EXPECT_EQ(r.SeenTitle(), "Programming Error");
    }
    EXPECT_EQ(text, "You cannot open two viewers");
    EXPECT_EQ(ImageWindows.slot, viewer);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(viewer)), "Wilson plot");

    // Saving names the picture after the project and hands drawing back.
    int number = 3, unused = 0;
    ASSERT_EQ(ImageWindowService(33, number, unused, " "), 0);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 0);
    EXPECT_EQ(GraphicsFlags.drawingToWindow, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
    GError* err = nullptr;
    GdkPixbuf* saved = gdk_pixbuf_new_from_file((root_ / "mycryst_Wilson3.png").c_str(), &err);
    ASSERT_NE(saved, nullptr) << (err ? err->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(saved), 240);
    EXPECT_EQ(gdk_pixbuf_get_height(saved), 160);
    const guchar* p = gdk_pixbuf_get_pixels(saved) + 80 * gdk_pixbuf_get_rowstride(saved) + 120 * gdk_pixbuf_get_n_channels(saved);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    g_object_unref(saved);
    number = -2;
    ASSERT_EQ(ImageWindowService(33, number, unused, " "), 0);
    EXPECT_TRUE(fs::exists(root_ / "mycryst_Spot-2.png"));

    // Drawing on the window again, then closing it.
    ASSERT_EQ(ImageWindowService(4, first, second, " "), 0);
    EXPECT_EQ(CurrentContext(), g_object_get_data(G_OBJECT(area), keys::Context));
    EXPECT_EQ(GraphicsFlags.viewerInUse, 1);
    ASSERT_EQ(ImageWindowService(5, first, second, " "), 0);
    EXPECT_EQ(viewer, nullptr);
    EXPECT_EQ(ImageWindows.slot, nullptr);
    EXPECT_EQ(ImageWindows.current, nullptr);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 0);
    EXPECT_EQ(ChartState.ChartWindowOpen, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
}

TEST_F(ImageWindowTest, WindowManagerCloseHidesAndRestoreNeedsAWindow) {
    int first = 200, second = 120;
    ASSERT_EQ(ImageWindowService(2, first, second, "Spots"), 0);
    GtkWidget* viewer = ImageWindows.slot;
    test::Drain();
    // Closing from the frame clicks OK: hidden, drawing back on the main area.
    SendDelete(viewer);
    test::Drain();
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(viewer));
    EXPECT_EQ(ImageWindows.slot, viewer);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
    // Restoring makes the hidden window's area the target again.
    ASSERT_EQ(ImageWindowService(4, first, second, " "), 0);
    EXPECT_EQ(CurrentContext(), g_object_get_data(G_OBJECT(Area(viewer)), keys::Context));

    // A viewer destroyed behind the service's back leaves no stale slot:
    // restoring it is refused and drawing does not go to freed storage.
    gtk_widget_destroy(viewer);
    EXPECT_EQ(ImageWindows.slot, nullptr);
    EXPECT_EQ(CurrentContext(), MainContext());
    std::string text;
    test::Responder r([&](GtkWindow* w) {
        text = test::FindMessageText(GTK_WIDGET(w));
        test::ClickButton(GTK_WIDGET(w), "Close");
    });
    EXPECT_EQ(ImageWindowService(4, first, second, " "), -1);
    EXPECT_EQ(text, "Attempt to restore closed viewer");
}

TEST_F(ImageWindowTest, ChartWindowsAutomaticHeightHiddenKindAndList) {
    GdkRectangle monitor{};
    gdk_screen_get_monitor_geometry(gdk_screen_get_default(), 0, &monitor);
    const int limit = monitor.width * 2 / 3;
    int first = limit + 200, second = -1;
    ASSERT_EQ(ImageWindowService(1, first, second, "Histograms"), 0);
    GtkWidget* chart = ImageWindows.slot;
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(second, std::min(static_cast<int>(0.65 * limit), 400));
    test::Drain();
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(chart));
    EXPECT_TRUE(ButtonLabels(chart).empty());
    GtkWidget* area = Area(chart);
    EXPECT_NE(gtk_widget_get_ancestor(area, GTK_TYPE_SCROLLED_WINDOW), nullptr);
    EXPECT_TRUE(gtk_widget_get_events(area) & GDK_POINTER_MOTION_MASK);
    EXPECT_LE(chart->allocation.width, limit + 10);
    EXPECT_EQ(FindImageWindow(chart), 0);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 1); // its area is the target until kind 3
    ASSERT_EQ(ImageWindowService(3, first, second, " "), 0);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
    // Closing a chart window from the frame only hides it.
    SendDelete(chart);
    test::Drain();
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(chart));
    EXPECT_EQ(FindImageWindow(chart), 0);

    // A chart window of given height: no scrolling, no tooltip tracking.
    int w2 = 300, h2 = 180;
    ASSERT_EQ(ImageWindowService(1, w2, h2, "Plain"), 0);
    GtkWidget* plain = ImageWindows.slot;
    EXPECT_EQ(h2, 180);
    EXPECT_EQ(gtk_widget_get_ancestor(Area(plain), GTK_TYPE_SCROLLED_WINDOW), nullptr);
    EXPECT_FALSE(gtk_widget_get_events(Area(plain)) & GDK_POINTER_MOTION_MASK);
    ASSERT_EQ(ImageWindowService(3, w2, h2, " "), 0);

    // The hidden kind exists for drawing but stays out of sight.
    int w3 = 150, h3 = 100;
    ASSERT_EQ(ImageWindowService(11, w3, h3, "Hidden"), 0);
    GtkWidget* hidden = ImageWindows.slot;
    test::Drain();
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(hidden));
    EXPECT_NE(g_object_get_data(G_OBJECT(Area(hidden)), keys::Offscreen), nullptr);
    EXPECT_EQ(ImageWindows.list, (std::vector<GtkWidget*>{chart, plain, hidden}));

    // While a viewer is in use, kind 1 builds nothing and shows the slot.
    GraphicsFlags.viewerInUse = 1;
    int w4 = 100, h4 = 100;
    ASSERT_EQ(ImageWindowService(1, w4, h4, "Not built"), 0);
    EXPECT_EQ(ImageWindows.list.size(), 3u);
    EXPECT_EQ(ImageWindows.slot, hidden);
    GraphicsFlags.viewerInUse = 0;

    for (GtkWidget** w : {&chart, &plain, &hidden}) g_object_add_weak_pointer(G_OBJECT(*w), reinterpret_cast<gpointer*>(w));
    DestroyImageWindows();
    EXPECT_TRUE(ImageWindows.list.empty());
    EXPECT_EQ(chart, nullptr);
    EXPECT_EQ(plain, nullptr);
    EXPECT_EQ(hidden, nullptr);
    EXPECT_EQ(ImageWindows.slot, nullptr);
    EXPECT_EQ(CurrentContext(), MainContext());
}

TEST_F(ImageWindowTest, SavedPictureIsShownAndClosedByKindFive) {
    int first = 64, second = 48;
    ASSERT_EQ(ImageWindowService(1, first, second, "FOM chart"), 0);
    GtkWidget* chart = ImageWindows.slot;
    g_object_add_weak_pointer(G_OBJECT(chart), reinterpret_cast<gpointer*>(&chart));
    ASSERT_EQ(ImageWindowService(4, first, second, " "), 0);
    PaintCurrent(0, 0, 1);
    const std::string file = (root_ / "run_Foms.png").string();
    ASSERT_EQ(ImageWindowService(-100, first, second, file.c_str()), 0);
    EXPECT_EQ(chart, nullptr);
    EXPECT_TRUE(ImageWindows.list.empty());
    EXPECT_EQ(ImageWindows.slot, nullptr);
    EXPECT_EQ(ChartState.ChartWindowOpen, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
    GtkWidget* shown = GetWidgetData(MainState.window, "showimage");
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), "FOMs Statistics");
    // The shown picture is the saved one, as drawn.
    GtkWidget* image = nullptr;
    gtk_container_foreach(GTK_CONTAINER(GTK_DIALOG(shown)->vbox), [](GtkWidget* w, gpointer out) {
        if (GTK_IS_IMAGE(w)) *static_cast<GtkWidget**>(out) = w;
    }, &image);
    ASSERT_NE(image, nullptr);
    GdkPixbuf* pb = gtk_image_get_pixbuf(GTK_IMAGE(image));
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 64);
    EXPECT_EQ(gdk_pixbuf_get_height(pb), 48);
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);

    // Kind 5 with no window in the slot removes the shown picture.
    g_object_add_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&shown));
    ASSERT_EQ(ImageWindowService(5, first, second, " "), 0);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(GetWidgetData(MainState.window, "showimage"), nullptr);
}

TEST_F(ImageWindowTest, NothingWhileTheGuiIsDownAndAnUnwritablePictureIsAFailure) {
    MainState.guiUp = 0;
    int first = 100, second = 100;
    EXPECT_EQ(ImageWindowService(2, first, second, "x"), 0);
    EXPECT_EQ(ImageWindows.slot, nullptr);
    MainState.guiUp = 1;
    ASSERT_EQ(ImageWindowService(2, first, second, "x"), 0);
    MainState.projectBinName = "no-such-dir/mycryst.bin";
    int number = 0, unused = 0;
    EXPECT_EQ(ImageWindowService(33, number, unused, " "), -1);
    EXPECT_EQ(CurrentContext(), MainContext());
}

TEST_F(ImageWindowTest, ChartWindowServiceUsesTheSideView) {
    GtkWidget* messages = GetWidgetData(MainState.window, keys::AreaMessaggi);
    gtk_widget_hide(messages);
    SideView.Reset();
    ASSERT_EQ(ChartWindowService(1, 320, 200, "R chart"), 0);
    ASSERT_NE(SideView.window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(SideView.window)), "R chart");
    GtkWidget* area = GetWidgetData(SideView.window, keys::Viewer);
    test::Drain();
    ASSERT_EQ(ChartWindowService(4, 0, 0, " "), 0);
    EXPECT_EQ(ChartState.ChartWindowOpen, 1);
    EXPECT_EQ(CurrentContext(), g_object_get_data(G_OBJECT(area), keys::Context));
    // A second open while the chart window is open changes nothing.
    GtkWidget* first = SideView.window;
    ASSERT_EQ(ChartWindowService(1, 100, 100, "Other"), 0);
    EXPECT_EQ(SideView.window, first);
    ASSERT_EQ(ChartWindowService(3, 0, 0, " "), 0);
    EXPECT_EQ(CurrentContext(), MainContext());
    ASSERT_EQ(ChartWindowService(5, 0, 0, " "), 0);
    EXPECT_EQ(SideView.window, nullptr);
    EXPECT_EQ(ChartState.ChartWindowOpen, 0);
    SideView.Reset();
}

// The chart layer of the core opens, draws on and closes the picture window
// through the hooks the shell installs.
TEST_F(ImageWindowTest, CoreChartPageThroughTheInstalledHooks) {
    ASSERT_NE(ChartWindowHooks.ImageWindowService, nullptr);
    ASSERT_NE(ChartWindowHooks.ChartWindowService, nullptr);
    OpenChartPage(180, 120, "Wilson Plot   ");
    GtkWidget* window = ImageWindows.slot;
    ASSERT_NE(window, nullptr);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Wilson Plot");
    SelectChartSurface(1);
    EXPECT_EQ(ChartState.ChartWindowOpen, 1);
    ClearChartPage(1); // black
    auto* s = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(Area(window)), keys::Offscreen));
    ASSERT_NE(s, nullptr);
    cairo_surface_flush(s);
    const unsigned char* px = cairo_image_surface_get_data(s) + 60 * cairo_image_surface_get_stride(s) + 90 * 4;
    EXPECT_LT(px[0] + px[1] + px[2], 30);
    SelectChartSurface(0);
    EXPECT_EQ(CurrentContext(), MainContext());
    CloseChartPage();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(ChartState.ChartWindowOpen, 0);
}

// A window built with buttons: the frame's close clicks the last one, and a
// Close button takes the window out of the list.
TEST_F(ImageWindowTest, ButtonsAndTheCloseHandler) {
    static int kept = 0;
    kept = 0;
    ImageWindowSpec request;
    request.title = "Two buttons";
    request.width = 120;
    request.height = 80;
    request.buttonCount = 2;
    request.labels = {"_Keep", "  _Close", nullptr};
    request.images = {"ok.png", "cancel.png", nullptr};
    request.handlers = {G_CALLBACK(+[](GtkWidget*, gpointer) { ++kept; }), G_CALLBACK(OnImageWindowClose), nullptr};
    GtkWidget* window = BuildImageWindow(request);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ImageWindows.current, window);
    EXPECT_EQ(request.height, 80);
    RememberImageWindow(window);
    RememberImageWindow(window);
    EXPECT_EQ(ImageWindows.list.size(), 1u);
    auto labels = ButtonLabels(window);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"  Close", "Keep"}));
    EXPECT_EQ(gtk_button_box_get_layout(GTK_BUTTON_BOX(GTK_DIALOG(window)->action_area)), GTK_BUTTONBOX_SPREAD);
    gtk_widget_show_all(window);
    test::Drain();
    EXPECT_EQ(CurrentContext(), g_object_get_data(G_OBJECT(Area(window)), keys::Context));
    EXPECT_TRUE(test::ClickButton(window, "Keep"));
    EXPECT_EQ(kept, 1);
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
    SendDelete(window);
    test::Drain();
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(kept, 1);
    EXPECT_TRUE(ImageWindows.list.empty());
    EXPECT_EQ(ImageWindows.current, nullptr);
    EXPECT_EQ(GraphicsFlags.viewerInUse, 0);
    EXPECT_EQ(GraphicsFlags.drawingToWindow, 0);
    EXPECT_EQ(CurrentContext(), MainContext());
}
