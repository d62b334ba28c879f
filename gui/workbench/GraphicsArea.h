// Image-window drawing areas, tooltip regions, the background colour
// index and the drawing routines the core calls on the current target.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace vek {

struct GraphicsFlagsBlock {
    int viewerInUse = 0;     // an image-window area is the drawing target
    int drawingToWindow = 0; // the core draws into an image window
    int backgroundComplement = 1;
    void Reset() { *this = GraphicsFlagsBlock{}; }
};
extern GraphicsFlagsBlock GraphicsFlags;

void SelectWindowDrawingTarget(GtkWidget* area);
gboolean OnImageAreaConfigure(GtkWidget* area, GdkEventConfigure* event, gpointer data);
gboolean OnImageAreaMotion(GtkWidget* area, GdkEventMotion* event, gpointer data);
void SetBackgroundColourIndex(int index);

// Shading by depth: f = (k - 1) / m; each channel c (0-1) in 1/65535 units.
uint16_t ShadedChannel(float c, int k, int m);
void DrawCrossMarker(int x, int y, int colour);
void DrawCoreSegments(int n, int colour, const int* x, const int* y, bool dashed, bool clear);
void DrawShadedPolygon(int n, int colour, int k, int m, const int* x, const int* y);
void DrawShadedBallAt(int x, int y, int r, int colour);
void DrawCoreShadedBall(int x, int y, int r, int colour);

} // namespace vek
