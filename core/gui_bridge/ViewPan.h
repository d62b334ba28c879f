// The pan of the 2D view by its translation handle.
#pragma once

namespace vek {

// The view's pan by the translation handle: the core translates the view by
// (dx, dy) pixels, moves the handle to (x, y) with its state (1 shown, 2
// being dragged), and redraws the 2D model. Installed by the 2D display;
// until then the pan changes nothing and the redraw is the window's own.
struct ViewPanServices {
    void (*TranslateView)(int dx, int dy) = nullptr;
    void (*MoveTranslationHandle)(int x, int y, int state) = nullptr;
    void (*Refresh2DModel)() = nullptr;
};
extern ViewPanServices ViewPan;
void TranslateView(int dx, int dy);
void MoveTranslationHandle(int x, int y, int state);
// False when no 2D display redraws the model (the caller queues a redraw).
bool Refresh2DModel();

} // namespace vek
