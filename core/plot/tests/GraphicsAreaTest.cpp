// The graphics-area picture, checked through the opcode stream of the
// recording gateway: histograms, the axis frame's limits mode, the message
// panel with its groups and markup, and the figure-of-merit chart panels.
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"

#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vek {
namespace {

using Call = RecordingGateway::Call;

// Text width as the GUI would measure it: 6 pixels a byte.
int MeasureSixPerByte(GuiCallArgs& a) {
    if (a.opcode == GuiOpTextWidth) a.PixelX[0] = 6 * static_cast<int32_t>(std::strlen(a.GuiText.data()));
    return 0;
}

// GDK key values to UTF-8 as the X keysym set defines them: the Greek
// capitals 0x7C1.. are U+0391.. in order except Sigma (0x7D2 is U+03A3,
// there is no capital final sigma), the small letters 32 above; 197 is
// the Angstrom sign U+00C5.
std::string Utf8(unsigned cp) {
    std::string s;
    if (cp < 0x80) s += static_cast<char>(cp);
    else {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}
int KeysymToUtf8(const unsigned* key, char* buffer, std::size_t capacity) {
    unsigned cp = 0;
    const unsigned k = *key;
    if (k == 197) cp = 0xC5;
    else if (k >= 0x7C1 && k <= 0x7D9) cp = k == 0x7D2 ? 0x3A3 : 0x391 + (k - 0x7C1);
    else if (k >= 0x7E1 && k <= 0x7F9) cp = k == 0x7F2 ? 0x3C3 : 0x3B1 + (k - 0x7E1);
    if (cp == 0) return 0;
    const std::string s = Utf8(cp);
    if (s.size() + 1 > capacity) return 0;
    std::memcpy(buffer, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}

struct WindowCall {
    int32_t kind, width, height;
    std::string text;
};
std::vector<WindowCall> windowCalls;
int32_t RecordImageWindow(int32_t kind, int32_t& w, int32_t& h, const char* text) {
    windowCalls.push_back({kind, w, h, text});
    return 0;
}

int edmCalls = 0;
void CountEdmCycles(int32_t& mode, int32_t) {
    if (mode == 4) ++edmCalls;
}

void ClosingSentence() { MessageText = Padded("Ab Initio structure determination is over.", MessageTextLength); }

class GraphicsAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        RunFlags.GraphicsWanted = 1;
        GuiCall.Reset();
        MessageColours.Reset();
        MessageColours.SetOpenedValues();
        ChartState.Reset();
        ChartWindowHooks.Reset();
        HistogramHooks.Reset();
        GuiHooks.Reset();
        GuiHooks.KeyvalToUtf8 = KeysymToUtf8;
        GraphicsArea.Reset();
        GraphicsAreaHooks.Reset();
        GraphicsLayout.Reset();
        PreviewRecord.Reset();
        GraphicsMessages.Reset();
        ImportState.Reset();
        ReflectionCounts.Reset();
        AllocPlotCurves(0, 0, 0);
        PlotPanels.Reset();
        InitGreekCodes();
        windowCalls.clear();
        edmCalls = 0;
        ResetMessageTexts();
    }
    void TearDown() override {
        AllocPlotCurves(0, 0, 0);
        GuiHooks.Reset();
        ChartWindowHooks.Reset();
        RunFlags.Reset();
    }
    // A window of 1000 x 600 pixels with the area in use and the panel on,
    // and the picture created.
    static void OpenArea() {
        PlotPanels.GraphicsAreaWidth = 1000;
        PlotPanels.GraphicsAreaHeight = 600;
        PlotPanels.DisplayMode = 2;
        GraphicsArea.GraphicsInUse = 1;
        GraphicsArea.FomChartsInWindow = false;
        ChartState.CharHeight = 10.0f;
        GraphicsMessages.PanelOn = true;
        GraphicsMessages.Title = Padded("Data Section starts on: today", 100);
        DrawFomStatistics(-1, 0);
    }
    static std::vector<const Call*> Of(const RecordingGateway& g, int32_t opcode) {
        std::vector<const Call*> out;
        for (const auto& c : g.calls())
            if (c.opcode == opcode) out.push_back(&c);
        return out;
    }
    static std::vector<std::string> Texts(const RecordingGateway& g) {
        std::vector<std::string> out;
        for (const auto* c : Of(g, GuiOpTextAbove)) out.emplace_back(c->textView());
        return out;
    }
    static const Call* TextCall(const RecordingGateway& g, std::string_view text) {
        for (const auto* c : Of(g, GuiOpTextAbove))
            if (c->textView() == text) return c;
        return nullptr;
    }
};

// ---- Histograms ------------------------------------------------------------------

TEST_F(GraphicsAreaTest, ValuesFallIntoHalfOpenBins) {
    struct Case {
        std::vector<float> values;
        float low, high;
        std::vector<int32_t> counts;
    };
    const std::vector<Case> cases = {
        {{1, 2, 2, 3}, 1, 5, {1, 2, 1, 0}},
        {{1, 5}, 1, 5, {1, 0, 0, 0}},          // low counts in bin 1, high is not counted
        {{0.999f, -3, 6, 4.999f}, 1, 5, {0, 0, 0, 1}}, // outside on both sides
        {{2, 3}, 5, 5, {0, 0, 0, 0}},          // no width: nothing counted
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values.size());
        std::vector<int32_t> counts(c.counts.size(), 99);
        CountInBins(counts, c.values, c.low, c.high);
        EXPECT_EQ(counts, c.counts);
    }
}

int joinerCalls = 0;
void TwoClusters(std::span<const float> x, std::span<const float>, double parameter, std::span<int32_t> clusters,
                 int32_t& count, int32_t) {
    ++joinerCalls;
    EXPECT_NEAR(parameter, 4.0 / 5.0, 1e-6); // (high - low) / 5 of the window 0..4
    for (std::size_t i = 0; i < x.size(); ++i) clusters[i] = x[i] < 2.0f ? 1 : 2;
    count = 2;
}

TEST_F(GraphicsAreaTest, HistogramBarsAreTheBinCountsInTheirColours) {
    RecordingGateway g;
    SetChartSurfaceSize(1, 400, 200);
    SetViewport(0, 1, 0, 1);
    SetWorldWindow(0, 4, 0, 4);
    HistogramHooks.Joiner = TwoClusters;
    joinerCalls = 0;
    // Three non-empty bins: no clustering, every bar in the base colour.
    const std::vector<float> three = {0.5f, 1.5f, 1.5f, 2.5f, 2.5f, 2.5f};
    DrawClusterHistogram(three, 4, true, true, 11, 22, 0);
    EXPECT_EQ(joinerCalls, 0);
    auto bars = Of(g, GuiOpRectangle);
    ASSERT_EQ(bars.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i]->aux, 22);
        // Bin i + 1 spans x i..i+1 (100 pixels each) and rises to its count
        // (50 pixels per count from the bottom at 200).
        EXPECT_EQ(bars[i]->x[0], 100 * static_cast<int>(i));
        EXPECT_EQ(bars[i]->x[1], 100 * static_cast<int>(i + 1));
        EXPECT_EQ(bars[i]->y[0], 200 - 50 * static_cast<int>(i + 1));
        EXPECT_EQ(bars[i]->y[1], 200);
    }
    // Four non-empty bins: cluster 1 (the two left bins) in the highlight.
    g.clear();
    const std::vector<float> four = {0.5f, 1.5f, 2.5f, 3.5f};
    DrawClusterHistogram(four, 4, true, true, 11, 22, 0);
    EXPECT_EQ(joinerCalls, 1);
    bars = Of(g, GuiOpRectangle);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0]->aux, 11);
    EXPECT_EQ(bars[1]->aux, 11);
    EXPECT_EQ(bars[2]->aux, 22);
    EXPECT_EQ(bars[3]->aux, 22);
    // Without keeping the window: smallest value to 1.01 x the largest, y to
    // the largest count.
    DrawHistogram(std::vector<float>{2, 4, 4}, 10, false);
    EXPECT_FLOAT_EQ(ChartState.WorldX1, 2.0f);
    EXPECT_FLOAT_EQ(ChartState.WorldX2, 4.04f);
    EXPECT_FLOAT_EQ(ChartState.WorldY2, 2.0f);
}

// ---- Axis frame --------------------------------------------------------------------

TEST_F(GraphicsAreaTest, LimitsModeLabelsTheWindowEnds) {
    RecordingGateway g(MeasureSixPerByte);
    SetChartSurfaceSize(1, 500, 300);
    SetViewport(0.1f, 0.9f, 0.1f, 0.9f);
    SetWorldWindow(0, 10, 0.2f, 0.6f);
    struct Case {
        float tick;
        std::vector<std::string> labels;
    };
    for (const Case& c : {Case{-2.0f, {"0.2", "0.6"}}, Case{-1.0f, {"0.2"}}}) {
        SCOPED_TRACE(c.tick);
        g.clear();
        DrawAxisFrame("A", 0, 0, "ALT", c.tick, 5);
        const auto texts = Texts(g);
        EXPECT_EQ(texts, c.labels);
        // The frame line and one tick per label, no minor ticks.
        EXPECT_EQ(Of(g, GuiOpLine).size(), 2u + c.labels.size());
    }
    // Caller labels replace the x numbers, label i at i x the tick.
    g.clear();
    const std::vector<std::string> names = {"one", "two"};
    DrawAxisFrame("AL", 2, 1, "A", -2.0f, 0, names);
    const auto texts = Texts(g);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "one");
    EXPECT_EQ(texts[1], "two");
    const auto* two = TextCall(g, "two");
    // x 4 of 0..10 across the 400-pixel viewport from 50, centred.
    EXPECT_EQ(two->x[0], 50 + 160 - 9);
}

// ---- Message panel -------------------------------------------------------------------

TEST_F(GraphicsAreaTest, BatchRunStoresNoLine) {
    RecordingGateway g;
    GraphicsArea.GraphicsInUse = 0;
    PlotPanels.DisplayMode = 2;
    GraphicsMessages.PanelOn = true;
    AddGraphicsMessageText("Reflections read", -1, 2, 1);
    GraphicsArea.GraphicsInUse = 1;
    PlotPanels.DisplayMode = 0; // the area closed
    AddGraphicsMessageText("Reflections read", -1, 2, 1);
    EXPECT_EQ(GraphicsMessages.LineCount, 0);
    EXPECT_EQ(GraphicsMessages.CountOfGroup(1), 0);
    EXPECT_TRUE(g.calls().empty());
}

TEST_F(GraphicsAreaTest, BlankTextsAndAmpersands) {
    RecordingGateway g(MeasureSixPerByte);
    OpenArea();
    auto& M = GraphicsMessages;
    AddGraphicsMessageText("   ", -1, 2, 3);
    EXPECT_EQ(M.LineCount, 0);
    EXPECT_EQ(M.CountOfGroup(3), 1);
    EXPECT_EQ(M.LastGroup, 3);
    AddGraphicsMessageText(" ", -1, 2, 0);
    EXPECT_EQ(M.LineCount, 0);
    struct Case {
        const char* text;
        const char* stored;
    };
    for (const Case c : {Case{"&", ""}, Case{"&&", "&&"}, Case{" &", " &"}}) {
        SCOPED_TRACE(c.text);
        const int before = M.LineCount;
        AddGraphicsMessageText(c.text, -1, 2, 2);
        ASSERT_EQ(M.LineCount, before + 1);
        EXPECT_EQ(Trimmed(M.Line(M.LineCount)), c.stored);
        EXPECT_EQ(M.Line(M.LineCount).size(), 256u);
        EXPECT_EQ(M.Colour(M.LineCount), 384); // colour below 1: the message-line colour
    }
    // The blank line moves the lines below it down by 0.9 line.
    g.clear();
    AddGraphicsMessageText("last", 7, 2, 2);
    const auto* amp = TextCall(g, "&&");
    const auto* last = TextCall(g, "last");
    ASSERT_NE(amp, nullptr);
    ASSERT_NE(last, nullptr);
    const float h = 1.5f * 10.0f / 600.0f; // line height as a fraction
    EXPECT_NEAR(static_cast<float>(last->y[0] - amp->y[0]), 2 * 0.9f * h * 600.0f, 1.5f);
}

TEST_F(GraphicsAreaTest, GroupsAreDrawnInGroupOrderAndGroupFiveInTheChartFrame) {
    RecordingGateway g(MeasureSixPerByte);
    OpenArea();
    AddGraphicsMessageText("second group A", 7, 2, 2);
    AddGraphicsMessageText("first group", 7, 2, 1);
    AddGraphicsMessageText("ungrouped", 7, 2, 0);
    g.clear();
    AddGraphicsMessageText("second group B", 7, 2, 2);
    std::vector<std::string> order;
    for (const auto& t : Texts(g))
        if (t != "Data Section starts on: today") order.push_back(t);
    EXPECT_EQ(order, (std::vector<std::string>{"first group", "second group A", "second group B", "ungrouped"}));
    // Each grouped line is 0.9 line below the one before; the ungrouped one a
    // whole line.
    const auto* a = TextCall(g, "first group");
    const auto* b = TextCall(g, "second group A");
    EXPECT_LT(a->y[0], b->y[0]);
    EXPECT_EQ(a->x[0], NearestInt((0.01f + 0.025f) * 1000.0f));
    EXPECT_EQ(TextCall(g, "ungrouped")->x[0], 10);
    // The box of the lines is filled in the page colour from the left edge.
    bool box = false;
    for (const auto* r : Of(g, GuiOpRectangle))
        if (r->x[0] == 0 && r->x[1] == 500 && r->aux == 375) box = true;
    EXPECT_TRUE(box);

    // A wide group-5 line goes to the top of frame 3 (the right half) and
    // makes the box reach past the right edge from the next redraw on.
    g.clear();
    const std::string wide(60, 'w');
    AddGraphicsMessageText(wide, 7, 2, 5);
    const auto* w = TextCall(g, wide);
    ASSERT_NE(w, nullptr);
    const auto& frame3 = GraphicsLayout.Frame(3);
    EXPECT_EQ(w->x[0], NearestInt((frame3[0] + 1.5f * 0.025f) * 1000.0f));
    EXPECT_EQ(w->y[0], 600 - NearestInt((frame3[3] - 0.025f) * 600.0f));
    EXPECT_GT(GraphicsMessages.BoxWidth, 1.0f);
    g.clear();
    AddGraphicsMessageText("after", 7, 2, 1);
    bool wideBox = false;
    for (const auto* r : Of(g, GuiOpRectangle))
        if (r->x[0] == 0 && r->x[1] > 1000 && r->aux == 375) wideBox = true;
    EXPECT_TRUE(wideBox);
}

TEST_F(GraphicsAreaTest, GreekAndAngstromMarkupBecomeTheLetters) {
    struct Case {
        std::string text, converted;
    };
    const std::vector<Case> cases = {
        {"<SPAN LANG=\"GREEK\">abc</span>", "\u03b1\u03b2\u03c7"},
        {"<span lang=\"Greek\">JV</span> values", "\u0399\u039d values"},
        {"<span lang=\"greek\">Df</span>", "\u0394\u03c6"},
        {"<span lang=\"greek\">Ss</span>", "\u03a3\u03c3"},
        {"C<span lang=\"a\">A</span>", "C\u00c5"},
        {"d = 1.2 <span lang=\"A\">x</span>, 3.4 <span lang=\"a\">x</span>", "d = 1.2 \u00c5, 3.4 \u00c5"},
        {"<b>R</b> <span lang=\"greek\">s</span>(F)", "<b>R</b> \u03c3(F)"},
        // Not closed: the letters to the end of the text.
        {"<span lang=\"greek\">ab", "\u03b1\u03b2"},
        // Characters without a letter give nothing; others stay.
        {"<span lang=\"greek\">a[|1</span>", "\u03b11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string t = Padded(c.text, 120);
        int n = 0;
        ConvertGreekMarkup(t, n);
        EXPECT_EQ(t.size(), 120u);
        EXPECT_EQ(Trimmed(t), c.converted);
        EXPECT_EQ(n, static_cast<int>(c.converted.size()));
    }
    int n = 5;
    std::string blank(10, ' ');
    ConvertGreekMarkup(blank, n);
    EXPECT_EQ(n, 0);
    // The letter table: I and J are iota, V is nu, '{' the Angstrom sign,
    // the characters between the two alphabets and '|' have no entry.
    EXPECT_EQ(GreekCode('J'), GreekCode('I'));
    EXPECT_EQ(GreekCode('v'), 0x7ED);
    EXPECT_EQ(GreekCode('{'), 197);
    for (int ch : {91, 92, 93, 94, 95, 96, 124, 64, 125}) EXPECT_EQ(GreekCode(ch), 0) << ch;
}

TEST_F(GraphicsAreaTest, AddedTextComesBackConvertedAndIsDrawnConverted) {
    RecordingGateway g(MeasureSixPerByte);
    OpenArea();
    std::string text = Padded("Resolution 0.9 <span lang=\"a\">A</span>", 60);
    AddGraphicsMessage(text, 7, 2, 1);
    EXPECT_EQ(text.size(), 60u);
    EXPECT_EQ(Trimmed(text), "Resolution 0.9 \u00c5");
    EXPECT_EQ(Trimmed(GraphicsMessages.Line(1)), "Resolution 0.9 \u00c5");
    EXPECT_NE(TextCall(g, "Resolution 0.9 \u00c5"), nullptr);
    // A line with <big> is drawn at half the usual x.
    AddGraphicsMessageText("<big><b>Data Section:</b></big>", 381, 2, 1);
    const auto* big = TextCall(g, "<big><b>Data Section:</b></big>");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->x[0], NearestInt((0.01f + 0.025f) / 2.0f * 1000.0f));
    EXPECT_EQ(big->colour, 381);
    // Only the first 256 characters count; the caller's text past them is
    // left alone.
    std::string longText = "<span lang=\"greek\">a</span>" + std::string(274, 'x') + "tail";
    AddGraphicsMessage(longText, 7, 2, 1);
    EXPECT_EQ(LastNonBlank(GraphicsMessages.Line(3)), 2 + 229); // the span is 27 characters of the 256
    EXPECT_EQ(longText.size(), 305u);
    EXPECT_EQ(longText.substr(301), "tail");
    EXPECT_EQ(longText.substr(0, 3), "\u03b1x");
}

TEST_F(GraphicsAreaTest, FiftyLinesAreTheCapacity) {
    RecordingGateway g(MeasureSixPerByte);
    OpenArea();
    for (int i = 1; i <= 50; ++i) AddGraphicsMessageText("line " + std::to_string(i), 7, 1, 0);
    AddGraphicsMessageText("line 51", 7, 1, 0);
    EXPECT_EQ(GraphicsMessages.LineCount, 50);
    EXPECT_EQ(Trimmed(GraphicsMessages.Line(50)), "line 50");
    // Rewinding makes room again: later lines overwrite.
    GraphicsMessages.LineCount = 10;
    AddGraphicsMessageText("again", 7, 1, 0);
    EXPECT_EQ(Trimmed(GraphicsMessages.Line(11)), "again");
}

TEST_F(GraphicsAreaTest, StripsTitleAndFooter) {
    RecordingGateway g(MeasureSixPerByte);
    OpenArea();
    // An empty panel: the title strip and title, no box, no footer.
    g.clear();
    AddGraphicsMessageText(" ", -1, 2, 0);
    auto rects = Of(g, GuiOpRectangle);
    ASSERT_EQ(rects.size(), 1u);
    // Title strip across the top, h = 15 pixels high, in the strip colour.
    EXPECT_EQ(rects[0]->x[0], 0);
    EXPECT_EQ(rects[0]->x[1], 1000);
    EXPECT_EQ(rects[0]->y[0], 0);
    EXPECT_EQ(rects[0]->y[1], 15);
    EXPECT_EQ(rects[0]->colour, 389);
    EXPECT_EQ(rects[0]->aux, 389);
    const auto* title = TextCall(g, "Data Section starts on: today");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->colour, 381);
    // A footer of blanks draws nothing; a footer draws its strip, the
    // closing sentence on the left and itself right-aligned.
    GraphicsMessages.Footer = Padded("CPU time 12 s", 100);
    GraphicsAreaHooks.SetProcedureOverText = ClosingSentence;
    g.clear();
    AddGraphicsMessageText(" ", -1, 2, 0);
    rects = Of(g, GuiOpRectangle);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1]->y[0], 585);
    EXPECT_EQ(rects[1]->y[1], 600);
    EXPECT_EQ(rects[1]->aux, 389);
    const auto* closing = TextCall(g, "Ab Initio structure determination is over.");
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->x[0], 10);
    const auto* footer = TextCall(g, "CPU time 12 s");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->x[0], NearestInt(1000.0f - 1.1f * 78.0f)); // 13 characters of 6 pixels
    EXPECT_EQ(footer->y[0], 600 - NearestInt(0.025f / 4.0f * 600.0f));
}

// ---- Figure-of-merit charts ---------------------------------------------------------

class FomCharts : public GraphicsAreaTest {
protected:
    // An ab-initio store of two panels: a histogram of FOM values and a
    // scatter of R% against FOM.
    static void TwoPanelStore() {
        PlotPanels.GraphicsAreaWidth = 1000;
        PlotPanels.GraphicsAreaHeight = 600;
        PlotPanels.DisplayMode = 2;
        AllocPlotCurves(1, 20, 1);
        auto& C = PlotCurves;
        const std::vector<float> fom = {0.1f, 0.5f, 0.5f, 0.5f, 0.9f};
        for (std::size_t i = 1; i <= fom.size(); ++i) C.PlotSeriesA(i, 1) = fom[i - 1];
        C.PlotPanelCounter(1) = 5;
        C.PlotPanelFrame(1, 1) = 0, C.PlotPanelFrame(2, 1) = 1;
        const std::vector<float> r = {20, 30, 40}, f = {0.8f, 0.6f, 0.4f};
        const std::vector<int32_t> colours = {387, 379, 387};
        for (std::size_t i = 1; i <= 3; ++i) {
            C.PlotSeriesA(i, 2) = r[i - 1];
            C.PlotSeriesB(i, 2) = f[i - 1];
            C.PlotSeriesC(i, 2) = static_cast<float>(colours[i - 1]);
        }
        C.PlotPanelCounter(2) = 3;
        C.PlotPanelFrame(1, 2) = 20, C.PlotPanelFrame(2, 2) = 40;
        C.PlotPanelFrame(3, 2) = 0.4f, C.PlotPanelFrame(4, 2) = 0.8f;
        PlotPanels.PanelFlags = {0, 0, 0};
        GraphicsArea.FomChartsInWindow = false;
        GraphicsArea.GraphicsInUse = 1;
    }
    // Pixel corners of panel p's axes rectangle.
    static std::array<int32_t, 4> AxesPixels(int p) {
        const auto& A = GraphicsLayout.PlotArea(p);
        return {NearestInt(A[0] * 1000), NearestInt(A[1] * 1000), 600 - NearestInt(A[2] * 600),
                600 - NearestInt(A[3] * 600)};
    }
};

TEST_F(FomCharts, OnePanelDrawnAloneIsMarkedShownAndRedrawnWithAll) {
    TwoPanelStore();
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(-1, 0);
    EXPECT_EQ(GraphicsLayout.PanelKind[0], 2);
    EXPECT_EQ(GraphicsLayout.PanelKind[1], 1);
    // No panel is shown yet: no squares, no bars.
    EXPECT_EQ(TextCall(g, "Final FOM vs R% scatter plot"), nullptr);
    g.clear();
    DrawFomStatistics(2, 0);
    EXPECT_EQ(PlotPanels.PanelFlags[1], 1);
    EXPECT_EQ(PlotPanels.PanelFlags[0], 0);
    EXPECT_NE(TextCall(g, "Final FOM vs R% scatter plot"), nullptr);
    g.clear();
    DrawFomStatistics(0, 0);
    EXPECT_NE(TextCall(g, "Final FOM vs R% scatter plot"), nullptr);
    EXPECT_EQ(TextCall(g, "Final FOM histogram"), nullptr);
    // The page is cleared in the page colour first.
    const auto rects = Of(g, GuiOpRectangle);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0]->x[1], 1000);
    EXPECT_EQ(rects[0]->y[1], 600);
    EXPECT_EQ(rects[0]->aux, 375);
}

TEST_F(FomCharts, ScatterPointsAreFilledSquaresInTheirColours) {
    TwoPanelStore();
    DrawFomStatistics(-1, 0);
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(2, 0);
    std::vector<const Call*> squares;
    for (const auto* r : Of(g, GuiOpRectangle))
        if (r->x[1] - r->x[0] == 4 && r->y[1] - r->y[0] == 4) squares.push_back(r);
    ASSERT_EQ(squares.size(), 3u);
    EXPECT_EQ(squares[0]->aux, 387);
    EXPECT_EQ(squares[1]->aux, 379);
    EXPECT_EQ(squares[1]->colour, 379);
    // (20, 0.8) is the top-left corner of the axes rectangle, (40, 0.4) the
    // bottom-right one.
    const auto px = AxesPixels(2);
    EXPECT_NEAR(squares[0]->x[0] + 2, px[0], 1);
    EXPECT_NEAR(squares[0]->y[0] + 2, px[3], 1);
    EXPECT_NEAR(squares[2]->x[0] + 2, px[1], 1);
    EXPECT_NEAR(squares[2]->y[0] + 2, px[2], 1);
    // Titles in the axis colour; y labelled at its two ends.
    const auto* x = TextCall(g, "R%");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->colour, 378);
    EXPECT_NE(TextCall(g, "0.4"), nullptr);
    EXPECT_NE(TextCall(g, "0.8"), nullptr);
}

TEST_F(FomCharts, HistogramBarsRiseToTheTrialCounts) {
    TwoPanelStore();
    DrawFomStatistics(-1, 0);
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(1, 0);
    // Values 0.1, 0.5 x 3, 0.9 in 100 bins of 0..1: the y axis runs 0..3.
    EXPECT_NE(TextCall(g, "0"), nullptr);
    EXPECT_NE(TextCall(g, "3"), nullptr);
    const auto px = AxesPixels(1);
    std::vector<const Call*> bars;
    for (const auto* r : Of(g, GuiOpRectangle))
        if (r->aux == 387) bars.push_back(r);
    ASSERT_EQ(bars.size(), 3u);
    const int height = px[2] - px[3];
    const std::vector<int> counts = {1, 3, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i]->y[1], px[2]);
        EXPECT_NEAR(bars[i]->y[1] - bars[i]->y[0], height * counts[i] / 3.0, 1.0);
    }
    // A histogram panel without points: y 0..1 and no bars.
    PlotCurves.PlotPanelCounter(1) = 0;
    g.clear();
    DrawFomStatistics(1, 0);
    EXPECT_NE(TextCall(g, "1"), nullptr);
    for (const auto* r : Of(g, GuiOpRectangle)) EXPECT_NE(r->aux, 387);
}

TEST_F(FomCharts, EmptyCaptionDrawsNothingAbove) {
    TwoPanelStore();
    DrawFomStatistics(-1, 0);
    GraphicsLayout.PanelCaption[1] = std::string(100, ' ');
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(2, 0);
    const auto px = AxesPixels(2);
    for (const auto* t : Of(g, GuiOpTextAbove)) EXPECT_GE(t->y[0], px[3] + 5) << t->textView();
}

TEST_F(FomCharts, PictureWindowTakesTheChartsWithoutTheMessagePanel) {
    TwoPanelStore();
    GraphicsArea.FomChartsInWindow = true;
    GraphicsMessages.PanelOn = true;
    GraphicsMessages.Title = Padded("Phasing starts on: today", 100);
    PlotPanels.PanelFlags = {1, 1, 0};
    ChartWindowHooks.ImageWindowService = RecordImageWindow;
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(-1, 0);
    ASSERT_FALSE(windowCalls.empty());
    EXPECT_EQ(windowCalls.front().kind, 1);
    EXPECT_EQ(windowCalls.front().text, "FOMs Statistics");
    EXPECT_EQ(windowCalls.front().width, 1000);
    EXPECT_EQ(windowCalls.front().height, 600);
    EXPECT_EQ(windowCalls.back().kind, 3);
    EXPECT_EQ(TextCall(g, "Phasing starts on: today"), nullptr);
    EXPECT_NE(TextCall(g, "Final FOM histogram"), nullptr);
    // A redraw draws on the window and returns to the graphics area.
    windowCalls.clear();
    DrawFomStatistics(0, 0);
    ASSERT_EQ(windowCalls.size(), 2u);
    EXPECT_EQ(windowCalls[0].kind, 4);
    EXPECT_EQ(windowCalls[1].kind, 3);
}

TEST_F(FomCharts, RedrawBeforeTheStoreDoesNothing) {
    RecordingGateway g;
    DrawFomStatistics(0, 0);
    DrawFomStatistics(2, 0);
    EXPECT_TRUE(g.calls().empty());
    EXPECT_EQ(PlotPanels.PanelFlags[1], 0);
}

TEST_F(FomCharts, EdmCycleChartsGoThroughTheRunDriver) {
    GraphicsArea.EdmChartMode = 1;
    PlotPanels.GraphicsAreaWidth = 1000;
    PlotPanels.GraphicsAreaHeight = 600;
    AllocPlotCurves(1, 10, 1);
    GraphicsAreaHooks.PlotEdmCycles = CountEdmCycles;
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(-1, 0);
    EXPECT_EQ(GraphicsLayout.PanelKind[0], 4);
    EXPECT_EQ(GraphicsLayout.PanelKind[1], 4);
    EXPECT_EQ(edmCalls, 2);
    EXPECT_EQ(GraphicsArea.EdmPanel, 2);
    EXPECT_NE(TextCall(g, "SaFOM"), nullptr);
    EXPECT_NE(TextCall(g, "fFOM"), nullptr);
}

TEST_F(FomCharts, IntegerLabelsFitAcrossTheAxes) {
    PlotPanels.PlotPanelWidth = 1000;
    GraphicsLayout.PlotArea(1) = {0.65f, 0.75f, 0.1f, 0.9f}; // 100 pixels wide
    struct Case {
        float v;
        int perCharacter;
        float fits;
    };
    for (const Case c : {Case{12, 7, 0.0f}, Case{5, 7, 1.0f}, Case{16, 3, 1.0f}, Case{17, 3, 0.0f}}) {
        SCOPED_TRACE(c.v);
        // A label of n characters is n x perCharacter pixels wide: "12" is 14.
        RecordingGateway g([&](GuiCallArgs& a) {
            if (a.opcode == GuiOpTextWidth) a.PixelX[0] = c.perCharacter * static_cast<int32_t>(std::strlen(a.GuiText.data()));
            return 0;
        });
        EXPECT_EQ(IntegerTicksFit(c.v, 1), c.fits);
    }
}

TEST_F(FomCharts, PreviewPictureBesideTheCharts) {
    TwoPanelStore();
    PreviewRecord.PreviewShown = 1;
    PreviewRecord.FileName = Padded("struct_preview.png", 80);
    PreviewRecord.Width = 301;
    PreviewRecord.Height = 201;
    RecordingGateway g(MeasureSixPerByte);
    DrawFomStatistics(-1, 0);
    const auto images = Of(g, GuiOpImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->textView(), "struct_preview.png");
    // Centred in the right half (integer halves), raised by a character.
    EXPECT_EQ(images[0]->x[0], 500 + (500 - 301) / 2);
    EXPECT_EQ(images[0]->y[0], 300 + (300 - 201) / 2 - 10);
    const auto* caption = TextCall(g, "Best model preview");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->x[0], 500 + (500 - 108) / 2);
    EXPECT_EQ(caption->y[0], images[0]->y[0] - 10);
    EXPECT_EQ(caption->colour, 384);
    // Molecular replacement: the model caption, centred on the whole area.
    ImportState.MrMode = 1;
    PreviewRecord.Caption = Padded("Model 3", 80);
    g.clear();
    DrawFomStatistics(0, 0);
    const auto* model = TextCall(g, "Model 3");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->x[0], (1000 - 42) / 2);
    EXPECT_EQ(Of(g, GuiOpImage)[0]->x[0], (1000 - 301) / 2);
}

} // namespace
} // namespace vek
