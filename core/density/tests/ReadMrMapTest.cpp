#include "DensityTestSupport.h"

#include <filesystem>
#include <vector>

#include "core/density/FinalEdmWeights.h"
#include "core/maps/Ccp4Maps.h"

namespace densitytest {
namespace {

namespace fs = std::filesystem;

// The model map named after the structure is read into the Maps arrays on
// its own grid; a missing file is reported and the run goes on.
TEST_F(DensityTest, ModelMapNamedAfterTheStructure) {
    const fs::path dir = fs::path(::testing::TempDir()) / "vek_mrmap";
    fs::create_directories(dir);
    Grid(8, 10, 12);
    const std::array<int32_t, 3> g{8, 10, 12};
    std::vector<float> map(static_cast<std::size_t>(g[0] * g[1] * g[2]));
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<float>(i % 17) - 5.0f;
    ASSERT_EQ(WriteCcp4Map(1, map.data(), g, (dir / "model_mr.map").string()), 0);
    DensityInputs.StructureName = (dir / "model").string() + "    ";
    EXPECT_EQ(ReadMrMap(), 0);
    EXPECT_NEAR(Maps.MapsDensity(3, 2, 1), map[static_cast<std::size_t>((1 * g[1] + 2) * g[0] + 3)], 1e-3);
    DensityInputs.StructureName = (dir / "other").string();
    EXPECT_EQ(ReadMrMap(), -1);
    AllocMaps(2);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace densitytest
