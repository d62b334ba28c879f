// The new atom of the Add Atom tool in the display plane.
#include "core/model/AddAtom2D.h"

#include "core/data/Molcom.h"
#include "core/model/Display2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

TEST(AddAtom2DTest, AtTheBondAngleFromTheSecondReferenceInTheDisplayPlane) {
    Molcom = MolcomSet{};
    AllocMolcom(1);
    Display2D = Display2DBlock{};
    Display2D.DisplayAtomCount = 4;
    SetItemXYZ(1, Vec3f(1, 2, 3));   // reference atom 1
    SetItemXYZ(2, Vec3f(2.5f, 2, 7)); // reference atom 2 along x
    SetItemXYZ(4, Vec3f(9, 9, 9));   // the new atom
    Display2D.ZRefAtom1 = 1;
    Display2D.ZRefAtom2 = 2;
    Display2D.ZBondAngle = 120.0f;
    PlaceNewAtom2D(1.35f);
    const Vec3f x = ItemXYZ(4);
    EXPECT_NEAR(x(1), 1 + 1.35f * std::cos(120.0f / 57.295776f), 1e-5f);
    EXPECT_NEAR(x(2), 2 + 1.35f * std::sin(120.0f / 57.295776f), 1e-5f);
    EXPECT_FLOAT_EQ(x(3), 3.0f);
    EXPECT_FLOAT_EQ(Display2D.ZArcStart, 0.0f);
    // Reference 2 straight below: the direction is -90 degrees.
    SetItemXYZ(2, Vec3f(1, 0, 3));
    Display2D.ZBondAngle = 90.0f;
    PlaceNewAtom2D(2.0f);
    EXPECT_NEAR(ItemXYZ(4)(1), 3.0f, 1e-5f);
    EXPECT_NEAR(ItemXYZ(4)(2), 2.0f, 1e-5f);
    EXPECT_NEAR(Display2D.ZArcStart, -1.5707964f, 1e-6f);
    AllocMolcom(2);
    Display2D = Display2DBlock{};
}

} // namespace
} // namespace vek
