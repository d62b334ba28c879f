// The progress-chart curves (one set of series per chart panel, with the
// panel layout in PlotPanels) and Plotter, the arrays of the
// thermal-ellipsoid plot.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

struct PlotPanelsBlock {
    int32_t PlotPointCount = 0;   // points per curve given to the last allocating call
    int32_t PlotPanelCount = 0;   // 1, 2 or 3
    int32_t PlotPanelWidth = 0, PlotPanelHeight = 0; // pixels
    std::array<int32_t, 3> PanelFlags{};  // 1 for the stand-alone layout
    std::array<float, 3> PanelValues{};   // cleared by every allocating call
    // Inputs of the layout: the graphics area's size and the display-mode
    // word (not 0: charts take the graphics area's size).
    int32_t GraphicsAreaWidth = 0, GraphicsAreaHeight = 0;
    int32_t DisplayMode = 0;
    void Reset() { *this = PlotPanelsBlock{}; }
};
extern PlotPanelsBlock PlotPanels;

struct PlotCurvesSet {
    AllocArray2<float> PlotSeriesA;      // M x P, cleared
    AllocArray2<float> PlotSeriesB;      // M x P, cleared
    AllocArray2<float> PlotSeriesC;      // M x P
    AllocArray2<float> PlotPanelFrame;   // 4 x P: 0, 1, 0, 1
    AllocArray1<int32_t> PlotPanelCounter; // P, cleared
};
extern PlotCurvesSet PlotCurves;

// Mode 1 (only when the curves do not exist): lay the panels out and
// allocate M = factor x n points per panel. Other modes: free. Never stops
// the run.
void AllocPlotCurves(int32_t mode, int32_t n, int32_t option);

struct PlotterCountsBlock {
    int32_t PlotterAtomCount = 0;
    int32_t PlotterBondCount = 0;
    int32_t PlotterBondDivisions = 0; // 10, or 1 for plot style 1
    void Reset() { *this = PlotterCountsBlock{}; }
};
extern PlotterCountsBlock PlotterCounts;

struct PlotterSet {
    AllocArray1<Word4> PlWorkList;     // 1  10000
    TextColumn PlLabel{16};            // 2  atoms
    AllocArray1<Word4> PlColumn3;      // 3  atoms
    AllocArray2<Word4> PlColumn4;      // 4  5 x atoms; the set's marker
    AllocArray1<Word4> PlColumn5;      // 5  atoms
    AllocArray2<Word4> PlColumn6;      // 6  6 x atoms
    AllocArray2<Word4> PlColumn7;      // 7  5 x atoms
    AllocArray1<Word4> PlColumn8;      // 8  atoms
    AllocArray2<Word4> PlColumn9;      // 9  6 x atoms
    AllocArray2<Word4> PlColumn10;     // 10 19 x atoms
    AllocArray2<Word4> PlColumn11;     // 11 2 x bonds
    AllocArray3<Word4> PlColumn12;     // 12 4 x divisions x bonds
    AllocArray3<Word4> PlColumn13;     // 13 4 x divisions x bonds
    AllocArray3<Word4> PlColumn14;     // 14 8 x 3 x atoms, plot style 3 only
};
extern PlotterSet Plotter;

// Mode 1: allocate what is missing (array 14 for style 3 only). Other
// modes: free.
void AllocPlotter(int32_t mode, int32_t style);

} // namespace vek
