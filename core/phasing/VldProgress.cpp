// Progress display of the phasing procedures.
#include "core/phasing/VldProgress.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/VldProcedure.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

PanelIndentBlock PanelIndent;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

bool ValidGroup(int32_t g) { return g >= 1 && g <= 5; }

} // namespace

void RecordTrialFomAndPlot() {
    const auto& C = VldControl;
    auto& t = RfacMatrix.TrialChartTable;
    const int32_t trial = C.CurrentTrial;
    if (t.allocated() && trial >= 1 && U(trial) <= t.extent(2) && t.extent(1) >= 3 && t.extent(3) >= 1)
        t(3, U(trial), 1) = C.FinalFom2;
    if ((C.Trials > 1 || PanelIndent.CompactRunWindow != 0) && C.WorkingSizeClass > 3) {
        int32_t arg = 1;
        DrawProgressPlot(3, arg);
        PanelIndent.ProgressGroup = 3;
    }
}

void PlotRelaxEdmCycles(int32_t n) {
    if (n <= 0 || ReflectionCounts.SizeClass <= 3) return;
    PanelIndent.EdmPlotSwitch = 2;
    if (GraphicsAreaHooks.PlotEdmCycles == nullptr) return;
    auto plot = [](int32_t mode) { GraphicsAreaHooks.PlotEdmCycles(mode, GraphicsArea.EdmPanel); };
    if (n == 1) {
        plot(2);
    } else {
        plot(3);
        plot(4);
    }
}

void AddIndentedGraphicsMessage(const std::string& text, int32_t colour, int32_t& group) {
    auto& P = PanelIndent;
    auto& M = GraphicsMessages;
    if (RunFlags.GuiUp <= 0 || !ValidGroup(group)) return;
    const int32_t g = group;
    int32_t& count = M.CountOfGroup(g);
    if (count > 0 && g == 3) {
        --count;
        --P.Level;
    } else if (count > 0) {
        if (P.Saved(g) > 0) P.Level = P.Saved(g);
        else P.Saved(g) = P.Level;
    } else {
        P.Saved(g) = P.Level;
    }
    if (text.find_first_not_of(' ') == std::string::npos) return;
    std::string line = text;
    CollapseBlanks(line);
    AddGraphicsMessage(line, colour, 2, group);
}

void CloseGraphicsMessageLevel() {
    auto& P = PanelIndent;
    if (GraphicsArea.GraphicsInUse == 0 || P.CompactRunWindow == 0) return;
    --P.Level;
    if (ValidGroup(P.ProgressGroup)) --GraphicsMessages.CountOfGroup(P.ProgressGroup);
    AddGraphicsMessageText("  ", 0, 2, P.ProgressGroup);
}

} // namespace vek
