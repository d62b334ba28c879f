// The data section leaves a map grid for the data it has read.
#include "MapsTestSupport.h"

#include <fstream>

#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"

using namespace vek;
using namespace mapstest;

namespace {

using DataSectionGrid = MapsTest;

TEST_F(DataSectionGrid, GridHoldsTheIndicesOfTheData) {
    ResetReflectionBlocks();
    DataSettings.Reset();
    AllocRiflessi(2);
    AllocRiflessiNew(2);
    const std::string stem = std::string(VEK_TEST_DIR) + "/fixtures/p21_redundant";
    std::vector<std::string> lines;
    std::ifstream in(stem + ".truth");
    for (std::string line; std::getline(in, line);)
        if (line.size() > 2 && line[1] != ' ') lines.push_back(line); // the directives, not the B/K/G values
    lines.push_back("refl " + stem + ".hkl");
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_GE(status, 0);
    const auto& g = MapGrids.MapGrid;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(g[static_cast<std::size_t>(i)], 2 * ReflectionCounts.HklMax[i]);
        int n = g[static_cast<std::size_t>(i)];
        for (int p : {2, 3, 5})
            while (n > 0 && n % p == 0) n /= p;
        EXPECT_EQ(n, 1);
    }
    EXPECT_EQ(g[2] % 2, 0);
    EXPECT_GT(MapModule.GridStep, 0.0f);
    EXPECT_LE(MapModule.GridStep, 1.0f);
    AllocRiflessi(2);
    AllocRiflessiNew(2);
}

} // namespace
