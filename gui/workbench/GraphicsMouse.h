// The mouse on the main window's graphics area: drags rotate or move the 2D
// structure, the translation handle pans it, the wheel zooms; in the "Move
// Labels" tool a dragged label is dropped inside the area or into the safe
// ("icon_cest"), which hides it until the safe's menu restores it.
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

// The safe's picture: "icon2" (open) while some label is hidden, else
// "icon1"; the press offers the restoring menu only while it is open.
void ShowSafeImage(GtkWidget* safe, bool hiddenLabels);
// The safe's press (pressed 1) and release (pressed 0).
gboolean OnSafeEvent(GtkWidget* safe, GdkEventButton* event, gpointer pressed);
// Every hidden label drawn at its anchor and shown again; the safe closes.
void RestoreHiddenLabels(GtkMenuItem* item, gpointer safe);
// The selected label dropped at the drop position (hide 0) or hidden (1).
void DropLabel(int hide);
// End of a pan by the translation handle at (x, y).
void FinishPan(int x, int y);
// A text on the current plot surface, its top one font height above y, in
// the label colour or (useLabelColour false) in the background colour.
void DrawLabelText(int x, int y, bool useLabelColour, const char* text);
// A label centred on the anchor of item index (0-based) of the shared label
// table: its left edge half the text's width before the anchor, its
// baseline a quarter of the font height below it. False without the item.
bool DrawCentredLabel(int index, const char* text, bool useLabelColour);
// n segments (x1[i], y1[i]) - (x2[i], y2[i]), each in its colour-table entry
// (0: the colour of the segment before).
void DrawColouredSegments(const int* x1, const int* y1, const int* x2, const int* y2, const int* colour, int n);

} // namespace vek
