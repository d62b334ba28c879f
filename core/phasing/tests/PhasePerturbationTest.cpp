#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/PhasePerturbation.h"

namespace vek {
namespace {

class PhasePerturbation : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        AlphaTables.Reset();
        TrialTangentState.Reset();
        PerturbationServices.Reset();
        ReflectionCounts.Reset();
    }
    void TearDown() override {
        PerturbationServices.Reset();
        TrialTangentState.Reset();
        PhasingListingTest::TearDown();
    }
    TrialPhaseArrays Set() {
        TrialPhaseArrays s;
        s.nPhased = static_cast<int32_t>(phases.size());
        s.phases = phases.data();
        s.weights = weights.data();
        s.codes = codes.data();
        order.resize(phases.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i + 1);
        s.order = order.data();
        return s;
    }
    std::vector<int32_t> phases, codes, order;
    std::vector<float> weights;
};

// The draws from 67543: 0.061, 0.368, 0.655, 0.617, 0.813, ...
TEST_F(PhasePerturbation, WeightedPhasesTurnByAHalfCircleOnALargeDraw) {
    phases = {350, 10, 20, 30, 10, 350};
    weights = {1, 1, 1e-5f, 1, 1, 1};
    codes = {1, 1, 1, 1, 1, 1};
    auto set = Set();
    int32_t seed = 67543;
    PerturbPhaseSet(1, seed, set);
    // Draw 1 keeps 350; the unweighted third is cleared without a draw;
    // draw 5 (0.81) turns 350 into 170.
    EXPECT_EQ(phases, (std::vector<int32_t>{350, 10, 0, 30, 10, 170}));
    EXPECT_EQ(weights[2], 0.0f);
    EXPECT_EQ(TrialTangentState.PerturbationInProgress, 1);
    // Mode 2 moves only the phases of weight below 0.5: a general one by
    // nint(20u - 10), a restricted one by 180 only when u >= 0.85.
    phases = {100, 100, 90};
    weights = {0.3f, 0.9f, 0.2f};
    codes = {1, 1, 7};
    set = Set();
    seed = 67543;
    PerturbPhaseSet(2, seed, set);
    EXPECT_EQ(phases, (std::vector<int32_t>{91, 100, 90}));
}

TEST_F(PhasePerturbation, TheBestPerturbationReplacesTheSet) {
    // No relations: the cycles determine nothing, so a perturbed set ends
    // all 0 and the saved set is recognisable.
    std::vector<int32_t> none(8, 0);
    RelationListView lists;
    lists.iph = none.data();
    lists.Start = [](int32_t, int32_t) { return 0; };
    struct Case {
        std::vector<float> figures;  // unperturbed, then perturbations 1..3
        int32_t kept;
    } cases[] = {
        {{5, 1, 3, 3}, 3},                       // a tie goes to the later one
        {{5, 4, 2, 1}, 1},                       // the unperturbed set takes no part
        {{5, -1000, -1000, -1000}, 0},           // all below -999.9: restored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        phases = {30, 60, 90, 120};
        weights = {1, 1, 1, 1};
        codes = {1, 1, 1, 1};
        auto set = Set();
        std::size_t call = 0;
        PerturbationServices.TrialFigure = [&] { return c.figures[std::min(call++, c.figures.size() - 1)]; };
        EXPECT_EQ(PerturbOneSet(1, 10, set, lists, 5, 1), c.kept);
        EXPECT_EQ(call, 4u);
        EXPECT_EQ(TrialTangentState.PerturbationInProgress, 0);
        const std::vector<int32_t> expected =
            c.kept == 0 ? std::vector<int32_t>{30, 60, 90, 120} : std::vector<int32_t>{0, 0, 0, 0};
        EXPECT_EQ(phases, expected);
    }
    EXPECT_NE(Listing().find(" nPert =  3"), std::string::npos);
    EXPECT_NE(Listing().find(" New Tangent #           5"), std::string::npos);
}

} // namespace
} // namespace vek
