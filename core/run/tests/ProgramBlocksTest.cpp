#include "core/run/ProgramBlocks.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(ProgramBlocks, ArgumentsArePaddedAndOverlongOnesRefused) {
    ArgumentTable.Reset();
    EXPECT_TRUE(ArgumentTable.SetArgument(2, "job.vek"));
    EXPECT_EQ(ArgumentTable.Argument(2).size(), 256u);
    EXPECT_EQ(ArgumentTable.Argument(2).substr(0, 8), "job.vek ");
    EXPECT_FALSE(ArgumentTable.SetArgument(3, std::string(256, 'x')));
    EXPECT_EQ(ArgumentTable.Argument(3), std::string(256, ' '));
    EXPECT_FALSE(ArgumentTable.SetArgument(ArgumentTableBlock::Capacity + 1, "x"));
}

TEST(ProgramBlocks, ProgramInfoDefaults) {
    ProgramInfo.Reset();
    EXPECT_EQ(ProgramInfo.Name(), "Korvan");
    EXPECT_EQ(ProgramInfo.Version(), "qandor 17.10");
    EXPECT_EQ(ProgramInfo.GraphicsAvailable, 1);
}

} // namespace
} // namespace vek
