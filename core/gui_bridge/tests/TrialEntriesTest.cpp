// The list of the kept phase sets for the trial dialogs: rows as the
// dialogs split them, the values of a re-computation and of the maps, the
// block plan, the refusal without stored phases, and the trial routine's
// stand-in.
#include "core/data/ReflectionBlocks.h"
#include "core/data/TrialPhases.h"
#include "core/gui_bridge/TrialEntries.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class TrialEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessageTexts();
        DataStatusFlags.Reset();
        SolvePlan.BlockCount = 2;
        SolvePlan.Trials[0] = 50;
        SolvePlan.Explored[0] = 5;
        SolvePlan.Trials[1] = 100;
        SolvePlan.Explored[1] = 10;
        SolveOptions.MdmRoute = 0;
    }
    void TearDown() override {
        AllocFinalPhases(2, 0, 0);
        FinalPhases.Reset();
        DataStatusFlags.Reset();
        SolvePlan.BlockCount = 0;
        TrialMapHooks = {};
    }
    // n kept sets (slots 1..n): trial 10 k + 1, eFom and final FOM, method.
    static void Keep(int n, int method) {
        AllocFinalPhases(1, 4, n);
        Array1<float> fom(static_cast<std::size_t>(n));
        Array1<int32_t> slot(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) {
            auto& f = FinalPhases.Slot(k).figures;
            f(1) = Word4::FromReal(static_cast<float>(10 * k + 1));
            f(2) = Word4::FromReal(0.5f + 0.01f * static_cast<float>(k));
            f(3) = Word4::FromReal(1.25f);
            f(7) = Word4::FromReal(static_cast<float>(method));
            fom(static_cast<std::size_t>(k)) = 1.25f;
            slot(static_cast<std::size_t>(k)) = k;
        }
        StoreKeptList(fom, slot, n);
        SetStatusFlag(FlagKeptFinalPhases);
    }
};

TEST_F(TrialEntriesTest, RowsValuesAndBlocksOfTheKeptSets) {
    Keep(3, 2);
    TrialMapValues v{};
    TrialBlockPairs blocks;
    ASSERT_EQ(ListStoredPhaseSets(v, blocks, 4), 0);
    std::string first = TrialListLines.Lines[0];
    EXPECT_EQ(first.size(), 60u);
    EXPECT_EQ(first.substr(0, first.find('\0')), "   11   Tangent      0.51      1.25        ");
    EXPECT_EQ(TrialListLines.Lines[2].substr(0, 5), "   31");
    EXPECT_EQ(TrialListLines.Lines[3][0], '\0');
    EXPECT_FLOAT_EQ(v[4], 3.0f); // stored sets
    EXPECT_FLOAT_EQ(v[9], 25.0f);
    EXPECT_EQ(blocks, (TrialBlockPairs{{50, 5}, {100, 10}}));
    // Re-computation: the procedure from the sets' method and the run's route.
    struct Case {
        int method, mdm;
        float kind;
        const char* label;
    } cases[] = {{2, 0, 2, "   Tangent"}, {2, 1, 1, "   Tangent"}, {0, 0, 3, "    VLD   "}, {1, 0, 4, " Patterson"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Keep(2, c.method);
        SolveOptions.MdmRoute = c.mdm;
        ASSERT_EQ(ListStoredPhaseSets(v, blocks, 5), 0);
        EXPECT_FLOAT_EQ(v[5], c.kind);
        EXPECT_FLOAT_EQ(v[6], -1.0f);
        EXPECT_FLOAT_EQ(v[8], 1.0f);
        EXPECT_FLOAT_EQ(v[9], 9999.0f);
        EXPECT_EQ(TrialListLines.Lines[0].substr(5, 10), c.label);
    }
}

TEST_F(TrialEntriesTest, TwentyFourRowsAtMostAndNoneWithoutStoredPhases) {
    Keep(30, 0);
    TrialMapValues v{};
    TrialBlockPairs blocks;
    ASSERT_EQ(ListStoredPhaseSets(v, blocks, 3), 0);
    EXPECT_EQ(TrialListLines.Lines[23].substr(0, 5), "  241");
    EXPECT_FLOAT_EQ(v[4], 24.0f);
    // Slots no trial has filled are not listed; with none the list refuses.
    AllocFinalPhases(2, 0, 0);
    FinalPhases.Reset();
    AllocFinalPhases(1, 4, 3);
    SetStatusFlag(FlagKeptFinalPhases);
    EXPECT_EQ(ListStoredPhaseSets(v, blocks, 5), -1);
    EXPECT_EQ(Trimmed(MessageText), "No phases stored, sorry.");
    DataStatusFlags.Reset();
    ResetMessageTexts();
    EXPECT_EQ(ListStoredPhaseSets(v, blocks, 4), -1);
    EXPECT_EQ(Trimmed(MessageText), "No phases stored, sorry.");
}

TEST_F(TrialEntriesTest, TrialMapSaysItIsNotAvailableUntilInstalled) {
    TrialMapValues v{};
    EXPECT_EQ(ComputeTrialMap(5, v, {}), -1);
    TrialMapHooks.ComputeTrialMap = [](int code, const TrialMapValues& values, const TrialBlockPairs&) {
        return code * 1000 + static_cast<int>(values[4]);
    };
    v[4] = 301;
    EXPECT_EQ(ComputeTrialMap(4, v, {}), 4301);
}

} // namespace
} // namespace vek
