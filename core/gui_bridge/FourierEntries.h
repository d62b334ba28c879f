// The core side of the Fourier dialog: the check and the proposed number of
// peaks before it opens, the longest cell edge for its cube, the cube moved
// with the pointer in the 2D display, and the synthesis it asks for.
#pragma once

#include <cstdint>

namespace vek {

// The request of the Fourier dialog (and of the hydrogen dialog's
// placement by Fourier): seven words in this order.
struct FourierRequestBlock {
    int32_t Type = 2;     // 1 observed, 2 2Fo-Fc, 3 Fo-Fc
    int32_t Peaks = 0;    // peaks to add to the model
    int32_t Level = 0;    // density level (e/Å³) x 10
    int32_t ViewMap = 0;  // 1: show the map
    int32_t Region = -1;  // the region mode of Display2DState at Go
    int32_t GridStep = 0; // Å x 100
    int32_t Last = 0;     // 1: around the atom being treated (hydrogen dialog)
    void Reset() { *this = FourierRequestBlock{}; }
};
extern FourierRequestBlock FourierRequest;

// What the 2D display shares with the Fourier dialog: the region mode (-1
// no cube, 0 cube whose edge was just changed, 1 cube shown, 2 cube moved by
// the pointer), the cube edge (Å), the last pointer position (pixels) and
// how far the cube was moved from the display's centre (pixels, device y
// downwards).
struct Display2DStateBlock {
    int32_t RegionMode = -1;
    float CubeEdge = 2.0f;
    int32_t LastX = 0, LastY = 0;
    int32_t CubeShiftX = 0, CubeShiftY = 0;
    int32_t OverlayDragging = 0; // 1 while the overlay points are being moved and redrawn
    int32_t CubeOverlay = 0;     // 1 while the display's box is the Fourier cube
    void Reset() { *this = Display2DStateBlock{}; }
};
extern Display2DStateBlock Display2DState;

// Before the dialog opens: status -1 (and "Fourier cannot be used, no
// reflections supplied.") without reflections; otherwise the atoms without
// a species (peaks) leave the model, atoms receives the count of the others
// and peaks the number to add (the cell content not yet in the model, at
// least 5).
void PrepareFourier(int32_t& atoms, int32_t& peaks, int32_t& status);
// The longest of a, b, c (Å).
float MaxCellEdge();
// The pointer dragging the cube (mode 2): the cube follows the move from
// the last position; any other mode only remembers the position (the drag
// starts there).
void MoveFourierCube(int32_t x, int32_t y, int32_t mode);

// The Fourier cube as the nine overlay points of the 2D display (after its
// atoms and extra points), drawn by every redraw of the display: shown 1
// puts a cube of CubeEdge where the dialog's cube stands (the centre of
// the graphics area moved by the drag so far) when there is none yet or
// its edge changed; shown 0 takes it away.
void SetFourierCubeOverlay(int32_t shown);
// Moves the nine overlay points by dx pixels to the right and dy pixels
// down and redraws the display quickly, keeping its view word; a call
// while a move is being drawn only redraws.
void DragOverlayPoints2D(int32_t dx, int32_t dy);
// Runs the synthesis of the request: over the cell (region -1) or the cube
// of the 2D display (0, 1: at the display's centre; 2: where the pointer
// moved it); with Last 1 around the selected atom. status 0 when peaks were
// found.
void RunFourierFromDialog(int32_t& status, const FourierRequestBlock& request);
// A front end or a test may stand in for the synthesis; unset, the core's
// Fourier procedure runs.
struct FourierEntryServices {
    void (*RunFourier)(int32_t& status, const FourierRequestBlock& request) = nullptr;
};
extern FourierEntryServices FourierEntryHooks;

} // namespace vek
