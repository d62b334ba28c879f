// The core side of the global-optimisation dialog: the program defaults
// of the settings, the reflection count of a resolution (refused below the
// data), the preparation's refusals and its hand-over of the set-up's
// fragments, and the run that keeps the dialog's records and says the
// procedure is not available.
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/AnnealingEntries.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

std::vector<int32_t> Sizes;
int FragmentsReceived = 0;

class AnnealingEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
    }
    static void Clear() {
        SaSettings.Reset();
        SaMoveOptions.Reset();
        SaCycleOptions.Reset();
        AntiBumpSettings.Reset();
        SaDialogHooks = {};
        SaSetupHooks = {};
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        ReflectionDataState = 0;
        AtomCounts.AtomCount = 0;
        ResetMessageTexts();
        ReleaseSaDialog();
    }
    // Reflections of d = 1, 2, 2, 3 Å.
    static void Load() {
        ReflectionStoreSize.nreflDim = 4;
        ReflectionCounts.nrefl = 4;
        AllocRiflessi(1);
        const float d[4] = {1, 2, 2, 3};
        for (int i = 1; i <= 4; ++i) Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.25f / (d[i - 1] * d[i - 1]);
        ReflectionDataState = 2;
    }
};

TEST_F(AnnealingEntriesTest, DefaultsCountsAndTheRun) {
    EXPECT_EQ(SaSettings.Int(13), 1);
    EXPECT_EQ(SaSettings.Int(16), 10);
    EXPECT_EQ(SaSettings.Int(38), 1);
    EXPECT_EQ(SaSettings.Int(39), SaTrue);
    EXPECT_EQ(SaSettings.Int(40), 2);
    EXPECT_FLOAT_EQ(SaSettings.Real(41), -1.0f);
    EXPECT_FLOAT_EQ(AntiBumpSettings.Scale, 0.7f);

    SaSettingsBlock s;
    SaMoveOptionsBlock m;
    SaCycleOptionsBlock c;
    AntiBumpSettingsBlock b;
    float lower = 0, upper = 0;
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), -1);
    EXPECT_EQ(Trimmed(MessageText), "No reflections loaded !!!");
    Load();
    ResetMessageTexts();
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), -1);
    EXPECT_EQ(Trimmed(MessageText), "No starting model for Simulated Annealing.");

    AtomCounts.AtomCount = 3;
    SaSetupHooks.DescribeModel = [](std::vector<SaFragmentData>& f, std::vector<SaTorsionData>& t) {
        f.resize(2);
        f[0].Atoms = {1, 2};
        f[1].Atoms = {3};
        t.resize(1);
        t[0].Value = 45;
    };
    SaDialogHooks.ReceiveModel = [](const std::vector<int32_t>& sizes, int, int, float) { Sizes = sizes; };
    SaDialogHooks.ReceiveFragment = [](int, const SaFragmentData&) { ++FragmentsReceived; };
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), 3);
    EXPECT_FLOAT_EQ(lower, 1.0f);
    EXPECT_FLOAT_EQ(upper, 3.0f);
    EXPECT_FLOAT_EQ(s.Real(12), 2.0f); // no resolution chosen: 2 Å
    EXPECT_EQ(Sizes, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(FragmentsReceived, 2);
    SaTorsionData t;
    ASSERT_TRUE(GetTorsionRow(1, t));
    EXPECT_FLOAT_EQ(t.Value, 45.0f);
    EXPECT_FALSE(GetTorsionRow(2, t));

    struct Case {
        float resolution;
        int count, error;
    };
    for (const Case& k : {Case{2.0f, 3, 0}, Case{1.0f, 4, 0}, Case{3.0f, 1, 0}, Case{0.5f, 3, 1}}) {
        SCOPED_TRACE(k.resolution);
        int count = -1, error = -1;
        float twoTheta = -1;
        CountReflectionsToResolution(k.resolution, count, twoTheta, error);
        EXPECT_EQ(count, k.count);
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(twoTheta, 0.0f);
    }

    s.SetInt(16, 3);
    c.SetInt(2, 25);
    b.Mode = 2;
    RunSaFromDialog(s, m, c, 0.3f, b);
    EXPECT_EQ(Trimmed(MessageText), "RunSaFromDialog: not available in this build.");
    EXPECT_EQ(SaSettings.Int(16), 3);
    EXPECT_EQ(SaCycleOptions.Int(2), 25);
    EXPECT_EQ(AntiBumpSettings.Mode, 2);
}

} // namespace
} // namespace vek
