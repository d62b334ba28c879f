// The VLD and MDM values of the phase section: the directives that set
// them, their errors, the hand-over to the procedures' block at the start
// of a VLD or MDM run, and the percentage rule of the EDM cycles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/VldProcedure.h"
#include "core/phasing/VldSettings.h"

namespace vek {
namespace {

struct Expected {
    int32_t vldCycles, mdmCycles, restart;
    float cap;
    int32_t statCycle;
    float slot, percentage;
};

class VldSettingsDirectives : public PhasingListingTest {
protected:
    void TearDown() override {
        VldSettings.Reset();
        PhasingListingTest::TearDown();
    }
};

TEST_F(VldSettingsDirectives, WordsSetTheProceduresValues) {
    const Expected defaults{10, 18, 20, 0.97f, 0, 99999.0f, 100.0f};
    const struct {
        std::vector<std::string> lines;
        int32_t status;
        Expected e;
    } cases[] = {
        {{}, 0, defaults},
        {{"n_ed 12"}, 0, {12, 12, 20, 0.97f, 0, 99999.0f, 100.0f}},
        {{"N_CB 7", "sogs 0.9"}, 0, {10, 18, 7, 0.9f, 0, 99999.0f, 100.0f}},
        {{"pr_c 12"}, 0, {10, 18, 20, 0.97f, 12, 99999.0f, 100.0f}},
        {{"pr_c 0 45.5"}, 0, {10, 18, 20, 0.97f, 0, 45.5f, 100.0f}},
        {{"pref 80"}, 0, {10, 18, 20, 0.97f, 0, 99999.0f, 80.0f}},
        // "mdm" and "vld" bring back the route's own EDM cycles; a later
        // "n_ed" sets them again.
        {{"n_ed 12", "mdm"}, 0, defaults},
        {{"n_ed 12", "vld"}, 0, defaults},
        {{"vld", "n_ed 14"}, 0, {14, 14, 20, 0.97f, 0, 99999.0f, 100.0f}},
        // Wrong counts of values and counts that are not whole numbers.
        {{"n_ed"}, -1, defaults},
        {{"n_ed 2 3"}, -1, defaults},
        {{"n_ed 2.5"}, -1, defaults},
        {{"n_cb 0"}, -1, defaults},
        {{"n_cb -3"}, -1, defaults},
        {{"sogs"}, -1, defaults},
        {{"pref 1 2"}, -1, defaults},
        {{"pr_c"}, -1, defaults},
        {{"pr_c 1 2 3"}, -1, defaults},
        {{"pr_c -1"}, -1, defaults},
        {{"pref x"}, -1, defaults},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& l : c.lines) name += l + "; ";
        SCOPED_TRACE(name);
        PhasingListingTest::SetUp();
        ReflectionCounts.nrefl = 1000;
        int32_t status = 0;
        CheckPhasingDirectives(c.lines, status);
        ASSERT_EQ(status, c.status) << Listing();
        if (c.status < 0) {
            EXPECT_NE(Listing().find("Error in the directive: "), std::string::npos) << Listing();
            continue;
        }
        for (bool mdm : {false, true}) {
            VldControlBlock control;
            ApplyVldSettings(control, mdm);
            EXPECT_EQ(control.CandidateEdmCycles, mdm ? c.e.mdmCycles : c.e.vldCycles);
            EXPECT_EQ(control.SavedCandidateEdmCycles, control.CandidateEdmCycles);
            EXPECT_EQ(control.RestartPeriod, c.e.restart);
            EXPECT_FLOAT_EQ(control.SigmaACap, c.e.cap);
            EXPECT_EQ(control.StatisticsCycle, c.e.statCycle);
            EXPECT_FLOAT_EQ(control.StatisticsSlot, c.e.slot);
            EXPECT_FLOAT_EQ(control.EdmStatisticsLimit, c.e.percentage);
        }
    }
}

// With p below 100 the weights after int(n p / 100) are cleared while the
// cycle is below the EDM cycles of a candidate; p = 100 and the last
// configured cycle clear nothing.
TEST(VldSettingsPercentage, WeightsBeyondTheKeptShareAreCleared) {
    const struct {
        float p;
        int32_t cycle;
        int32_t kept;
    } cases[] = {{100.0f, 1, 10}, {80.0f, 1, 8}, {85.0f, 3, 8}, {80.0f, 10, 10}, {80.0f, 11, 10},
                 {0.0f, 1, 0},    {5.0f, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p) + " / " + std::to_string(c.cycle));
        VldControlBlock control;
        control.EdmStatisticsLimit = c.p;
        control.CandidateEdmCycles = 10;
        std::vector<float> w(10, 0.7f);
        ClearWeightsBeyondKeptPercentage(w.data(), 10, c.cycle, control);
        for (int32_t i = 1; i <= 10; ++i) EXPECT_FLOAT_EQ(w[static_cast<std::size_t>(i - 1)], i <= c.kept ? 0.7f : 0.0f) << i;
    }
}

} // namespace
} // namespace vek
