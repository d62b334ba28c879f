// Drag rotation of the 2D structure display.
#include "core/model/DragRotation2D.h"

#include "core/model/Display2D.h"

#include <algorithm>
#include <cmath>

namespace vek {

DragRotation2DBlock DragRotation2D;

namespace {

// Sets the free axis of the display to (dy, dx, 0) for mode 1 and returns
// the axis mode of the turn: 4 (free axis) or 3 (screen normal).
int32_t DragAxis(int32_t mode, int32_t dx, int32_t dy) {
    if (mode != 1) return 3;
    auto& d = Display2D;
    const int idx = std::clamp(static_cast<int>(std::lround(d.FreeAxisIndex)), 1, 10);
    d.FreeAxisIndex = static_cast<float>(idx);
    d.FreeAxes[static_cast<std::size_t>(idx - 1)] = Vec3f(static_cast<float>(dy), static_cast<float>(dx), 0.0f);
    return 4;
}

} // namespace

void DragRotate2D(int32_t x, int32_t y) {
    auto& s = DragRotation2D;
    auto& d = Display2D;
    if (s.Active == 0) {
        if (s.Rotated == 0) return;
        s.Rotated = 0;
        d.CurrentStyle = s.SavedStyle >= 1 && s.SavedStyle <= 9 ? s.SavedStyle : s.DefaultStyle;
        d.LabelMode = s.SavedLabelMode;
        DrawModel2D(0);
        return;
    }
    s.Rotated = 1;
    const int32_t dx = x - s.StartX, dy = y - s.StartY;
    if (dx == 0 && dy == 0) return;
    int32_t height = d.DeviceHeight > 0 ? d.DeviceHeight : d.DeviceRect[3] - d.DeviceRect[1];
    if (height <= 0) height = 1;
    const double h = static_cast<double>(height);
    const double degrees = s.Mode == 1 ? 180.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) / h
                                       : 180.0 * dx / h;
    const int32_t angle = static_cast<int32_t>(degrees); // whole degrees, towards zero
    if (angle == 0) return;
    int32_t axis = 0;
    if (s.LastAngle != 0) {
        // Undo the last step first: the view follows the drag from its start.
        s.Undo = Mat3f::Identity();
        d.StepAngle = static_cast<float>(s.LastAngle);
        d.StepAxis = static_cast<float>(DragAxis(s.Mode, s.LastDx, s.LastDy));
        RotateView2D(s.Undo);
        axis = -DragAxis(s.Mode, dx, dy);
    } else {
        axis = DragAxis(s.Mode, dx, dy);
    }
    s.LastAngle = -angle;
    TurnView2D(angle, axis, s.Undo);
    d.CurrentStyle = s.FastStyle;
    DrawModel2D(d.ViewChange);
    s.LastDx = dx;
    s.LastDy = dy;
}

} // namespace vek
