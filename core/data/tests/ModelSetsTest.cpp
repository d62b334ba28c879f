#include <gtest/gtest.h>

#include "core/crystal/CrystalData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class ModelSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocTestModel(2);
        AllocBuildStuff(2);
        AllocPlotCurves(2, 0, 0);
        AllocPlotter(2, 0);
        AtomCounts.Reset();
        ImportState.Reset();
        BuildSizes.Reset();
        PlotPanels.Reset();
        PlotterCounts.Reset();
        ResetReflectionBlocks();
        CrystalData.Reset();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ModelSetsTest, TestModelCapacityAndPairTable) {
    const struct { int atoms, capacity; } cases[] = {{0, 2500}, {300, 500}, {1001, 1501}, {334, 501}};
    for (auto c : cases) {
        SCOPED_TRACE(c.atoms);
        EXPECT_EQ(TestModelCapacityFor(c.atoms), c.capacity);
    }
    AtomCounts.AtomCapacity = 334; // C = 501
    AllocTestModel(1);
    EXPECT_EQ(TestModel.TmPairs.cols(), 751u);
    EXPECT_EQ(TestModel.TmPosition.cols(), 501u);
    TestModel.TmSpecies(3) = 4;
    TestModel.TmPosition(1, 3) = 0.5f;
    TestModel.TmLabel.Set(3, "N7");
    AtomCounts.AtomCapacity = 2000;
    AllocTestModel(1); // existing arrays keep extents and contents; 3-5 cleared
    EXPECT_EQ(TestModel.TestModelCapacity, 3000);
    EXPECT_EQ(TestModel.TmPosition.cols(), 501u);
    EXPECT_EQ(TestModel.TmPosition(1, 3), 0.5f);
    EXPECT_EQ(TestModel.TmLabel.Get(3).substr(0, 2), "N7");
    EXPECT_EQ(TestModel.TmSpecies(3), 0);
    AllocTestModel(2);
    EXPECT_FALSE(TestModel.TmColumn11.allocated());
}

TEST_F(ModelSetsTest, BuildStuffGrowsWhenAnyExtentGrows) {
    for (int given : {0, 499, 500}) {
        BuildSizes.BuildItemCapacity = given;
        AllocBuildStuff(2);
        EXPECT_EQ(BuildSizes.BuildItemCapacity, 500);
    }
    BuildSizes.BuildItemCapacity = 501;
    BuildSizes.BuildNeighbourMax = 12;
    BuildSizes.BuildPositionCapacity = 100;
    AtomCounts.AtomCount = 10;
    CrystalData.nSpecies = 2;
    AllocBuildStuff(1);
    EXPECT_EQ(BuildSizes.BuildItemCapacity, 501);
    EXPECT_EQ(BuildStuff.Array[1].rows(), 501u);
    EXPECT_EQ(BuildStuff.Array[17].rows(), 18u);
    EXPECT_EQ(BuildStuff.Array[28].cols(), 26u);
    EXPECT_EQ(BuildStuff.Array[31].rows(), 10u);
    BuildStuff.Array[18](5, 1) = Word4::FromInt(3);
    // Smaller sizes keep everything.
    BuildSizes.BuildPositionCapacity = 50;
    AtomCounts.AtomCount = 5;
    AllocBuildStuff(1);
    EXPECT_EQ(BuildStuff.Array[18](5, 1).i(), 3);
    // Fewer positions but more neighbours: the element count of array 28
    // would suffice, its columns would not.
    BuildSizes.BuildNeighbourMax = 20;
    AllocBuildStuff(1);
    EXPECT_EQ(BuildStuff.Array[28].cols(), 42u);
    EXPECT_EQ(BuildStuff.Array[31].cols(), 42u);
    // More species than the table holds.
    CrystalData.nSpecies = 5;
    AllocBuildStuff(1);
    EXPECT_EQ(BuildStuff.Array[17].rows(), 45u);
    AllocBuildStuff(2);
    EXPECT_FALSE(BuildStuff.Array[1].allocated());
    AllocationFaults.FailAllocationAt = 3;
    EXPECT_EQ(ExpectFatalStop([] { AllocBuildStuff(1); }), " BuildStuff Allocation Error\n");
}

TEST_F(ModelSetsTest, ChartLayouts) {
    PlotPanels.GraphicsAreaWidth = 800;
    PlotPanels.GraphicsAreaHeight = 600;
    struct Case {
        int mrMode, radiation, option, displayMode;
        int panels, width, height, rowsPerPoint, flag;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 2, 300, 300, 1, 1}, {0, 0, 0, 0, 1, 400, 280, 1, 1}, {0, 0, 1, 1, 2, 800, 600, 1, 1},
        {1, 0, 0, 0, 3, 800, 600, 2, 0}, {0, 2, 0, 0, 3, 800, 600, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mrMode << c.radiation << c.option << c.displayMode);
        ImportState.MrMode = c.mrMode;
        ReflectionCounts.RadiationKind = c.radiation;
        PlotPanels.DisplayMode = c.displayMode;
        AllocPlotCurves(1, 40, c.option);
        EXPECT_EQ(PlotPanels.PlotPanelCount, c.panels);
        EXPECT_EQ(PlotPanels.PlotPanelWidth, c.width);
        EXPECT_EQ(PlotPanels.PlotPanelHeight, c.height);
        EXPECT_EQ(PlotPanels.PanelFlags[0], c.flag);
        EXPECT_EQ(PlotCurves.PlotSeriesA.rows(), static_cast<std::size_t>(40 * c.rowsPerPoint));
        EXPECT_EQ(PlotCurves.PlotSeriesC.cols(), static_cast<std::size_t>(c.panels));
        for (std::size_t k = 1; k <= PlotCurves.PlotPanelFrame.cols(); ++k) {
            EXPECT_EQ(PlotCurves.PlotPanelFrame(1, k), 0.0f);
            EXPECT_EQ(PlotCurves.PlotPanelFrame(2, k), 1.0f);
            EXPECT_EQ(PlotCurves.PlotPanelFrame(3, k), 0.0f);
            EXPECT_EQ(PlotCurves.PlotPanelFrame(4, k), 1.0f);
        }
        AllocPlotCurves(1, 99, c.option); // existing curves: nothing changes
        EXPECT_EQ(PlotPanels.PlotPointCount, 40);
        AllocPlotCurves(2, 0, 0);
        EXPECT_FALSE(PlotCurves.PlotSeriesA.allocated());
    }
}

TEST_F(ModelSetsTest, PlotterArraysFollowTheStyle) {
    PlotterCounts.PlotterAtomCount = 7;
    PlotterCounts.PlotterBondCount = 6;
    PlotterCounts.PlotterBondDivisions = 10;
    AllocPlotter(1, 2);
    EXPECT_FALSE(Plotter.PlColumn14.allocated());
    EXPECT_EQ(Plotter.PlColumn12.extent(2), 10u);
    EXPECT_EQ(Plotter.PlColumn10.rows(), 19u);
    AllocPlotter(2, 0);
    EXPECT_EQ(PlotterCounts.PlotterAtomCount, 0);
    PlotterCounts.PlotterAtomCount = 7;
    AllocPlotter(1, 3);
    EXPECT_TRUE(Plotter.PlColumn14.allocated());
    EXPECT_EQ(Plotter.PlColumn14.extent(3), 7u);
    AllocPlotter(2, 0);
    AllocationFaults.FailAllocationAt = 1;
    ::testing::internal::CaptureStderr();
    bool stopped = false;
    try {
        AllocPlotter(1, 0);
    } catch (const FatalStopCalled&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " Plotter Allocation error\n");
}

} // namespace
} // namespace vek
