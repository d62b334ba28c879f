#include "core/util/Cores.h"

#include <gtest/gtest.h>

#include <sched.h>

using namespace vek;

// Bound to one core, the process counts one; its binding restored, as many
// as the binding holds.
TEST(BoundCores, FollowTheProcessBinding) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(BoundCoreCount(), CPU_COUNT(&saved));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    EXPECT_EQ(BoundCoreCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(BoundCoreCount(), CPU_COUNT(&saved));
}
