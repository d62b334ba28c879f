// The 2D display's label table, shared with the GUI by pointer: per atom its
// label text, whether it is shown (0: hidden in the safe), the label's
// anchor and the atom's own position, in pixels of the graphics area. The
// 2D display registers its table; the GUI moves, hides and restores labels
// in it.
#pragma once

#include <cstdint>

namespace vek {

struct DisplayLabel {
    char Text[61] = {};     // 60 characters and the terminating zero
    int32_t Visible = 1;
    int32_t AnchorX = 0, AnchorY = 0;
    int32_t AtomX = 0, AtomY = 0;
};

struct LabelTableRef {
    DisplayLabel* Labels = nullptr;
    int32_t Count = 0;
    // Label i, 0-based; null outside the table.
    DisplayLabel* At(int i) const { return Labels && i >= 0 && i < Count ? Labels + i : nullptr; }
    int HiddenCount() const {
        int n = 0;
        for (int i = 0; i < Count; ++i) n += Labels[i].Visible == 0;
        return n;
    }
};
extern LabelTableRef LabelTable2D;

// Registers the table (null or a count of 0: no labels).
void RegisterLabelTable(DisplayLabel* labels, int count);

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
