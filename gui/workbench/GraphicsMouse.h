// The mouse on the main window's graphics area: drags rotate or move the 2D
// structure, the wheel zooms, a dragged label is dropped inside the area.
#pragma once

#include <gtk/gtk.h>

namespace vek {

struct GraphicsMouseBlock {
    int released = 1;     // the last handled event was a release
    int labelMoving = 0;  // the "Move Labels" tool is on
    int panDrag = 0;      // the translation handle is being dragged
    int labelGrabbed = 0; // a picked label is being dragged
    int dropX = 0, dropY = 0;
    void Reset() { *this = GraphicsMouseBlock{}; }
};
extern GraphicsMouseBlock GraphicsMouse;

// Pointer code of a drag: 1 with button 1, else 2; plus 10 with Shift.
int PointerCodeOf(guint state);
// Where a label dropped at (x, y) lands inside an area of width by height:
// 2 pixels from the left edge, one label width from the right edge, one
// font height inside the top and bottom edges.
void ClampLabelDrop(int& x, int& y, int width, int height, int labelWidth, int fontHeight);

gboolean OnGraphicsMotion(GtkWidget* area, GdkEventMotion* event, gpointer data);
gboolean OnGraphicsButtonRelease(GtkWidget* area, GdkEventButton* event, gpointer data);
gboolean OnGraphicsScroll(GtkWidget* area, GdkEventScroll* event, gpointer data);

} // namespace vek
