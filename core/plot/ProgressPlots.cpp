// The progress-plot manager and the rebuild of the trial charts: points,
// colours and axis ranges of the chart panels in the panel store, then a
// redraw through DrawFomStatistics.
#include "core/plot/ProgressPlots.h"

#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"

#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Gateway.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

ProgressPlotInputsBlock ProgressPlotInputs;
ProgressPlotStateBlock ProgressPlotState;
ProgressPlotHooksBlock ProgressPlotHooks;

void TrialFigureTable::Resize(int32_t trials, int32_t blocks) {
    trials_ = std::max(trials, 0);
    blocks_ = std::max(blocks, 0);
    v_.assign(static_cast<std::size_t>(4) * static_cast<std::size_t>(trials_) * static_cast<std::size_t>(blocks_), 0.0f);
}

float TrialFigureTable::Get(int32_t row, int32_t trial, int32_t block) const {
    if (row < 1 || row > 4 || trial < 1 || trial > trials_ || block < 1 || block > blocks_) return 0.0f;
    return v_[static_cast<std::size_t>(row - 1) +
              4 * (static_cast<std::size_t>(trial - 1) + static_cast<std::size_t>(trials_) * static_cast<std::size_t>(block - 1))];
}

void TrialFigureTable::Set(int32_t row, int32_t trial, int32_t block, float value) {
    if (row < 1 || row > 4 || trial < 1 || trial > trials_ || block < 1 || block > blocks_) return;
    v_[static_cast<std::size_t>(row - 1) +
       4 * (static_cast<std::size_t>(trial - 1) + static_cast<std::size_t>(trials_) * static_cast<std::size_t>(block - 1))] =
        value;
}

float Round2(float v) { return static_cast<float>(NearestInt(100.0f * v)) / 100.0f; }
float Round3(float v) { return static_cast<float>(NearestInt(1000.0f * v)) / 1000.0f; }

namespace {

// ---- The panel store, 1-based ---------------------------------------------------

bool HasPanel(int32_t p) {
    const auto& C = PlotCurves;
    return C.PlotSeriesA.allocated() && C.PlotPanelCounter.allocated() && C.PlotPanelFrame.allocated() && p >= 1 &&
           static_cast<std::size_t>(p) <= C.PlotPanelCounter.size() && static_cast<std::size_t>(p) <= C.PlotSeriesA.cols();
}
int32_t Capacity() { return static_cast<int32_t>(PlotCurves.PlotSeriesA.rows()); }
int32_t& Count(int32_t p) { return PlotCurves.PlotPanelCounter(static_cast<std::size_t>(p)); }
bool InStore(int32_t i) { return i >= 1 && i <= Capacity(); }
// Points past the capacity of the store are not kept.
void SetX(int32_t i, int32_t p, float v) {
    if (InStore(i)) PlotCurves.PlotSeriesA(static_cast<std::size_t>(i), static_cast<std::size_t>(p)) = v;
}
void SetY(int32_t i, int32_t p, float v) {
    if (InStore(i)) PlotCurves.PlotSeriesB(static_cast<std::size_t>(i), static_cast<std::size_t>(p)) = v;
}
void SetColour(int32_t i, int32_t p, int32_t c) {
    if (InStore(i)) PlotCurves.PlotSeriesC(static_cast<std::size_t>(i), static_cast<std::size_t>(p)) = static_cast<float>(c);
}
float X(int32_t i, int32_t p) {
    return InStore(i) ? PlotCurves.PlotSeriesA(static_cast<std::size_t>(i), static_cast<std::size_t>(p)) : 0.0f;
}
float Y(int32_t i, int32_t p) {
    return InStore(i) ? PlotCurves.PlotSeriesB(static_cast<std::size_t>(i), static_cast<std::size_t>(p)) : 0.0f;
}
float& Range(int32_t k, int32_t p) {
    return PlotCurves.PlotPanelFrame(static_cast<std::size_t>(k), static_cast<std::size_t>(p));
}
// A count that never reaches past the store.
int32_t Stored(int32_t n) { return std::clamp(n, 0, Capacity()); }

int32_t PointColour() { return MessageColours.Word(13); }
int32_t HighlightColour() { return MessageColours.Word(3); }

// ---- Range rules (min and max over points 1..n; an empty panel keeps its range)

struct MinMax {
    float lo = 0, hi = 0;
    bool any = false;
};
MinMax Over(int32_t p, int32_t n, bool ofY) {
    MinMax m;
    for (int32_t i = 1; i <= Stored(n); ++i) {
        const float v = ofY ? Y(i, p) : X(i, p);
        if (!m.any) m.lo = m.hi = v, m.any = true;
        else m.lo = std::min(m.lo, v), m.hi = std::max(m.hi, v);
    }
    return m;
}
float Trunc(float v) { return std::trunc(v); }

void WholeUnitX(int32_t p, int32_t n) {
    const MinMax m = Over(p, n, false);
    if (!m.any) return;
    Range(1, p) = Trunc(m.lo);
    Range(2, p) = Trunc(m.hi + 1.0f);
}
void PaddedX(int32_t p, int32_t n) {
    const MinMax m = Over(p, n, false);
    if (!m.any) return;
    Range(1, p) = Trunc(m.lo - 1.0f);
    Range(2, p) = Trunc(m.hi + 1.0f);
}
void SignedX(int32_t p, int32_t n) {
    const MinMax m = Over(p, n, false);
    if (!m.any) return;
    Range(1, p) = m.lo > 0 ? Trunc(m.lo) : Trunc(m.lo - 1.0f);
    Range(2, p) = m.hi > 0 ? Trunc(m.hi + 1.0f) : Trunc(m.hi);
}
void FomY(int32_t p, int32_t n) {
    const MinMax m = Over(p, n, true);
    if (!m.any) return;
    Range(3, p) = m.lo - 0.05f;
    Range(4, p) = m.hi + 0.05f;
}
void GuardedY(int32_t p, int32_t n) {
    const MinMax m = Over(p, n, true);
    if (!m.any) return;
    Range(3, p) = m.lo;
    Range(4, p) = m.hi;
    if (m.hi - m.lo < 0.001f) {
        Range(3, p) -= 0.05f;
        Range(4, p) += 0.05f;
    }
}
void CountX(int32_t p, int32_t n) {
    Range(1, p) = 0.0f;
    Range(2, p) = static_cast<float>(n + 1);
}
void Colour(int32_t p, int32_t from, int32_t to, int32_t colour) {
    for (int32_t i = from; i <= Stored(to); ++i) SetColour(i, p, colour);
}
void ColourByMarks(int32_t p) {
    for (int32_t i = 1; i <= Stored(Count(p)); ++i) {
        if (i > static_cast<int32_t>(ProgressPlotState.PointMarks.size())) break;
        const int32_t mark = ProgressPlotState.PointMarks[static_cast<std::size_t>(i - 1)];
        if (mark == 1) SetColour(i, p, PointColour());
        else if (mark == 0) SetColour(i, p, HighlightColour());
    }
}
void Mark(int32_t n, int32_t value) {
    if (n >= 1 && n <= static_cast<int32_t>(ProgressPlotState.PointMarks.size()))
        ProgressPlotState.PointMarks[static_cast<std::size_t>(n - 1)] = value;
}
void TickStep(int32_t p, int32_t xMax) {
    PlotPanels.PanelValues[static_cast<std::size_t>(p - 1)] = IntegerTicksFit(static_cast<float>(xMax), p);
}

void Redraw(int32_t p, int32_t arg) { DrawFomStatistics(p, arg); }

void Resize(int32_t arg, bool resetPanel) {
    if (resetPanel) GraphicsMessages.BoxWidth = 0.5f;
    PlotPanels.PlotPanelWidth = GraphicsAreaWidth();
    PlotPanels.PlotPanelHeight = GraphicsAreaHeight();
    SetChartSurfaceSize(1, PlotPanels.PlotPanelWidth, PlotPanels.PlotPanelHeight);
    DrawFomStatistics(0, arg);
}

// Rank of rotation solution `id` among RotationRanks(1..PanelPoints); 0 when absent.
int32_t RankOf(int32_t id) {
    const auto& ranks = ProgressPlotState.RotationRanks;
    const std::size_t n = std::min(ranks.size(), static_cast<std::size_t>(std::max(PlotPanels.PlotPointCount, 0)));
    for (std::size_t k = 0; k < n; ++k)
        if (ranks[k][1] == id) return ranks[k][0];
    return 0;
}

template <class T> const T* Entry(const std::vector<T>& list, int32_t i) {
    return i >= 1 && static_cast<std::size_t>(i) <= list.size() ? &list[static_cast<std::size_t>(i - 1)] : nullptr;
}

// Panel 2 of the stored trials: the trials of block 1 whose R% is known.
int32_t KnownRTrials(int32_t N) {
    const auto& R = ProgressPlotInputs.RfacMatrix;
    int32_t u = 0;
    for (int32_t j = 1; j <= N; ++j)
        if (R.Get(4, j, 1) < 100.0f) {
            ++u;
            SetX(u, 2, R.Get(4, j, 1));
            SetY(u, 2, Round2(R.Get(3, j, 1)));
        }
    return u;
}

// ---- The plots --------------------------------------------------------------------

void Plot1(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t n = ++Count(1);
    SetX(n, 1, I.RfacMatrix.Get(2, I.CurrentTrial, I.CurrentBlock));
    WholeUnitX(1, n);
    Colour(1, 1, n, PointColour());
    Redraw(1, arg);
}

void Plot2(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t N = I.BlockTrialCount;
    Count(1) = Stored(N);
    for (int32_t j = 1; j <= N; ++j) SetX(j, 1, I.RfacMatrix.Get(2, j, I.CurrentBlock));
    WholeUnitX(1, N);
    Colour(1, 1, N, PointColour());
    Redraw(1, arg);
}

void Plot3(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t p = GraphicsArea.TwoPanelCharts == 1 ? 2 : 1;
    if (!HasPanel(p)) return;
    int32_t n = Count(p);
    if (I.NewTrialPoint) {
        I.NewTrialPoint = false;
        n = ++Count(p);
    } else if (n == 0) {
        n = Count(p) = 1; // no point yet to replace: the first one
    }
    if (I.RKnown == 0) {
        SetX(n, p, I.RfacMatrix.Get(3, I.CurrentTrial, I.CurrentBlock));
    } else {
        SetX(n, p, 100.0f * I.CurrentR);
        SetY(n, p, Round2(I.CurrentFfom));
    }
    SignedX(p, n);
    Colour(p, 1, n, PointColour());
    if (I.RKnown != 0) FomY(p, n);
    Redraw(p, arg);
}

void Plot6(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t N = I.StoredTrialCount;
    Count(1) = Stored(N);
    for (int32_t j = 1; j <= N; ++j) SetX(j, 1, I.RfacMatrix.Get(2, j, 1));
    WholeUnitX(1, N);
    Colour(1, 1, N, PointColour());
    if (HasPanel(2)) {
        int32_t u = KnownRTrials(N);
        if (u == 0) {
            for (int32_t j = 1; j <= N; ++j) SetX(j, 2, I.RfacMatrix.Get(3, j, 1));
            u = N;
            I.RKnown = 0;
        }
        Count(2) = Stored(u);
        WholeUnitX(2, u);
        if (I.RKnown != 0) FomY(2, u);
        Colour(2, 1, u, PointColour());
    }
    PlotPanels.PanelFlags.fill(1);
    Redraw(0, arg);
}

void Plot11(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t N = arg;
    auto& ranks = ProgressPlotState.RotationRanks;
    if (ranks.size() < static_cast<std::size_t>(std::max(N, 0))) ranks.resize(static_cast<std::size_t>(N));
    for (int32_t i = 1; i <= N; ++i) {
        const RotationSolution* s = Entry(I.Rotations, i);
        ranks[static_cast<std::size_t>(i - 1)] = {i, s != nullptr ? s->Id : 0};
        SetX(i, 1, static_cast<float>(i));
        const int32_t* order = Entry(I.RotationOrder, i);
        const RotationSolution* ranked = order != nullptr ? Entry(I.Rotations, *order) : nullptr;
        SetY(i, 1, Round3(ranked != nullptr ? ranked->Fom : 0.0f));
    }
    Count(1) = Stored(N);
    CountX(1, PlotPanels.PlotPointCount);
    GuardedY(1, N);
    Colour(1, 1, N, PointColour());
    TickStep(1, PlotPanels.PlotPointCount + 1);
    Redraw(1, arg);
}

void Plot12(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t c = Count(1), N = arg;
    for (int32_t i = 1; i <= N; ++i) {
        const RotationSolution* s = Entry(I.Rotations, i);
        const int32_t id = s != nullptr ? s->Id : 0;
        if (const int32_t rank = RankOf(id); rank != 0) SetX(c + i, 1, static_cast<float>(rank));
        const RotationSolution* byId = Entry(I.Rotations, id);
        SetY(c + i, 1, Round3(byId != nullptr ? byId->ClusteredFom : 0.0f));
    }
    Count(1) = Stored(c + N);
    CountX(1, PlotPanels.PlotPointCount);
    GuardedY(1, c + N);
    Colour(1, c + 1, c + N, HighlightColour());
    Redraw(1, arg);
}

void Plot13or14(int32_t arg, bool optimised) {
    auto& I = ProgressPlotInputs;
    const int32_t c = optimised ? Count(2) : 0, N = arg;
    for (int32_t i = 1; i <= N; ++i) {
        const TranslationSolution* t = Entry(I.Translations, i);
        const TranslationSolution* m = t != nullptr ? Entry(I.Translations, t->Representative) : nullptr;
        if (m == nullptr) continue;
        if (const int32_t rank = RankOf(m->RotationId); rank != 0) SetX(c + i, 2, static_cast<float>(rank));
        SetY(c + i, 2, Round3(optimised ? m->OptimisedFom : m->Fom));
    }
    Count(2) = Stored(c + N);
    CountX(2, PlotPanels.PlotPointCount);
    GuardedY(2, c + N);
    if (optimised) {
        Colour(2, c + 1, c + N, HighlightColour());
    } else {
        Colour(2, 1, N, PointColour());
        TickStep(2, PlotPanels.PlotPointCount + 1);
    }
    Redraw(2, arg);
}

int32_t NcsPanel() { return ProgressPlotInputs.MrStageIsTranslation ? 2 : 3; }

float NcsFom(int32_t index) {
    const auto& t = ProgressPlotInputs.NcsFomTable;
    return index >= 0 && static_cast<std::size_t>(index) < t.size() ? t[static_cast<std::size_t>(index)] : 0.0f;
}

void Plot15(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t p = NcsPanel();
    if (!HasPanel(p)) return;
    for (int32_t i = 1; i <= arg; ++i) {
        const int32_t n = ++Count(p);
        Mark(n, 1);
        SetX(n, p, I.MrPlotX);
        SetY(n, p, Round3(NcsFom(i - 1)));
    }
    Count(p) = Stored(Count(p));
    CountX(p, I.MrPlotXMax);
    GuardedY(p, Count(p));
    ColourByMarks(p);
    TickStep(p, I.MrPlotXMax + 1);
    Redraw(p, arg);
}

void Plot17(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t c = Count(2), N = arg;
    for (int32_t i = 1; i <= N; ++i) {
        SetX(c + i, 2, static_cast<float>(i));
        const float* f = Entry(I.FinalFoms, i);
        SetY(c + i, 2, Round3(f != nullptr ? *f : 0.0f));
    }
    Count(2) = Stored(c + N);
    CountX(2, PlotPanels.PlotPointCount);
    GuardedY(2, c + N);
    Colour(2, c + 1, c + N, HighlightColour());
    Redraw(2, arg);
}

void Plot18(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t p = NcsPanel();
    if (!HasPanel(p)) return;
    const int32_t n = ++Count(p);
    Mark(n, 0);
    SetX(n, p, I.MrPlotX);
    SetY(n, p, Round3(NcsFom(arg)));
    Count(p) = Stored(n);
    CountX(p, I.MrPlotXMax);
    GuardedY(p, Count(p));
    ColourByMarks(p);
    TickStep(p, I.MrPlotXMax + 1);
    Redraw(p, arg);
}

void Plot21(int32_t arg) {
    auto& I = ProgressPlotInputs;
    const int32_t N = I.BlockTrialCount;
    int32_t c = Count(1);
    if (c < N) Count(1) = ++c;
    int32_t m = c, s = 1;
    if (ReflectionCounts.DerivativeKind == 2) {
        if (N <= 0 || c <= 0) return; // no trials in the block: nothing to place
        m = (c - 1) % N + 1;
        s = (I.CurrentDerivative - 1) * N + 1;
    }
    for (int32_t j = 1; j <= m; ++j) {
        const float v = I.FomFromMatrix != 0
                            ? I.RfacMatrix.Get(2, j, I.CurrentBlock)
                            : (j <= 502 ? I.TrialSeries[4][static_cast<std::size_t>(j - 1)] : 0.0f);
        SetX(s + j - 1, 1, v);
    }
    PaddedX(1, c);
    Redraw(1, arg);
}

void Plot22(int32_t& arg) {
    auto& I = ProgressPlotInputs;
    if (ReflectionCounts.DerivativeKind != 2) {
        const int32_t N = I.BlockTrialCount;
        Count(1) = Stored(N);
        arg = N;
        for (int32_t j = 1; j <= N; ++j) SetX(j, 1, I.RfacMatrix.Get(2, j, I.CurrentBlock));
    }
    const int32_t n = I.FomFromMatrix == 0 ? Count(1) : arg;
    PaddedX(1, n);
    Redraw(1, arg);
}

void Plot23(int32_t arg) {
    auto& I = ProgressPlotInputs;
    if (!HasPanel(2)) return;
    const int32_t n = ++Count(2);
    SetX(n, 2, 100.0f * I.CurrentR);
    SetY(n, 2, Round2(I.CurrentFfom));
    Count(2) = Stored(n);
    PaddedX(2, n);
    FomY(2, n);
    Colour(2, 1, n, PointColour());
    Redraw(2, arg);
    if (!HasPanel(3)) return;
    // R% over fFOM; a zero fFOM gives no point.
    if (I.CurrentFfom == 0.0f) return;
    const int32_t k = ++Count(3);
    SetX(k, 3, 100.0f * I.CurrentR / I.CurrentFfom);
    SetY(k, 3, 0.0f);
    Count(3) = Stored(k);
    PaddedX(3, k);
    Redraw(3, arg);
}

void Plot26(int32_t& arg) {
    auto& I = ProgressPlotInputs;
    PlotPanels.PanelFlags.fill(1);
    const int32_t N = arg;
    Count(1) = Stored(N);
    for (int32_t j = 1; j <= N; ++j) SetX(j, 1, I.RfacMatrix.Get(2, j, I.CurrentBlock));
    WholeUnitX(1, N);
    if (HasPanel(2)) {
        const int32_t u = KnownRTrials(N);
        arg = u;
        Count(2) = Stored(u);
        const bool third = HasPanel(3);
        if (third) Count(3) = Stored(u);
        if (u >= 1) {
            PaddedX(2, u);
            FomY(2, u);
            if (third) {
                for (int32_t j = 1; j <= u; ++j) SetX(j, 3, Y(j, 2) != 0.0f ? X(j, 2) / Y(j, 2) : 0.0f);
                PaddedX(3, u);
            }
        } else {
            Range(1, 2) = 0.0f, Range(2, 2) = 1.0f, Range(3, 2) = 0.0f, Range(4, 2) = 1.0f;
            if (third) Range(1, 3) = 0.0f, Range(2, 3) = 1.0f;
        }
    }
    Resize(arg, false);
}

} // namespace

void DrawProgressPlot(int32_t plot, int32_t& arg) {
    if (GraphicsArea.GraphicsInUse == 0) return;
    int32_t e = plot;
    if (plot > 0) {
        if (ImportState.MrMode >= 1) e += 10;
        else if (ReflectionCounts.DerivativeKind >= 1) e += 20;
        else if (GraphicsArea.EdmChartMode >= 1 && GraphicsArea.ScatterFomMode == 0) e += 30;
    }
    if (e < -1 || e > 35) return;
    if (e == -1) {
        DrawFomStatistics(-1, arg);
        return;
    }
    if (e == 0) {
        DrawFomStatistics(0, arg);
        return;
    }
    if (e == 31) {
        int32_t mode = 2;
        if (GraphicsAreaHooks.PlotEdmCycles != nullptr) GraphicsAreaHooks.PlotEdmCycles(mode, GraphicsArea.EdmPanel);
        return;
    }
    if (e == 5 || e == 35 || e == 16 || e == 25) {
        Resize(arg, e == 16 || e == 25);
        return;
    }
    // The remaining plots change the panel store; before it exists they do nothing.
    if (!HasPanel(1)) return;
    switch (e) {
    case 1: Plot1(arg); break;
    case 2: Plot2(arg); break;
    case 3: Plot3(arg); break;
    case 6: Plot6(arg); break;
    case 11: Plot11(arg); break;
    case 12: Plot12(arg); break;
    case 13: Plot13or14(arg, false); break;
    case 14: if (HasPanel(2)) Plot13or14(arg, true); break;
    case 15: Plot15(arg); break;
    case 17: if (HasPanel(2)) Plot17(arg); break;
    case 18: Plot18(arg); break;
    case 21: Plot21(arg); break;
    case 22: Plot22(arg); break;
    case 23: Plot23(arg); break;
    case 26: Plot26(arg); break;
    default: break;
    }
}

void RedrawTrialPlots() {
    auto& I = ProgressPlotInputs;
    if (ReflectionCounts.DerivativeKind != 0) GraphicsArea.FomChartsInWindow = false;
    I.StoredTrialCount = 0;
    if (I.TrialChartsSaved <= 0) return;
    if (ProgressPlotHooks.SaveTrialChartData == nullptr) return;
    ProgressPlotHooks.SaveTrialChartData(2);
    if (I.StoredTrialCount <= 0) return;
    for (auto& series : I.TrialSeries) series.fill(0.0f);
    for (int32_t k = 1; k <= std::min<int32_t>(I.StoredTrialCount, 502); ++k)
        I.TrialSeries[4][static_cast<std::size_t>(k - 1)] = I.RfacMatrix.Get(2, k, 1);
    I.BlockTrialCount = I.StoredTrialCount;
    AllocPlotCurves(1, I.BlockTrialCount, GraphicsArea.TwoPanelCharts);
    PlotPanels.PanelFlags.fill(0);
    int32_t n = I.BlockTrialCount;
    DrawProgressPlot(-1, n);
    n = I.BlockTrialCount;
    DrawProgressPlot(6, n);
}

} // namespace vek
