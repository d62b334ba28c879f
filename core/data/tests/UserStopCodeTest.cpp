// The stop code that the least squares, structure factors and DSR poll:
// the run toolbar's Skip and Stop both end them, other codes do not, and a
// trial process never reads the request (the loop that started it does).
#include "core/data/LsqCycleState.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util/Gateway.h"
#include "core/util/TrialWorkers.h"

using namespace vek;

namespace {

class UserStopCode : public ::testing::Test {
protected:
    void TearDown() override { GuiState.RunActionCode = 0; }
};

TEST_F(UserStopCode, SkipAndStopAreStopCodeOne) {
    const struct {
        int32_t action, code;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {8, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        GuiState.RunActionCode = c.action;
        EXPECT_EQ(GetUserStopCode(), c.code);
    }
}

TEST_F(UserStopCode, ATrialProcessReadsNoRequest) {
    GuiState.RunActionCode = 2;
    TrialWorkers workers;
    std::string error;
    ASSERT_TRUE(workers.Start(1, 2, 2, [](int32_t) { return std::to_string(GetUserStopCode()); }, error)) << error;
    for (int32_t t = 1; t <= 2; ++t) {
        const TrialWorkerResult r = workers.Take(t);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Payload, "0");
    }
    // The loop itself still reads it.
    EXPECT_EQ(GetUserStopCode(), 1);
}

} // namespace
