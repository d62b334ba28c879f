#include "GroupTestSupport.h"

#include <cmath>
#include <string>

#include "core/crystal/CheshireRegion.h"

using namespace vek;

namespace {

class CheshireRegionTest : public GroupListingTest {
protected:
    void SetUp() override {
        GroupListingTest::SetUp();
        CheshireData.Reset();
        CheshireConditions.Reset();
    }
    static void Axes(const Mat3f& t) {
        CheshireData.Transform = t;
        SetTranslationSearchAxes();
    }
};

TEST_F(CheshireRegionTest, ConditionsFollowTheTransformationMatrix) {
    const auto& C = CheshireConditions;
    // A zero matrix counts as diagonal: nothing is restricted.
    Axes(Mat3f{});
    for (int32_t n : C.CondCountTable) EXPECT_EQ(n, 0);
    EXPECT_EQ(CheckTranslationInRegion({0.9f, 0.7f, 0.8f}), 1);

    // diag(1, 1, 0.5): only the upper sides, x <= 1, y <= 1, z <= 0.5.
    Axes(Mat3f::FromRows(1, 0, 0, 0, 1, 0, 0, 0, 0.5f));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(C.CondCount(i, 1), 0);
        EXPECT_EQ(C.CondCount(i, 2), 1);
    }
    EXPECT_FLOAT_EQ(C.Bound(3, 2, 1, {0.3f, 0.3f, 0.3f}), 0.5f);

    // Non-diagonal with T(1,1) = 0: z <= 0.5 alone, and the upper counts of
    // the diagonal call are gone.
    Axes(Mat3f::FromRows(0, 1, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_EQ(C.CondCount(3, 2), 1);
    EXPECT_EQ(C.CondCount(1, 2) + C.CondCount(2, 1) + C.CondCount(2, 2) + C.CondCount(1, 1) + C.CondCount(3, 1), 0);

    // T(1,1) = 0.5: y between the lines y = x and y = 1 - x, either bound.
    Axes(Mat3f::FromRows(0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0, 0, 0.5f));
    EXPECT_EQ(C.CondAllMustHold, 0);
    EXPECT_EQ(C.CondCount(2, 1), 2);
    EXPECT_EQ(C.CondCount(2, 2), 2);
    EXPECT_EQ(C.CondCount(3, 2), 1);
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.2f, 0.3f, 0.1f}), 1);   // y >= x, y <= 1 - x
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.2f, 0.9f, 0.1f}), 0);   // above both upper lines

    // T(1,1) = 1/3: the rhombic cell, every bound of a side must hold.
    Axes(Mat3f::FromRows(1.0f / 3, 1.0f / 3, 0, -1.0f / 3, 2.0f / 3, 0, 0, 0, 1));
    EXPECT_EQ(C.CondAllMustHold, 1);
    EXPECT_EQ(C.CondCount(2, 1), 2);
    EXPECT_EQ(C.CondCount(3, 2), 1);
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.4f, 0.45f, 0.3f}), 1);  // 0.2 < y < 0.7, y > -0.2
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.4f, 0.15f, 0.3f}), 0);  // below y = x / 2
}

TEST_F(CheshireRegionTest, SnappingAndMarginsOfTheRegionTests) {
    Axes(Mat3f::FromRows(0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f));
    struct Case {
        const char* what;
        std::array<float, 3> t;
        int32_t tolerant, strict;
    };
    const Case cases[] = {
        {"0.98 snaps to 0, 0.31 to 1/3, 0.52 to 1/2", {0.98f, 0.31f, 0.52f}, 1, 0},
        {"no component near a special value", {0.94f, 0.27f, 0.44f}, 0, 0},
        {"exactly on the bound", {0.5f, 0.2f, 0.2f}, 1, 0},
        {"inside the margin, past the snap", {0.56f, 0.2f, 0.2f}, 0, 0},
        {"inside the margin after snapping", {0.509f, 0.2f, 0.2f}, 1, 0},
        {"well inside", {0.2f, 0.2f, 0.2f}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckTranslationInRegion(c.t), c.tolerant);
        EXPECT_EQ(CheckTranslationStrictlyInRegion(c.t), c.strict);
    }
    // The caller's translation is not changed by the snapping.
    const std::array<float, 3> t{0.98f, 0.31f, 0.52f};
    CheckTranslationInRegion(t);
    EXPECT_FLOAT_EQ(t[0], 0.98f);
}

TEST_F(CheshireRegionTest, HowTheConditionsOfASideCombine) {
    auto& C = CheshireConditions;
    // Three lower bounds on x: x >= 0.8, x >= 0.1, x >= 0.9. With the flag
    // clear the first or the second suffices; the third is never read.
    C.CondCount(1, 1) = 3;
    C.Set(1, 1, 1, 0, 0, 0, 0.8f, 1);
    C.Set(1, 1, 2, 0, 0, 0, 0.1f, 1);
    C.Set(1, 1, 3, 0, 0, 0, 0.9f, 1);
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.2f, 0.2f, 0.2f}), 1);
    C.CondAllMustHold = 1;
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.2f, 0.2f, 0.2f}), 0);
    // z keeps the first-or-second rule under the flag.
    C.Reset();
    C.CondAllMustHold = 1;
    C.CondCount(3, 1) = 2;
    C.Set(3, 1, 1, 0, 0, 0, 0.8f, 1);
    C.Set(3, 1, 2, 0, 0, 0, 0.1f, 1);
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.2f, 0.2f, 0.2f}), 1);
}

TEST_F(CheshireRegionTest, CentringLimitsByLattice) {
    struct Case {
        const char* symbol;
        std::array<float, 3> pass, fail;
    };
    const Case cases[] = {
        {"c 1 2 1", {0.9f, 0.4f, 0.9f}, {0.1f, 0.6f, 0.1f}},
        {"i 2 2 2", {0.9f, 0.9f, 0.5f}, {0.1f, 0.1f, 0.6f}},
        {"f 2 2 2", {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.51f}},
        {"r 3", {0.9f, 0.3f, 0.9f}, {0.1f, 0.34f, 0.1f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        SymmetryData.SetSymbol(c.symbol);
        EXPECT_EQ(CheckTranslationCentringLimit(c.pass), 1);
        EXPECT_EQ(CheckTranslationCentringLimit(c.fail), 0);
    }
    SymmetryData.SetSymbol("p 21 21 21");
    EXPECT_EQ(CheckTranslationCentringLimit({0.99f, 0.99f, 0.99f}), 1);
}

TEST_F(CheshireRegionTest, PrintedConditions) {
    PrintCheshireConditions();
    EXPECT_EQ(Listing(), "");
    auto& C = CheshireConditions;
    C.CondCount(2, 1) = 1;
    C.Set(2, 1, 1, 1, 0, 0, 0, 1);
    PrintCheshireConditions();
    EXPECT_EQ(Listing(), "\n Conditions on Cheshire cell :\n"
                         "   1 condition(s) on y(min)\n"
                         "     y(min) > [ ( 1.00 * x ) + ( 0.00 * y ) + ( 0.00 * z ) + 0.00 ] * 1.00\n");
    // The rhombic cell's conditions are not printed.
    C.CondAllMustHold = 1;
    const std::size_t before = Listing().size();
    PrintCheshireConditions();
    EXPECT_EQ(Listing().size(), before);
}

TEST_F(CheshireRegionTest, IndexSignNormalisation) {
    struct Case {
        std::array<float, 3> v;
        std::array<int32_t, 3> h;
    };
    const Case cases[] = {
        {{-0.5f, 2.4f, 0.0f}, {1, -2, 0}},
        {{0.4f, -0.4f, 0.6f}, {0, 0, 1}},
        {{0.0f, 0.0f, -2.5f}, {0, 0, 3}},
        {{0.3f, -0.2f, 0.1f}, {0, 0, 0}},
        {{0.0f, -1.2f, 3.7f}, {0, 1, -4}},
    };
    for (const auto& c : cases) {
        std::array<int32_t, 3> h{};
        NormaliseIndexSign(c.v, h);
        EXPECT_EQ(h, c.h) << c.v[0] << " " << c.v[1] << " " << c.v[2];
    }
}

// The share of the plane z = 0.1 that the region covers (a fine grid).
double RegionShareOfThePlane() {
    int32_t inside = 0, total = 0;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) {
            ++total;
            inside += CheckTranslationStrictlyInRegion({(i + 0.5f) / 60.0f, (j + 0.5f) / 60.0f, 0.1f});
        }
    return static_cast<double>(inside) / total;
}

TEST_F(CheshireRegionTest, CheshireCellsOfRealGroups) {
    // P 21 21 21: origins at 0 and 1/2 on every axis, half edges.
    Group("p 21 21 21", {10, 12, 14, 90, 90, 90});
    CheshireSetup(1);
    SetTranslationSearchAxes();
    EXPECT_FLOAT_EQ(CheshireData.CheshireCell[0], 5.0f);
    EXPECT_FLOAT_EQ(CheshireData.CheshireCell[2], 7.0f);
    EXPECT_EQ(CheshireData.GridPoints[0], 16);  // int(5 / (1/3)) + 1
    EXPECT_FLOAT_EQ(CheshireData.Grid[1], (1.0f / 3.0f) / 6.0f);
    EXPECT_EQ(CheckTranslationInRegion({0.45f, 0.2f, 0.3f}), 1);
    EXPECT_EQ(CheckTranslationInRegion({0.7f, 0.2f, 0.3f}), 0);

    // P 21: the origin is free along b, which is not searched.
    CheshireData.Reset();
    Group("p 1 21 1", {10, 12, 14, 90, 100, 90});
    CheshireSetup(1);
    SetTranslationSearchAxes();
    EXPECT_FLOAT_EQ(CheshireData.CheshireCell[1], 0.0f);
    EXPECT_EQ(CheshireData.GridPoints[1], 1);
    EXPECT_FLOAT_EQ(CheshireData.Transform(2, 2), 0.0f);
    EXPECT_EQ(CheshireConditions.CondCount(2, 2), 0);
    EXPECT_EQ(CheshireConditions.CondCount(1, 2), 1);
    // Mode 3 searches the polar axis over its whole edge.
    CheshireSetup(3);
    EXPECT_FLOAT_EQ(CheshireData.CheshireCell[1], 12.0f);
    EXPECT_FLOAT_EQ(CheshireData.Transform(2, 2), 1.0f);

    // P 41 21 2: the tetragonal in-plane square turned by 45 degrees.
    CheshireData.Reset();
    Group("p 41 21 2", {10, 10, 14, 90, 90, 90});
    CheshireSetup(1);
    SetTranslationSearchAxes();
    EXPECT_NEAR(CheshireData.CheshireCell[0], std::sqrt(2.0f) * 5.0f, 1e-5);
    EXPECT_FLOAT_EQ(CheshireData.Transform(1, 2), 0.5f);
    EXPECT_FLOAT_EQ(CheshireData.Transform(2, 1), -0.5f);
    EXPECT_EQ(CheshireConditions.CondCount(2, 1), 2);
    EXPECT_EQ(CheshireConditions.CondCount(3, 2), 1);
    EXPECT_EQ(CheshireConditions.CondAllMustHold, 0);
    EXPECT_NEAR(RegionShareOfThePlane(), 0.5, 0.02);  // origins (0, 0) and (1/2, 1/2) in the plane

    // P 31: the origins at (1/3, 2/3) and (2/3, 1/3) in the plane give the
    // rhombic cell of edges a / sqrt 3; c is polar.
    CheshireData.Reset();
    Group("p 31", {10, 10, 14, 90, 90, 120});
    const auto& O = SymmetryData.originTranslations;
    bool third = false;
    for (int32_t k = 1; k <= O.count; ++k)
        third = third || (std::fabs(O.x(static_cast<std::size_t>(k)) - 1.0f / 3.0f) < 0.01f &&
                          std::fabs(O.y(static_cast<std::size_t>(k)) - 2.0f / 3.0f) < 0.01f);
    if (third) {
        CheshireSetup(1);
        SetTranslationSearchAxes();
        EXPECT_NEAR(CheshireData.CheshireCell[0], 10.0f / std::sqrt(3.0f), 1e-4);
        EXPECT_FLOAT_EQ(CheshireData.CheshireCell[2], 0.0f);
        EXPECT_EQ(CheshireConditions.CondAllMustHold, 1);
        EXPECT_EQ(CheshireConditions.CondCount(3, 2), 0);
        EXPECT_NEAR(RegionShareOfThePlane(), 1.0 / 3.0, 0.02);  // one of three in-plane origins
    } else {
        ADD_FAILURE() << "no origin shift (1/3, 2/3) in the table of P 31";
    }
    // P 61: no in-plane origin shift, the whole plane.
    CheshireData.Reset();
    Group("p 61", {10, 10, 14, 90, 90, 120});
    CheshireSetup(1);
    SetTranslationSearchAxes();
    EXPECT_FLOAT_EQ(CheshireData.CheshireCell[0], 10.0f);
    EXPECT_FLOAT_EQ(CheshireData.Transform(1, 1), 1.0f);
    EXPECT_EQ(CheckTranslationStrictlyInRegion({0.9f, 0.8f, 0.0f}), 1);

    CheshireData.Reset();
    Group("p 41 21 2", {10, 10, 14, 90, 90, 90});
    CheshireSetup(1);
    SetTranslationSearchAxes();
    ShowCheshireSetup();
    const std::string text = Listing();
    EXPECT_NE(text.find("   Space Group:  P 41 21 2"), std::string::npos);
    EXPECT_NE(text.find(" Cheshire cell:   7.07  7.07  7.00          from Cell       "), std::string::npos);
    EXPECT_NE(text.find(" Conditions on Eulerian Angles :          (0,2Pi)     (0,Pi)     (0,2Pi)"), std::string::npos);
    EXPECT_NE(text.find("   2 condition(s) on y(min)"), std::string::npos);
    EXPECT_NE(text.find(" " + std::string(78, '+')), std::string::npos);
}

} // namespace
