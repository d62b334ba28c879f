// The tabulated mean-intensity curve sum_j n_j f_j(s)^2 of the cell content.
#include "ReflTestSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/Wilson.h"

using namespace vek;
using namespace refltest;

namespace {

using MeanIntensityCurve = QuietListing;

TEST_F(MeanIntensityCurve, OneSpeciesAndNone) {
    ASSERT_EQ(InstallCellContent({{"C", 12}}), "");
    ComputeMeanIntensityCurve();
    const auto& t = WilsonResults.SumF2Table;
    const float f0 = SpeciesScatteringFactor(1, 0.0f);
    EXPECT_NEAR(t[0], 12.0f * f0 * f0, 1e-3f);
    EXPECT_NEAR(t[0], 12.0f * 36.0f, 0.5f); // six electrons at s = 0
    for (std::size_t k = 1; k < 200; ++k) EXPECT_LT(t[k], t[k - 1]) << k;
    const float f559 = SpeciesScatteringFactor(1, 5.59f * 5.59f);
    EXPECT_NEAR(t[559], 12.0f * f559 * f559, 1e-5f);
    ASSERT_EQ(InstallCellContent({}), "");
    ComputeMeanIntensityCurve();
    for (float v : WilsonResults.SumF2Table) EXPECT_EQ(v, 0.0f);
}

} // namespace
