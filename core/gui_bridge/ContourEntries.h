// The core's state of the 2D contour map and the entries the contour tool
// bar and its dialogs call. The map itself (reading the map, the iso-lines,
// the limits) is computed by the contour display, which installs its
// routines in ContourEntries; until it does, starting the map says
// "InitContourMap: not available in this build." and fails.
#pragma once

#include <array>

namespace vek {

struct ContourStateBlock {
    int MapMode = 0;                 // 1 while the map view is on
    int Axis = 3;                    // section axis 1, 2, 3 (a, b, c)
    int First = 0, Last = 0;         // sections on show (0-based)
    int Grid = 0;                    // a grid is drawn over the map
    std::array<int, 3> SectionCount{1, 1, 1};
    std::array<int, 5> LevelOn{};
    std::array<float, 5> LevelValue{};
    std::array<int, 5> LevelColour{};
    int LargestLevel = 100;
    int LimitsKind = 1;              // 1 asymmetric unit, 2 unit cells, 3 box around model, 4 user box
    std::array<float, 3> BoxCentre{}, BoxSize{};
    std::array<int, 3> Cells{1, 1, 1}, StartCell{};
    int VisibleAtoms = 0;
    void Reset() { *this = ContourStateBlock{}; }
};
extern ContourStateBlock ContourState;

struct ContourServices {
    // Reads the map and fills the section counts; 0, or non-zero refused.
    int (*InitMap)(std::array<int, 3>& counts) = nullptr;
    void (*DrawSections)() = nullptr;
    void (*ApplyLimits)() = nullptr;
    void (*LevelsChanged)() = nullptr;
    void (*Leave)() = nullptr;
};
extern ContourServices ContourEntries;

// status 0 with the map on; otherwise the reason was said.
void InitContourMap(std::array<int, 3>& counts, int& status);
void DrawContourSections();
void ApplyContourLimits();
void SetContourLevels(const std::array<int, 5>& on, const std::array<int, 5>& values, const std::array<int, 5>& colours);
void LeaveContourMode();

// Installs the hand-over through which every new model display gives the
// contour settings their starting values (levels 0 with slot 3 on, slot
// colours, section axis and box of the model, one cell from cell 0, grid
// off, the asymmetric-unit limits rule).
void InstallContourStart();

} // namespace vek
