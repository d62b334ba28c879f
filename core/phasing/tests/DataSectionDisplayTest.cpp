// The data section of the run display of a large ab-initio structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/EdmControl.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/DataSectionDisplay.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/Text.h"

using namespace vek;

namespace {

TEST(DataSectionLines, NormalisationSentenceExtrapolationAndMatthewsLines) {
    DataSectionFigures f;
    f.LowResolution = 12.5f;
    f.HighResolution = 1.1f;
    f.Reflections = 2345;
    f.WilsonB = 3.5f;
    f.EffectiveSizeClass = 3;
    f.MatthewsCoefficient = 2.4f;
    f.SolventFraction = 0.49f;
    const std::vector<std::string> plain = DataSectionLines(f);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0], " Observed resolution range: 12.50 - 1.10 &#xC5; .");
    EXPECT_EQ(plain[1], " 2345 structure factors have been normalised.");
    EXPECT_EQ(plain[2], "The average thermal factor (through Wilson plot) is 3.50");
    f.Extrapolated = 812;
    f.ExtrapolationResolution = 0.9f;
    f.EffectiveSizeClass = 4;
    const std::vector<std::string> full = DataSectionLines(f);
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(full[1], "812 reflections extrapolated up to  0.90 &#xC5; .");
    EXPECT_EQ(full[4], " Matthews coefficient = 2.40, Solvent fraction = 0.49");
}

class DataSectionDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ReflectionCounts.Reset();
        SolvePlan.Reset();
        EdmControl.Reset();
        RunDisplay.Reset();
        RunDisplayHooks.Reset();
        GraphicsMessages.Reset();
        PlotPanels.GraphicsAreaWidth = 1000;
        PlotPanels.GraphicsAreaHeight = 600;
        PlotPanels.DisplayMode = 2;
        GraphicsArea.GraphicsInUse = 1;
        GraphicsMessages.PanelOn = true;
        RunDisplayHooks.SetRunDisplayMode = [this](int32_t m) { mode_ = m; };
        RunDisplayHooks.UpdateTrialProgress = [this](int32_t k, int32_t, int32_t, int32_t, int32_t, std::string_view) {
            progress_.push_back(k);
        };
        RunDisplayHooks.ApplyGraphicsAreaView = [this](int32_t v, int32_t c) { view_ = {v, c}; };
    }
    void TearDown() override {
        GraphicsArea.Reset();
        GraphicsMessages.Reset();
        PlotPanels.Reset();
        RunDisplayHooks.Reset();
        ReflectionCounts.Reset();
        SolvePlan.Reset();
    }
    int32_t mode_ = 0;
    std::vector<int32_t> progress_;
    std::pair<int32_t, int32_t> view_{-9, -9};
};

// Size class 3, or a substructure run: nothing is done.
TEST_F(DataSectionDisplay, OnlyLargeAbInitioStructures) {
    for (const auto& [size, kind] : {std::pair{3, 0}, std::pair{5, 1}, std::pair{5, 2}}) {
        SCOPED_TRACE(size * 10 + kind);
        ReflectionCounts.SizeClass = size;
        ReflectionCounts.DerivativeKind = kind;
        ShowDataSection();
        EXPECT_EQ(mode_, 0);
        EXPECT_TRUE(progress_.empty());
        EXPECT_EQ(GraphicsMessages.LineCount, 0);
    }
}

// A large structure: the run display, the view toggles, the progress list
// reset, the heading and the lines of the data in group 1.
TEST_F(DataSectionDisplay, RunDisplayAndPanelLines) {
    ReflectionCounts.SizeClass = 5;
    ReflectionCounts.nrefl = 2345;
    ReflectionCounts.WilsonB = 3.5f;
    SolvePlan.SizeClass = 5;
    EdmControl.MatthewsVm = 2.4f;
    EdmControl.SolventContent = 0.49f;
    ShowDataSection();
    EXPECT_EQ(mode_, 2);
    EXPECT_EQ(view_, (std::pair<int32_t, int32_t>{1, 0}));
    EXPECT_EQ(RunDisplay.GraphicsAreaView, 1);
    EXPECT_EQ(RunDisplay.GraphicsAreaViewComplement, 0);
    EXPECT_EQ(progress_, std::vector<int32_t>{-1});
    EXPECT_EQ(RunDisplay.MessagePanelRedraw, 1);
    ASSERT_EQ(GraphicsMessages.LineCount, 5);
    EXPECT_NE(GraphicsMessages.Line(1).find("Data Section:"), std::string::npos) << GraphicsMessages.Line(1);
    EXPECT_NE(GraphicsMessages.Line(3).find("2345 structure factors have been normalised."), std::string::npos);
    EXPECT_NE(GraphicsMessages.Line(5).find("Matthews coefficient = 2.40"), std::string::npos);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(GraphicsMessages.LineGroup[static_cast<std::size_t>(i - 1)], 1) << i;
}

} // namespace
