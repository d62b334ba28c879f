// Choice of the phase set a trial continues from, and the substructure
// reflection count.
#include "core/refine/LsqCycle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

using Z = std::size_t;

class TrialSets : public ::testing::Test {
  protected:
    void SetUp() override {
        ThrowOnFatalStop();
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetReflectionBlocks();
        LsqCycleState.Reset();
        AllocRiflessi(2);
        ReflectionStoreSize.nreflDim = 7;
        ReflectionCounts.nrefl = 7;
        AllocRiflessi(1);
        KeepFiveTrials();
    }
    void TearDown() override {
        AllocInitialPhases(2, 0, 0);
        AllocRiflessi(2);
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }
    static void KeepFiveTrials() {
        AllocInitialPhases(2, 0, 0);
        // Five kept trials: slot s holds phase 10 s and weight 0.1 s for
        // every reflection; scores 3, 9, 5, 7, 1.
        AllocInitialPhases(1, 7, 5);
        const float score[5] = {3, 9, 5, 7, 1};
        for (int s = 1; s <= 5; ++s) {
            InitialPhases.keptValue(static_cast<Z>(s)) = score[s - 1];
            Array1<float> w;
            Array1<int32_t> p;
            w.assign(7, 0.1f * static_cast<float>(s));
            p.assign(7, 10 * s);
            TrialFigures f{};
            KeepTrialPhases(1, s, f, w, p);
        }
    }
    std::FILE* quiet_ = nullptr;
};

TEST_F(TrialSets, KeptSetsAreTakenBackByRequestOrByScore) {
    struct Case {
        std::vector<int>
            requests; // requested set before each call (-1: leave as the last call left it)
        std::vector<int> slots; // slot whose phases are loaded (0: none)
    };
    for (const Case& c : {Case{{1000}, {5}}, Case{{1001}, {4}}, Case{{0, 0, 0}, {2, 4, 3}},
                          Case{{3}, {3}}, Case{{6}, {0}}}) {
        SCOPED_TRACE(c.requests.front());
        KeepFiveTrials();
        for (std::size_t k = 0; k < c.requests.size(); ++k) {
            LsqCycleState.TrialNumber = 0;
            LsqCycleState.RequestedSet = c.requests[k];
            Riflessi.phaseCurrent.fill(0);
            int32_t count = -1;
            PickTrialPhaseSet(count);
            const int slot = c.slots[k];
            EXPECT_EQ(Riflessi.phaseCurrent(1), 10 * slot);
            EXPECT_EQ(LsqCycleState.TrialNumber, slot);
            EXPECT_EQ(LsqCycleState.KeptSetCount, 5);
        }
    }
}

TEST_F(TrialSets, TheTrialsWeightsAreThinnedToTheBetterHalf) {
    const std::vector<float> w = {0.9f, 0.1f, 0.5f, 0.7f, 0.3f, 0.8f, 0.2f};
    for (int last : {0, 2}) {
        SCOPED_TRACE(last);
        for (int i = 1; i <= 7; ++i)
            Riflessi.phaseWeight(static_cast<Z>(i)) = w[static_cast<Z>(i - 1)];
        LsqCycleState.TrialNumber = 3;
        LsqCycleState.TrialReflections = 7;
        LsqCycleState.LastOption = last;
        int32_t count = 0;
        PickTrialPhaseSet(count);
        EXPECT_EQ(count, 7);
        // The 4th largest is 0.5; with "last 2" reflections 5..7 are cleared.
        const std::vector<float> want = last == 2
                                            ? std::vector<float>{0.9f, 0.1f, 0.5f, 0.7f, 0, 0, 0}
                                            : std::vector<float>{0.9f, 0, 0.5f, 0.7f, 0, 0.8f, 0};
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(Riflessi.phaseWeight(static_cast<Z>(i)), want[static_cast<Z>(i - 1)]) << i;
    }
}

TEST_F(TrialSets, SubstructureTrialsUseAThirdWithTheReducedSet) {
    int32_t second = 50;
    EXPECT_EQ(ReducedReflectionCount(100, 0, second), 100);
    EXPECT_EQ(second, 50);
    EXPECT_EQ(ReducedReflectionCount(100, 1, second), 33);
    EXPECT_EQ(second, 16);
}

} // namespace
