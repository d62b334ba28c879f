#include "DensityTestSupport.h"

#include <cmath>

#include "core/density/WeightBalance.h"
#include "core/util/MathHelpers.h"

namespace densitytest {
namespace {

TEST_F(DensityTest, InverseOfXD1) {
    for (float q : {13.0f, 0.5f, 0.8f, 2.0f, 7.3f, 12.0f}) {
        SCOPED_TRACE(q);
        float x = 0, w = 0;
        InvertXD1(q, x, w);
        if (q > 12.0f) {
            EXPECT_EQ(x, 12.0f);
            EXPECT_EQ(w, 0.9f);
            continue;
        }
        EXPECT_FLOAT_EQ(w, 0.9f * BesselRatio(x));
        if (q < 0.8f) {
            EXPECT_FLOAT_EQ(x, std::sqrt(2.0f * q));
        } else {
            // The first step of 0.1 above q where x D1(x) passes q.
            EXPECT_GT(x * BesselRatio(x), q);
            const float before = x - 0.1f;
            if (before > q + 0.05f) {
                EXPECT_LE(before * BesselRatio(before), q);
            }
        }
    }
}

// Ten masked weights piled at the low end of their range: the values are
// raised by 1.5 and the masked weights recomputed from them; piled at the
// top: lowered; spread evenly, or nothing masked: unchanged.
TEST_F(DensityTest, WeightsPiledAtOneEndAreRebalanced) {
    struct Case {
        const char* name;
        std::vector<float> w;
        float factor;
        const char* text;
    } cases[] = {
        {"low", {0.1f, 0.11f, 0.12f, 0.1f, 0.13f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, 1.5f, "MODIFIED * 1.5"},
        {"high", {0.1f, 0.2f, 0.3f, 0.4f, 0.89f, 0.9f, 0.9f, 0.88f, 0.9f, 0.9f}, 1.0f / 1.5f, "MODIFIED / 1.5"},
        {"even", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}, 1.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = 12;
        Array1<float> values(n), mask(n, 1.0f), weights(n, 0.33f), scratch;
        Array1<int32_t> index;
        mask(11) = 0, mask(12) = 0;  // two reflections outside the mask
        for (int32_t i = 1; i <= n; ++i) values(static_cast<std::size_t>(i)) = 0.5f * static_cast<float>(i);
        for (std::size_t i = 1; i <= 10; ++i) weights(i) = c.w[i - 1];
        const Array1<float> v0 = values;
        int32_t modified = -1;
        const std::size_t at = Listing().size();
        BalanceWeightHistogram(n, values, mask, index, weights, scratch, modified, 0);
        EXPECT_EQ(modified, c.text ? 1 : 0);
        for (std::size_t i = 1; i <= 12; ++i) EXPECT_FLOAT_EQ(values(i), v0(i) * c.factor);
        if (c.text) {
            EXPECT_NE(Listing().find(c.text, at), std::string::npos);
            float x = 0, w = 0;
            InvertXD1(values(3), x, w);
            EXPECT_FLOAT_EQ(weights(3), w);
        } else {
            EXPECT_FLOAT_EQ(weights(3), 0.3f);
        }
        EXPECT_FLOAT_EQ(weights(12), 0.33f);
    }
    Array1<float> values(3, 1.0f), mask(3, 0.0f), weights(3, 0.5f), scratch;
    Array1<int32_t> index;
    int32_t modified = -1;
    BalanceWeightHistogram(3, values, mask, index, weights, scratch, modified, 0);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(values(1), 1.0f);
}

} // namespace
} // namespace densitytest
