// The cell frame of the structure display and its Cartesian frame.
#include "core/model/Display2D.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Molcom.h"
#include "core/util/Gateway.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vek {
namespace {

class CellFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display2D.Reset();
        AllocMolcom(1);
    }
    void TearDown() override { Display2D.Reset(); }
    static void UseCell(float a, float b, float c, float al, float be, float ga) {
        const float p[13] = {a, b, c, al, be, ga, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
        InitModelDisplay();
    }
};

TEST_F(CellFrameTest, PointsEveryTwoAndAHalfAngstromAndReservedBonds) {
    struct Case {
        float a, b, c;
        int points, bonds;
    } const cases[] = {
        {10, 10, 10, 8 + 36, 48},          // three interior points per edge
        {5, 5, 5, 8 + 12, 24},             // one point at each edge's middle
        {2, 2, 2, 8, 12},                  // short edges: no point beyond the corner
        {7.5f, 10, 2.4f, 8 + 4 * 2 + 4 * 3, 12 + 4 * 2 + 4 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        UseCell(c.a, c.b, c.c, 90, 90, 90);
        Display2D.DisplayAtomCount = 3;
        Display2D.BondCount = 0;
        AddCellCornerAtoms();
        EXPECT_EQ(Display2D.ExtraPointCount, c.points);
        EXPECT_EQ(Display2D.ExtraBondCount, c.bonds);
        ASSERT_EQ(static_cast<int>(CellFramePoints().size()), c.points);
        // Every point lies on the cell's surface edges, inside [0, 1].
        for (const Vec3f& f : CellFramePoints())
            for (int k = 1; k <= 3; ++k) {
                EXPECT_GE(f(k), 0.0f);
                EXPECT_LE(f(k), 1.0f);
            }
        // Reserved bonds from the end of the table, order 0, pieces of at
        // most 2.5 Å, a blank row below them.
        const int32_t rows = Molcom.MolcomCapacity2;
        for (int32_t r = 0; r < c.bonds; ++r) {
            const auto row = static_cast<std::size_t>(rows - r);
            const int32_t i = Molcom.McBonds(1, row), j = Molcom.McBonds(2, row);
            EXPECT_EQ(Molcom.McBonds(3, row), 0);
            ASSERT_GT(i, 3);
            ASSERT_GT(j, 3);
            const Vec3f v = ItemXYZ(i) - ItemXYZ(j);
            EXPECT_LE(std::sqrt(v.dot(v)), 2.5f + 1e-4f);
            EXPECT_GT(std::sqrt(v.dot(v)), 0.0f);
        }
        EXPECT_EQ(Molcom.McBonds(1, static_cast<std::size_t>(rows - c.bonds)), 0);
        // The builders put them after the display bonds in use.
        AppendReservedBonds();
        EXPECT_EQ(Display2D.BondCount, c.bonds);
        EXPECT_EQ(Molcom.McBonds(1, 1), Molcom.McBonds(1, static_cast<std::size_t>(rows)));
    }
}

TEST_F(CellFrameTest, FullListStopsTheFrameAndPackedCopiesStopAtTheLimits) {
    UseCell(10, 10, 10, 90, 90, 90);
    Display2D.DisplayAtomCount = Molcom.MolcomCapacity - 9 - 10;
    AddCellCornerAtoms();
    EXPECT_EQ(Display2D.ExtraPointCount, 10);
    // 8 corners, then the first edge's two points with their two bonds.
    EXPECT_EQ(Display2D.ExtraBondCount, 2);

    Display2D.DisplayAtomCount = 0;
    Display2D.PackedDisplay = 1;
    Display2D.PackCells = {2, 3, 1};
    AddCellCornerAtoms();
    EXPECT_EQ(Display2D.ExtraPointCount, 44 * 6);
    EXPECT_EQ(Display2D.ExtraBondCount, 48 * 6);
    Display2D.PackCells = {3, 3, 3};
    Display2D.DisplayAtomCount = Molcom.MolcomCapacity - 9 - 500;
    AddCellCornerAtoms();
    EXPECT_EQ(Display2D.ExtraPointCount, 500);
    // Without the packed switch the counts change nothing.
    Display2D.PackedDisplay = 0;
    Display2D.DisplayAtomCount = 0;
    AddCellCornerAtoms();
    EXPECT_EQ(Display2D.ExtraPointCount, 44);
}

TEST_F(CellFrameTest, DisplayFrameHasAAlongXAndCStarAlongZ) {
    // Monoclinic and triclinic cells: corner a on x, b in the xy plane,
    // the matrices inverse to each other and the cell metric kept.
    const float cells[][6] = {{10, 10, 10, 90, 90, 90}, {7.2f, 8.7f, 10.9f, 90, 102.9f, 90}, {5.1f, 6.3f, 7.7f, 78, 84, 71}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c[4]);
        UseCell(c[0], c[1], c[2], c[3], c[4], c[5]);
        const Mat3f& m = DisplayOrthMatrix();
        const Vec3f a = m * Vec3f(1, 0, 0), b = m * Vec3f(0, 1, 0), cc = m * Vec3f(0, 0, 1);
        EXPECT_NEAR(a(1), c[0], 1e-4f);
        EXPECT_NEAR(a(2), 0, 1e-5f);
        EXPECT_NEAR(a(3), 0, 1e-5f);
        EXPECT_NEAR(b(3), 0, 1e-5f);
        EXPECT_NEAR(std::sqrt(cc.dot(cc)), c[2], 1e-4f);
        const float r = 3.14159265f / 180;
        EXPECT_NEAR(a.dot(cc), c[0] * c[2] * std::cos(c[4] * r), 2e-3f);
        EXPECT_NEAR(b.dot(cc), c[1] * c[2] * std::cos(c[3] * r), 2e-3f);
        const Mat3f id = m * DisplayFracMatrix();
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(id(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
    }
    UseCell(10, 10, 10, 90, 90, 90);
    for (float s : Display2D.DrawingSteps) EXPECT_NEAR(s, 0.3f, 1e-6f);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(DisplayFracMatrix()(i, i), 0.1f, 1e-7f);
    UseCell(4, 4, 4, 90, 90, 90);
    for (float s : Display2D.DrawingSteps) EXPECT_EQ(s, 0.5f);
}

TEST_F(CellFrameTest, TensorAndSurfaceHelpers) {
    UseCell(7.2f, 8.7f, 10.9f, 90, 102.9f, 90);
    Mat3f t = Mat3f::FromRows(2, 0.1f, 0, 0.1f, 3, 0.2f, 0, 0.2f, 4);
    const Mat3f before = t;
    SymmetryImageTensor(t, 1555);
    EXPECT_EQ(t, before);
    Vec3f v(1, 2, 3);
    SymmetryImageVector(v, 1655);
    EXPECT_EQ(v, Vec3f(1, 2, 3));
    const Vec3f s = EllipsoidSurfacePoint(Vec3f(0, 0, 5), Mat3f::Identity());
    EXPECT_NEAR(s(3), 1.0f, 1e-6f);
    EXPECT_EQ(EllipsoidSurfacePoint(Vec3f(0, 0, 0), Mat3f::Identity()), Vec3f(0, 0, 0));
    Mat3f inv = Mat3f::Identity();
    EXPECT_FALSE(InvertMatrix3(Mat3f::FromRows(1, 2, 3, 2, 4, 6, 0, 0, 1), inv));
    EXPECT_EQ(inv, Mat3f::Identity());
    EXPECT_TRUE(InvertMatrix3(before, inv));
    const Mat3f orth = DisplayOrthMatrix();
    InvertOrthogonalisation();
    OrthogonalisationFromInverse();
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(DisplayOrthMatrix()(r, c), orth(r, c), 1e-4f);
}

// A new model's display: one cell unpacked, the drawing order 1..N, the
// drawing steps of the cell, and the species legend handed to the GUI once
// per set-up while its switch is on.
TEST_F(CellFrameTest, NewModelDisplayStateAndSpeciesLegend) {
    CrystalData.nSpecies = 3;
    const char* names[3] = {"carbon", "hydrogen", "oxygen"};
    const char* symbols[3] = {"c   ", "h   ", "o   "};
    const int z[3] = {6, 1, 8};
    for (int s = 1; s <= 3; ++s) {
        CrystalData.speciesName(s) = std::string(names[s - 1]) + std::string(12 - std::string(names[s - 1]).size(), ' ');
        CrystalData.speciesSymbol(s) = symbols[s - 1];
        CrystalData.speciesZ(s) = z[s - 1];
        CrystalData.speciesInCell(s) = 4 * s;
    }
    Display2D.PackedDisplay = 1;
    Display2D.PackCells = {2, 3, 1};
    Molcom.McOrder(1) = 7;
    {
        RecordingGateway gateway;
        UseCell(10, 4, 6, 90, 90, 90);
        ASSERT_EQ(gateway.opcodes(), (std::vector<int32_t>{GuiOpLegend, GuiOpLegend}));
        const auto& calls = gateway.calls();
        EXPECT_EQ(calls[0].aux, 0);
        EXPECT_EQ(calls[0].colour, 3);
        EXPECT_EQ(calls[0].textView(), "carbon      @hydrogen    @oxygen");
        EXPECT_EQ(calls[1].aux, 1);
        EXPECT_EQ(calls[1].textView(), "C   @H   @O");
        EXPECT_EQ(calls[1].x[0], 6);
        EXPECT_EQ(calls[1].x[1], 1);
        EXPECT_EQ(calls[1].x[2], 8);
        EXPECT_EQ(calls[1].x[3], 0);
        EXPECT_EQ(calls[1].y[0], 4);
        EXPECT_EQ(calls[1].y[2], 12);
        EXPECT_EQ(calls[1].y[3], 0);
    }
    EXPECT_EQ(Display2D.LegendSwitch, 2);
    EXPECT_EQ(Display2D.LegendAtomicNumbers, (std::vector<int32_t>{6, 1, 8}));
    EXPECT_EQ(Display2D.LegendCellCounts, (std::vector<int32_t>{4, 8, 12}));
    EXPECT_EQ(Display2D.PeakSymbol, "Pk  ");
    EXPECT_EQ(Display2D.PackedDisplay, 0);
    EXPECT_EQ(Display2D.PackCells, (std::array<int32_t, 3>{1, 1, 1}));
    EXPECT_EQ(Molcom.McOrder(1), 1);
    EXPECT_EQ(Molcom.McOrder(Molcom.McOrder.size()), static_cast<int32_t>(Molcom.McOrder.size()));
    EXPECT_FLOAT_EQ(Display2D.DrawingSteps[0], 0.3f);
    EXPECT_FLOAT_EQ(Display2D.DrawingSteps[1], 0.5f);
    EXPECT_FLOAT_EQ(Display2D.DrawingSteps[2], 0.5f);

    // One species: no "@"; with the switch off nothing is sent.
    CrystalData.nSpecies = 1;
    {
        RecordingGateway gateway;
        InitModelDisplay();
        ASSERT_EQ(gateway.calls().size(), 2u);
        EXPECT_EQ(gateway.calls()[0].textView(), "carbon");
        EXPECT_EQ(gateway.calls()[1].textView(), "C");
    }
    Display2D.LegendSwitch = 0;
    {
        RecordingGateway gateway;
        InitModelDisplay();
        EXPECT_TRUE(gateway.calls().empty());
    }
    // The palette slots follow the background from the first palette
    // index (374 once the window is open).
    GuiState.OpenedWordA = 374;
    for (const auto& [background, slots] :
         {std::pair{0, std::array<int32_t, 5>{389, 388, 387, 386, 385}}, std::pair{1, std::array<int32_t, 5>{378, 379, 380, 381, 382}}}) {
        SCOPED_TRACE(background);
        GuiState.BackgroundToggle = background;
        InitModelDisplay();
        EXPECT_EQ(Display2D.PaletteSlots, slots);
    }
    GuiState.Reset();
    CrystalData.Reset();
}

} // namespace
} // namespace vek
