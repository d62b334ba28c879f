#include <gtest/gtest.h>

#include "core/refine/RestraintGeometry.h"

using namespace vek;

TEST(RestraintGeometry, BondCountsRewriteEachPairLowerFirst) {
    std::vector<int32_t> bonds{3, 7, 3, 1, 1, 2, 1, 3, 2, 0};
    std::vector<int32_t> counts(8, 5);
    CountAtomBonds(bonds, counts);
    EXPECT_EQ(bonds, (std::vector<int32_t>{3, 3, 7, 1, 1, 2, 1, 2, 3, 0}));
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2, 0, 0, 0, 1, 0}));
    std::vector<int32_t> none{0};
    CountAtomBonds(none, counts);
    EXPECT_EQ(none, std::vector<int32_t>{0});
    EXPECT_EQ(counts, std::vector<int32_t>(8, 0));
}

TEST(RestraintGeometry, AngleAtAnAtom) {
    const std::vector<Vec3f> x{{1, 0, 0}, {0, 0, 0}};
    struct Case {
        Vec3f Point;
        float Degrees;
    };
    for (const Case& c : {Case{{0, 2, 0}, 90.0f}, Case{{-3, 0, 0}, 179.92f}, Case{{2, 0, 0}, 0.08f},
                          Case{{1, 1.7320508f, 0}, 60.0f}}) {
        SCOPED_TRACE(c.Degrees);
        EXPECT_NEAR(AngleAtAtom(x, 1, 2, c.Point), c.Degrees, 0.005f);
    }
}
