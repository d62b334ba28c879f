// The contour map: iso-lines where the map crosses its levels, the section
// runs (through the end of the cell too), the box and cell outline with
// the replicas of a window beyond the cell, a full point list, and the
// drawing by level slot.
#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/data/WorkSets.h"
#include "core/model/Display2D.h"
#include "core/plot/ContourMap.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace vek {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int N = 24;

class ContourMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ContourSettings.Reset();
        ContourOutline.Reset();
        GuiState.Reset();
        ResetMessageTexts();
        // A cubic cell of 10 A: display coordinates are 10 x fractional.
        CrystalData.orthMatrixAX = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10);
        MapGrids.MapGrid = {N, N, N};
        ContourOutline.ContourGrid = {N, N, N};
        MapCont.ContourMap.Release();
        MapCont.ContourMap.Allocate(N, N, N);
        // cos(2 pi x) + 0.001 z: level 0.5 is crossed at x = 1/6 and 5/6.
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < N; ++j)
                for (int i = 0; i < N; ++i)
                    MapCont.ContourMap(i, j, k) = std::cos(2 * kPi * static_cast<float>(i) / N) + 0.001f * static_cast<float>(k);
        auto& S = ContourSettings;
        S.DisplayOriented = 1; // the points stay in the cell frame
        S.SectionAxis = 3;
        S.LevelCount = 1;
        S.Levels[0] = 0.5f;
    }
    void TearDown() override {
        MapCont.ContourMap.Release();
        Contorno.ContourPoints.Release();
        SetDrawCommandHandler({});
        RunFlags.GraphicsWanted = 0;
        CrystalData.Reset();
        MapGrids.Reset();
    }
    static int32_t IsoPoints() { return ContourSettings.ContourPointCount - 8; }
};

TEST_F(ContourMapTest, IsoLinesLieWhereTheMapCrossesTheLevel) {
    ComputeIsoLines();
    ASSERT_GT(IsoPoints(), 0);
    EXPECT_EQ(IsoPoints() % 2, 0);
    for (int32_t p = 1; p <= IsoPoints(); ++p) {
        const auto q = ContourPoint(p);
        const float x = q[0] / 10.0f;
        SCOPED_TRACE(p);
        EXPECT_LT(std::min(std::fabs(x - 1.0f / 6), std::fabs(x - 5.0f / 6)), 0.01f);
        EXPECT_FLOAT_EQ(q[2], 0.0f); // section 0
        EXPECT_EQ(q[3], 1.0f);       // level number
    }
}

TEST_F(ContourMapTest, SectionRunsAndTheirCoordinates) {
    struct Case {
        int first, last;
        std::set<int> sections;
    };
    const Case cases[] = {{5, 5, {5}}, {N - 2, 1, {N - 2, N - 1, 0, 1}}, {3, 6, {3, 4, 5, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ContourSettings.FirstSection = c.first;
        ContourSettings.LastSection = c.last;
        ComputeIsoLines();
        std::set<int> seen;
        for (int32_t p = 1; p <= IsoPoints(); ++p)
            seen.insert(static_cast<int>(std::lround(ContourPoint(p)[2] / 10.0f * N)));
        EXPECT_EQ(seen, c.sections);
    }
}

TEST_F(ContourMapTest, OutlineInsideAndBeyondTheCell) {
    auto& S = ContourSettings;
    auto& O = ContourOutline;
    S.Limits = {0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f};
    ComputeIsoLines();
    EXPECT_EQ(O.ExtraCellLines, 0);
    EXPECT_EQ(O.ExtraOutlinePoints, 8);
    EXPECT_EQ(O.BoxCornerCount, 8);
    // Cell corner 4 is the origin; its lines reach a, b and c.
    const int32_t n = S.ContourPointCount;
    EXPECT_EQ(ContourPoint(n + 4)[0], 0.0f);
    EXPECT_EQ(ContourPoint(n + 8)[0], 10.0f);
    S.Limits = {-0.5f, 1.5f, -0.5f, 1.5f, -0.5f, 1.5f};
    S.FirstCell = {-1, -1, -1};
    S.CellCount = {3, 3, 3};
    ComputeIsoLines();
    EXPECT_EQ(O.ExtraCellLines, 24);
    EXPECT_EQ(O.ExtraOutlinePoints, 32);
    // The replicas lie on the planes of the first and last cells.
    const int32_t r = S.ContourPointCount + 9;
    EXPECT_FLOAT_EQ(ContourPoint(r)[0], -10.0f);
    EXPECT_FLOAT_EQ(ContourPoint(r + 4)[0], 20.0f);
    // Each replica is joined to the cell corner of the same (y, z).
    const auto a = ContourPoint(O.CellLineStart[12]), b = ContourPoint(O.CellLineEnd[12]);
    EXPECT_FLOAT_EQ(a[1], b[1]);
    EXPECT_FLOAT_EQ(a[2], b[2]);
    EXPECT_FLOAT_EQ(b[0], 0.0f);
}

TEST_F(ContourMapTest, LevelsAboveTheMapAndAFullList) {
    auto& S = ContourSettings;
    S.Levels[0] = 5.0f;
    ComputeIsoLines();
    EXPECT_EQ(S.ContourPointCount, 8);
    EXPECT_EQ(MessageText.find_first_not_of(' '), std::string::npos);
    // Room for a few segments only: the warning, and the list keeps them.
    S.Levels[0] = 0.5f;
    S.IsoLineCapacity = 10;
    ComputeIsoLines();
    EXPECT_LE(IsoPoints(), 10);
    EXPECT_GT(IsoPoints(), 0);
    EXPECT_NE(MessageText.find("Too many points: reduce limits !!!"), std::string::npos);
}

TEST_F(ContourMapTest, WindowFitKeepsTheAspectOfTheArea) {
    Display2D.DeviceRect = {0, 0, 400, 200};
    ComputeIsoLines();
    FitContourView();
    const auto& w = Display2D.ViewWindow;
    EXPECT_NEAR((w[2] - w[0]) / (w[3] - w[1]), 2.0f, 1e-4f);
    // Centred: the outline's x and y extents are symmetric about 0.
    float xmin = 1e9f, xmax = -1e9f;
    for (int32_t p = 1; p <= ContourSettings.ContourPointCount + ContourOutline.ExtraOutlinePoints; ++p)
        xmin = std::min(xmin, ContourPoint(p)[0]), xmax = std::max(xmax, ContourPoint(p)[0]);
    EXPECT_NEAR(xmin + xmax, 0.0f, 1e-4f);
    // A second fit leaves the points where the first put them.
    const auto before = ContourPoint(1);
    FitContourView();
    EXPECT_NEAR(ContourPoint(1)[0], before[0], 1e-5f);
}

TEST_F(ContourMapTest, SegmentsAreDrawnByTheirLevelSlot) {
    RunFlags.GraphicsWanted = 1;
    std::vector<std::pair<int32_t, int32_t>> lines; // opcode, colour
    SetDrawCommandHandler([&](GuiCallArgs& a) {
        lines.push_back({a.opcode, a.colour});
        return 0;
    });
    Display2D.DeviceRect = {0, 0, 300, 300};
    auto& S = ContourSettings;
    // Level 7 shares slot 2 with level 2: six levels below the map, then 0.5.
    S.LevelCount = 7;
    for (int k = 0; k < 6; ++k) S.Levels[static_cast<std::size_t>(k)] = -6.0f + static_cast<float>(k) * 0.1f;
    S.Levels[6] = 0.5f;
    S.SlotOn = {0, 1, 0, 0, 0};
    S.SlotColour = {11, 22, 33, 44, 55};
    GuiState.CellToggle = 0;
    ComputeIsoLines();
    ASSERT_GT(IsoPoints(), 0);
    lines.clear();
    DrawContourMap();
    int drawn = 0;
    for (const auto& l : lines)
        if (l.second == 22) ++drawn;
    EXPECT_EQ(drawn, IsoPoints() / 2);
    S.SlotOn = {1, 0, 1, 1, 1};
    lines.clear();
    DrawContourMap();
    for (const auto& l : lines) EXPECT_NE(l.second, 22);
}

TEST_F(ContourMapTest, NothingComputedWarnsAndLeavesTheArea) {
    RunFlags.GraphicsWanted = 1;
    int clears = 0;
    SetDrawCommandHandler([&](GuiCallArgs& a) {
        if (a.opcode == GuiOpClear) ++clears;
        return 0;
    });
    DrawContourMap();
    EXPECT_EQ(clears, 0);
    EXPECT_NE(MessageText.find("Not enough points to contour. Check level values."), std::string::npos);
}

} // namespace
} // namespace vek
