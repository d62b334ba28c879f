// A small stand-in for the workbench shell: a window with a graphics area
// backed by an offscreen image surface, a status bar and a progress bar,
// registered in ShellServices so that drawing opcode 1 can open it.
#pragma once

#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "gui/services/Dispatcher.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>

namespace vektest {

inline constexpr int kAreaWidth = 200;
inline constexpr int kAreaHeight = 120;

struct TestShellState {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
};
inline TestShellState& ShellState() {
    static TestShellState s;
    return s;
}

inline GtkWidget* TestBuildMainWindow() {
    using namespace vek;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, kAreaWidth, kAreaHeight);
    GtkWidget* status = gtk_statusbar_new();
    GtkWidget* progress = gtk_progress_bar_new();
    gtk_box_pack_start(GTK_BOX(box), area, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_object_set_data(G_OBJECT(window), keys::AreaGrafica, area);
    g_object_set_data(G_OBJECT(window), keys::StatusBar, status);
    g_object_set_data(G_OBJECT(window), keys::ProgressBar, progress);

    TestShellState& st = ShellState();
    st.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kAreaWidth, kAreaHeight);
    st.context = cairo_create(st.surface);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, st.surface);
    g_object_set_data(G_OBJECT(area), keys::Context, st.context);
    g_object_set_data(G_OBJECT(window), keys::CurrentPixmap, st.surface);
    g_object_set_data(G_OBJECT(window), keys::CurrentContext, st.context);
    g_signal_connect(area, "expose-event", G_CALLBACK(RepaintFromOffscreen), nullptr);
    // Realized and laid out but never mapped: tests running side by side
    // on one display do not cover each other's windows.
    gtk_widget_show_all(box);
    gtk_widget_realize(area); // and its ancestors
    GtkRequisition req{};
    gtk_widget_size_request(window, &req);
    GtkAllocation alloc{0, 0, req.width, req.height};
    gtk_widget_size_allocate(window, &alloc);
    while (gtk_events_pending()) gtk_main_iteration();

    PlotCanvas->area = area;
    PlotCanvas->background = GuiState.BackgroundToggle;
    PlotCanvas->flag = 1;
    PlotCanvas->context = st.context;
    PlotCanvas->window = gtk_widget_get_window(area);
    PlotCanvas->offscreen = st.surface;
    PlotCanvas->width = kAreaWidth;
    PlotCanvas->height = kAreaHeight;
    return window;
}

// Opens the GUI through the gateway as the core does.
class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
        vek::GuiSide.Reset();
        vek::ShellServices.Reset();
        vek::GuiState.Reset();
        vek::MessageColours.Reset();
        vek::RunFlags.Reset();
        vek::ShellServices.BuildMainWindow = TestBuildMainWindow;
        vek::InstallGuiServices();
    }
    void TearDown() override {
        if (vek::GuiSide.MainWindowBuilt) {
            int32_t r = 0;
            vek::DrawCommand(r, 0, {}, 0);
        }
        TestShellState& st = ShellState();
        if (st.context) cairo_destroy(st.context);
        if (st.surface) cairo_surface_destroy(st.surface);
        st = TestShellState{};
        vek::SetDrawCommandHandler({});
        vek::GuiHooks.Reset();
        vek::ShellServices.Reset();
        vek::SetDialogResponder({});
    }
    // Opens the window; returns the result of opcode 1.
    int32_t Open() {
        vek::GuiCall.PixelY[1] = 0;
        int32_t r = 0;
        vek::DrawCommand(r, 1, "Vek test");
        return r;
    }
    static uint32_t Pixel(int x, int y) {
        cairo_surface_t* s = ShellState().surface;
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffffu;
    }
    static int CountNot(uint32_t rgb) {
        int n = 0;
        for (int y = 0; y < kAreaHeight; ++y)
            for (int x = 0; x < kAreaWidth; ++x) n += Pixel(x, y) != rgb;
        return n;
    }
    // Clears the area in white (colour index 0 of the default table).
    static void ClearWhite() {
        int32_t r = 0;
        vek::DrawCommand(r, 7, {}, 0);
    }
    static int32_t Draw(int32_t op, std::initializer_list<int32_t> xs, std::initializer_list<int32_t> ys,
                        int32_t s = 0, int32_t colour = 1, int32_t aux = 0, std::string_view text = {}) {
        int i = 0;
        for (int32_t v : xs) vek::GuiCall.PixelX[static_cast<std::size_t>(i++)] = v;
        i = 0;
        for (int32_t v : ys) vek::GuiCall.PixelY[static_cast<std::size_t>(i++)] = v;
        int32_t r = s;
        vek::DrawCommand(r, op, text, colour, aux);
        return r;
    }
};

} // namespace vektest
