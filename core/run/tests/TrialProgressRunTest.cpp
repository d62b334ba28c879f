// The trial progress list of the main window during a solve, by the run
// display mode.
#include "RunTestSupport.h"

#include <array>
#include <vector>

#include "core/run/StatusLine.h"

namespace vek::testing {
namespace {

using TrialProgressRun = Co110Run;

std::vector<std::array<int32_t, 5>> Calls;

void Record(int32_t k, int32_t a, int32_t b, int32_t c, int32_t d, const char*) { Calls.push_back({k, a, b, c, d}); }

// With the run in the whole window (mode 0) every block is passed to the
// list with the trials kept to explore of the block before it.
TEST_F(TrialProgressRun, EveryBlockReachesTheTrialProgressList) {
    Calls.clear();
    RunProgressHooks.UpdateTrialProgress = Record;
    WriteText("co110.vek", Job("sdm 3 3 2 2\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0);
    RunProgressHooks.UpdateTrialProgress = nullptr;
    std::vector<std::array<int32_t, 5>> blocks;
    for (const auto& c : Calls)
        if (c[0] == -2 && c[1] == 0) blocks.push_back(c);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], (std::array<int32_t, 5>{-2, 0, 0, 1, 2}));
    EXPECT_EQ(blocks[1], (std::array<int32_t, 5>{-2, 0, 3, 2, 2}));
}

} // namespace
} // namespace vek::testing
