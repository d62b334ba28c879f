#include "gui/workbench/GraphicsMouse.h"

#include "core/data/ModelCounts.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "gui/workbench/MainWindow.h"

namespace vek {

GraphicsMouseBlock GraphicsMouse;

int PointerCodeOf(guint state) {
    return ((state & GDK_SHIFT_MASK) ? 10 : 0) + ((state & GDK_BUTTON1_MASK) ? 1 : 2);
}

void ClampLabelDrop(int& x, int& y, int width, int height, int labelWidth, int fontHeight) {
    if (x <= 0) x = 2;
    else if (x >= width) x = width - labelWidth;
    if (y <= 0) y = fontHeight;
    else if (y >= height) y = height - fontHeight;
}

gboolean OnGraphicsMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    if (event->state == 0) return TRUE;
    if (!MainState.interaction) return FALSE;
    GraphicsMouse.released = 0;
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    if (GraphicsMouse.labelMoving) {
        GraphicsMouse.dropX = x;
        GraphicsMouse.dropY = y;
    } else if (!GraphicsMouse.panDrag) {
        MoveWithPointer(x, y, PointerCodeOf(event->state));
    }
    return FALSE;
}

gboolean OnGraphicsButtonRelease(GtkWidget*, GdkEventButton*, gpointer) {
    if (GraphicsMouse.released && !GraphicsMouse.labelMoving && !GraphicsMouse.panDrag) return TRUE;
    GraphicsMouse.released = 1;
    if (GraphicsMouse.labelMoving) {
        MainState.interaction = 0; // the label is dropped; Ok re-arms the tool
    } else if (GraphicsMouse.panDrag) {
        GraphicsMouse.panDrag = 0;
    } else {
        EndPointerDrag(1);
    }
    return TRUE;
}

gboolean OnGraphicsScroll(GtkWidget*, GdkEventScroll* event, gpointer) {
    const int code = event->direction == GDK_SCROLL_UP ? 15 : 16;
    if (AtomCounts.AtomCount <= 0) return TRUE; // no structure shown: nothing to zoom
    while (gtk_events_pending()) gtk_main_iteration();
    RunDisplayCommand(code, 0);
    return TRUE;
}

} // namespace vek
