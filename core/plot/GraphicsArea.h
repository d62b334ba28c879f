// The picture of the workbench graphics area while a procedure runs: the
// message panel on the left (a title strip, a box of progress lines sorted
// into five groups, a footer strip), up to three figure-of-merit chart
// panels on the right, and the best-model preview.
//
// The chart panels draw from the panel store of core/data/PlotSets.h:
//   PlotPanels.PlotPanelCount / PlotPointCount      panel count, points asked for
//   PlotPanels.PlotPanelWidth / PlotPanelHeight     pixel size of the chart surface
//   PlotPanels.PanelFlags[p-1]                      panel p is shown (1) in a redraw of all
//   PlotPanels.PanelValues[p-1]                     x tick step of panel p (0 automatic, 1 every integer)
//   PlotCurves.PlotPanelCounter(p)                  number of points of panel p
//   PlotCurves.PlotSeriesA(i, p), PlotSeriesB(i, p) x and y of point i
//   PlotCurves.PlotSeriesC(i, p)                    colour index of point i
//   PlotCurves.PlotPanelFrame(1..4, p)              x min, x max, y min, y max
// and the graphics area's size from PlotPanels.GraphicsAreaWidth/Height
// (1020 x 713 until the window gives its own), its state word from
// PlotPanels.DisplayMode (0: the area is closed or not in use) and the
// plot font's character height from ChartState.CharHeight.
//
// Positions on the area are fractions: x from the left (0) to the right
// edge (1), y upwards from the bottom (0) to the top (1).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// ---- Graphics-area state -----------------------------------------------------

struct GraphicsAreaBlock {
    // 0: the run draws no progress charts and no panel lines (a run without
    // the main window). The run driver sets it with the window.
    int32_t GraphicsInUse = 0;
    // The figure-of-merit charts go to a picture window of their own
    // ("FOMs Statistics") instead of the graphics area; true after the
    // program defaults, cleared by the procedures that draw on the area.
    bool FomChartsInWindow = true;
    // Chart panel that the EDM-cycle chart draws into.
    int32_t EdmPanel = 0;
    // Set by the molecular-replacement routines while their charts exist:
    // a redraw goes on even before the panel store exists.
    int32_t MrChartFlag = 0;
    // Phasing options that choose the chart family: the EDM-cycle charts
    // (EdmChartMode 1) instead of the figure-of-merit scatter (ScatterFomMode 1).
    int32_t EdmChartMode = 0;
    int32_t ScatterFomMode = 0;
    // Two trial panels in ab-initio runs (1) or one.
    int32_t TwoPanelCharts = 0;
    // Background of the charts: PageColour once a chart was created, 0 before.
    int32_t ChartBackground = 0;
    void Reset() { *this = GraphicsAreaBlock{}; }
};
extern GraphicsAreaBlock GraphicsArea;

// The graphics area's size in pixels (the window's, or 1020 x 713).
int32_t GraphicsAreaWidth();
int32_t GraphicsAreaHeight();

// The best-model picture shown beside the charts once it exists.
struct PreviewRecordBlock {
    int32_t PreviewShown = 0;
    std::string FileName = std::string(80, ' ');
    int32_t Width = 0, Height = 0; // pixels
    std::string Caption = std::string(80, ' '); // model caption of a molecular-replacement run
    void Reset() { *this = PreviewRecordBlock{}; }
};
extern PreviewRecordBlock PreviewRecord;

// Geometry and texts of the chart panels, made by LayoutGraphicsArea.
// Rectangles are x1, x2, y1, y2 as fractions of the chart surface.
struct GraphicsLayoutBlock {
    using Rect = std::array<float, 4>;
    std::array<Rect, 3> PanelPlotArea{};  // the axes rectangle
    std::array<Rect, 3> PanelFrame{};     // the rectangle cleared around it
    std::array<int32_t, 3> PanelKind{};   // 1 scatter, 2 histogram, 4 EDM-cycle chart
    std::array<std::string, 3> PanelXTitle, PanelYTitle; // 50 characters
    std::array<std::string, 3> PanelCaption;             // 100 characters, blank for none
    GraphicsLayoutBlock() { Reset(); }
    void Reset();
    // 1-based accessors.
    Rect& PlotArea(int p) { return PanelPlotArea.at(static_cast<std::size_t>(p - 1)); }
    Rect& Frame(int p) { return PanelFrame.at(static_cast<std::size_t>(p - 1)); }
};
extern GraphicsLayoutBlock GraphicsLayout;

// Routines of the run driver that the charts call; installed by it.
struct GraphicsAreaHooksBlock {
    // Puts the closing sentence of the current procedure into MessageText
    // (core/util/Messages.h). Without it the footer shows only its own text.
    void (*SetProcedureOverText)() = nullptr;
    // Draws the EDM-cycle charts (mode 4 both, 2 the one of `panel`).
    void (*PlotEdmCycles)(int32_t& mode, int32_t panel) = nullptr;
    void Reset() { *this = GraphicsAreaHooksBlock{}; }
};
extern GraphicsAreaHooksBlock GraphicsAreaHooks;

// ---- Message panel -----------------------------------------------------------

struct GraphicsMessagesBlock {
    static constexpr int Capacity = 50;
    static constexpr int LineLength = 256;
    int32_t LineCount = 0;
    std::array<std::string, Capacity> Lines;   // 256 characters, blank-padded
    std::array<int32_t, Capacity> LineGroup{}; // 1-5; 0 or less ungrouped
    std::array<int32_t, Capacity> LineSize{};  // text size class 1, 2, 3
    std::array<int32_t, Capacity> LineColour{};
    std::array<int32_t, 5> GroupCount{};       // calls with each group since the reset
    std::array<int32_t, 5> GroupMark{};        // line count at which each group began
    int32_t LastGroup = 0;
    std::string Title = std::string(100, ' ');
    std::string Footer = std::string(100, ' '); // blank: no footer
    std::array<float, 4> TitleStrip{}, FooterStrip{}; // x1, x2, y1, y2
    float LineHeight = 0;  // h, a fraction of the surface height
    float Top = 0;
    float Cursor = 0;
    float BoxWidth = 0.5f; // right edge of the message box
    bool PanelOn = false;
    int32_t FrameGroupThreshold = 4; // groups above it go into chart frame 3
    std::array<int32_t, 4> Snapshot{};
    GraphicsMessagesBlock() { Reset(); }
    void Reset();
    // 1-based accessors.
    std::string& Line(int i) { return Lines.at(static_cast<std::size_t>(i - 1)); }
    int32_t& Group(int i) { return LineGroup.at(static_cast<std::size_t>(i - 1)); }
    int32_t& Size(int i) { return LineSize.at(static_cast<std::size_t>(i - 1)); }
    int32_t& Colour(int i) { return LineColour.at(static_cast<std::size_t>(i - 1)); }
    int32_t& CountOfGroup(int g) { return GroupCount.at(static_cast<std::size_t>(g - 1)); }
};
extern GraphicsMessagesBlock GraphicsMessages;

// The program defaults of the panel: no lines, group counts 0, panel off,
// group threshold 4 (and the charts go to their own window again).
void ResetGraphicsMessages();

// Fills the letter table of the Greek markup (entries 65 'A' .. 124 '|',
// GDK key values; 123 '{' is the Angstrom sign).
void InitGreekCodes();
// Entry of the letter table, 0 outside 65..124.
int32_t GreekCode(int32_t characterCode);

// Converts, in place, the markup <span lang="a">x</span> (the Angstrom
// sign) and <span lang="greek">letters</span> (one Greek letter each) in
// any letter case; other markup stays. Works on the first 256 characters;
// the text keeps its size. `length` = the last non-blank position.
void ConvertGreekMarkup(std::string& text, int& length);

// Fills and outlines the rectangle given in fractions of a W x H surface.
void FillAreaRectangle(int32_t W, int32_t H, float x1, float x2, float y1, float y2, int32_t colour, int32_t fill);

// Stores one progress line in `group` (0 or less: ungrouped) and redraws the
// panel. A blank text stores nothing and only redraws (a positive group
// still counts it); "&" alone stores a blank line. The text is rewritten in
// place with its markup converted. Without the graphics area nothing is
// stored. A line beyond the 50 the panel holds is not stored.
void AddGraphicsMessage(std::string& text, int32_t colour, int32_t size, int32_t group);
// The same for a text the caller does not need back.
void AddGraphicsMessageText(std::string_view text, int32_t colour, int32_t size, int32_t group);

// ---- Figure-of-merit charts --------------------------------------------------

// Panel -1 creates the picture (arg, when positive, becomes the points per
// panel); 0 redraws every shown panel; 1 to 3 draws that panel and marks
// it shown.
void DrawFomStatistics(int32_t panel, int32_t arg);
// Draws panel p's points in its axes rectangle, which the caller has made
// the viewport: kind 1 scatter of filled squares, 2 histogram of the x
// values in 100 bins, 4 the EDM-cycle charts.
void DrawProgressPanel(int32_t p, int32_t kind, std::string_view xTitle, std::string_view yTitle,
                       std::string_view caption, float xTick);
// 1.0 when a label at every integer 1 .. v fits across panel p's axes
// rectangle, else 0.0.
float IntegerTicksFit(float v, int32_t p);
// Places the panels for the current procedure family; `arg` > 0 becomes
// the points per panel.
void LayoutGraphicsArea(int32_t arg);

} // namespace vek
