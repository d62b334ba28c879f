#include "core/phasing/DataSectionDisplay.h"

#include <algorithm>
#include <cmath>

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"

namespace vek {

RunDisplayBlock RunDisplay;
RunDisplayHooksBlock RunDisplayHooks;

namespace {

std::string LeftShifted(std::string s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

float DSpacing(float s2) { return s2 > 0.0f ? 0.5f / std::sqrt(s2) : 0.0f; }

} // namespace

void SetGraphicsAreaView(int32_t v) {
    RunDisplay.GraphicsAreaView = v;
    RunDisplay.GraphicsAreaViewComplement = 1 - v;
    if (RunDisplayHooks.ApplyGraphicsAreaView) RunDisplayHooks.ApplyGraphicsAreaView(v, 1 - v);
}

std::vector<std::string> DataSectionLines(const DataSectionFigures& f) {
    std::vector<std::string> out;
    out.push_back(" Observed resolution range: " + FormatF(f.LowResolution, 5, 2) + " -" + FormatF(f.HighResolution, 5, 2) +
                  " &#xC5; .");
    if (f.Extrapolated > 0)
        out.push_back(LeftShifted(FormatI(f.Extrapolated, 6) + " reflections extrapolated up to " +
                                  FormatF(f.ExtrapolationResolution, 5, 2) + " &#xC5; ."));
    const std::string text = " " + LeftShifted(FormatI(f.Reflections, 10)) + " structure factors have been normalised." +
                             " The average thermal factor (through " + "Wilson plot) is " +
                             LeftShifted(FormatF(f.WilsonB, 10, 2));
    const auto stop = text.find("normalised.") + std::string("normalised.").size();
    out.push_back(text.substr(0, stop));
    out.push_back(text.substr(std::min(stop + 1, text.size())));
    if (f.EffectiveSizeClass > 3)
        out.push_back(" Matthews coefficient =" + FormatF(f.MatthewsCoefficient, 5, 2) + ", Solvent fraction =" +
                      FormatF(f.SolventFraction, 5, 2));
    return out;
}

void ShowDataSection() {
    const auto& C = ReflectionCounts;
    if (C.SizeClass <= 3 || C.DerivativeKind != 0) return;
    auto& H = RunDisplayHooks;
    if (H.SetRunDisplayMode) H.SetRunDisplayMode(2);
    SetGraphicsAreaView(1);
    if (H.UpdateTrialProgress) H.UpdateTrialProgress(-1, 0, 0, 0, 0, " ");
    SetRunStatus(-1, " ");
    RefreshPlot();
    PumpGuiEvents();
    RunDisplay.TrialChartState = 0;
    int32_t total = 0;
    for (int32_t b = 0; b < MaxTrialBlocks; ++b) total += SolvePlan.Trials[static_cast<std::size_t>(b)];
    DrawProgressPlot(-1, total);
    RunDisplay.MessagePanelRedraw = 1;

    // The figures of the data.
    DataSectionFigures f;
    const auto& W = Riflessi;
    const int32_t measured = std::min<int32_t>(C.nrefl - C.NAdded, static_cast<int32_t>(W.sinTheta2.size()));
    const int32_t stored = std::min<int32_t>(std::max(C.NStored, C.nrefl), static_cast<int32_t>(W.sinTheta2.size()));
    float lo = 0, hi = 0, hiAll = 0;
    bool any = false;
    for (int32_t i = 1; i <= stored; ++i) {
        const float s2 = W.sinTheta2(static_cast<std::size_t>(i));
        if (s2 <= 0.0f) continue;
        hiAll = std::max(hiAll, s2);
        if (i > measured) continue;
        lo = any ? std::min(lo, s2) : s2;
        hi = std::max(hi, s2);
        any = true;
    }
    f.LowResolution = DSpacing(lo);
    f.HighResolution = DSpacing(hi);
    f.Extrapolated = C.NAdded;
    f.ExtrapolationResolution = DSpacing(hiAll);
    f.Reflections = C.nrefl;
    f.WilsonB = C.WilsonB;
    f.EffectiveSizeClass = SolvePlan.SizeClass;
    f.MatthewsCoefficient = EdmControl.MatthewsVm;
    f.SolventFraction = EdmControl.SolventContent;

    AddGraphicsMessageText("<big><b>Data Section:</b></big>", MessageColours.Word(5), 2, 1);
    for (const auto& line : DataSectionLines(f)) AddGraphicsMessageText(line, -1, 2, 1);
    RefreshPlot();
    PumpGuiEvents();
}

} // namespace vek
