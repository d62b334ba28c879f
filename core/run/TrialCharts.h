// Layout of the trial charts: up to three panels side by side in the
// graphics area, each with its kind, axis labels, title and extents (as
// fractions of the area).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct ChartPanel {
    int32_t kind = 0;     // 1 curve or scatter plot, 2 histogram, 4 empty frame
    int32_t marker = 0;   // -1 scatter plot, 1 histogram
    std::string xLabel = std::string(50, ' ');
    std::string yLabel = std::string(50, ' ');
    std::string title = std::string(100, ' ');
    float left = 0, right = 0, bottom = 0, top = 0;             // the panel
    float plotLeft = 0, plotRight = 0, plotBottom = 0, plotTop = 0; // its plotting area
};

struct TrialChartLayoutBlock {
    std::array<ChartPanel, 3> Panels; // panel k is Panels[k - 1]
    int32_t PanelsInUse = 0;
    float TextFraction = 0;           // c = 1.5 x text height / area height
    int32_t CurrentPlot = 0;
    float TextHeight = 10.0f;         // metrics of the graphics area (the main window sets them)
    float AreaWidth = 1020.0f, AreaHeight = 713.0f;
    int32_t NcsCopyCount = 1;         // NCS copies of the molecular replacement
    int32_t ModelCount = 1;           // models of the molecular replacement
    ChartPanel& Panel(int k) { return Panels[static_cast<std::size_t>(k - 1)]; }
    void Reset() { *this = TrialChartLayoutBlock{}; }
};
extern TrialChartLayoutBlock TrialChartLayout;

void SetTrialChartPanels(int& plotNumber);

} // namespace vek
