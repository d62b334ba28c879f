#include "core/util/Text.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(LastNonBlank, TrailingBlanksAndNulsDoNotCount) {
    struct Case { std::string text; int expected; } cases[] = {
        {std::string("ab\0\0  ", 6), 2},
        {"ab\t", 3},
        {"", 0},
        {"    ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LastNonBlank(c.text), c.expected);
    }
}
