// The core's two-dimensional chart layer: one chart state for the run,
// two drawing surfaces (0 the graphics area, 1 the chart surface), a
// viewport on the current surface, a world window mapped onto it, axes with
// ticks and numeric labels, and chart records whose series grow point by
// point while a procedure runs.
//
// Everything is drawn through the plotting routines of core/util/Plotting.h
// and so through the drawing gateway: without a window
// (RunFlags.GraphicsWanted 0) every drawing routine returns at once, while
// the chart records and series still keep their data.
//
// Device units are pixels of the current surface (x to the right, y down);
// world units are the caller's (y up). A world point maps to
// (NINT(ScaleX x + OffsetX), NINT(ScaleY y + OffsetY)), NINT rounding halves
// away from zero. Fractions of a surface run from 0 (left, bottom) to 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// ---- Chart state, surfaces and window services ----------------------------

struct ChartStateBlock {
    int32_t ChartSurface = 0;    // current surface (geometry slot)
    bool ChartPageMode = false;  // chart window opened through the chart-window service
    // Per surface (index 0 and 1).
    std::array<float, 2> SurfaceWidth{}, SurfaceHeight{};
    std::array<float, 2> ViewportLeft{}, ViewportBottom{}, ViewportWidth{}, ViewportHeight{};
    std::array<float, 2> ScaleX{}, ScaleY{}, OffsetX{}, OffsetY{};
    float WorldX1 = 0, WorldX2 = 0, WorldY1 = 0, WorldY2 = 0; // one for all surfaces
    int32_t ChartColour = 0;
    int32_t FillColour = 0;       // -1: rectangles are not filled
    int32_t BackgroundColour = 0;
    int32_t LineStyle = 1;        // 1 solid, 2 dotted, 3 thick
    int32_t MarkerSize = 0;       // half-size of markers in pixels
    // Set by the GUI side while the chart window is the drawing target,
    // cleared when it closes (and by CloseChartPage).
    int32_t ChartWindowOpen = 0;
    // Character height of the plot font in pixels; the main window sets it
    // when it opens.
    float CharHeight = 10.0f;
    std::size_t Slot() const { return ChartSurface == 1 ? 1 : 0; }
    void Reset() { *this = ChartStateBlock{}; }
};
extern ChartStateBlock ChartState;

// The picture-window and chart-window services of the main window. The GUI
// side installs them; without them (batch runs, core tests) window kinds
// are not sent anywhere. Kinds: 1 open (width, height, title), 2 open the
// viewer, 3 draw on the graphics area, 4 draw on the window, 5 close.
// Texts are NUL-terminated.
struct ChartWindowHooksBlock {
    int32_t (*ImageWindowService)(int32_t kind, int32_t& width, int32_t& height, const char* text) = nullptr;
    int32_t (*ChartWindowService)(int32_t kind, int32_t width, int32_t height, const char* text) = nullptr;
    void Reset() { *this = ChartWindowHooksBlock{}; }
};
extern ChartWindowHooksBlock ChartWindowHooks;

// A call of the picture-window service (nothing without a window or a
// service); the title is passed trimmed.
void ShowImageWindow(int32_t kind, int32_t width = 0, int32_t height = 0, std::string_view title = " ");

// Colour indices of MessageColours used by the layer.
int32_t PlotColour();   // word 1
int32_t SeriesColour(); // word 13
int32_t PageColour();   // word 16

// NINT: nearest integer, halves away from zero.
int32_t NearestInt(float v);

// Surfaces and pages.
void OpenChartPage(int32_t width, int32_t height, std::string_view title, std::optional<int32_t> pageMode = {});
void CloseChartPage();
void SelectChartSurface(int32_t surface);
void SetChartSurfaceSize(int32_t surface, int32_t width, int32_t height);
void SetViewport(float x1, float x2, float y1, float y2);
void SetWorldWindow(float x1, float x2, float y1, float y2);
void ClearChartPage(int32_t colour);
void FillChartSurface();
void ClearViewport(float x1, float x2, float y1, float y2);

// Colours, styles and markers.
void SetChartColour(int32_t colour);
void SetFillMode(int32_t flag);
void SetLineStyle(int32_t style);
void SetMarkerSize(int32_t size);

// World drawing.
int32_t WorldToPixelX(float x);
int32_t WorldToPixelY(float y);
void DrawWorldLine(float x1, float y1, float x2, float y2);
void DrawWorldRectangle(float x1, float x2, float y1, float y2);
// Open polyline through the n world points in ChartColour.
void DrawWorldPolyline(const float* xs, const float* ys, int n);
void DrawWorldVerticalLine(float x);
void DrawWorldText(float x, float y, float justification, std::string_view text, int32_t size);
// Text beside the viewport: side "L", "R", "B" or "T" (the first of these
// letters found, in that order), displacement in character heights,
// position along the side as a fraction, justification as a fraction of
// the text width.
void PlaceChartText(std::string_view side, float displacement, float position, float justification,
                    std::string_view text, int32_t size, std::optional<int32_t> rotate = {});
// Marker codes: 0 "x", 1 "+", 2 circle, 3 filled circle, 4 square,
// 5 filled square, others the character of that code.
void DrawMarkers(const float* xs, const float* ys, int n, int32_t code);
void DrawMarkerAt(float x, float y, int32_t code);
// Open polyline through points 1..count of the pixel lists (sent in pieces
// of at most the gateway's point count, each piece starting where the last
// one ended).
void DrawPolylinePoints(int32_t first, int32_t count, int32_t colour, const int32_t* xs, const int32_t* ys);

// ---- Axes ----------------------------------------------------------------

struct TickChoice {
    float interval = 0;
    int32_t subdivisions = 2;
};
// 2, 5 or 10 times a power of ten at or above |x|, with the sign of x.
TickChoice ChooseTickInterval(float x);
// First and last integers i with low <= i step <= high.
void TickIndexRange(float low, float high, float step, int32_t& first, int32_t& last);
// mantissa x 10^power as a short text: form 0 automatic, 1 decimal, 2 power
// of ten; "*" when longer than `capacity`.
void FormatTickNumber(int64_t mantissa, int32_t power, int32_t form, std::string& text, int& length,
                      int capacity = 20);
// Frame, ticks, grid and numeric labels in the current world window
// (option letters A, B, G, I, L, T, S, Z per axis; ticks 0 = automatic).
void DrawChartAxes(std::string_view xOptions, float xTick, int32_t xSubdivisions, std::string_view yOptions,
                   float yTick, int32_t ySubdivisions);
// The same box for charts drawn by hand: the automatic y tick is chosen
// from 5 % of the window; when `labels` is not empty the x labels are
// those texts (label i at i times the x tick); a negative y tick is limits
// mode: the y axis is ticked and labelled at WorldY1 only when the tick
// rounds to 1, else at WorldY1 and WorldY2, without minor ticks or grid.
void DrawAxisFrame(std::string_view xOptions, float xTick, int32_t xSubdivisions, std::string_view yOptions,
                   float yTick, int32_t ySubdivisions, std::span<const std::string> labels = {});

// ---- Histograms -------------------------------------------------------------

// Counts the values into counts.size() equal bins from low to high: bin k
// (1-based) takes low + (k - 1) w <= v < low + k w; values outside are not
// counted.
void CountInBins(std::span<int32_t> counts, std::span<const float> values, float low, float high);
// Bars of the non-empty bins of the values, in world units of the current
// viewport (y = counts). keepWindow: the bins span the current world
// window; otherwise they span the smallest value to 1.01 x the largest and
// the world window is set to them and to 0 .. the largest count. With
// `cluster` and more than three non-empty bins the bins are grouped by the
// installed clustering routine and the bars of cluster 1 take `highlight`;
// every other bar takes `base`.
void DrawClusterHistogram(std::span<const float> values, int32_t bins, bool keepWindow, bool cluster,
                          int32_t highlight, int32_t base, int32_t printFlag);
// The same bars without clustering, in the current chart and fill colours.
void DrawHistogram(std::span<const float> values, int32_t bins, bool keepWindow);
// Hierarchical clustering of n points (x, y) with the distance parameter;
// cluster numbers (1-based) go to `clusters`, their count to `count`.
struct HistogramHooksBlock {
    void (*Joiner)(std::span<const float> x, std::span<const float> y, double parameter,
                   std::span<int32_t> clusters, int32_t& count, int32_t printFlag) = nullptr;
    void Reset() { *this = HistogramHooksBlock{}; }
};
extern HistogramHooksBlock HistogramHooks;

// ---- Chart records and series --------------------------------------------

struct ChartPoint {
    float x = 0, y = 0;
};

struct ChartNote {
    std::string text = std::string(100, ' ');
    char side = 'B';
    float displacement = 0, position = 0, justification = 0;
};

// Axes, titles and drawing options of one chart.
struct ChartAxesRecord {
    std::string xTitle = std::string(30, ' ');
    std::string yTitle = std::string(30, ' ');
    int32_t colour = 0;
    int32_t xScaleLimit = -1;
    float yWindowLow = 0, yWindowHigh = 0; // y range of the last drawing, or the zoom window
    bool zoomed = false;
    bool yCapOn = false;
    float yCap = 0;
    int32_t noteCount = 0;
    std::array<ChartNote, 2> notes;
    float xMargin = 0;
    float yMargin = 0.05f;
    std::string axisOptions = std::string(6, ' ');
};

// One growing list of points. points.size() is the capacity; point i
// (1-based) is points[i - 1].
struct ChartSeriesRecord {
    std::vector<ChartPoint> points;
    int32_t count = 0;
    int32_t growthStep = 0;
    bool lines = false, markers = false;
    int32_t lineColour = 0, markerColour = 0;
    int32_t firstVisible = 0, lastVisible = 0;
    const ChartPoint& Point(int i) const { return points[static_cast<std::size_t>(i - 1)]; }
};

void InitChart(ChartAxesRecord& chart);
struct CurveAttributes {
    std::optional<std::string_view> xTitle = {}, yTitle = {};
    std::optional<int32_t> colour = {};
    std::optional<float> xScaleLimit = {}, xMargin = {}, yMargin = {};
    std::optional<std::string_view> axisOptions = {};
    std::optional<bool> yCapOn = {};
    std::optional<float> yCap = {};
};
void SetCurveAttributes(ChartAxesRecord& chart, const CurveAttributes& a);
void AddChartNote(ChartAxesRecord& chart, std::string_view text, std::string_view side, float displacement,
                  float position, float justification);
void ZoomChart(ChartAxesRecord& chart, int32_t step, float factor);

void InitSeries(ChartSeriesRecord& series, int32_t capacity);
void ResetSeries(ChartSeriesRecord& series);
struct SeriesAttributes {
    std::optional<bool> lines = {}, markers = {};
    std::optional<int32_t> lineColour = {}, markerColour = {}, firstVisible = {};
};
void SetSeriesAttributes(ChartSeriesRecord& series, const SeriesAttributes& a);
void AppendChartPoint(ChartSeriesRecord& series, float x, float y);
// Point list resizing: n 0 frees; the same length keeps the list; keep
// copies the first min(old, n) points.
void ResizePointArray(std::vector<ChartPoint>& points, int32_t n, bool keep = true);
void SelectVisiblePoints(std::span<ChartSeriesRecord> list, float low, float high);
void DrawSeries(const ChartSeriesRecord& series, float xFactor);
// The whole chart into the current viewport: data ranges, world window,
// axes, titles, every series and the notes. Nothing at all when no series
// has a visible point.
void DrawAxesBox(ChartAxesRecord& chart, std::span<ChartSeriesRecord> list);

} // namespace vek
