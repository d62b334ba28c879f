// Placement by internal coordinates: Z-matrices, the local frame of three
// atoms in an oblique cell, and a new atom added to sucrose whose
// distance, angle and torsion are measured back.
#include "core/geometry/GeometryObjects.h"
#include "core/geometry/GeometryPlacement.h"
#include "core/data/Molcom.h"
#include "core/geometry/tests/GeometryTestModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"

using namespace vek;
using namespace vek::testing_geometry;

namespace {

void ExpectNear(const Vec3f& a, const Vec3f& b, float tolerance) {
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(a(k), b(k), tolerance) << k;
}

TEST(GeometryPlacement, ZMatrixLines) {
    ZMatrixTable.Reset();
    ZMatrixTable.Lines = {{1}, {2, 1, 0, 0, 1.0f}, {3, 2, 1, 0, 1.0f, 90.0f}, {4, 3, 2, 1, 1.0f, 90.0f, 0.0f}};
    int32_t status = 5;
    ZMatrixToCartesian(status);
    EXPECT_EQ(status, 0);
    const auto& x = ZMatrixTable.Cartesian;
    ASSERT_EQ(x.size(), 4u);
    ExpectNear(x[0], {0, 0, 0}, 1e-6f);
    ExpectNear(x[1], {1, 0, 0}, 1e-6f);
    ExpectNear(x[2], {1, 1, 0}, 1e-6f);
    // Torsion 0 is cis, 180 trans, and any torsion is measured back.
    for (float torsion : {0.0f, 180.0f, 60.0f, -75.0f}) {
        SCOPED_TRACE(torsion);
        ZMatrixTable.Lines[3].Torsion = torsion;
        int count = 0;
        RebuildZMatrixFrom(4, count);
        EXPECT_EQ(count, 1);
        const float measured = TorsionAngle(x[3], x[2], x[1], x[0]);
        EXPECT_NEAR(std::fabs(torsion) == 180.0f ? std::fabs(measured) : measured, torsion, 1e-3f);
        EXPECT_NEAR(CartesianDistance(x[3], x[2]), 1.0f, 1e-5f);
    }
    std::vector<Vec3f> p = {{0, 0, 0}, {0, 0, 2}, {}};
    // A bond along the named axis leaves no plane: the origin.
    PlaceInAxisPlane(p, 3, 1, 2, 1.0f, 90.0f, 'z');
    ExpectNear(p[2], {0, 0, 0}, 0);
    PlaceAlongAxis(p, 3, 2, 1.5f, 'x');
    ExpectNear(p[2], {1.5f, 0, 2}, 1e-6f);
    PlaceAlongAxis(p, 3, 2, 1.5f, 'q');
    ExpectNear(p[2], {0, 0, 0}, 0);
}

class NewAtom : public GeometryModelTest {};

// The local frame of three atoms in a monoclinic cell: origin, x axis
// towards the second atom, the third on +y in the x-y plane.
TEST_F(NewAtom, LocalFrameOfThreeAtoms) {
    std::array<float, 6> cell{};
    Model(cell, ReadRes("sucrose.res", cell));
    const Vec3f o{0.1f, 0.2f, 0.3f}, a{0.25f, 0.22f, 0.28f}, b{0.12f, 0.35f, 0.33f};
    Mat3f frame, inverse;
    ASSERT_TRUE(LocalFrameFromAtoms(o, a, b, frame, inverse));
    const Mat3f& g = CrystalData.metricG;
    const Vec3f la = inverse * (a - o), lb = inverse * (b - o);
    EXPECT_NEAR(la(1), MetricDistance(o, a, g), 1e-4f);
    EXPECT_NEAR(la(2), 0.0f, 1e-5f);
    EXPECT_NEAR(la(3), 0.0f, 1e-5f);
    EXPECT_GT(lb(2), 0.0f);
    EXPECT_NEAR(lb(3), 0.0f, 1e-5f);
    EXPECT_NEAR(std::sqrt(lb.dot(lb)), MetricDistance(o, b, g), 1e-4f);
    ExpectNear(frame * lb, b - o, 1e-6f);
    EXPECT_FALSE(LocalFrameFromAtoms(o, a, o + (a - o) * 2.0f, frame, inverse));
}

// A new carbon on sucrose's C13 at 1.5 A, 109.5 degrees from C12 and a
// torsion of 60 degrees to C11: measured back through the cell metric,
// bonded to C13 within the C-C range, left unbonded outside it.
TEST_F(NewAtom, GeneratedAtomHasItsInternalCoordinates) {
    std::array<float, 6> cell{};
    Model(cell, ReadRes("sucrose.res", cell), 0.0003f);
    CrystalData.nSpecies = 1;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.bondLimits[0] = 1.2f;
    CrystalData.bondLimits[1] = 1.6f;
    auto find = [](const char* label) {
        for (int i = 1; i <= AtomCounts.AtomCount; ++i)
            if (Trimmed(Atomi.AtLabel.Get(static_cast<std::size_t>(i))) == label)
                return i;
        return 0;
    };
    for (int i = 1; i <= AtomCounts.AtomCount; ++i)
        Atomi.AtCode(static_cast<std::size_t>(i)) = Atomi.AtLabel.Get(static_cast<std::size_t>(i))[0] == 'C' ? 10000 : 0;
    Atomi.AtBondList(1) = 0;
    const int n = AtomCounts.AtomCount;
    NewAtomRequest q;
    q.Species = 1;
    q.Ref1 = find("C13");
    q.Ref2 = find("C12");
    q.Ref3 = find("C11");
    q.Distance = 1.5f;
    q.Angle = 109.5f;
    q.Torsion = 60.0f;
    q.SerialNumber = 31;
    int32_t status = 5;
    const auto before = Listing().size();
    GenerateNewAtom("C31", q, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(AtomCounts.AtomCount, n + 1);
    const auto k = static_cast<std::size_t>(n + 1);
    const Vec3f x{Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k)};
    auto at = [](int i) {
        const auto c = static_cast<std::size_t>(i);
        return Vec3f{Atomi.AtPosition(1, c), Atomi.AtPosition(2, c), Atomi.AtPosition(3, c)};
    };
    const Mat3f& g = CrystalData.metricG;
    EXPECT_NEAR(MetricDistance(x, at(q.Ref1), g), 1.5f, 1e-4f);
    EXPECT_NEAR(MetricAngle(x, at(q.Ref1), at(q.Ref2), g) * 57.29578f, 109.5f, 0.01f);
    float torsion = 0, su = 0;
    TorsionAngleWithSu(x, at(q.Ref1), at(q.Ref2), at(q.Ref3), {}, {}, {}, {}, g, CrystalData.metricGstar, torsion, su);
    EXPECT_NEAR(torsion, 60.0f, 0.01f);
    EXPECT_EQ(Trimmed(Atomi.AtLabel.Get(k)), "C31");
    EXPECT_EQ(Atomi.AtCode(k), 10000);
    EXPECT_EQ(Atomi.AtLabelNumber(k), 31);
    EXPECT_EQ(Atomi.AtPosition(4, k), 60000.0f);
    EXPECT_EQ(Atomi.AtLsqCode(k), 2);
    ASSERT_TRUE(Molcom.McParent.allocated());
    EXPECT_EQ(Molcom.McParent(k), n + 1);
    ASSERT_EQ(Atomi.AtBondList(1), 1);
    EXPECT_EQ(Atomi.AtBondList(2), q.Ref1);
    EXPECT_EQ(Atomi.AtBondList(3), n + 1);
    const std::string out = Listing().substr(before);
    EXPECT_NE(out.find(" A new atom was generated\n C31      C      31"), std::string::npos) << out;
    // Beyond the bond range: no bond. Collinear references: refused.
    q.Distance = 2.5f;
    GenerateNewAtom("C32", q, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Atomi.AtBondList(1), 1);
    q.Ref3 = q.Ref1;
    GenerateNewAtom("C33", q, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(AtomCounts.AtomCount, n + 2);
    CrystalData.Reset();
}

} // namespace
