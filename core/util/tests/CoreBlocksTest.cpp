#include "core/util/CoreBlocks.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vek;

TEST(CoreBlocks, ConstantsAreTheSinglePrecisionValues) {
    MathConstants.Reset();
    const double pi = std::acos(-1.0);
    EXPECT_EQ(MathConstants.Pi, static_cast<float>(pi));
    EXPECT_EQ(MathConstants.TwoPi, static_cast<float>(2 * pi));
    EXPECT_EQ(MathConstants.DegToRad, static_cast<float>(pi / 180));
    EXPECT_EQ(MathConstants.RadToDeg, static_cast<float>(180 / pi));
    EXPECT_EQ(MathConstants.TwoPiSquared, static_cast<float>(2 * pi * pi));
}

TEST(CoreBlocks, ResetRestoresBlankBuffersAndClearedMatrix) {
    LineBuffers.line(2).replace(0, 3, "abc");
    JobNames.ReindexMatrix.Flag = 1;
    JobNames.ReindexMatrix.m(1, 2) = 5;
    EXPECT_EQ(JobNames.ReindexMatrix.M[3], 5); // stored by columns
    LineBuffers.Reset();
    JobNames.Reset();
    SpaceGroupListPath.Reset();
    EXPECT_EQ(LineBuffers.line(2), std::string(256, ' '));
    EXPECT_EQ(JobNames.ReindexMatrix.Flag, 0);
    EXPECT_EQ(JobNames.ReindexMatrix.m(1, 2), 0);
    EXPECT_EQ(SpaceGroupListPath.Path.size(), 256u);
}
