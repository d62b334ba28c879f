// The deepest point of the map in the box of two positions.
#include "DensityTestSupport.h"

#include "core/density/NegativePeak.h"

namespace densitytest {
namespace {

TEST_F(DensityTest, NegativePeakInTheBoxOfTwoPositions) {
    SetCellEdges(10, 10, 10);
    InterpretGroup("p 1");
    MapGrids.MapGrid = {10, 10, 10};
    AllocMappa(2);
    AllocMappa(1);
    float* m = Mappa.MapCurrent.data();
    auto at = [&](int x, int y, int z) -> float& { return m[(static_cast<std::size_t>(z) * 10 + y) * 10 + x]; };
    for (std::size_t p = 0; p < Mappa.MapCurrent.size(); ++p) m[p] = 1.0f;
    at(3, 2, 2) = -5.0f; // inside the box of A (2,2,2) and B (4,3,2)
    at(8, 8, 8) = -9.0f; // outside it
    std::array<float, 3> b{0.4f, 0.3f, 0.2f};
    float d = 0;
    NegativePeak({0.2f, 0.2f, 0.2f}, b, d);
    EXPECT_FLOAT_EQ(b[0], 0.3f);
    EXPECT_FLOAT_EQ(b[1], 0.2f);
    EXPECT_FLOAT_EQ(b[2], 0.2f);
    EXPECT_NEAR(d, 1.0f, 1e-4f); // one grid step of 1 A along x
    // The same grid point: a single-point box.
    std::array<float, 3> c{0.2f, 0.2f, 0.2f};
    NegativePeak({0.2f, 0.2f, 0.2f}, c, d);
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_NEAR(d, 0.0f, 1e-5f);
    // Only values of 1e10 or more: B goes to the origin.
    for (std::size_t p = 0; p < Mappa.MapCurrent.size(); ++p) m[p] = 1.0e10f;
    std::array<float, 3> e{0.5f, 0.5f, 0.5f};
    NegativePeak({0.3f, 0.3f, 0.3f}, e, d);
    EXPECT_EQ(e, (std::array<float, 3>{0, 0, 0}));
    EXPECT_NE(Listing().find(" *** Sub. NegativePeak ***"), std::string::npos);
}

} // namespace
} // namespace densitytest
