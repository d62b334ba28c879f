// The run display of a large ab-initio structure: the main window put into
// its run display, the run status and trial progress reset, and a short
// "Data Section" summary of the diffraction data in the message panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// The pair of graphics-area display toggles (the view and its complement)
// and the chart-layer switches the data section sets.
struct RunDisplayBlock {
    int32_t GraphicsAreaView = 0;
    int32_t GraphicsAreaViewComplement = 1;
    int32_t TrialChartState = 0;
    int32_t MessagePanelRedraw = 0;
    void Reset() { *this = RunDisplayBlock{}; }
};
extern RunDisplayBlock RunDisplay;

// What lives with the run driver and the main window; unset entries do
// nothing (batch runs).
struct RunDisplayHooksBlock {
    // The run display mode of the program (2: the run panel, menus reduced).
    std::function<void(int32_t mode)> SetRunDisplayMode;
    // Applies the toggles to the main window when it is up.
    std::function<void(int32_t view, int32_t complement)> ApplyGraphicsAreaView;
    // The trial progress list: first counter, four more, the caption.
    std::function<void(int32_t k, int32_t a, int32_t b, int32_t c, int32_t d, std::string_view text)> UpdateTrialProgress;
    void Reset() { *this = RunDisplayHooksBlock{}; }
};
extern RunDisplayHooksBlock RunDisplayHooks;

// Sets the toggles to v and 1 - v and applies them to the main window.
void SetGraphicsAreaView(int32_t v);

// The figures of the summary.
struct DataSectionFigures {
    float LowResolution = 0, HighResolution = 0;  // d-spacings (Å)
    int32_t Extrapolated = 0;
    float ExtrapolationResolution = 0;
    int32_t Reflections = 0;
    float WilsonB = 0;
    int32_t EffectiveSizeClass = 0;
    float MatthewsCoefficient = 0, SolventFraction = 0;
};
// The lines of the summary after its heading, in panel order.
std::vector<std::string> DataSectionLines(const DataSectionFigures& f);

// Does nothing for size classes up to 3 or outside ab-initio runs.
void ShowDataSection();

} // namespace vek
