// The figure-of-merit charts of the graphics area: the layout of up to three
// chart panels in the right half, their drawing from the panel store, the
// picture window that can take them instead, and the best-model preview.
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"

#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

GraphicsLayoutBlock GraphicsLayout;

void GraphicsLayoutBlock::Reset() {
    PanelPlotArea = {};
    PanelFrame = {};
    PanelKind = {};
    for (auto& t : PanelXTitle) t.assign(50, ' ');
    for (auto& t : PanelYTitle) t.assign(50, ' ');
    for (auto& t : PanelCaption) t.assign(100, ' ');
}

namespace {

int32_t AxisColour() { return MessageColours.Word(2); }
int32_t MessageLineColour() { return MessageColours.Word(10); }

bool StoreExists() { return PlotCurves.PlotPanelFrame.allocated() && PlotCurves.PlotPanelCounter.allocated(); }

int32_t PanelsInStore() {
    if (!StoreExists()) return 0;
    return std::min<int32_t>({PlotPanels.PlotPanelCount, 3, static_cast<int32_t>(PlotCurves.PlotPanelFrame.cols())});
}

void SetUpMessagePanel() {
    auto& M = GraphicsMessages;
    const int32_t H = PlotPanels.PlotPanelHeight;
    const float h = H > 0 ? 1.5f * ChartState.CharHeight / static_cast<float>(H) : 0.0f;
    M.LineHeight = h;
    M.Top = M.Cursor = 1.0f;
    M.TitleStrip = {0.0f, 1.0f, 1.0f - h, 1.0f};
    M.FooterStrip = {0.0f, 1.0f, 0.0f, h};
}

// The left half with the message panel.
void DrawMessageHalf() {
    if (GraphicsArea.FomChartsInWindow || !GraphicsMessages.PanelOn) return;
    const int32_t bg = GraphicsArea.ChartBackground;
    FillAreaRectangle(PlotPanels.PlotPanelWidth, PlotPanels.PlotPanelHeight, 0.0f, 0.5f, 0.0f, 1.0f, bg, bg);
    SetViewport(0.0f, 0.5f, 0.0f, 1.0f);
    AddGraphicsMessageText(" ", -1, 2, 0);
}

void DrawPanel(int32_t p) {
    auto& L = GraphicsLayout;
    const int32_t bg = GraphicsArea.ChartBackground;
    const auto& F = L.Frame(p);
    FillAreaRectangle(PlotPanels.PlotPanelWidth, PlotPanels.PlotPanelHeight, F[0], F[1], F[2], F[3], bg, bg);
    const auto& A = L.PlotArea(p);
    SetViewport(A[0], A[1], A[2], A[3]);
    ClearViewport(A[0], A[1], A[2], A[3]);
    const auto i = static_cast<std::size_t>(p - 1);
    DrawProgressPanel(p, L.PanelKind[i], L.PanelXTitle[i], L.PanelYTitle[i], L.PanelCaption[i],
                      PlotPanels.PanelValues[i]);
}

void DrawPreview() {
    const auto& P = PreviewRecord;
    if (P.PreviewShown == 0) return;
    const int32_t W = GraphicsAreaWidth(), H = GraphicsAreaHeight();
    const int32_t A = P.Width, B = P.Height;
    const float c = ChartState.CharHeight;
    std::string caption;
    int32_t x = 0, y = 0, cx = 0;
    if (ImportState.MrMode != 0) {
        caption = std::string(Trimmed(P.Caption));
        const int32_t w = TextWidth(caption, 3);
        x = (W - A) / 2;
        y = static_cast<int32_t>(static_cast<float>((H - B) / 2) - c);
        cx = (W - w) / 2;
    } else {
        caption = "Best model preview";
        const int32_t w = TextWidth(caption, 3);
        x = W / 2 + (W / 2 - A) / 2;
        y = static_cast<int32_t>(static_cast<float>(H / 2 + (H / 2 - B) / 2) - c);
        cx = W / 2 + (W / 2 - w) / 2;
    }
    DrawImage(Trimmed(P.FileName), x, y);
    DrawText(cx, static_cast<int32_t>(static_cast<float>(y) - c), caption, MessageLineColour(), 3);
}

void MarkEdmPanel(int32_t p, bool needScatterOff) {
    if (GraphicsArea.EdmChartMode == 1 && (!needScatterOff || GraphicsArea.ScatterFomMode == 0))
        GraphicsArea.EdmPanel = p;
}

} // namespace

void LayoutGraphicsArea(int32_t arg) {
    auto& P = PlotPanels;
    auto& L = GraphicsLayout;
    if (arg > 0) P.PlotPointCount = arg;
    P.PlotPanelWidth = GraphicsAreaWidth();
    P.PlotPanelHeight = GraphicsAreaHeight();
    const float h = 1.5f * ChartState.CharHeight / static_cast<float>(P.PlotPanelHeight);
    L.Reset();
    struct Texts {
        int32_t kind;
        const char *x, *y, *caption;
    };
    std::vector<Texts> panels;
    if (ImportState.MrMode >= 1) {
        panels = {{1, "Trials", "Rfom", "Rotational FOM, in green after clustering"},
                  {1, "Trials", "Tfom", "Translational FOM, in green after optimization"},
                  {1, "Solutions", "Nfom", "NCS FOM, in green after optimization"}};
    } else if (ReflectionCounts.DerivativeKind >= 1) {
        panels = {{2, "eFOM", "n", "Early FOM histogram"},
                  {1, "R%", "f FOM", "Final FOM vs R% scatter plot"},
                  {2, "R% / f FOM", "n", "R% / f FOM histogram"}};
    } else if (GraphicsArea.EdmChartMode >= 1 && GraphicsArea.ScatterFomMode == 0) {
        panels = {{4, "EDM Cycles", "SaFOM", ""}, {4, "EDM Cycles", "fFOM", ""}};
    } else if (P.PlotPanelCount >= 2 || GraphicsArea.TwoPanelCharts == 1) {
        panels = {{2, "Final FOM", "n", "Final FOM histogram"}, {1, "R%", "Fom", "Final FOM vs R% scatter plot"}};
    } else {
        panels = {{1, "R%", "Fom", "Final FOM vs R% scatter plot"}};
    }
    P.PlotPanelCount = static_cast<int32_t>(panels.size());
    // The panels share the right half between the title and footer strips,
    // one band each from the top; the axes leave room for the numbers and
    // titles below and left of them and for the caption above.
    const float top = 1.0f - h, bottom = h;
    const float band = (top - bottom) / static_cast<float>(panels.size());
    for (std::size_t k = 0; k < panels.size(); ++k) {
        const float y2 = top - static_cast<float>(k) * band, y1 = y2 - band;
        L.PanelFrame[k] = {0.5f, 1.0f, y1, y2};
        L.PanelPlotArea[k] = {0.65f, 1.0f - h, y1 + 3.0f * h, y2 - 1.5f * h};
        L.PanelKind[k] = panels[k].kind;
        L.PanelXTitle[k] = Padded(panels[k].x, 50);
        L.PanelYTitle[k] = Padded(panels[k].y, 50);
        L.PanelCaption[k] = Padded(panels[k].caption, 100);
    }
    // Frames of the panels a family does not use: the right half in
    // thirds, so that the lines of the message panel's frame group always
    // have a place.
    const float third = (top - bottom) / 3.0f;
    for (std::size_t k = panels.size(); k < 3; ++k) {
        const float y2 = top - static_cast<float>(k) * third;
        L.PanelFrame[k] = {0.5f, 1.0f, y2 - third, y2};
    }
}

void DrawProgressPanel(int32_t p, int32_t kind, std::string_view xTitle, std::string_view yTitle,
                       std::string_view caption, float xTick) {
    if (kind == 4) {
        int32_t mode = 4;
        if (GraphicsAreaHooks.PlotEdmCycles != nullptr) GraphicsAreaHooks.PlotEdmCycles(mode, GraphicsArea.EdmPanel);
    } else if (p >= 1 && p <= PanelsInStore()) {
        const auto& C = PlotCurves;
        const auto col = static_cast<std::size_t>(p);
        float x1 = C.PlotPanelFrame(1, col), x2 = C.PlotPanelFrame(2, col);
        float y1 = C.PlotPanelFrame(3, col), y2 = C.PlotPanelFrame(4, col);
        const int32_t n = std::clamp<int32_t>(C.PlotPanelCounter(col), 0, static_cast<int32_t>(C.PlotSeriesA.rows()));
        std::vector<float> xs(static_cast<std::size_t>(n));
        for (int32_t i = 1; i <= n; ++i) xs[static_cast<std::size_t>(i - 1)] = C.PlotSeriesA(static_cast<std::size_t>(i), col);
        if (kind == 2) {
            y1 = 0.0f;
            y2 = 1.0f;
            if (n > 0) {
                std::vector<int32_t> counts(100);
                CountInBins(counts, xs, x1, x2);
                // All values outside the window: keep a window with height.
                y2 = static_cast<float>(std::max(*std::max_element(counts.begin(), counts.end()), 1));
            }
        }
        SetWorldWindow(x1, x2, y1, y2);
        SetChartColour(AxisColour());
        if (kind == 1) DrawAxisFrame("ABILTS", xTick, 0, "ABILT", -2.0f, 0);
        else DrawAxisFrame("AILTS", xTick, 0, "AILT", -2.0f, 0);
        if (kind == 1) {
            SetMarkerSize(2);
            for (int32_t i = 1; i <= n; ++i) {
                const auto r = static_cast<std::size_t>(i);
                SetChartColour(static_cast<int32_t>(C.PlotSeriesC(r, col)));
                DrawMarkerAt(C.PlotSeriesA(r, col), C.PlotSeriesB(r, col), 5);
            }
        } else if (kind == 2 && n > 0) {
            DrawClusterHistogram(xs, 100, true, false, SeriesColour(), SeriesColour(), 0);
        }
    }
    SetChartColour(AxisColour());
    PlaceChartText("B", 2.5f, 0.5f, 0.5f, Trimmed(xTitle), 2);
    PlaceChartText("L", 1.5f, 0.5f, 0.5f, Trimmed(yTitle), 2);
    if (LastNonBlank(caption) > 0) PlaceChartText("T", -0.01f, 0.5f, 0.5f, Trimmed(caption), 2);
}

float IntegerTicksFit(float v, int32_t p) {
    if (p < 1 || p > 3) return 0.0f;
    std::string text = Padded(FormatI(NearestInt(v), 10), 10);
    int n = 0;
    LeftJustify(text, n);
    const int32_t w = TextWidthN(text, std::max(n, 0), 2);
    const auto& A = GraphicsLayout.PlotArea(p);
    const auto need = static_cast<int64_t>(static_cast<float>(w) * v);
    return need > NearestInt((A[1] - A[0]) * static_cast<float>(PlotPanels.PlotPanelWidth)) ? 0.0f : 1.0f;
}

void DrawFomStatistics(int32_t panel, int32_t arg) {
    auto& G = GraphicsArea;
    const bool window = G.FomChartsInWindow;
    if (panel == -1) {
        LayoutGraphicsArea(arg);
        if (window) ShowImageWindow(1, PlotPanels.PlotPanelWidth, PlotPanels.PlotPanelHeight, "FOMs Statistics");
        else SetUpMessagePanel();
        G.ChartBackground = PageColour();
        SetChartSurfaceSize(1, PlotPanels.PlotPanelWidth, PlotPanels.PlotPanelHeight);
        ClearChartPage(G.ChartBackground);
        DrawMessageHalf();
        const int32_t count = PanelsInStore();
        for (int32_t p = 1; p <= count; ++p) {
            if (PlotPanels.PanelFlags[static_cast<std::size_t>(p - 1)] != 1) continue;
            MarkEdmPanel(p, true);
            DrawPanel(p);
            RefreshPlot();
        }
        if (window) ShowImageWindow(3);
        DrawPreview();
        RefreshPlot();
        return;
    }
    if (panel < 0 || panel > 3) return;
    if (!StoreExists() && G.MrChartFlag == 0) return;
    if (panel == 0) {
        if (window) ShowImageWindow(4);
        ClearChartPage(G.ChartBackground);
        DrawMessageHalf();
        const int32_t count = PanelsInStore();
        for (int32_t p = 1; p <= count; ++p) {
            if (PlotPanels.PanelFlags[static_cast<std::size_t>(p - 1)] != 1) continue;
            MarkEdmPanel(p, false);
            DrawPanel(p);
        }
        RefreshPlot();
    } else {
        if (window) ShowImageWindow(4);
        PlotPanels.PanelFlags[static_cast<std::size_t>(panel - 1)] = 1;
        if (panel <= PanelsInStore()) DrawPanel(panel);
        RefreshPlot();
    }
    if (window) ShowImageWindow(3);
    DrawPreview();
    RefreshPlot();
}

} // namespace vek
