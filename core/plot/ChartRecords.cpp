// Chart records, growing series and the drawing of a whole chart.
#include "core/plot/Charts.h"

#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

void InitChart(ChartAxesRecord& chart) {
    chart.xTitle = Padded("X", 30);
    chart.yTitle = Padded("Y", 30);
    chart.colour = PlotColour();
    chart.xScaleLimit = -1;
    chart.zoomed = false;
    chart.yCapOn = false;
    chart.yCap = 0;
    chart.noteCount = 0;
    chart.xMargin = 0;
    chart.yMargin = 0.05f;
    chart.axisOptions = Padded("ABLTS", 6);
}

void SetCurveAttributes(ChartAxesRecord& chart, const CurveAttributes& a) {
    if (a.xTitle) chart.xTitle = Padded(*a.xTitle, 30);
    if (a.yTitle) chart.yTitle = Padded(*a.yTitle, 30);
    if (a.colour) chart.colour = *a.colour;
    if (a.xScaleLimit) chart.xScaleLimit = static_cast<int32_t>(*a.xScaleLimit);
    if (a.xMargin) chart.xMargin = *a.xMargin;
    if (a.yMargin) chart.yMargin = *a.yMargin;
    if (a.axisOptions) chart.axisOptions = Padded(*a.axisOptions, 6);
    if (a.yCapOn) chart.yCapOn = *a.yCapOn;
    if (a.yCap) chart.yCap = *a.yCap;
}

void AddChartNote(ChartAxesRecord& chart, std::string_view text, std::string_view side, float displacement,
                  float position, float justification) {
    if (chart.noteCount >= 2) return;
    ChartNote& n = chart.notes[static_cast<std::size_t>(chart.noteCount)];
    n.text = Padded(text, 100);
    n.side = side.empty() ? ' ' : side.front();
    n.displacement = displacement;
    n.position = position;
    n.justification = justification;
    ++chart.noteCount;
}

void ZoomChart(ChartAxesRecord& chart, int32_t step, float factor) {
    if (step == 0) {
        chart.zoomed = false;
        return;
    }
    chart.zoomed = true;
    const float range = chart.yWindowHigh - chart.yWindowLow;
    if (range > 0.1f) chart.yWindowHigh -= static_cast<float>(step) * factor * range;
}

void ResizePointArray(std::vector<ChartPoint>& points, int32_t n, bool keep) {
    if (n <= 0) {
        std::vector<ChartPoint>().swap(points);
        return;
    }
    const auto size = static_cast<std::size_t>(n);
    if (!points.empty() && points.size() == size) return;
    if (keep) points.resize(size);
    else points.assign(size, ChartPoint{});
}

void InitSeries(ChartSeriesRecord& series, int32_t capacity) {
    series = ChartSeriesRecord{};
    ResizePointArray(series.points, capacity, false);
    series.lines = true;
    series.markers = false;
    series.lineColour = series.markerColour = PlotColour();
    series.firstVisible = 1;
    series.count = 0;
    series.growthStep = std::max(capacity, 0);
}

void ResetSeries(ChartSeriesRecord& series) {
    InitSeries(series, 0);
    series.growthStep = 0;
}

void SetSeriesAttributes(ChartSeriesRecord& series, const SeriesAttributes& a) {
    if (a.lines) series.lines = *a.lines;
    if (a.markers) series.markers = *a.markers;
    if (a.lineColour) series.lineColour = *a.lineColour;
    if (a.markerColour) series.markerColour = *a.markerColour;
    if (a.firstVisible) series.firstVisible = *a.firstVisible;
}

void AppendChartPoint(ChartSeriesRecord& series, float x, float y) {
    ++series.count;
    const auto capacity = static_cast<int32_t>(series.points.size());
    if (series.count > capacity) {
        // A series reset without room still grows: one point at a time
        // rather than past the end of its list.
        const int32_t step = std::max(series.growthStep, 1);
        ResizePointArray(series.points, std::max(capacity + step, series.count), true);
    }
    series.points[static_cast<std::size_t>(series.count - 1)] = {x, y};
}

void SelectVisiblePoints(std::span<ChartSeriesRecord> list, float low, float high) {
    for (auto& s : list) {
        if (s.count <= 0) continue;
        s.firstVisible = 1;
        s.lastVisible = 0;
        int32_t first = 0, last = 0;
        for (int32_t i = 1; i <= s.count; ++i) {
            const float y = s.Point(i).y;
            if (y >= low && y <= high) {
                if (first == 0) first = i;
                last = i;
            }
        }
        if (first > 0) {
            s.firstVisible = first;
            s.lastVisible = last;
        }
    }
}

void DrawSeries(const ChartSeriesRecord& series, float xFactor) {
    if (RunFlags.GraphicsWanted == 0 || series.count <= 0) return;
    const int32_t first = std::max(series.firstVisible, 1);
    const int32_t last = std::min(series.lastVisible, series.count);
    if (last < first) return;
    auto& C = ChartState;
    if (last == first) {
        const ChartPoint& p = series.Point(first);
        C.ChartColour = series.markerColour;
        C.MarkerSize = 2;
        DrawMarkerAt(xFactor * p.x, p.y, 3);
        return;
    }
    const auto n = static_cast<std::size_t>(last - first + 1);
    std::vector<float> xs(n), ys(n);
    for (std::size_t k = 0; k < n; ++k) {
        const ChartPoint& p = series.Point(first + static_cast<int32_t>(k));
        xs[k] = xFactor * p.x;
        ys[k] = p.y;
    }
    if (series.lines) {
        C.ChartColour = series.lineColour;
        DrawWorldPolyline(xs.data(), ys.data(), static_cast<int>(n));
    }
    if (series.markers) {
        C.ChartColour = series.markerColour;
        C.MarkerSize = 2;
        DrawMarkers(xs.data(), ys.data(), static_cast<int>(n), 3);
    }
}

void DrawAxesBox(ChartAxesRecord& chart, std::span<ChartSeriesRecord> list) {
    if (RunFlags.GraphicsWanted == 0) return;
    // Visible points.
    if (chart.zoomed) {
        SelectVisiblePoints(list, chart.yWindowLow, chart.yWindowHigh);
    } else {
        for (auto& s : list)
            if (s.count > 0) {
                s.firstVisible = 1;
                s.lastVisible = s.count;
            }
    }
    // Data ranges over the visible series.
    bool any = false;
    float ymax = 0, ymin = 0, xmax = 0, xmin = 0;
    for (const auto& s : list) {
        if (s.count <= 0 || s.lastVisible < s.firstVisible) continue;
        const int32_t last = std::min(s.lastVisible, s.count);
        const int32_t first = std::max(s.firstVisible, 1);
        if (last < first) continue;
        float sy1 = s.Point(first).y, sy2 = sy1, sx1 = s.Point(first).x, sx2 = sx1;
        for (int32_t i = first + 1; i <= last; ++i) {
            const ChartPoint& p = s.Point(i);
            sy1 = std::min(sy1, p.y), sy2 = std::max(sy2, p.y);
            sx1 = std::min(sx1, p.x), sx2 = std::max(sx2, p.x);
        }
        if (chart.yCapOn && chart.yCap > sy1 && chart.yCap < sy2) sy2 = chart.yCap;
        if (!any) {
            ymin = sy1, ymax = sy2, xmin = sx1, xmax = sx2;
            any = true;
        } else {
            ymin = std::min(ymin, sy1), ymax = std::max(ymax, sy2);
            xmin = std::min(xmin, sx1), xmax = std::max(xmax, sx2);
        }
    }
    if (!any) return;
    if (!chart.zoomed) {
        float d = std::fabs(ymax - ymin) > 0.1f ? ymax - ymin : 0.05f;
        d *= chart.yMargin;
        chart.yWindowLow = ymin - d;
        chart.yWindowHigh = ymax + d;
    }
    float r = xmax - xmin, margin = 0;
    if (std::fabs(r) > 0.0001f) {
        margin = chart.xMargin * r;
    } else {
        margin = 0.0005f;
        r = 0.01f;
    }
    float xw1 = xmin - margin, xw2 = xmax + margin;
    // Large x values are shown divided by a power of ten.
    float factor = 1.0f;
    int32_t k = 0;
    if (chart.xScaleLimit > 0 && static_cast<float>(chart.xScaleLimit) < r) {
        k = static_cast<int32_t>(std::log10(r));
        factor = static_cast<float>(std::pow(10.0, -k));
        xw1 *= factor;
        xw2 *= factor;
    }
    auto& C = ChartState;
    C.ChartColour = chart.colour;
    SetWorldWindow(xw1, xw2, chart.yWindowLow, chart.yWindowHigh);
    const std::string options(Trimmed(chart.axisOptions));
    DrawChartAxes(options, 0, 0, options, 0, 0);
    std::string xTitle(Trimmed(chart.xTitle));
    if (factor != 1.0f) xTitle += "/" + std::to_string(static_cast<long long>(std::llround(std::pow(10.0, k))));
    PlaceChartText("B", 2.0f, 0.5f, 0.5f, xTitle, 2);
    PlaceChartText("L", 4.0f, 0.5f, 0.0f, Trimmed(chart.yTitle), 2, 1);
    for (const auto& s : list) DrawSeries(s, factor);
    for (int32_t i = 0; i < std::min(chart.noteCount, 2); ++i) {
        const ChartNote& n = chart.notes[static_cast<std::size_t>(i)];
        PlaceChartText(std::string_view(&n.side, 1), n.displacement, n.position, n.justification, Trimmed(n.text), 2);
    }
}

} // namespace vek
