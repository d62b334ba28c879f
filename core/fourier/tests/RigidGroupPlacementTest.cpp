// Rigid groups: frame coordinates from internal coordinates, orientation
// angles that place the group back where its atoms are, the tail turned
// about the first bond, and an unknown group code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/fourier/RigidGroupPlacement.h"
#include "core/reflections/Sequence.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Display2D.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

float Len(const Vec3f& v) { return std::sqrt(v.dot(v)); }

class RigidGroupPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.Reset();
        const float cell[6] = {9.0f, 11.0f, 7.5f, 90.0f, 104.0f, 90.0f};
        DisplayCellMatrices(cell, CrystalData.orthMatrixAX, CrystalData.fracMatrixAX);
        RigidGroupPlacement.Reset();
        RigidGroupTable.Reset();
        RigidGroup g;
        g.Code = 'A';
        g.BondLength = 1.5f;
        g.Atoms = {{0, 0, 0, 0, 0, 0},
                   {1.5f, 0, 0, 1, 0, 0},
                   {1.5f, 110.0f, 0, 1, 2, 0},
                   {1.5f, 110.0f, 60.0f, 3, 1, 2},
                   {1.4f, 120.0f, 180.0f, 4, 3, 1},
                   {1.5f, 109.5f, 120.0f, 2, 1, 3},
                   {1.2f, 120.0f, 180.0f, 6, 2, 1}};
        RigidGroupTable.Groups = {RigidGroup{'B', {{0, 0, 0, 0, 0, 0}}, 0}, g};
        RigidGroupPlacement.Translation = Vec3f(0.3f, 0.6f, 0.1f);
    }
    void TearDown() override {
        RigidGroupTable.Reset();
        RigidGroupPlacement.Reset();
        CrystalData.Reset();
    }
    static Vec3f Cartesian(const RigidGroupPoint& p) { return CrystalData.orthMatrixAX * Vec3f(p[0], p[1], p[2]); }
};

TEST_F(RigidGroupPlacementTest, FrameCoordinatesKeepTheInternalCoordinates) {
    std::vector<Vec3f> f;
    ASSERT_TRUE(GroupFrameCoordinates(RigidGroupTable.Groups[1], f));
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(f[0], Vec3f(0, 0, 0));
    EXPECT_EQ(f[1], Vec3f(1.5f, 0, 0));
    EXPECT_NEAR(f[2](3), 0.0f, 1e-6f);
    EXPECT_GT(f[2](2), 0.0f);
    const auto& atoms = RigidGroupTable.Groups[1].Atoms;
    for (std::size_t k = 3; k < atoms.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& a = atoms[k];
        Vec3f dtt;
        InternalCoordinates(dtt, f[k], f[static_cast<std::size_t>(a.Ref1 - 1)], f[static_cast<std::size_t>(a.Ref2 - 1)],
                            f[static_cast<std::size_t>(a.Ref3 - 1)]);
        EXPECT_NEAR(dtt(1), a.Distance, 1e-4f);
        EXPECT_NEAR(dtt(2), a.Angle, 1e-3f);
        EXPECT_NEAR(std::remainder(dtt(3) - a.Torsion, 360.0f), 0.0f, 1e-2f);
    }
    // A reference to a later atom is refused.
    RigidGroup bad = RigidGroupTable.Groups[1];
    bad.Atoms[3].Ref3 = 5;
    EXPECT_FALSE(GroupFrameCoordinates(bad, f));
}

TEST_F(RigidGroupPlacementTest, OrientationAnglesPlaceTheGroupBackOnItsAtoms) {
    const std::array<float, 3> cases[] = {{30.0f, 50.0f, -70.0f}, {150.0f, -120.0f, 10.0f}, {0.0f, 40.0f, 0.0f},
                                          {180.0f, -65.0f, 0.0f}, {90.0f, 0.0f, 179.0f}};
    for (const auto& angles : cases) {
        SCOPED_TRACE(angles[0]);
        std::vector<RigidGroupPoint> placed;
        int32_t error = -1;
        RigidGroupPlacement.Translation = Vec3f(0.3f, 0.6f, 0.1f);
        PlaceGroupFromAngles('A', angles, placed, error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(placed.size(), 7u);
        // Rigid: the first bond keeps its length in the crystal.
        EXPECT_NEAR(Len(Cartesian(placed[1]) - Cartesian(placed[0])), 1.5f, 1e-4f);
        RigidGroupPlacement.Reset();
        std::vector<Vec3f> three;
        for (int k = 0; k < 3; ++k) three.emplace_back(placed[k][0], placed[k][1], placed[k][2]);
        std::vector<RigidGroupPoint> result;
        std::array<float, 3> found{};
        int32_t group = 0;
        GroupOrientationAngles('A', three, result, found, group, error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(group, 2);
        ASSERT_EQ(result.size(), 7u);
        std::vector<RigidGroupPoint> again;
        PlaceGroupFromAngles('A', found, again, error);
        for (std::size_t k = 0; k < 7; ++k)
            for (std::size_t w = 0; w < 3; ++w) {
                EXPECT_NEAR(result[k][w], placed[k][w], 2e-5f) << k;
                EXPECT_NEAR(again[k][w], placed[k][w], 2e-5f) << k;
            }
    }
}

TEST_F(RigidGroupPlacementTest, TheTailTurnsAboutTheFirstBond) {
    const std::array<float, 3> angles{40.0f, 20.0f, -30.0f};
    std::vector<RigidGroupPoint> atoms;
    int32_t error = -1;
    PlaceGroupFromAngles('A', angles, atoms, error);
    ASSERT_EQ(error, 0);
    const std::vector<RigidGroupPoint> before = atoms;
    const float t0 = TorsionAngle(Cartesian(atoms[2]), Cartesian(atoms[0]), Cartesian(atoms[1]), Cartesian(atoms[5]));
    RotateGroupTorsion('A', angles, atoms, 35.0f, error);
    ASSERT_EQ(error, 0);
    for (std::size_t k = 0; k < 5; ++k)
        for (std::size_t w = 0; w < 6; ++w) EXPECT_NEAR(atoms[k][w], before[k][w], 1e-6f) << k;
    const float t1 = TorsionAngle(Cartesian(atoms[2]), Cartesian(atoms[0]), Cartesian(atoms[1]), Cartesian(atoms[5]));
    EXPECT_NEAR(std::fabs(std::remainder(t1 - t0, 360.0f)), 35.0f, 1e-2f);
    // The tail stays rigid: its bond to atom 2 and its own bond keep their lengths.
    EXPECT_NEAR(Len(Cartesian(atoms[5]) - Cartesian(atoms[1])), 1.5f, 1e-4f);
    EXPECT_NEAR(Len(Cartesian(atoms[6]) - Cartesian(atoms[5])), 1.2f, 1e-4f);
    // A full turn brings the tail back.
    RotateGroupTorsion('A', angles, atoms, 325.0f, error);
    for (std::size_t k = 5; k < 7; ++k)
        for (std::size_t w = 0; w < 3; ++w) EXPECT_NEAR(atoms[k][w], before[k][w], 1e-5f) << k;
}

TEST_F(RigidGroupPlacementTest, AnUnknownCodeIsListedAndLeavesEverythingAlone) {
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    std::vector<RigidGroupPoint> atoms{{1, 2, 3, 4, 5, 6}};
    std::array<float, 3> angles{1, 2, 3};
    int32_t error = 0, group = 5;
    PlaceGroupFromAngles('Z', angles, atoms, error);
    EXPECT_EQ(error, 1);
    RotateGroupTorsion('Z', angles, atoms, 10.0f, error);
    EXPECT_EQ(error, 1);
    std::vector<RigidGroupPoint> result;
    GroupOrientationAngles('Z', {Vec3f(0, 0, 0), Vec3f(0.1f, 0, 0), Vec3f(0, 0.1f, 0)}, result, angles, group, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(group, 0);
    EXPECT_EQ(atoms.size(), 1u);
    EXPECT_EQ(atoms[0][5], 6.0f);
    EXPECT_EQ(angles, (std::array<float, 3>{1, 2, 3}));
    std::fflush(listing);
    std::rewind(listing);
    std::string s;
    char buf[256];
    std::size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, listing)) > 0) s.append(buf, k);
    AttachUnit(6, nullptr);
    std::fclose(listing);
    EXPECT_NE(s.find("\n Required group not found for Z\n\n"), std::string::npos) << s;
}

// An empty table is filled from the groups file on first use: each group's
// code and internal coordinates, placed back with their distances, angles
// and torsions; a code the file lacks is still unknown.
TEST_F(RigidGroupPlacementTest, TheTableComesFromTheGroupsFile) {
    const std::string path = ::testing::TempDir() + "/rigid.gru";
    auto atom = [](const char* name, char element, float d, float a, float t, int r1, int r2, int r3) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "       %-3s       %c       %10.3f%10.3f%10.3f%5d%5d%5d", name, element, d, a, t,
                      r1, r2, r3);
        return std::string(buf);
    };
    std::ofstream(path) << "title\ntitle\n"
                        << "ALA     5 A  71.079\n"
                        << atom("N", 'N', 0, 0, 0, 0, 0, 0) << "\n"
                        << atom("CA", 'C', 1.458f, 0, 0, 1, 0, 0) << "\n"
                        << atom("C", 'C', 1.525f, 111.2f, 0, 2, 1, 0) << "\n"
                        << atom("O", 'O', 1.231f, 120.5f, -60.0f, 3, 2, 1) << "\n"
                        << atom("CB", 'C', 1.530f, 110.5f, 122.6f, 2, 3, 1) << "\n"
                        << "alanine\n"
                        << "H2O     1 W  18.015\n"
                        << atom("O", 'O', 0, 0, 0, 0, 0, 0) << "\n"
                        << "water\n";
    const std::string kept = ResidueFiles.GroupsFile;
    ResidueFiles.GroupsFile = path;
    ResidueLibrary.Reset();
    RigidGroupTable.Reset();
    std::vector<RigidGroupPoint> placed;
    int32_t error = -1;
    PlaceGroupFromAngles('A', {20.0f, 30.0f, 40.0f}, placed, error);
    ResidueFiles.GroupsFile = kept;
    ASSERT_EQ(error, 0);
    ASSERT_EQ(RigidGroupTable.Groups.size(), 2u);
    EXPECT_EQ(RigidGroupTable.Groups[1].Code, 'W');
    EXPECT_FLOAT_EQ(RigidGroupTable.Groups[0].BondLength, 1.458f);
    ASSERT_EQ(placed.size(), 5u);
    auto x = [&](int k) { return Cartesian(placed[static_cast<std::size_t>(k - 1)]); };
    auto angle = [&](int a, int b, int c) {
        const Vec3f u = x(a) - x(b), w = x(c) - x(b);
        return std::acos(u.dot(w) / (Len(u) * Len(w))) * 57.29578f;
    };
    EXPECT_NEAR(Len(x(2) - x(1)), 1.458f, 1e-3f);
    EXPECT_NEAR(Len(x(3) - x(2)), 1.525f, 1e-3f);
    EXPECT_NEAR(angle(3, 2, 1), 111.2f, 0.01f);
    EXPECT_NEAR(Len(x(5) - x(2)), 1.530f, 1e-3f);
    EXPECT_NEAR(angle(5, 2, 3), 110.5f, 0.01f);
    PlaceGroupFromAngles('Q', {0, 0, 0}, placed, error);
    EXPECT_EQ(error, 1);
    ResidueLibrary.Reset();
}

} // namespace
} // namespace vek
