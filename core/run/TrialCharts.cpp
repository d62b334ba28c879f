// Layout of the trial charts.
#include "core/run/TrialCharts.h"

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunState.h"
#include "core/util/Text.h"

namespace vek {

TrialChartLayoutBlock TrialChartLayout;

namespace {
// A marker of 0 leaves the panel's marker as it was: only scatter plots
// and histograms set one.
void Labels(ChartPanel& p, int kind, int marker, std::string_view x, std::string_view y, std::string_view title) {
    p.kind = kind;
    if (marker != 0) p.marker = marker;
    p.xLabel = Padded(x, 50);
    p.yLabel = Padded(y, 50);
    p.title = Padded(title, 100);
}

// Column k of n equal columns between c and 1 - c, counted from the right.
void Column(ChartPanel& p, int fromRight, int n, float c) {
    const float w = (1.0f - 2.0f * c) / static_cast<float>(n);
    p.left = c + static_cast<float>(n - fromRight) * w;
    p.right = fromRight == 1 ? 1.0f - c : p.left + w;
    p.plotLeft = p.left + 1.75f * c;
    p.plotRight = p.right - 1.25f * c;
    p.plotTop = 1.0f - c;
}

void Columns(int n, float c) {
    for (int k = 1; k <= n; ++k) Column(TrialChartLayout.Panel(k), k, n, c);
}
} // namespace

void SetTrialChartPanels(int& plotNumber) {
    auto& L = TrialChartLayout;
    if (plotNumber > 0) L.CurrentPlot = plotNumber;
    const float c = 1.5f * L.TextHeight / L.AreaHeight;
    L.TextFraction = c;
    const auto& E = ProjectExtras;

    if (ImportState.MrMode >= 1) {
        Labels(L.Panel(1), 1, 0, "Trials", "Rfom", "Rotational FOM, in green after clustering");
        Labels(L.Panel(2), 1, 0, "Trials", "Tfom", "Translational FOM, in green after optimization");
        Labels(L.Panel(3), 1, 0, "Solutions", "Nfom", "NCS FOM, in green after optimization");
        if (L.NcsCopyCount == 1 || L.ModelCount > 1) {
            Columns(2, c);
            L.PanelsInUse = 2;
        } else {
            Columns(3, c);
            L.PanelsInUse = 3;
        }
        for (auto& p : L.Panels) {
            p.bottom = 0.5f;
            p.top = 1.0f;
            p.plotBottom = 0.65f;
            p.plotTop = 1.0f - c;
        }
        return;
    }
    if (ReflectionCounts.DerivativeKind < 1) {
        if (E.RunSwitch3 == 0 || E.RunSwitch4 != 0) {
            const bool gui = RunDriver.MenuRunState > 0;
            if (gui) {
                Columns(3, c);
            } else if (E.RunSwitch1 == 1) {
                for (int k = 1; k <= 2; ++k) {
                    auto& p = L.Panel(k);
                    p.bottom = 0.0f;
                    p.top = 1.0f;
                    p.plotBottom = 0.15f;
                    p.plotTop = 0.9f;
                }
                L.Panel(1).left = 0.5f, L.Panel(1).right = 1.0f, L.Panel(1).plotLeft = 0.65f, L.Panel(1).plotRight = 0.92f;
                L.Panel(2).left = 0.0f, L.Panel(2).right = 0.5f, L.Panel(2).plotLeft = 0.15f, L.Panel(2).plotRight = 0.42f;
            } else {
                auto& p = L.Panel(1);
                p.left = 0.0f, p.right = 1.0f, p.bottom = 0.0f, p.top = 1.0f;
                p.plotLeft = 0.15f, p.plotRight = 0.92f, p.plotBottom = 0.15f, p.plotTop = 0.9f;
            }
            const char* scatterTitle = "Final FOM vs R% scatter plot";
            // Panel 1.
            if ((E.RunSwitch4 != 0 && RunDriver.MenuRunState == 0) || (E.RunSwitch2 != 0 && ReflectionCounts.SizeClass <= 3)) {
                Labels(L.Panel(1), 1, -1, "R%", "Fom", scatterTitle);
                L.PanelsInUse = 1;
            } else if (E.RunSwitch1 == 1) {
                Labels(L.Panel(1), 2, 1, "eFOM", "n", "Early FOM histogram");
                L.PanelsInUse = 2;
            } else {
                Labels(L.Panel(1), 2, 1, "Final FOM", "n", "Final FOM histogram");
                L.PanelsInUse = 1;
            }
            // Panel 2, whatever panel 1 became: with the second switch the
            // scatter plot may still take panel 1 over.
            if ((RunDriver.ProgressPlotMode == 0 || E.RunSwitch4 != 0) &&
                (E.RunSwitch4 != 0 || ReflectionCounts.SizeClass > 3)) {
                if (E.RunSwitch4 != 0) Labels(L.Panel(2), 1, -1, "R%", "Fom", scatterTitle);
                else Labels(L.Panel(2), 2, 1, "Final FOM", "n", "Final FOM histogram");
            } else if (E.RunSwitch2 == 0) {
                Labels(L.Panel(2), 1, -1, "R%", "Fom", scatterTitle);
            } else {
                Labels(L.Panel(1), 1, -1, "R%", "Fom", scatterTitle);
                L.PanelsInUse = 1;
            }
            if (gui) {
                L.Panel(1).title = std::string(100, ' ');
                L.Panel(2).title = std::string(100, ' ');
            }
        } else {
            for (int k = 1; k <= 2; ++k) {
                Labels(L.Panel(k), 4, 0, "", "", "");
                Column(L.Panel(k), 1, 2, c);
            }
        }
        return;
    }
    // Substructure run.
    Columns(3, c);
    Labels(L.Panel(1), 2, 1, "eFOM", "n", "");
    Labels(L.Panel(2), 1, -1, "R%", "f FOM", "");
    Labels(L.Panel(3), 2, -1, "R% / f FOM", "n", "");
    L.PanelsInUse = 3;
}

} // namespace vek
