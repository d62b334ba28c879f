#include "core/gui_bridge/LabelTable2D.h"

namespace vek {

LabelTableRef LabelTable2D;
ViewPanServices ViewPan;

void RegisterLabelTable(DisplayLabel* labels, int count) {
    LabelTable2D.Labels = count > 0 ? labels : nullptr;
    LabelTable2D.Count = labels && count > 0 ? count : 0;
}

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
