#include "GroupTestSupport.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/SymOps.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

using namespace vek;

namespace {

class SymmetryApplicationTest : public GroupListingTest {};

void ExpectVec(const Vec3f& a, const Vec3f& b) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a(i), b(i), 1e-5f) << "component " << i;
}

} // namespace

TEST_F(SymmetryApplicationTest, ShortestDistances) {
    Group("p 1", {10, 10, 10, 90, 90, 90});
    struct Case {
        Vec3f a, b;
        float d;
        Vec3f v;
    };
    const Case cases[] = {
        {{0.1f, 0.1f, 0.1f}, {0.9f, 0.1f, 0.1f}, 2.f, {-0.2f, 0, 0}},
        {{0.1f, 0.1f, 0.1f}, {0.6f, 0.1f, 0.1f}, 5.f, {0.5f, 0, 0}},
        {{0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}, 0.f, {0, 0, 0}},
        {{0.05f, 0.95f, 0.5f}, {0.95f, 0.05f, 0.5f}, std::sqrt(2.f), {-0.1f, 0.1f, 0}},
    };
    for (const Case& c : cases) {
        Vec3f v;
        EXPECT_NEAR(ShortestDistance(c.a, c.b, v), c.d, 1e-4f);
        ExpectVec(v, c.v);
    }
}

// The distance alone is the very float the form with the offset gives, in
// an oblique cell where several lattice images compete.
TEST_F(SymmetryApplicationTest, DistanceAloneIsTheSameFloat) {
    Group("p 1", {7.3f, 9.1f, 11.7f, 71.f, 103.f, 117.f});
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.7f, 1.7f);
    for (int i = 0; i < 2000; ++i) {
        const Vec3f a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng));
        Vec3f v;
        const float withOffset = ShortestDistance(a, b, v);
        const float alone = ShortestDistance(a, b);
        ASSERT_EQ(std::memcmp(&withOffset, &alone, sizeof(float)), 0) << i << " " << withOffset << " " << alone;
    }
    Vec3f v;
    const Vec3f same(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(ShortestDistance(same, same), ShortestDistance(same, same, v));
}

TEST_F(SymmetryApplicationTest, ImagesUnderOperatorsHandAndCentring) {
    Group("c 2/c", {10, 11, 12, 90, 100, 90});
    const Vec3f x(0.1f, 0.2f, 0.3f);
    ExpectVec(ApplySymmetry(x, 1, 1.f, 1), x);
    // Operator 2: -x, y, -z+1/2; the other hand uses 1 - 1/2.
    ExpectVec(ApplySymmetry(x, 2, 1.f, 1), Vec3f(-0.1f, 0.2f, 0.2f));
    ExpectVec(ApplySymmetry(x, 2, -1.f, 1), Vec3f(0.1f, -0.2f, 0.8f));
    ExpectVec(ApplySymmetry(x, 1, 1.f, 2), Vec3f(0.6f, 0.7f, 0.3f));
    // General positions of the real tables agree with the full operator list.
    SetUpSymmetryTables();
    EXPECT_EQ(SymmetryData.generalPositionCount, 8);
    for (int n = 1; n <= 8; ++n) {
        const Vec3f y = ApplySymmetryOperator(n, x(1), x(2), x(3));
        bool found = false;
        for (int k = 1; k <= 8; ++k) {
            const Vec3f z = ApplyToPosition(SymmetryData.rot(k), SymmetryData.trans(k), x);
            bool same = true;
            for (int i = 1; i <= 3; ++i) {
                const float d = y(i) - z(i);
                same = same && std::fabs(d - std::round(d)) < 1e-5f;
            }
            found = found || same;
        }
        EXPECT_TRUE(found) << "general position " << n;
    }
}

TEST_F(SymmetryApplicationTest, CentringTableAndFreeOrigins) {
    SetCentringVector(2, 6);
    ExpectVec(SymmetryMatrices.cenVectors(2), Vec3f(0.333333f, 0.666667f, 0.666667f));
    EXPECT_EQ(SymmetryMatrices.cenCount, 2);
    struct Case {
        const char* symbol;
        int mode, count;
    };
    const Case cases[] = {{"p 1", 1, 3}, {"p 21", 1, 1}, {"p 21", 3, 3}, {"p -1", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        Group(c.symbol, {5, 6, 7, 90, 95, 90});
        freeOriginCount = -7;
        SetFreeOriginCount(c.mode);
        EXPECT_EQ(freeOriginCount, c.count);
    }
    Group("p 1", {5, 6, 7, 90, 95, 90});
    SymmetryData.polarCode = 101;
    PrintFloatingOrigin();
    EXPECT_NE(Listing().find(" *** warning *** freely floating origin along x z"), std::string::npos);
}

TEST_F(SymmetryApplicationTest, SiteSymbols) {
    struct Case {
        int system;
        std::array<int, 10> codes;
        const char* symbol;
        int siteCode;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, "1", 11219},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, "1", 11219},
        {1, {0, 0, 0, 4, 5, 6, 7, 8, 9, 2}, "-1", 20719},
        {2, {1, 0, 3, 4, 5, 6, 0, 8, 0, 2}, ".m.", 20501},
        {2, {0, 2, 0, 4, 5, 6, 0, 8, 0, 2}, ".2.", 20201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        SymmetryData.crystalSystem = c.system;
        latticeType = 1;
        int code = 0;
        SiteSymmetryList list;
        SiteSymmetrySymbol(c.codes, true, code, list);
        EXPECT_EQ(std::string(Trimmed(SiteSymbol)), c.symbol);
        EXPECT_EQ(code, c.siteCode);
        EXPECT_EQ(AtomListingLine.substr(64, 6), SiteSymbol);
    }
}

TEST_F(SymmetryApplicationTest, SiteSymbolsFromSpecialPositions) {
    // The whole chain: site symmetry, constraints and the oriented symbol.
    struct Case {
        const char* symbol;
        std::array<float, 6> cell;
        Vec3f x;
        const char* site;
    };
    const Case cases[] = {
        {"p 21/c", {5, 6, 7, 90, 100, 90}, {0, 0, 0}, "-1"},
        {"p 6/m m m", {8, 8, 6, 90, 90, 120}, {0, 0, 0}, "6/mmm"},
        {"p m -3 m", {9, 9, 9, 90, 90, 90}, {0, 0, 0}, "m-3m"},
        {"p 4/m m m", {8, 8, 6, 90, 90, 90}, {0.5f, 0.5f, 0.5f}, "4/mmm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        Group(c.symbol, c.cell);
        std::array<float, 11> in{c.x(1), c.x(2), c.x(3)}, out{};
        std::array<int, 10> codes{};
        SiteSymmetryList list;
        SpecialPositionConstraints(list, in, out, codes, "X", 1, 0, 2);
        int code = 0;
        SiteSymmetrySymbol(codes, false, code, list);
        EXPECT_EQ(std::string(Trimmed(SiteSymbol)), c.site);
    }
}

TEST_F(SymmetryApplicationTest, PattersonSymmetryAndBack) {
    Group("p 21/c", {5, 6, 7, 90, 100, 90});
    SetPattersonSymmetry(1);
    EXPECT_EQ(SymmetryData.centro, 1);
    EXPECT_EQ(SymmetryData.opCount, 2);
    EXPECT_EQ(SymmetryData.trans(2), Vec3f(0, 0, 0));
    SetPattersonSymmetry(2);
    EXPECT_EQ(TranslationIn24(SymmetryData.trans(2)), Vec3i(0, 12, 12));
}

TEST_F(SymmetryApplicationTest, OrthogonalisationMatrices) {
    float p[13] = {7, 8, 9, 80, 95, 105};
    SetCell(p);
    SetOrthogonalisationMatrices();
    const auto& O = CrystalData.orthMatrix4;
    const auto& F = CrystalData.fracMatrix4;
    // F O = 1, and |a|, |b|, |c| and the angles come back from O.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += F[static_cast<std::size_t>(k * 4 + i)] * O[static_cast<std::size_t>(j * 4 + k)];
            EXPECT_NEAR(s, i == j ? 1.f : 0.f, 1e-5f);
        }
    EXPECT_NEAR(CrystalData.directQuadCoef(1), 49.f, 1e-3f);
    EXPECT_NEAR(CrystalData.directQuadCoef(5), 2 * 8 * 9 * std::cos(80 * 3.14159265f / 180), 1e-3f);
    // 1/d² of (1, 0, 0) against the reciprocal cell of the cell set-up.
    EXPECT_NEAR(CrystalData.recipQuadCoef(1), CrystalData.recipCell(1) * CrystalData.recipCell(1), 1e-6f);
    EXPECT_NEAR(CrystalData.recipQuadCoef(2), 2 * CrystalData.metricGstar(1, 2), 1e-6f);
}
