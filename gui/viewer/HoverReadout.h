// The status-bar read-out of the atom under the pointer: its name, number
// and bonded distances, or the residue it belongs to in the trace styles.
#pragma once

#include <string>

namespace vek {

struct ViewerModel;
struct GlWindow;

// The first atom (0-based) whose projected square of half-side R contains
// the window point (x, y upwards); R is the projected length of (r, r, r)
// with r the radius of the kind (0 ball, 1 van der Waals, 2 rod). -1 when
// none. Matrices column-major as OpenGL keeps them.
int FindAtomAtPixel(const ViewerModel& m, int x, int y, int kind, const double* modelview, const double* projection,
                    const int* viewport);
// The radius kind of a display style: 2 for style 6, 1 for styles 0 to 3,
// 0 otherwise.
int HoverRadiusKind(int style);
// The read-out text of an atom of the model.
std::string HoverText(const ViewerModel& m, int atom);
// Searches the shown models at (x, y upwards) and pushes the text of the
// first atom found; false (status bar unchanged) when none is found.
bool HoverReadout(GlWindow& w, int x, int y);

} // namespace vek
