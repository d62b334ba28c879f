#include <gtest/gtest.h>

#include "core/crystal/SymmetryData.h"
#include "core/data/SymmetryServices.h"

namespace vek {
namespace {

class SymmetryServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        OperatorImages.Reset();
        // P-1: identity and inversion.
        SymmetryData.rot(1) = Mat3i::Identity();
        Mat3i inv{};
        for (int i = 1; i <= 3; ++i) inv(i, i) = -1;
        SymmetryData.rot(2) = inv;
        // A translation-only operator (identity plus a lattice vector).
        SymmetryData.rot(3) = Mat3i::Identity();
        SymmetryData.trans(3) = Vec3f(1, 0, 0);
        SymmetryData.generalPositionCount = 3;
    }
    void TearDown() override { ResetSymmetryState(); }
};

TEST_F(SymmetryServicesTest, ImagesAndSpecialPositions) {
    Vec3f img;
    int32_t match = -1;
    ApplyOperator(2, Vec3f(0.1f, 0.2f, 0.3f), img, match);
    EXPECT_EQ(match, 0);
    EXPECT_EQ(img(1), -0.1f);
    EXPECT_EQ(OperatorImages.x[1], 0.0f); // the list is untouched

    // An atom on the inversion centre.
    match = 0;
    ApplyOperator(1, Vec3f(0, 0, 0), img, match);
    EXPECT_EQ(match, 0);
    ApplyOperator(2, Vec3f(0, 0, 0), img, match);
    EXPECT_EQ(match, 1);

    // Images a lattice translation apart are different images.
    match = 0;
    ApplyOperator(1, Vec3f(0.25f, 0.5f, 0.5f), img, match);
    ApplyOperator(3, Vec3f(0.25f, 0.5f, 0.5f), img, match);
    EXPECT_EQ(img(1), 1.25f);
    EXPECT_EQ(match, 0);

    // The tolerance is strict: a difference of 0.0001 does not match.
    SymmetryData.trans(3) = Vec3f(0, 0, 0.0001f);
    ApplyOperator(1, Vec3f(0, 0, 0.5f), img, match);
    ApplyOperator(3, Vec3f(0, 0, 0.5f), img, match);
    EXPECT_EQ(match, 0);
    SymmetryData.trans(3) = Vec3f(0, 0, 0.00005f);
    ApplyOperator(1, Vec3f(0, 0, 0.5f), img, match);
    ApplyOperator(3, Vec3f(0, 0, 0.5f), img, match);
    EXPECT_EQ(match, 1);
}

TEST_F(SymmetryServicesTest, CentringAndRotationsFromCodes) {
    struct Case {
        int lattice, centro, ops, centrings, total;
    };
    const Case cases[] = {{1, 0, 4, 1, 4}, {6, 1, 24, 4, 192}, {7, 0, 6, 3, 18}, {5, 1, 8, 2, 32}, {9, 0, 2, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lattice);
        latticeType = c.lattice;
        SymmetryData.centro = c.centro;
        SymmetryData.opCount = c.ops;
        SetCentringAndRotations();
        EXPECT_EQ(SymmetryMatrices.cenCount, c.centrings);
        EXPECT_EQ(SymmetryData.generalPositionCount, c.total);
    }
    latticeType = 7;
    SetCentringAndRotations();
    EXPECT_EQ(SymmetryMatrices.cenVectors(2)(1), 0.333333f);
    EXPECT_EQ(SymmetryMatrices.cenVectors(3)(2), 0.333333f);
    EXPECT_EQ(SymmetryMatrices.cenVectors(3)(1), 0.666667f);
    latticeType = 3;
    SymmetryData.opCount = 1;
    SymmetryData.compactRot(1) = {1, -2, 2, 0, 3, -3};
    SetCentringAndRotations();
    EXPECT_EQ(SymmetryMatrices.cenVectors(2)(2), 0.0f);
    EXPECT_EQ(SymmetryMatrices.cenVectors(2)(3), 0.5f);
    const Mat3f& m = SymmetryMatrices.rotMatrices(1);
    EXPECT_EQ(m(1, 1), 1.0f);
    EXPECT_EQ(m(1, 2), -1.0f);
    EXPECT_EQ(m(1, 3), 0.0f);
    EXPECT_EQ(m(2, 2), 1.0f);
    EXPECT_EQ(m(2, 1), 0.0f);
    EXPECT_EQ(m(3, 3), -1.0f); // the second code wins
}

} // namespace
} // namespace vek
