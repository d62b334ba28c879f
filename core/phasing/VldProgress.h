// The run-progress display of the phasing procedures: a trial's figure of
// merit into the trial table with its progress chart, the EDM-cycle plots
// of RELAX, and message-panel lines indented by message group.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// The indentation of the message panel's progress lines: the current
// level, the level remembered for each message group (1..5) and the group
// of the current progress block. The compact run-window switch is the GUI's
// (1 while the run shows its compact window).
struct PanelIndentBlock {
    int32_t Level = 0;
    std::array<int32_t, 5> SavedLevel{};
    int32_t ProgressGroup = 0;
    int32_t CompactRunWindow = 0;
    int32_t EdmPlotSwitch = 0; // 2 once RELAX asked for its EDM-cycle plots
    int32_t& Saved(int32_t g) { return SavedLevel.at(static_cast<std::size_t>(g - 1)); }
    void Reset() { *this = PanelIndentBlock{}; }
};
extern PanelIndentBlock PanelIndent;

// FinalFom2 of the current trial into the trial table (entry 3, block 1);
// with several trials planned, or the compact window, and a working size
// class above 3, progress chart 3 is drawn and group 3 becomes the
// progress group.
void RecordTrialFomAndPlot();
// The EDM-cycle plots of RELAX: none for n <= 0 or a structure size class
// up to 3; plot 2 for n = 1, plots 3 and 4 otherwise.
void PlotRelaxEdmCycles(int32_t n);
// A message-panel line in group g (1..5) with the indentation bookkeeping
// of its group; a blank text keeps the bookkeeping and adds no line.
// Nothing without the GUI's message panel.
void AddIndentedGraphicsMessage(const std::string& text, int32_t colour, int32_t& group);
// With the graphics area in the compact window: one level closed in the
// progress group, marked by a line of two blanks.
void CloseGraphicsMessageLevel();

} // namespace vek
