#include <gtest/gtest.h>

#include <map>

#include "core/data/GuiShare.h"
#include "core/data/Molcom.h"
#include "platform/SharedArrays.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

// What the GUI side holds after the registrations.
struct GuiTable {
    std::map<int, int32_t*> columns;
    int32_t length = -1;
    std::map<int, int32_t*> tables;
    std::map<int, std::pair<int32_t, int32_t>> tableExtents;
    char* text = nullptr;
    int calls = 0;
};
GuiTable gui;

class MolcomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocMolcom(2);
        gui = GuiTable{};
        GuiShareHooks.IntColumn = [](int32_t* v, int32_t code, int32_t n) {
            gui.columns[code] = v;
            gui.length = n;
            ++gui.calls;
        };
        GuiShareHooks.IntTable = [](int32_t* v, int32_t slot, int32_t first, int32_t cols) {
            gui.tables[slot] = v;
            gui.tableExtents[slot] = {first, cols};
            ++gui.calls;
        };
        GuiShareHooks.TextColumn = [](char* base, int32_t) {
            gui.text = base;
            ++gui.calls;
        };
    }
    void TearDown() override {
        AllocationFaults.Reset();
        AllocMolcom(2);
        GuiShareHooks.Reset();
    }
};

TEST_F(MolcomTest, CreationSetsInitialValuesAndRegistersSharedArrays) {
    AllocMolcom(1);
    const MolcomSet& m = Molcom;
    EXPECT_EQ(m.MolcomCapacity, 30000);
    EXPECT_EQ(m.MolcomCapacity2, 30000);
    EXPECT_EQ(m.MolcomBaseCount, 0);
    EXPECT_EQ(m.McPixel.rows(), 3u);
    EXPECT_EQ(m.McPixel.cols(), 30000u);
    EXPECT_EQ(m.McText.size(), 30000u);
    EXPECT_EQ(m.McText.length(), 60u);
    EXPECT_EQ(m.McBonds.cols(), 30000u);
    for (std::size_t i : {std::size_t{1}, std::size_t{15000}, std::size_t{30000}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.McSymmetry(i), 1555);
        EXPECT_EQ(m.McSourceSymmetry(i), 1555);
        EXPECT_EQ(m.McLabelShown(i), 1);
        EXPECT_EQ(m.McRadius(i), 0.0f);
        EXPECT_EQ(m.McPosition(i), 0);
        EXPECT_EQ(m.McXyz(3, i), 0.0f);
        EXPECT_EQ(m.McBonds(2, i), 0);
    }
    EXPECT_EQ(gui.tables[1], Molcom.McPixel.data());
    EXPECT_EQ(gui.tableExtents[1], std::make_pair(3, 30000));
    EXPECT_EQ(gui.tables[2], Molcom.McLabelAnchor.data());
    EXPECT_EQ(gui.tableExtents[2], std::make_pair(2, 30000));
    EXPECT_EQ(gui.text, Molcom.McText.data());
    EXPECT_EQ(gui.columns[1], Molcom.McLabelShown.data());
    EXPECT_EQ(gui.columns[2], Molcom.McColour.data());
    EXPECT_EQ(gui.length, 30000);
}

TEST_F(MolcomTest, SecondCreationChangesNothing) {
    AllocMolcom(1);
    Molcom.McSymmetry(7) = 2655;
    Molcom.McLabelShown(3) = 0;
    Molcom.MolcomCount = 12;
    Molcom.MolcomBaseCount = 9;
    const int calls = gui.calls;
    AllocMolcom(1);
    EXPECT_EQ(Molcom.McSymmetry(7), 2655);
    EXPECT_EQ(Molcom.McLabelShown(3), 0);
    EXPECT_EQ(Molcom.MolcomCount, 12);
    EXPECT_EQ(Molcom.MolcomBaseCount, 9);
    EXPECT_EQ(gui.calls, calls);
}

TEST_F(MolcomTest, ReleaseWithdrawsTheGuiAddresses) {
    AllocMolcom(1);
    Molcom.MolcomCount = 5;
    AllocMolcom(2);
    EXPECT_FALSE(Molcom.Exists());
    EXPECT_FALSE(Molcom.McColumn19.allocated());
    EXPECT_EQ(Molcom.MolcomCount, 0);
    EXPECT_EQ(gui.tables[1], nullptr);
    EXPECT_EQ(gui.tables[2], nullptr);
    EXPECT_EQ(gui.text, nullptr);
    EXPECT_EQ(gui.columns[1], nullptr);
    EXPECT_EQ(gui.columns[2], nullptr);
    // Re-creation starts again from the initial values.
    AllocMolcom(1);
    EXPECT_EQ(Molcom.McLabelShown(3), 1);
    EXPECT_EQ(gui.columns[1], Molcom.McLabelShown.data());
}

TEST_F(MolcomTest, ReleaseOfAnAbsentSetOnlyZeroesTheCount) {
    Molcom.MolcomCount = 4;
    const int calls = gui.calls;
    AllocMolcom(2);
    EXPECT_EQ(Molcom.MolcomCount, 0);
    EXPECT_EQ(gui.calls, calls);
}

TEST_F(MolcomTest, FailuresStopTheRun) {
    AllocationFaults.FailAllocationAt = 9;
    EXPECT_EQ(ExpectFatalStop([] { AllocMolcom(1); }), " Molcom Allocation Error\n");
    EXPECT_TRUE(Molcom.McPosition.allocated()); // all attempted
    AllocationFaults.Reset();
    AllocMolcom(2);
    AllocMolcom(1);
    AllocationFaults.FailReleaseAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocMolcom(2); }), " Molcom DeAllocation Error\n");
    EXPECT_FALSE(Molcom.McXyz.allocated());
    EXPECT_TRUE(Molcom.McColumn10.allocated());
    EXPECT_TRUE(Molcom.McLabel.allocated());
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Without observers the registrations reach the registry the GUI reads.
TEST(MolcomGuiRegistry, DefaultHooksRegisterAndWithdrawInTheSharedRegistry) {
    ThrowOnFatalStop();
    GuiShareHooks.Reset();
    ClearSharedArrays();
    AllocMolcom(2);
    AllocMolcom(1);
    EXPECT_EQ(GuiIntTable(1).base, Molcom.McPixel.data());
    EXPECT_EQ(GuiIntColumns().base[1], Molcom.McColour.data());
    EXPECT_EQ(GuiTextColumn(), Molcom.McText.data());
    EXPECT_EQ(GuiTextColumnCount(), Molcom.MolcomCapacity);
    AllocMolcom(2);
    EXPECT_EQ(GuiIntTable(1).base, nullptr);
    EXPECT_EQ(GuiIntColumns().base[1], nullptr);
    EXPECT_EQ(GuiTextColumn(), nullptr);
}

} // namespace
} // namespace vek
