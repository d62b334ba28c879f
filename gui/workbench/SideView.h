// The side view: a second 2D drawing surface for a running procedure,
// either the message area's drawing area or a separate view window with
// zoom and close buttons.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <string>

namespace vek {

using ViewDrawCallback = void (*)(int& width, int& height);
using ViewZoomCallback = void (*)(int& step);

struct ViewRecord {
    GtkWidget* area = nullptr;
    cairo_surface_t* surface = nullptr;
    std::string title;
    int width = -1, height = -1;
    int toolRow = 0;
    ViewDrawCallback draw = nullptr;
    ViewZoomCallback zoom = nullptr;
};

struct SideViewStateBlock {
    ViewRecord record;        // the view window's record
    GtkWidget* window = nullptr;
    int viewActive = 0;       // 1 while a side view is the drawing target
    int eventPumping = 0;
    int actionCode = 0;       // 8: the user asked to close the view during a run
    bool ownedByRun = false;  // the view belongs to a running procedure
    void Reset() { *this = SideViewStateBlock{}; }
};
extern SideViewStateBlock SideView;

// Modes: 1, 2 open; 3 target back to the main area; 4 target the view;
// 5 close. Returns 0, or -1 for mode 4 on a closed view window.
int OpenSideView(int& mode, int& width, int& height, int& toolRow, const char* title, ViewDrawCallback draw,
                 ViewZoomCallback zoom);
GtkWidget* BuildViewWindow(ViewRecord& record);
gboolean ViewConfigure(GtkWidget* area, GdkEventConfigure* event, gpointer record);
// Replaces the side area's surface (expose handler blocked meanwhile).
void ResizeSideSurface(int height, GtkWidget* area, int width);

} // namespace vek
