// The Move Atoms tool of the 2D display: the atoms inside the polygon go,
// as a group, to their symmetry image nearest the reference atom, and the
// bonds are searched again.
#include "core/model/MoveAtoms2D.h"

#include "ModelTestSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Display2D.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

using Z = std::size_t;

// Two C-C molecules in P -1; display pixels: molecule 1 at the top left,
// molecule 2 (atoms 3, 4) and a deleted atom 5 at the bottom right.
class MoveAtomsTool : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.Reset();
        UseGroup("P -1");
        UseCell(10, 10, 10, 90, 90, 90);
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = 6;
        InitBondDistanceTable();
        ImportState.AtomsPerAsu = 20;
        AllocAtomi(1);
        Display2D = Display2DBlock{};
        MoveAtomsServices.Reset();
        const std::vector<Vec3f> xyz{{0.10f, 0.10f, 0.10f}, {0.25f, 0.10f, 0.10f}, {-0.25f, -0.30f, -0.10f},
                                     {-0.40f, -0.30f, -0.10f}, {-0.30f, -0.35f, -0.10f}};
        const int32_t pixels[5][2] = {{10, 10}, {20, 10}, {100, 100}, {110, 100}, {105, 102}};
        AtomCounts.AtomCount = 5;
        Display2D.DisplayAtomCount = Display2D.AsymAtomCount = 5;
        for (Z i = 1; i <= 5; ++i) {
            for (Z k = 1; k <= 3; ++k) Atomi.AtPosition(k, i) = xyz[i - 1](static_cast<int>(k));
            Atomi.AtCode(i) = 10000;
            Atomi.AtOccupancy(i) = 1.0f;
            Atomi.AtLabel.Set(i, "C" + std::to_string(i));
            Molcom.McPixel(1, i) = pixels[i - 1][0];
            Molcom.McPixel(2, i) = pixels[i - 1][1];
            Molcom.McRadius(i) = i == 5 ? -10.3f : 0.3f;
        }
        Atomi.AtBondList(1) = 2;
        const int32_t b[2][2] = {{1, 2}, {3, 4}};
        for (Z k = 1; k <= 2; ++k) {
            Atomi.AtBondList(3 * k - 1) = b[k - 1][0];
            Atomi.AtBondList(3 * k) = b[k - 1][1];
            Atomi.AtBondList(3 * k + 1) = 1;
        }
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        Display2D = Display2DBlock{};
        CrystalData.Reset();
    }
    static void Polygon(std::vector<int32_t> x, std::vector<int32_t> y) {
        x.push_back(-1);
        y.push_back(-1);
        Display2D.PolygonX = x;
        Display2D.PolygonY = y;
    }
};

TEST_F(MoveAtomsTool, CollectsThePolygonAndMovesTheGroupNextToTheReference) {
    // A polygon around nothing.
    Display2D.SelectionList = {2};
    Polygon({40, 60, 60, 40, 40}, {40, 40, 60, 60, 40});
    int32_t mode = 1;
    MoveAtomsToReference(mode);
    EXPECT_EQ(mode, -7);
    // A repeated vertex and a top edge at one height: the deleted atom
    // inside is left out.
    Polygon({90, 90, 120, 120, 90, 90}, {90, 90, 90, 110, 110, 90});
    mode = 1;
    MoveAtomsToReference(mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(Display2D.SelectionList, (std::vector<int32_t>{2, 3, 4}));
    mode = 2;
    MoveAtomsToReference(mode);
    EXPECT_GE(mode, 0);
    // The inversion image next to atom 2, the bonds searched again.
    EXPECT_NEAR(Atomi.AtPosition(1, 3), 0.25f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(2, 3), 0.30f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(1, 4), 0.40f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(1, 5), -0.30f, 1e-5f);  // not moved
    const int32_t nb = Atomi.AtBondList(1);
    bool c12 = false, c34 = false;
    for (int32_t k = 1; k <= nb; ++k) {
        const int32_t i = Atomi.AtBondList(Z(3 * k - 1)), j = Atomi.AtBondList(Z(3 * k));
        c12 = c12 || (std::min(i, j) == 1 && std::max(i, j) == 2);
        c34 = c34 || (std::min(i, j) == 3 && std::max(i, j) == 4);
    }
    EXPECT_TRUE(c12 && c34);
    EXPECT_FLOAT_EQ(Display2D.ViewLimits[0], kEmptyLimitLow);
}

TEST(PointInPolygon2D, InsideAndOutside) {
    const std::vector<int32_t> x{0, 10, 10, 0, 0}, y{0, 0, 10, 10, 0};
    EXPECT_TRUE(FindPointInPolygon2D(x, y, 5, 5));
    EXPECT_FALSE(FindPointInPolygon2D(x, y, 15, 5));
    EXPECT_FALSE(FindPointInPolygon2D(x, y, 5, -1));
}

} // namespace
} // namespace vek
