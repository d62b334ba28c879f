// Depth shading of polygons: 20 % at the front, towards white at the back.
#include "gui/workbench/GraphicsArea.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(GraphicsArea, DepthShading) {
    struct Case { float c; int k, m; int expected; };
    const Case cases[] = {
        {1.0f, 1, 10, 13107},   // f = 0: 20 % of the component
        {0.5f, 1, 10, 6553},
        {1.0f, 10, 10, 65535},  // f = 0.9: full component
        {0.0f, 11, 10, 65535},  // f = 1: white
        {0.0f, 10, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "c=" << c.c << " k=" << c.k);
        EXPECT_NEAR(ShadedChannel(c.c, c.k, c.m), c.expected, 1);
    }
    // Between f = 0.9 and 1 the colour moves towards white.
    EXPECT_GT(ShadedChannel(0.0f, 21, 20), ShadedChannel(0.0f, 19, 20));
}
