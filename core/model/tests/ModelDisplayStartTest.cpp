// The starting values a new model display hands to the contour settings.
#include "core/model/ModelDisplayStart.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/Gateway.h"

#include <gtest/gtest.h>

#include <optional>

namespace vek {
namespace {

class ModelDisplayStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display2D.Reset();
        ModelDisplayServices.Reset();
        savedGui_ = GuiState;
        AllocMolcom(1);
        ModelDisplayServices.StartContourSettings = [this](const ContourStartValues& v) { handed_ = v; };
    }
    void TearDown() override {
        ModelDisplayServices.Reset();
        Display2D.Reset();
        GuiState = savedGui_;
    }
    static void UseCell(float a, float b, float c) {
        const float p[13] = {a, b, c, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
    }
    static void UseExtent(float x0, float x1, float y0, float y1, float z0, float z1) {
        Display2D.ModelExtent = {x0, y0, z0, x1, y1, z1};
    }
    std::optional<ContourStartValues> handed_;
    GuiStateBlock savedGui_{};
};

TEST_F(ModelDisplayStartTest, WorldBoxAndSectionAxisFromTheStoredExtent) {
    struct Case {
        const char* what;
        float a, b, c;
        std::array<float, 6> extent; // x0, x1, y0, y1, z0, z1
        int axis;
    } const cases[] = {
        {"thinnest along c", 10, 20, 5, {0, 1, 0, 1, 0, 1}, 3},
        {"thin slab of the model along b", 10, 10, 10, {0, 0.5f, 0.3f, 0.5f, -0.2f, 0.7f}, 2},
        {"equal sides keep the first", 10, 10, 10, {0, 0.5f, 0, 0.5f, 0, 0.5f}, 1},
        {"a flat model along a", 12, 8, 9, {0.25f, 0.25f, 0, 1, 0, 1}, 1},
        {"every side 9999 A or more", 10, 10, 10, {-600, 600, -600, 600, -600, 600}, 0},
        {"only c below 9999 A", 10, 10, 10, {-600, 600, -600, 600, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseCell(c.a, c.b, c.c);
        UseExtent(c.extent[0], c.extent[1], c.extent[2], c.extent[3], c.extent[4], c.extent[5]);
        handed_.reset();
        InitModelDisplay();
        ASSERT_TRUE(handed_.has_value());
        const ContourStartValues& v = *handed_;
        EXPECT_EQ(v.SectionAxis, c.axis);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v.Limits[k], c.extent[k]);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(v.BoxSize[k], c.extent[2 * k + 1] - c.extent[2 * k]);
            EXPECT_FLOAT_EQ(v.BoxCentre[k], (c.extent[2 * k] + c.extent[2 * k + 1]) / 2);
        }
    }
}

TEST_F(ModelDisplayStartTest, WithoutAModelExtentTheBoxIsTheUnitCell) {
    UseCell(6, 9, 7);
    InitModelDisplay(); // the extent keeps its empty start values 99 / -99
    ASSERT_TRUE(handed_.has_value());
    EXPECT_EQ(handed_->Limits, (std::array<float, 6>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(handed_->BoxCentre, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(handed_->SectionAxis, 1);
}

TEST_F(ModelDisplayStartTest, FixedStartValuesAndSlotColoursByBackground) {
    UseCell(10, 10, 10);
    GuiState.OpenedWordA = 40;
    GuiState.BackgroundToggle = 0; // light background
    InitModelDisplay();
    ASSERT_TRUE(handed_.has_value());
    const ContourStartValues& v = *handed_;
    EXPECT_EQ(v.SlotColour, (std::array<int32_t, 5>{55, 54, 53, 52, 51}));
    EXPECT_EQ(v.LevelCount, 15);
    EXPECT_EQ(v.SlotCount, 5);
    EXPECT_EQ(v.SlotOn, (std::array<int32_t, 5>{0, 0, 1, 0, 0}));
    for (float level : v.Levels) EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(v.ContourPointCount, 0);
    EXPECT_EQ(v.FirstSection, 0);
    EXPECT_EQ(v.LastSection, 0);
    EXPECT_EQ(v.ModelMode, 0);
    EXPECT_EQ(v.GridOn, 0);
    EXPECT_EQ(v.WhicLimit, 1);
    EXPECT_EQ(v.DisplayOriented, 0);
    EXPECT_EQ(v.ContourMapReady, 0);
    EXPECT_EQ(v.CellCount, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(v.FirstCell, (std::array<int32_t, 3>{0, 0, 0}));
    // The point list keeps room for all 40 outline points (8 box corners,
    // 8 cell corners, 24 replicas) after the iso-lines.
    EXPECT_EQ(v.OutlineRoom, 40);

    GuiState.BackgroundToggle = 1; // dark background
    InitModelDisplay();
    EXPECT_EQ(handed_->SlotColour, (std::array<int32_t, 5>{44, 45, 46, 47, 48}));
}

TEST_F(ModelDisplayStartTest, UnsetServiceLeavesTheDisplaySetUpAlone) {
    ModelDisplayServices.Reset();
    UseCell(10, 10, 10);
    InitModelDisplay();
    EXPECT_FALSE(handed_.has_value());
    EXPECT_FLOAT_EQ(Display2D.DrawingSteps[0], 0.3f);
}

} // namespace
} // namespace vek
