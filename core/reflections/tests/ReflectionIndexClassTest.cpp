// Index classes of reflections and their factors from the class table.
#include "core/reflections/ReflectionIndexClass.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(ReflectionIndexClass, EveryClassByItsPattern) {
    const struct {
        int h, k, l, c;
    } cases[] = {
        {0, 0, 5, 1},   {0, 3, 0, 2},   {4, 0, 0, 3},   {1, 2, 0, 4},   {1, 0, 2, 5},   {0, 1, 2, 6},
        {2, 2, 0, 7},   {2, -2, 0, 8},  {3, 0, 3, 9},   {3, 0, -3, 10}, {0, 4, 4, 11},  {0, 4, -4, 12},
        {1, -2, 0, 13}, {-4, 2, 0, 14}, {3, 3, 3, 15},  {0, 0, 0, 15},  {2, -2, -2, 16}, {2, -2, 2, 17},
        {2, 2, -2, 18}, {1, 3, 3, 19},  {1, 3, -3, 20}, {2, 1, 2, 21},  {2, 1, -2, 22}, {2, 2, 5, 23},
        {2, -2, 5, 24}, {2, -4, 5, 25}, {-6, 3, 1, 26}, {1, 2, 3, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.k << " " << c.l);
        EXPECT_EQ(IndexClassOf(c.h, c.k, c.l), c.c);
    }
}

TEST(ReflectionIndexClass, FactorsOfTheTableAndTheTriclinicSystem) {
    int cls = 0;
    EXPECT_FLOAT_EQ(ReflectionIndexClass(0, 0, 4, 4, 1, cls), 2.8f);
    EXPECT_EQ(cls, 1);
    EXPECT_FLOAT_EQ(ReflectionIndexClass(0, 0, 4, 6, 5, cls), 8.4f);
    // Class 3 takes the factors of class 2.
    EXPECT_FLOAT_EQ(ReflectionIndexClass(4, 0, 0, 5, 1, cls), 1.3333f);
    EXPECT_EQ(cls, 3);
    // Triclinic (code 0) has no row: the factor is 1 and nothing outside
    // the table is read; so for a count beyond the table's five columns.
    EXPECT_FLOAT_EQ(ReflectionIndexClass(0, 0, 4, 0, 1, cls), 1.0f);
    EXPECT_EQ(cls, 1);
    EXPECT_FLOAT_EQ(ReflectionIndexClass(0, 0, 4, 6, 9, cls), 8.4f);
    EXPECT_FLOAT_EQ(ReflectionIndexClass(0, 0, 4, 4, 0, cls), 2.8f);
}
