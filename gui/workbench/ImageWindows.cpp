// Picture and chart windows: building, the window kinds of the core's
// service, saving their pictures, and the list of chart windows.
#include "gui/workbench/ImageWindows.h"

#include "core/plot/Charts.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/GraphicsArea.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/SideView.h"

#include <algorithm>
#include <cstdio>

namespace vek {

ImageWindowStateBlock ImageWindows;

namespace {

constexpr const char* ShowImageKey = "showimage";

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

// The drawing-to-window flag is the chart layer's ChartWindowOpen as well:
// the core draws its charts only while it is set.
void SetDrawingToWindow(int value) {
    GraphicsFlags.drawingToWindow = value;
    ChartState.ChartWindowOpen = value;
}

void MainAreaTarget() {
    SelectMainDrawingTarget();
    GraphicsFlags.viewerInUse = 0;
    SetDrawingToWindow(0);
}

GtkWidget* AreaOf(GtkWidget* window) { return window ? GetWidgetData(window, keys::Viewer) : nullptr; }

gboolean OnAreaExpose(GtkWidget* area, GdkEventExpose* event, gpointer) { return RepaintFromOffscreen(area, event); }

// The area's surface and context go with it; a target left on them moves
// back to the graphics area.
void OnAreaDestroy(GtkWidget* area, gpointer) {
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    auto* s = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    if (cr && CurrentContext() == cr) SelectMainDrawingTarget();
    g_object_set_data(G_OBJECT(area), keys::Context, nullptr);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, nullptr);
    if (cr) cairo_destroy(cr);
    if (s) cairo_surface_destroy(s);
}

void OnImageWindowDestroyed(GtkWidget* window, gpointer) {
    SetDrawingToWindow(0);
    if (ImageWindows.current == window) ImageWindows.current = nullptr;
    // A window that is gone is neither in the slot nor in the list.
    if (ImageWindows.slot == window) ImageWindows.slot = nullptr;
    ForgetImageWindow(window);
}

gboolean OnImageWindowDelete(GtkWidget* window, GdkEvent*, gpointer lastButton) {
    if (lastButton) gtk_button_clicked(GTK_BUTTON(lastButton));
    else gtk_widget_hide(window);
    return TRUE;
}

int MonitorWidth() {
    GdkRectangle r{};
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return 0;
    gdk_screen_get_monitor_geometry(screen, 0, &r);
    return r.width;
}

void ShowSlot() {
    GtkWidget* w = ImageWindows.slot;
    if (!w || MainState.hidden) return;
    gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(MainState.window));
    gtk_widget_show_all(w);
    gtk_window_present(GTK_WINDOW(w));
}

void Refuse(const char* text) {
    RunMessageDialog("Programming Error", 0, 0, MainState.window, 3, 2, "%s", text);
    gdk_beep();
}

// The area's picture as a PNG file; false (with a console line) when it
// cannot be written.
bool SaveAreaPicture(GtkWidget* area, const std::string& name) {
    auto* s = area ? static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen)) : nullptr;
    GdkPixbuf* pb = SurfaceToPixbuf(s);
    if (!pb) {
        std::printf("Cannot save the picture %s: the window has no picture\n", name.c_str());
        return false;
    }
    GError* err = nullptr;
    const bool ok = gdk_pixbuf_save(pb, name.c_str(), "png", &err, nullptr);
    if (!ok) {
        std::printf("Cannot save the picture %s: %s\n", name.c_str(), err ? err->message : "");
        if (err) g_error_free(err);
    }
    g_object_unref(pb);
    return ok;
}

void DestroyShownPicture() {
    if (!MainState.window) return;
    if (GtkWidget* shown = GetWidgetData(MainState.window, ShowImageKey)) gtk_widget_destroy(shown);
    g_object_set_data(G_OBJECT(MainState.window), ShowImageKey, nullptr);
}

void OnShownPictureDestroyed(GtkWidget* picture, gpointer) {
    if (MainState.window && GetWidgetData(MainState.window, ShowImageKey) == picture)
        g_object_set_data(G_OBJECT(MainState.window), ShowImageKey, nullptr);
}

GtkWidget* BuildChartKind(const char* title, int width, int& height) {
    ImageWindowSpec request;
    request.title = title ? title : "";
    request.width = width;
    request.height = height;
    GtkWidget* w = BuildImageWindow(request);
    height = request.height;
    ImageWindows.slot = w;
    RememberImageWindow(w);
    return w;
}

} // namespace

ImageAreaLayout ImageAreaSize(int width, int height, int monitorWidth) {
    ImageAreaLayout l;
    l.height = height;
    if (height >= 0) return l;
    const int limit = monitorWidth * 2 / 3;
    const int visible = width > limit ? limit : width;
    l.height = std::min(static_cast<int>(0.65 * visible), 400);
    l.automatic = true;
    if (width > limit) {
        l.scrolled = true;
        l.dialogWidth = limit;
    }
    return l;
}

std::string SavedPictureName(const std::string& projectBinName, int number) {
    std::string stem = projectBinName.substr(0, projectBinName.find('.'));
    if (number == 0) return stem + "_Wilson.png";
    if (number > 0) return stem + "_Wilson" + std::to_string(number) + ".png";
    return stem + "_Spot" + std::to_string(number) + ".png";
}

GtkWidget* BuildImageWindow(ImageWindowSpec& request) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 0);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnImageWindowDestroyed), nullptr);

    const ImageAreaLayout layout = ImageAreaSize(request.width, request.height, MonitorWidth());
    request.height = layout.height;
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, request.width, request.height);
    g_object_set_data(G_OBJECT(dialog), keys::Viewer, area);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, nullptr);
    g_object_set_data(G_OBJECT(area), keys::WidthP, nullptr);
    g_object_set_data(G_OBJECT(area), keys::HeightP, nullptr);
    g_signal_connect(area, "configure_event", G_CALLBACK(OnImageAreaConfigure), nullptr);
    g_signal_connect(area, "expose_event", G_CALLBACK(OnAreaExpose), nullptr);
    g_signal_connect(area, "destroy", G_CALLBACK(OnAreaDestroy), nullptr);
    if (layout.automatic) {
        gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK);
        g_signal_connect(area, "motion_notify_event", G_CALLBACK(OnImageAreaMotion), nullptr);
    }
    GtkWidget* content = GTK_DIALOG(dialog)->vbox;
    if (layout.scrolled) {
        gtk_widget_set_size_request(dialog, layout.dialogWidth, -1);
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
        gtk_scrolled_window_add_with_viewport(GTK_SCROLLED_WINDOW(scroll), area);
        gtk_box_pack_start(GTK_BOX(content), scroll, TRUE, TRUE, 0);
    } else {
        gtk_box_pack_start(GTK_BOX(content), area, TRUE, TRUE, 0);
    }

    const int count = std::clamp(request.buttonCount, 0, 3);
    GtkWidget* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        GtkWidget* b = NewImageButton(request.labels[k], request.images[k]);
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), b, i + 1);
        if (request.handlers[k]) g_signal_connect(b, "clicked", request.handlers[k], request.data[k]);
        last = b;
    }
    if (last)
        gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(OnImageWindowDelete), last);
    ImageWindows.current = dialog;
    return dialog;
}

int ImageWindowService(int kind, int& first, int& second, const char* text) {
    if (!MainState.guiUp || !MainState.window) return 0;
    if (MainState.busyFlag) Drain();
    auto& S = ImageWindows;
    switch (kind) {
    case 1:
        if (!GraphicsFlags.viewerInUse) BuildChartKind(text, first, second);
        ShowSlot();
        return 0;
    case 2: {
        if (GraphicsFlags.viewerInUse) {
            Refuse("You cannot open two viewers");
            return -1;
        }
        ImageWindowSpec request;
        request.title = text ? text : "";
        request.buttonCount = 1;
        request.labels[0] = "   _OK";
        request.images[0] = "ok.png";
        request.handlers[0] = G_CALLBACK(OnImageWindowHide);
        request.width = first;
        request.height = second;
        S.slot = BuildImageWindow(request);
        ShowSlot();
        return 0;
    }
    case 3:
        GraphicsFlags.viewerInUse = 0;
        SelectMainDrawingTarget();
        return 0;
    case 4:
        if (GtkWidget* area = AreaOf(S.slot)) {
            SelectWindowDrawingTarget(area);
            SetDrawingToWindow(1);
            return 0;
        }
        if (GraphicsFlags.viewerInUse) {
            Refuse("Attempt to restore closed viewer");
            return -1;
        }
        return 0;
    case 5:
        if (S.slot) {
            GtkWidget* w = S.slot;
            ForgetImageWindow(w);
            gtk_widget_destroy(w);
        } else {
            DestroyShownPicture();
        }
        S.slot = nullptr;
        S.current = nullptr;
        MainAreaTarget();
        return 0;
    case 11:
        if (!GraphicsFlags.viewerInUse) {
            int height = second;
            GtkWidget* w = BuildChartKind(text, first, height);
            if (!MainState.hidden) {
                gtk_widget_show_all(w);
                gtk_widget_hide(w);
            }
        }
        return 0;
    case 33: {
        GtkWidget* area = AreaOf(S.slot);
        if (!area) return 0;
        const bool saved = SaveAreaPicture(area, SavedPictureName(MainState.projectBinName, first));
        MainAreaTarget();
        return saved ? 0 : -1;
    }
    case -100: {
        if (!S.slot) return 0;
        const std::string name = text ? text : "";
        const bool saved = SaveAreaPicture(AreaOf(S.slot), name);
        GtkWidget* w = S.slot;
        ForgetImageWindow(w);
        gtk_widget_destroy(w);
        S.slot = nullptr;
        S.current = nullptr;
        MainAreaTarget();
        if (!saved) return -1;
        DestroyShownPicture();
        if (GtkWidget* shown = ShowImageDialog(name.c_str(), MainState.window)) {
            g_object_set_data(G_OBJECT(MainState.window), ShowImageKey, shown);
            g_signal_connect(shown, "destroy", G_CALLBACK(OnShownPictureDestroyed), nullptr);
        }
        return 0;
    }
    default: return 0;
    }
}

void OnImageWindowHide(GtkWidget* button, gpointer) {
    MainAreaTarget();
    if (GtkWidget* top = gtk_widget_get_toplevel(button)) gtk_widget_hide(top);
}

void OnImageWindowClose(GtkWidget* button, gpointer) {
    MainAreaTarget();
    ImageWindows.current = nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(button);
    if (!top) return;
    ForgetImageWindow(top);
    gtk_widget_destroy(top);
}

int FindImageWindow(GtkWidget* window) {
    const auto& l = ImageWindows.list;
    auto it = std::find(l.begin(), l.end(), window);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void RememberImageWindow(GtkWidget* window) {
    if (window && FindImageWindow(window) < 0) ImageWindows.list.push_back(window);
}

void ForgetImageWindow(GtkWidget* window) {
    const int i = FindImageWindow(window);
    if (i >= 0) ImageWindows.list.erase(ImageWindows.list.begin() + i);
}

void DestroyImageWindows() {
    std::vector<GtkWidget*> windows;
    windows.swap(ImageWindows.list);
    for (GtkWidget* w : windows) gtk_widget_destroy(w);
}

int ChartWindowService(int kind, int width, int height, const char* text) {
    if (!MainState.guiUp || !MainState.window) return 0;
    // A window of its own gets the zoom and close row (the chart's page mode).
    int mode = kind, w = width, h = height, toolRow = 1;
    if (kind == 1 && ChartState.ChartWindowOpen != 0) return 0;
    const int r = OpenSideView(mode, w, h, toolRow, text, nullptr, nullptr);
    if (r == 0 && kind == 4) ChartState.ChartWindowOpen = 1;
    if (kind == 5) ChartState.ChartWindowOpen = 0;
    return r;
}

} // namespace vek
