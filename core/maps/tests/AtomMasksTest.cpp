// Sphere masks around points: the centre grid point of each image, the
// periodic wrap at the cell edge, Cartesian input equal to fractional
// input, later points winning on shared points, and the second builder's
// 1.2-radius spheres.
#include "MapsTestSupport.h"

#include "core/maps/AtomMasks.h"

namespace mapstest {
namespace {

class AtomMasksTest : public MapsTest {
protected:
    void Grid(float a, float b, float c, std::array<int32_t, 3> g, float beta = 90) {
        SetCellEdges(a, b, c, 90, beta, 90);
        InterpretGroup("P 1");
        MapGrids.MapGrid = g;
        map_.assign(static_cast<std::size_t>(g[0] * g[1] * g[2]), -1.0f);
    }
    float& At(int x, int y, int z) {
        const auto& g = MapGrids.MapGrid;
        return map_[static_cast<std::size_t>((z * g[1] + y) * g[0] + x)];
    }
    int Count(float v) const { return static_cast<int>(std::count(map_.begin(), map_.end(), v)); }
    std::vector<float> map_;
};

TEST_F(AtomMasksTest, SpheresAroundTheNearestGridPointWrapAndKeepTheRest) {
    Grid(10.0f, 10.0f, 10.0f, {100, 20, 20});
    // Radius 0: the centre point only; 0.999 of 100 points is point 101, i.e. index 0.
    MaskFromAtoms(0.0f, 1, {{0.999f, 0.5f, 0.5f, 7.0f}}, map_.data());
    EXPECT_EQ(Count(7.0f), 1);
    EXPECT_EQ(At(0, 10, 10), 7.0f);
    // 1 Å: along a the box reaches 10 points either side, across the wrap.
    MaskFromAtoms(1.0f, 1, {{0.999f, 0.5f, 0.5f, 3.0f}}, map_.data());
    EXPECT_EQ(At(10, 10, 10), 3.0f);  // exactly at the radius
    EXPECT_EQ(At(90, 10, 10), 3.0f);
    EXPECT_EQ(At(11, 10, 10), -1.0f);
    EXPECT_EQ(At(0, 12, 10), 3.0f);
    EXPECT_EQ(At(0, 13, 10), -1.0f);
    const int sphere = Count(3.0f);
    // The later of two overlapping points wins on the shared points.
    MaskFromAtoms(1.0f, 1, {{0.05f, 0.5f, 0.5f, 4.0f}}, map_.data());
    EXPECT_EQ(At(3, 10, 10), 4.0f);
    EXPECT_EQ(At(91, 10, 10), 3.0f);
    EXPECT_LT(Count(3.0f), sphere);
    EXPECT_NE(Listing().find(" write MASK from atoms:"), std::string::npos);
    EXPECT_NE(Listing().find("End mask"), std::string::npos);
}

TEST_F(AtomMasksTest, CartesianPointsGiveTheMaskOfTheirFractionalCoordinates) {
    Grid(9.0f, 11.0f, 12.0f, {18, 22, 24}, 105.0f);
    const Vec3f f(0.31f, 0.77f, 0.12f);
    MaskFromAtoms(1.4f, 1, {{f(1), f(2), f(3), 5.0f}}, map_.data());
    const std::vector<float> fractional = map_;
    std::fill(map_.begin(), map_.end(), -1.0f);
    const Vec3f x = CrystalData.orthMatrixAX * f;
    MaskFromAtoms(-1.4f, 1, {{x(1), x(2), x(3), 5.0f}}, map_.data());
    EXPECT_EQ(map_, fractional);
    EXPECT_GT(Count(5.0f), 20);
}

TEST_F(AtomMasksTest, SecondBuilderSetsOrAddsWithinOnePointTwoRadii) {
    Grid(10.0f, 10.0f, 10.0f, {20, 20, 20});
    std::fill(map_.begin(), map_.end(), 0.0f);
    At(0, 0, 0) = 2.0f;
    CrystalData.nSpecies = 1;
    CrystalData.speciesZ(1) = 6;
    // Mode 0: every point within 1.2 x 1 Å = 2.4 grid steps of (0.5, 0.5, 0.5) takes 9.
    MaskFromAtomsNew(0, 1.0f, {{0.5f, 0.5f, 0.5f, 9.0f, 0.0f}}, map_.data());
    EXPECT_EQ(At(10, 10, 10), 9.0f);
    EXPECT_EQ(At(12, 10, 10), 9.0f);
    EXPECT_EQ(At(13, 10, 10), 0.0f);
    EXPECT_EQ(At(0, 0, 0), 2.0f);
    // Radius 0 takes the fifth value; mode 1 clears the map and adds Gaussians
    // of height 1.2 x max / Z x value at the centre.
    MaskFromAtomsNew(1, 0.0f, {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f}}, map_.data());
    EXPECT_NEAR(At(0, 0, 0), 1.2 * 9.0 / 6.0, 1e-5);
    EXPECT_EQ(At(10, 10, 10), 0.0f);
    EXPECT_NEAR(At(1, 0, 0), 1.2 * 9.0 / 6.0 * std::exp(-0.5 * (1.0 / 0.8) * (1.0 / 0.8)), 1e-5);
    EXPECT_NE(Listing().find(" write MASK from atoms (new):"), std::string::npos);
}

} // namespace
} // namespace mapstest
