// Turning the 2D structure display with the mouse: while a button is held
// the total rotation since the start of the drag follows the total pointer
// movement since then, drawn in a fast style; the release restores the
// style and labels.
#pragma once

#include <cstdint>

#include "core/util/Matrix3.h"

namespace vek {

// The drag state the 2D display keeps between motion events; the caller
// fills Active, StartX, StartY, Mode and the saved settings (and clears
// LastAngle) when a drag starts.
struct DragRotation2DBlock {
    int32_t Active = 0;                  // nonzero while the button is held
    int32_t StartX = 0, StartY = 0;      // pointer at the start (pixels)
    int32_t Mode = 1;                    // 1: about the in-screen axis across the drag; else the screen normal
    int32_t SavedStyle = 0, SavedLabelMode = 0;
    int32_t Rotated = 0;                 // set once an event turned the view
    int32_t LastAngle = 0;               // minus the angle (degrees) of the last event
    int32_t LastDx = 0, LastDy = 0;
    Mat3f Undo = Mat3f::Identity();
    int32_t FastStyle = 1;               // drawing style while dragging (wires)
    int32_t DefaultStyle = 4;            // restored when the saved style is not 1..9
    void Reset() { *this = DragRotation2DBlock{}; }
};
extern DragRotation2DBlock DragRotation2D;

// One motion event at pointer (x, y), or, with the drag no longer active,
// the end of a drag that turned the view.
void DragRotate2D(int32_t x, int32_t y);

} // namespace vek
