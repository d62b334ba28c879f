#include "core/gui_bridge/ViewPan.h"

namespace vek {

ViewPanServices ViewPan;

void TranslateView(int dx, int dy) {
    if (ViewPan.TranslateView) ViewPan.TranslateView(dx, dy);
}

void MoveTranslationHandle(int x, int y, int state) {
    if (ViewPan.MoveTranslationHandle) ViewPan.MoveTranslationHandle(x, y, state);
}

bool Refresh2DModel() {
    if (!ViewPan.Refresh2DModel) return false;
    ViewPan.Refresh2DModel();
    return true;
}

} // namespace vek
