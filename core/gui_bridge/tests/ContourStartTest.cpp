// A new model display gives the contour tool bar's settings their starting
// values, whatever the contour tools left in them.
#include "core/crystal/CellSetup.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/model/Display2D.h"
#include "core/model/ModelDisplayStart.h"
#include "core/plot/ContourMap.h"
#include "core/util/Gateway.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class ContourStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display2D.Reset();
        ContourState.Reset();
        ContourSettings.Reset();
        ContourOutline.Reset();
        ModelDisplayServices.Reset();
        savedGui_ = GuiState;
        AllocMolcom(1);
        const float p[13] = {10, 20, 8, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
        InstallContourStart();
    }
    void TearDown() override {
        ModelDisplayServices.Reset();
        ContourState.Reset();
        ContourSettings.Reset();
        ContourOutline.Reset();
        Display2D.Reset();
        GuiState = savedGui_;
    }
    // What the contour tools may have left behind.
    static void EditSettings() {
        auto& c = ContourState;
        c.Axis = 2;
        c.First = 4;
        c.Last = 9;
        c.Grid = 1;
        c.LevelOn = {1, 1, 0, 1, 1};
        c.LevelValue = {1, 2, 3, 4, 5};
        c.LevelColour = {7, 7, 7, 7, 7};
        c.LimitsKind = 4;
        c.BoxCentre = {0.1f, 0.2f, 0.3f};
        c.BoxSize = {5, 5, 5};
        c.Cells = {3, 2, 3};
        c.StartCell = {-1, 0, -1};
        auto& s = ContourSettings;
        s.SectionAxis = 1;
        s.FirstSection = 3;
        s.SlotOn = {1, 1, 1, 1, 1};
        s.Levels[0] = 2.5f;
        s.GridOn = 1;
        s.WhicLimit = 3;
        s.DisplayOriented = 1;
        s.IsoLineCapacity = 10;
        ContourOutline.ContourMapReady = 1;
    }
    GuiStateBlock savedGui_{};
};

TEST_F(ContourStartTest, DisplayInitialisedAfterTheSettingsChangedTakesTheStartValues) {
    GuiState.OpenedWordA = 20;
    GuiState.BackgroundToggle = 1;
    Display2D.ModelExtent = {0.1f, 0.2f, -0.25f, 0.9f, 0.3f, 0.75f}; // min x, y, z; max x, y, z
    EditSettings();
    InitModelDisplay();
    const auto& c = ContourState;
    // The thinnest side of the model's box: a 8 Å, b 2 Å, c 8 Å.
    EXPECT_EQ(c.Axis, 2);
    EXPECT_EQ(c.First, 0);
    EXPECT_EQ(c.Last, 0);
    EXPECT_EQ(c.Grid, 0);
    EXPECT_EQ(c.LevelOn, (std::array<int, 5>{0, 0, 1, 0, 0}));
    EXPECT_EQ(c.LevelValue, (std::array<float, 5>{}));
    EXPECT_EQ(c.LevelColour, (std::array<int, 5>{24, 25, 26, 27, 28}));
    EXPECT_EQ(c.LimitsKind, 1);
    EXPECT_FLOAT_EQ(c.BoxCentre[0], 0.5f);
    EXPECT_FLOAT_EQ(c.BoxCentre[1], 0.25f);
    EXPECT_FLOAT_EQ(c.BoxCentre[2], 0.25f);
    EXPECT_FLOAT_EQ(c.BoxSize[0], 0.8f);
    EXPECT_FLOAT_EQ(c.BoxSize[1], 0.1f);
    EXPECT_FLOAT_EQ(c.BoxSize[2], 1.0f);
    EXPECT_EQ(c.Cells, (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(c.StartCell, (std::array<int, 3>{0, 0, 0}));
    // The contour map's own settings start from the same values, and the
    // map of the earlier view is no longer ready.
    const auto& s = ContourSettings;
    EXPECT_EQ(s.SectionAxis, 2);
    EXPECT_EQ(s.FirstSection, 0);
    EXPECT_EQ(s.SlotOn, (std::array<int32_t, ContourSlotMax>{0, 0, 1, 0, 0}));
    EXPECT_EQ(s.Levels[0], 0.0f);
    EXPECT_EQ(s.SlotColour, (std::array<int32_t, ContourSlotMax>{24, 25, 26, 27, 28}));
    EXPECT_EQ(s.GridOn, 0);
    EXPECT_EQ(s.WhicLimit, 1);
    EXPECT_EQ(s.DisplayOriented, 0);
    EXPECT_FLOAT_EQ(s.BoxSize[1], 0.1f);
    EXPECT_EQ(s.IsoLineCapacity, ContourPointListSize - ContourOutlineRoom);
    EXPECT_EQ(ContourOutline.ContourMapReady, 0);
}

TEST_F(ContourStartTest, NoSideBelow9999AngstromKeepsTheSectionAxis) {
    Display2D.ModelExtent = {-600, -600, -1000, 600, 600, 1000};
    EditSettings();
    InitModelDisplay();
    EXPECT_EQ(ContourState.Axis, 2);
    EXPECT_EQ(ContourState.First, 0); // the rest starts again all the same
    EXPECT_EQ(ContourState.LimitsKind, 1);
}

} // namespace
} // namespace vek
