// Core entries of the main window's selection tools whose computation is
// not part of this build: each says so and answers a failure.
#pragma once

#include <string>

namespace vek {

// Computes a defined item (1 plane, 2 line, 3 barycentre, 4 group, 5 single
// atom) from the current selection into the two vectors (six values each);
// error 0 on success. Not available in this build: error 1 with a message.
void ComputeDefinedItem(int kind, float first[6], float second[6], int& error);

// The label of model atom n (1-based) as the core holds it; empty when
// there is none.
std::string CoreAtomLabel(int n);

} // namespace vek

namespace vek {

// Display commands of the 2D view (1-8 rotate a step, 9-14 move, 15/16
// zoom, 17 reset, 18-23 views along axes, 31-38 continuous rotation) with a
// step. Installed by the 2D display when it offers them; until then the
// command is refused with a message and -1.
using DisplayCommandRunner = int (*)(int code, int step);
void SetDisplayCommandRunner(DisplayCommandRunner runner);
int RunDisplayCommand(int code, int step);

} // namespace vek

namespace vek {

// The number of the space group named by a Hermann-Mauguin symbol, or by
// its number when the text begins with a digit, and the diagonal of its
// second operator's rotation (zeros with fewer than two operators); -1 with
// the message "Error in SpaceGroup Symbol %s" / "Error in SpaceGroup Number
// %d" when the library does not know it.
int SpaceGroupNumberAndAxis(const std::string& text, int diagonal[3]);

// Makes the symbol (a setting suffix after ':' dropped) the core's current
// space group; status -1 with "Error in Space Group Symbol:" when it cannot.
void SetCoreSpaceGroup(int& status, const std::string& symbol);

} // namespace vek

namespace vek {

// Pointer drags of the 2D view: motion to (x, y) with code 1, 2 (rotate) or
// 11, 12 (move), and the end of a drag (mode 1 also restores the label and
// plot-style settings). Installed by the 2D display; until then a drag
// changes nothing (-1; no message, the events come many a second).
struct PointerDragServices {
    int (*MoveWithPointer)(int x, int y, int code) = nullptr;
    void (*EndPointerDrag)(int mode) = nullptr;
};
extern PointerDragServices PointerDrag;
int MoveWithPointer(int x, int y, int code);
void EndPointerDrag(int mode);

} // namespace vek
