// The contour map of the graphics area: iso-lines of the map in MapCont on
// one section or a run of parallel sections normal to a cell axis, inside a
// box in fractional coordinates, with the box and the cell outline, as one
// list of points (Contorno) that the 2D structure display turns with the
// model and draws in projection.
//
// After ComputeIsoLines the point list holds, in this order: n iso-line
// points (two per segment, field 4 the level number), the 8 box corners
// (n+1..n+8), the 8 cell corners (n+9..n+16) and 0 to 24 cell-replica
// points; every point in the Cartesian frame of the 2D display, turned by
// the display's rotation when the display was oriented here.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

inline constexpr int32_t ContourLevelMax = 15;
inline constexpr int32_t ContourSlotMax = 5;
inline constexpr int32_t ContourPointListSize = 380000;
// Room left in the point list after the iso-lines: 8 box corners, 8 cell
// corners and up to 24 replicas.
inline constexpr int32_t ContourOutlineRoom = 40;
// Grid values along one in-plane direction of a section.
inline constexpr int32_t ContourLineMax = 1152;

struct ContourSettingsBlock {
    int32_t ContourViewOn = 0;     // 1: the 2D redraw draws the contour map
    int32_t LevelCount = 15;
    int32_t SlotCount = 5;
    std::array<int32_t, ContourSlotMax> SlotOn{0, 0, 1, 0, 0};
    std::array<float, ContourLevelMax> Levels{};       // ascending
    std::array<int32_t, ContourSlotMax> SlotColour{};
    int32_t ContourPointCount = 0; // iso-line points + the 8 box corners
    int32_t SectionAxis = 3;       // 1 a, 2 b, 3 c
    int32_t FirstSection = 0, LastSection = 0; // grid indices from 0; Last < First runs through the cell end
    std::array<float, 3> BoxCentre{0.5f, 0.5f, 0.5f}, BoxSize{1.0f, 1.0f, 1.0f};
    std::array<float, 6> Limits{0, 1, 0, 1, 0, 1}; // xmin, xmax, ymin, ymax, zmin, zmax
    int32_t ModelMode = 0;         // 0 no model; else mod 10 chooses the atom colouring
    int32_t LevelCeiling = 0;
    int32_t GridOn = 0;
    int32_t WhicLimit = 1;         // 1 asymmetric unit, 2 cells, 3 model with margin, 4 centred box
    int32_t PointListSize = ContourPointListSize;
    int32_t IsoLineCapacity = ContourPointListSize - ContourOutlineRoom;
    int32_t DisplayOriented = 0;   // 0: ComputeIsoLines orients the display and fits the view
    std::array<int32_t, 3> CellCount{1, 1, 1};
    std::array<int32_t, 3> FirstCell{0, 0, 0};
    void Reset() { *this = ContourSettingsBlock{}; }
};
extern ContourSettingsBlock ContourSettings;

struct ContourOutlineBlock {
    int32_t ContourMapReady = 0;   // 1: MapCont holds the map of the contour view
    float MapRms = 0;
    std::array<int32_t, 36> CellLineStart{}, CellLineEnd{};
    std::array<int32_t, 3> ContourGrid{0, 0, 0};
    int32_t ExtraOutlinePoints = 0; // 8 cell corners + replicas
    int32_t ExtraCellLines = 0;     // beyond the first 12
    int32_t BoxCornerCount = 8;
    std::array<int32_t, 12> BoxEdgeStart{}, BoxEdgeEnd{};
    std::array<float, 3> BoxCornerLow{}, BoxCornerHigh{};
    void Reset() { *this = ContourOutlineBlock{}; }
};
extern ContourOutlineBlock ContourOutline;

// The iso-lines of MapCont over the window of ContourSettings, the box and
// the cell outline into Contorno; may orient the 2D display along the
// section axis and fit the view. "Too many points: reduce limits !!!" when
// the list is full (the segments traced so far stay).
void ComputeIsoLines();
// Centres the point list and fits the world window of the graphics area to
// it; the display's atoms follow so that the two cell origins coincide.
void FitContourView();
// Paints the contour map (segments by level slot, model, box, grid, cell).
void DrawContourMap();
// ComputeIsoLines, FitContourView, DrawContourMap and the axes marker.
void ContourAndShow();

// Point p of the list (1-based): x, y, z and the level number.
std::array<float, 4> ContourPoint(int32_t p);

} // namespace vek
