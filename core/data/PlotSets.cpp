// Progress-chart curves and the thermal-ellipsoid plot arrays.
#include "core/data/PlotSets.h"

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"

namespace vek {

PlotPanelsBlock PlotPanels;
PlotCurvesSet PlotCurves;
PlotterCountsBlock PlotterCounts;
PlotterSet Plotter;

void AllocPlotCurves(int32_t mode, int32_t n, int32_t option) {
    PlotCurvesSet& c = PlotCurves;
    PlotPanelsBlock& p = PlotPanels;
    if (mode == 1) {
        if (c.PlotSeriesA.allocated()) return;
        p.PlotPointCount = n;
        int32_t factor = 1;
        int32_t flag = 0;
        if (ImportState.MrMode >= 1) {
            p.PlotPanelCount = 3;
            factor = 2;
            p.PlotPanelWidth = p.GraphicsAreaWidth;
            p.PlotPanelHeight = p.GraphicsAreaHeight;
        } else if (ReflectionCounts.RadiationKind >= 1) {
            p.PlotPanelCount = 3;
            p.PlotPanelWidth = p.GraphicsAreaWidth;
            p.PlotPanelHeight = p.GraphicsAreaHeight;
        } else {
            p.PlotPanelCount = option == 1 ? 2 : 1;
            if (p.DisplayMode != 0) {
                p.PlotPanelWidth = p.GraphicsAreaWidth;
                p.PlotPanelHeight = p.GraphicsAreaHeight;
            } else if (option == 1) {
                p.PlotPanelWidth = 300;
                p.PlotPanelHeight = 300;
            } else {
                p.PlotPanelWidth = 400;
                p.PlotPanelHeight = 280;
            }
            flag = 1;
        }
        p.PanelFlags.fill(flag);
        const int64_t m = static_cast<int64_t>(factor) * n;
        const int64_t panels = p.PlotPanelCount;
        if (!c.PlotSeriesA.allocated() && c.PlotSeriesA.Allocate(m, panels, 0.0f) != 0) return;
        if (!c.PlotSeriesB.allocated() && c.PlotSeriesB.Allocate(m, panels, 0.0f) != 0) return;
        if (!c.PlotSeriesC.allocated() && c.PlotSeriesC.Allocate(m, panels, 0.0f) != 0) return;
        if (!c.PlotPanelFrame.allocated() && c.PlotPanelFrame.Allocate(4, panels, 0.0f) == 0)
            for (std::size_t k = 1; k <= c.PlotPanelFrame.cols(); ++k) {
                c.PlotPanelFrame(2, k) = 1.0f;
                c.PlotPanelFrame(4, k) = 1.0f;
            }
        if (!c.PlotPanelCounter.allocated()) (void)c.PlotPanelCounter.Allocate(panels, 0);
        p.PanelValues.fill(0.0f);
        return;
    }
    if (!c.PlotSeriesA.allocated()) return;
    // Failures are not reported: the curves only serve the charts.
    if (c.PlotSeriesA.Release() != 0) return;
    if (c.PlotSeriesB.allocated() && c.PlotSeriesB.Release() != 0) return;
    if (c.PlotSeriesC.allocated() && c.PlotSeriesC.Release() != 0) return;
    if (c.PlotPanelFrame.allocated() && c.PlotPanelFrame.Release() != 0) return;
    if (c.PlotPanelCounter.allocated()) (void)c.PlotPanelCounter.Release();
}

void AllocPlotter(int32_t mode, int32_t style) {
    PlotterSet& p = Plotter;
    const int64_t atoms = PlotterCounts.PlotterAtomCount;
    const int64_t bonds = PlotterCounts.PlotterBondCount;
    const int64_t div = PlotterCounts.PlotterBondDivisions;
    if (mode == 1) {
        int64_t st = 0;
        auto a1 = [&](auto& x, int64_t n) {
            if (!x.allocated()) st += x.Allocate(n);
        };
        auto a2 = [&](auto& x, int64_t r, int64_t c) {
            if (!x.allocated()) st += x.Allocate(r, c);
        };
        auto a3 = [&](auto& x, int64_t r, int64_t c, int64_t d) {
            if (!x.allocated()) st += x.Allocate(r, c, d);
        };
        a1(p.PlWorkList, 10000);
        a1(p.PlLabel, atoms);
        a1(p.PlColumn3, atoms);
        a2(p.PlColumn4, 5, atoms);
        a1(p.PlColumn5, atoms);
        a2(p.PlColumn6, 6, atoms);
        a2(p.PlColumn7, 5, atoms);
        a1(p.PlColumn8, atoms);
        a2(p.PlColumn9, 6, atoms);
        a2(p.PlColumn10, 19, atoms);
        a2(p.PlColumn11, 2, bonds);
        a3(p.PlColumn12, 4, div, bonds);
        a3(p.PlColumn13, 4, div, bonds);
        if (style == 3) a3(p.PlColumn14, 8, 3, atoms);
        if (st != 0) ReportAllocationFailure("Plotter Allocation error", MessageUnit::StandardError);
        return;
    }
    if (!p.PlColumn4.allocated()) return;
    PlotterCounts.PlotterAtomCount = 0;
    int failed = 0;
    auto rel = [&](auto& x) {
        if (x.allocated()) failed |= x.Release();
    };
    rel(p.PlWorkList);
    rel(p.PlLabel);
    rel(p.PlColumn3);
    rel(p.PlColumn4);
    rel(p.PlColumn5);
    rel(p.PlColumn6);
    rel(p.PlColumn7);
    rel(p.PlColumn8);
    rel(p.PlColumn9);
    rel(p.PlColumn10);
    rel(p.PlColumn11);
    rel(p.PlColumn12);
    rel(p.PlColumn13);
    rel(p.PlColumn14);
    if (failed != 0) ReportAllocationFailure("Plotter DeAllocation Error", MessageUnit::StandardOutput);
}

} // namespace vek
