// The post-DSR VLD step: the cycle schedule, the weights kept and what is
// put back on every way out.
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/EdmGridSetup.h"
#include "core/density/PostDsrVld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vek {
namespace {

class PostDsr : public ::testing::Test {
protected:
    void SetUp() override {
        PostDsrState.Reset();
        PostDsrServices.Reset();
        ResolutionState.Reset();
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 1000;
        AllocRiflessi(1);
        for (int i = 1; i <= 1000; ++i) Riflessi.phaseWeight(i) = static_cast<float>(i % 100) / 100.0f;
        PostDsrState.n = 1000;
        PostDsrState.largeCount = 100;
        PostDsrState.firstIteration = 7, PostDsrState.lastIteration = 9;
        PostDsrServices.RefinementCycle = [this](int32_t& stop, int32_t& status) {
            cycles_.push_back({PostDsrState.mapCycle, PostDsrState.percMapNeg, PostDsrState.mapModType});
            largeSeen_ = PostDsrState.largeCount;
            if (static_cast<int>(cycles_.size()) == stopAt_) stop = 1;
            if (static_cast<int>(cycles_.size()) == failAt_) status = -3;
        };
    }
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        PostDsrServices.Reset();
        PostDsrState.Reset();
        ResolutionState.Reset();
    }
    struct Call {
        int cycle;
        float percNeg;
        int type;
    };
    std::vector<Call> cycles_;
    int stopAt_ = -1, failAt_ = -1, largeSeen_ = 0;
};

TEST_F(PostDsr, SchedulesByResolutionAndSizeClass) {
    const struct {
        float resolution;
        int sizeClass;
        std::vector<int> cycles;
    } cases[] = {
        {2.0f, 5, {1}},                      // one cycle, no negative cut-off
        {1.59f, 5, {1, 2, 3, 4, 5, 3, 4, 5}}, // exactly 1.59: five and three extra
        {1.2f, 3, {1, 2, 3, 4, 5}},          // small structures: no extra cycles
        {1.2f, 7, {1, 2, 3, 4, 5, 3}},       // the largest: one extra
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        SCOPED_TRACE(c.sizeClass);
        cycles_.clear();
        ResolutionState.effectiveResolution = c.resolution;
        ReflectionCounts.SizeClass = c.sizeClass;
        float cc = 1;
        int32_t stop = 5, status = 5;
        PostDSR_VLD(cc, stop, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(cc, 0.0f);
        std::vector<int> seen;
        for (const auto& x : cycles_) seen.push_back(x.cycle);
        EXPECT_EQ(seen, c.cycles);
        if (c.sizeClass == 5 && c.resolution < 1.6f) {
            EXPECT_NEAR(cycles_[5].percNeg, 0.013f, 1e-6f);
            EXPECT_NEAR(cycles_[7].percNeg, 0.003f, 1e-6f);
            EXPECT_EQ(cycles_[5].type, 3);
        }
        EXPECT_EQ(PostDsrState.postDsrActive, 0);
        EXPECT_EQ(PostDsrState.firstIteration, 7);
        EXPECT_EQ(PostDsrState.lastIteration, 9);
    }
    // Size class 7: 15 % of the phase set kept while the step runs.
    EXPECT_EQ(largeSeen_, 150);
    EXPECT_EQ(PostDsrState.largeCount, 100);
}

TEST_F(PostDsr, StopAndErrorPutEverythingBack) {
    ResolutionState.effectiveResolution = 1.2f;
    ReflectionCounts.SizeClass = 7;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        cycles_.clear();
        stopAt_ = which == 0 ? 2 : -1;
        failAt_ = which == 1 ? 3 : -1;
        float cc = 0;
        int32_t stop = 0, status = 0;
        PostDSR_VLD(cc, stop, status);
        EXPECT_EQ(static_cast<int>(cycles_.size()), which == 0 ? 2 : 3);
        if (which == 0) {
            EXPECT_EQ(stop, 1);
        } else {
            EXPECT_EQ(status, -3);
        }
        EXPECT_EQ(PostDsrState.postDsrActive, 0);
        EXPECT_EQ(PostDsrState.firstIteration, 7);
        EXPECT_EQ(PostDsrState.largeCount, 100);
        EXPECT_EQ(PostDsrState.n, 1000);
    }
    // Without the refinement cycle the step is not available.
    PostDsrServices.RefinementCycle = nullptr;
    float cc = 0;
    int32_t stop = 0, status = 0;
    PostDSR_VLD(cc, stop, status);
    EXPECT_EQ(status, -1);
}

TEST_F(PostDsr, OnlyTheStrongestWeightsAreKept) {
    ResolutionState.effectiveResolution = 2.0f;
    ReflectionCounts.SizeClass = 4;
    // Weights 0.00..0.99 ten times each: the 100th largest is 0.90, and the
    // ten reflections of each value from 0.90 up are kept.
    float cc = 0;
    int32_t stop = 0, status = 0;
    PostDSR_VLD(cc, stop, status);
    int kept = 0;
    for (int i = 1; i <= 1000; ++i) kept += Riflessi.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_EQ(kept, 100);
    // A kept count beyond the set keeps every weight; 0 keeps the largest.
    for (int i = 1; i <= 1000; ++i) Riflessi.phaseWeight(i) = static_cast<float>(i % 100) / 100.0f;
    PostDsrState.largeCount = 5000;
    PostDSR_VLD(cc, stop, status);
    kept = 0;
    for (int i = 1; i <= 1000; ++i) kept += Riflessi.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_EQ(kept, 990);
    PostDsrState.largeCount = 0;
    PostDSR_VLD(cc, stop, status);
    kept = 0;
    for (int i = 1; i <= 1000; ++i) kept += Riflessi.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_EQ(kept, 10);
}

} // namespace
} // namespace vek
