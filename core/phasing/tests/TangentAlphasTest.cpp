#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/phasing/TangentAlphas.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

int32_t Pack(int32_t a, int32_t b, int32_t c) { return (a + 4096) * 262144 + (b + 4096) * 32 + (c + 1); }

// Hand-built relation lists: per reflection its triplet and quartet records.
struct Lists {
    std::vector<std::vector<std::array<int32_t, 4>>> triplets;  // [h - 1]
    std::vector<std::vector<std::array<int32_t, 5>>> quartets;
    std::vector<int32_t> iph;
    std::vector<int32_t> start1, start2;  // [h - 1], h = 1..n + 1
    RelationListView View() {
        iph.clear();
        start1.assign(1, 0);
        start2.assign(1, 0);
        for (const auto& t : triplets) {
            for (const auto& r : t) iph.insert(iph.end(), r.begin(), r.end());
            start1.push_back(start1.back() + static_cast<int32_t>(t.size()));
        }
        const int32_t q0 = static_cast<int32_t>(iph.size());
        for (std::size_t h = 0; h < triplets.size(); ++h) {
            const auto& q = h < quartets.size() ? quartets[h] : std::vector<std::array<int32_t, 5>>{};
            for (const auto& r : q) iph.insert(iph.end(), r.begin(), r.end());
            start2.push_back(start2.back() + static_cast<int32_t>(q.size()));
        }
        iph.push_back(0);
        RelationListView v;
        v.iph = iph.data();
        v.QuartetOffset = q0;
        v.Start = [this](int32_t list, int32_t h) { return (list == 1 ? start1 : start2)[static_cast<std::size_t>(h - 1)]; };
        return v;
    }
};

class TangentAlphas : public PhasingListingTest {
protected:
    void SetUp() override {
        AlphaTables.Reset();
        AlphaInputs.Reset();
        AlphaServices.Reset();
        releases = 0;
        builds.clear();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        AlphaServices.Reset();
    }
    // n strong reflections with |E| = 1; reflection i has i - 1 triplets
    // (the first `bare` reflections have none).
    void Ladder(int32_t n, int32_t bare = 1) {
        lists.triplets.assign(static_cast<std::size_t>(n), {});
        for (int32_t i = bare + 1; i <= n; ++i)
            lists.triplets[static_cast<std::size_t>(i - 1)].assign(static_cast<std::size_t>(i - 1), {2, 3, 100, 0});
        AlphaInputs.nstr = n;
        AlphaInputs.nrefl = n;
        AlphaInputs.NormAmplitude.assign(static_cast<std::size_t>(n), 1.0f);
        AlphaInputs.MillerIndices.assign(static_cast<std::size_t>(n), {1, 0, 0});
        AlphaInputs.TripletScale = 0.3f;
        view = lists.View();
        AlphaServices.BuildRelationLists = [this](int32_t mode, int32_t) { builds.push_back(mode); };
        AlphaServices.Relations = [this] { return view; };
        AlphaServices.ReleasePsi0List = [this] { ++releases; };
    }
    Lists lists;
    RelationListView view;
    std::vector<int32_t> builds;
    int releases = 0;
};

TEST_F(TangentAlphas, OrderFollowsDecreasingAlpha) {
    Ladder(6);
    int32_t status = 7;
    AlphaPrimeTable(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(builds, std::vector<int32_t>{4});
    EXPECT_EQ(releases, 1);  // no rejection: the one pass is the last
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(AlphaTables.PhasingOrder[static_cast<std::size_t>(k - 1)], 7 - k) << k;
    EXPECT_FLOAT_EQ(AlphaTables.AlphaRatio[0], 0.0f);
    EXPECT_EQ(AlphaTables.RejectedCount, 0);
    EXPECT_EQ(Listing(), "");
}

TEST_F(TangentAlphas, RejectionOfWeakAlphaReflections) {
    struct Case {
        const char* name;
        float fraction;
        int32_t bare;
        int32_t rejected;
    } cases[] = {
        {"10 per cent", 10.0f, 1, 2},
        {"0.1 the same", 0.1f, 1, 2},
        {"1 is one per cent", 1.0f, 1, 1},
        {"50 capped at 30 per cent", 50.0f, 1, 4},
        {"more zeros than the fraction: smallest positive ratio", 0.1f, 9, 9},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        Ladder(10, k.bare);
        AlphaInputs.AlphaRejectSwitch = 1;
        AlphaInputs.AlphaRejectFraction = k.fraction;
        int32_t status = 0;
        AlphaPrimeTable(status);
        EXPECT_EQ(AlphaTables.RejectedCount, k.rejected);
        for (int32_t i = 1; i <= k.rejected; ++i) EXPECT_EQ(AlphaTables.RejectedFlag[static_cast<std::size_t>(i - 1)], 1) << i;
        EXPECT_EQ(AlphaTables.RejectedFlag[static_cast<std::size_t>(k.rejected)], 0);  // the tie at the threshold stays
        EXPECT_EQ(releases, 0);  // released after pass 2
        AlphaInputs.AlphaPass = 2;
        AlphaPrimeTable(status);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(AlphaTables.RejectedCount, k.rejected);  // pass 2 keeps the pass-1 flags
    }
}

TEST_F(TangentAlphas, TableRowsInBothLayouts) {
    Ladder(5);
    AlphaInputs.AlphaTableSwitch = 1;
    int32_t status = 0;
    AlphaPrimeTable(status);
    std::string s = Listing();
    EXPECT_NE(s.find(std::string(47, ' ') + "table of estimated alpha's\n"), std::string::npos);
    EXPECT_NE(s.find("\n   5)   1   0   0  1.00"), std::string::npos) << s;  // the short last row
    EXPECT_NE(s.find("   1)   1   0   0  1.00   0.000   2)"), std::string::npos) << s;
    SetUp();
    Ladder(4);
    AlphaInputs.AlphaTableSwitch = 1;
    AlphaInputs.ReferencePhasesFlag = 1;
    AlphaInputs.ReferencePhaseDeg = {90, 180, 270, 360};
    AlphaPrimeTable(status);
    s = Listing();
    EXPECT_NE(s.find("  code    h   k   l   E    phi     alpha  code"), std::string::npos) << s;
    EXPECT_NE(s.find("     1)   1   0   0  1.00   90     0.000     2)"), std::string::npos) << s;
    EXPECT_NE(s.find("\n     4)   1   0   0  1.00  360"), std::string::npos) << s;
}

TEST_F(TangentAlphas, NoRelationListsIsReported) {
    AlphaInputs.nstr = 3;
    int32_t status = 0;
    AlphaPrimeTable(status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("not available in this build"), std::string::npos);
}

TEST_F(TangentAlphas, ExpectedModuliByKindOfRelation) {
    struct Case {
        const char* name;
        int32_t centric;
        std::array<float, 3> e;  // |E| of h and the partners
        bool quartet;
        int32_t g100;
        float alpha, sigma;
    } cases[] = {
        {"centric triplet: tanh of kappa", 1, {2, 2, 2}, false, 100, 2.0f * std::tanh(4.0f), 2.0f / std::cosh(4.0f)},
        {"centric quartet: tanh of half G", 1, {1, 1, 1}, true, -200, 0.25f * std::tanh(1.0f),
         0.25f * std::sqrt(1 - std::tanh(1.0f) * std::tanh(1.0f))},
        {"acentric triplet without concentration", 0, {0, 2, 2}, false, 100, 0.0f, 4.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        lists.triplets.assign(4, {});
        lists.quartets.assign(4, {});
        if (k.quartet) lists.quartets[0].push_back({2, 3, 4, k.g100, 0});
        else lists.triplets[0].push_back({2, -3, k.g100, 0});
        AlphaInputs.nstr = 4;
        AlphaInputs.CentricFlag = k.centric;
        AlphaInputs.NormAmplitude = {k.e[0], k.e[1], k.e[2], 1.0f};
        AlphaTables.PhasingOrder = {};
        for (int i = 0; i < 4; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i)] = i + 1;
        const RelationListView v = lists.View();
        float kappa = 0.5f;
        ExpectedAlphaStatistics(v, kappa);
        EXPECT_FLOAT_EQ(kappa, k.centric ? 0.5f : 1.0f);
        EXPECT_NEAR(AlphaTables.AlphaEstimate[0], k.alpha, 1e-4);
        EXPECT_NEAR(AlphaTables.AlphaSigma[0], k.sigma, 1e-4);
        EXPECT_FALSE(std::isnan(AlphaTables.TotalAlphaVariance));
        EXPECT_FLOAT_EQ(AlphaTables.AlphaEstimate[1], 0.0f);  // no relations
    }
}

TEST_F(TangentAlphas, Psi0GroupsRunToTheLastTerm) {
    AlphaInputs.nrefl = 20;
    AlphaInputs.NormAmplitude.assign(20, 1.0f);
    AlphaInputs.NormAmplitude[1] = 2.0f;  // reflection 2
    AlphaTables.Psi0TermCodes = {-Pack(2, 3, 0), Pack(4, 5, 0), -Pack(2, 4, 0), Pack(3, 5, 0), Pack(2, 2, 0)};
    AlphaTables.Psi0Count = 5;
    AlphaTables.Psi0WeakCount = 2;
    Lists none;
    none.triplets.assign(1, {});
    const RelationListView v = none.View();
    float kappa = 1.0f;
    ExpectedAlphaStatistics(v, kappa);  // kappa 2
    EXPECT_EQ(AlphaTables.Psi0GroupStart[0], 0);
    EXPECT_EQ(AlphaTables.Psi0GroupStart[1], 2);
    EXPECT_EQ(AlphaTables.Psi0GroupStart[2], 5);
    EXPECT_EQ(AlphaTables.Psi0Reflection[0], 20);
    EXPECT_EQ(AlphaTables.Psi0Reflection[1], 19);
    // Group 1: b = 2 E(2) E(3) = 4 and 2 E(4) E(5) = 2; group 2 adds the last term 2 E(2) E(2) = 8.
    EXPECT_NEAR(AlphaTables.Psi0Sigma[0], std::sqrt(20.0f), 1e-5);
    EXPECT_NEAR(AlphaTables.Psi0Sigma[1], std::sqrt(16.0f + 4.0f + 64.0f), 1e-4);
    EXPECT_NEAR(AlphaTables.Psi0Expected[1], 0.886f * std::sqrt(84.0f), 1e-4);
    for (int32_t c : AlphaTables.Psi0TermCodes) EXPECT_GT(c, 0);
}

TEST_F(TangentAlphas, Psi0IndexLeavesOutRejectedReflections) {
    Ladder(10);
    AlphaInputs.nweak = 2;
    AlphaInputs.Psi0Switch = 1;
    AlphaInputs.Psi0Found = 2;
    // Relation 1: weak 1 with strong 4 and 3; relation 2: weak 2 with strong 1 and 5.
    AlphaInputs.Psi0Relations = {{Pack(0, 3, 0), Pack(1, 4, 5)}, {Pack(0, 5, 0), Pack(2, 1, 2)}};
    int32_t status = 0;
    AlphaPrimeTable(status);
    auto& T = AlphaTables;
    EXPECT_EQ(T.Psi0Count, 2);
    EXPECT_EQ(T.Psi0Codes[0], Pack(11, 4, -1));
    EXPECT_EQ(T.Psi0Codes[1], Pack(3, 0, 5));
    auto entries = [&](int32_t x) { return T.Psi0Start[static_cast<std::size_t>(x)] - T.Psi0Start[static_cast<std::size_t>(x - 1)]; };
    EXPECT_EQ(entries(4), 1);   // reflection 4: entries Start(4) + 1 .. Start(5)
    EXPECT_EQ(T.Psi0Index[static_cast<std::size_t>(T.Psi0Start[3])], 1);
    EXPECT_EQ(T.Psi0Index[static_cast<std::size_t>(T.Psi0Start[10])], 1);  // weak reflection 11
    EXPECT_EQ(T.Psi0Index[static_cast<std::size_t>(T.Psi0Start[11])], 3);  // weak reflection 12
    // Reflection 1 rejected: relation 2 leaves the index.
    T.RejectedFlag[0] = 1;
    AlphaInputs.AlphaPass = 2;
    AlphaInputs.ReferencePhasesFlag = 1;
    AlphaPrimeTable(status);
    EXPECT_EQ(T.Psi0RejectedCount, 1);
    EXPECT_EQ(T.Psi0Count, 1);
    EXPECT_NE(Listing().find(" Num. psi0        eliminate"), std::string::npos);
    // None found: the switch goes off.
    AlphaInputs.Psi0Found = 0;
    AlphaPrimeTable(status);
    EXPECT_EQ(AlphaInputs.Psi0Switch, 0);
}

} // namespace
} // namespace vek
