// Side view in the message area or in a separate view window.
#include "gui/workbench/SideView.h"

#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <algorithm>

namespace vek {

SideViewStateBlock SideView;

namespace {

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

void SelectAsTarget(GtkWidget* area) {
    SelectDrawingTarget(area);
    SideView.viewActive = 1;
}

gboolean PaintOnExpose(GtkWidget* area, GdkEventExpose* event, gpointer) { return RepaintFromOffscreen(area, event); }

void Zoom(int step) {
    if (SideView.ownedByRun && SideView.record.zoom) SideView.record.zoom(step);
}

void OnZoomIn(GtkButton*, gpointer) { Zoom(1); }
void OnZoomOut(GtkButton*, gpointer) { Zoom(-1); }
void OnZoomFit(GtkButton*, gpointer) { Zoom(0); }

void CloseAction() {
    if (SideView.ownedByRun) {
        SideView.actionCode = 8; // the procedure closes the view at its next poll
        return;
    }
    SideView.viewActive = 1;
    int mode = 5, w = 0, h = 0, t = 0;
    OpenSideView(mode, w, h, t, nullptr, nullptr, nullptr);
    SideView.viewActive = 0;
}

void OnCloseButton(GtkButton*, gpointer) { CloseAction(); }

gboolean OnViewDelete(GtkWidget*, GdkEvent*, gpointer closeButton) {
    if (closeButton) gtk_button_clicked(GTK_BUTTON(closeButton));
    else CloseAction();
    return TRUE;
}

void OnViewDestroy(GtkWidget*, gpointer) {
    SideView.viewActive = 0;
    SideView.window = nullptr;
}

} // namespace

GtkWidget* BuildViewWindow(ViewRecord& rec) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_MOUSE);
    gtk_window_set_title(GTK_WINDOW(window), rec.title.c_str());
    gtk_container_set_border_width(GTK_CONTAINER(window), 0);
    gtk_window_set_resizable(GTK_WINDOW(window), rec.toolRow != 0);
    g_signal_connect(window, "destroy", G_CALLBACK(OnViewDestroy), nullptr);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 2);
    gtk_container_set_border_width(GTK_CONTAINER(vbox), 6);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    GtkWidget* buttons = nullptr;
    if (rec.toolRow) {
        GtkWidget* frame = gtk_frame_new(nullptr);
        buttons = gtk_hbox_new(FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), buttons);
        gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    }
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, rec.width, rec.height);
    gtk_box_pack_start(GTK_BOX(vbox), area, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(window), keys::Viewer, area);
    g_signal_connect(area, "configure_event", G_CALLBACK(ViewConfigure), &rec);
    g_signal_connect(area, "expose_event", G_CALLBACK(PaintOnExpose), nullptr);
    rec.area = area;
    GtkWidget* closeButton = nullptr;
    if (rec.toolRow) {
        struct B { const char* image; const char* tip; GCallback cb; };
        const B list[] = {{"zoom_in.png", "Zoom In(+)", G_CALLBACK(OnZoomIn)},
                          {"zoom_out.png", "Zoom Out(-)", G_CALLBACK(OnZoomOut)},
                          {"zoom_normal.png", "Zoom Fit(Reset View)", G_CALLBACK(OnZoomFit)},
                          {"cancel.png", "Close Viewer", G_CALLBACK(OnCloseButton)}};
        for (const auto& b : list) {
            GtkWidget* button = NewImageOnlyButton(b.image);
            gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
            GTK_WIDGET_UNSET_FLAGS(button, GTK_CAN_FOCUS);
            gtk_widget_set_tooltip_text(button, b.tip);
            g_signal_connect(button, "clicked", b.cb, nullptr);
            gtk_box_pack_start(GTK_BOX(buttons), button, FALSE, FALSE, 10);
            closeButton = button;
        }
    }
    g_signal_connect(window, "delete_event", G_CALLBACK(OnViewDelete), closeButton);
    return window;
}

gboolean ViewConfigure(GtkWidget* area, GdkEventConfigure*, gpointer data) {
    auto* rec = static_cast<ViewRecord*>(data);
    int w = area->allocation.width, h = area->allocation.height;
    int wp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::WidthP));
    int hp = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(area), keys::HeightP));
    if (w == wp && h == hp) return TRUE;
    ReplaceOffscreen(area, w, h);
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    g_object_set_data(G_OBJECT(area), keys::WidthP, GINT_TO_POINTER(w));
    g_object_set_data(G_OBJECT(area), keys::HeightP, GINT_TO_POINTER(h));
    SelectAsTarget(area);
    rec->surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    if (rec->toolRow && rec->draw) rec->draw(w, h);
    return TRUE;
}

void ResizeSideSurface(int height, GtkWidget* area, int width) {
    gulong expose = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(area), keys::HandlerExpose));
    if (expose) g_signal_handler_block(area, expose);
    ReplaceOffscreen(area, area->allocation.width, area->allocation.height);
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    const ConfigColour& bg = WorkbenchConfig.colours[static_cast<std::size_t>(WorkbenchConfig.background ? 1 : 0)];
    cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    auto* rec = static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(area), keys::View));
    if (rec) {
        rec->surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
        if (rec->toolRow && rec->draw) {
            SelectAsTarget(area);
            int w = width, h = height;
            rec->draw(w, h);
            SelectMainDrawingTarget();
        }
    }
    if (expose) g_signal_handler_unblock(area, expose);
}

int OpenSideView(int& mode, int& width, int& height, int& toolRow, const char* title, ViewDrawCallback draw,
                 ViewZoomCallback zoom) {
    if (!MainState.guiUp || !MainState.window) return 0;
    if (SideView.eventPumping) Drain();
    GtkWidget* messages = GetWidgetData(MainState.window, keys::AreaMessaggi);
    bool embedded = messages && GTK_WIDGET_VISIBLE(messages);
    if (embedded) {
        GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica2);
        switch (mode) {
        case 1:
        case 2: {
            if (SideView.viewActive) return 0;
            auto* rec = new ViewRecord{area, nullptr, title ? title : "", -1, -1, toolRow, draw, zoom};
            if (toolRow) g_object_set_data_full(G_OBJECT(area), keys::View, rec, [](gpointer p) { delete static_cast<ViewRecord*>(p); });
            else delete rec;
            SelectAsTarget(area);
            return 0;
        }
        case 3: SelectMainDrawingTarget(); return 0;
        case 4: SelectAsTarget(area); return 0;
        case 5:
            SelectMainDrawingTarget();
            SideView.viewActive = 0;
            return 0;
        default: return 0;
        }
    }
    switch (mode) {
    case 1:
    case 2:
        if (SideView.viewActive || SideView.window) return 0;
        SideView.record = ViewRecord{nullptr, nullptr, title ? title : "", width, height, toolRow, draw, zoom};
        SideView.window = BuildViewWindow(SideView.record);
        gtk_widget_show_all(SideView.window);
        SideView.viewActive = 1;
        return 0;
    case 3: SelectMainDrawingTarget(); return 0;
    case 4:
        if (!SideView.window) {
            RunMessageDialog("Programming Error", 0, 0, MainState.window, 3, 2, "Attempt to restore closed viewer");
            return -1;
        }
        SelectAsTarget(GetWidgetData(SideView.window, keys::Viewer));
        return 0;
    case 5:
        if (SideView.window) {
            GtkWidget* w = SideView.window;
            SideView.window = nullptr;
            gtk_widget_destroy(w);
        }
        SelectMainDrawingTarget();
        SideView.viewActive = 0;
        return 0;
    default: return 0;
    }
}

} // namespace vek
