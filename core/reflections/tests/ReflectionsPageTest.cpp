#include "ReflTestSupport.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionsPage.h"

using namespace vek;
using namespace refltest;

namespace {
class ReflectionsPage : public QuietListing {};
} // namespace

// Two-dimensional data (every l = 0): one plane, hk0, points listed from
// the strongest down; a reflection of no plane is not drawn.
TEST_F(ReflectionsPage, PlanesOfTheData) {
    UseCell(10, 10, 10, 90, 90, 90);
    ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 3;
    auto& R = ReadingStatistics;
    R.PlotPoints = {{1, 0, 0, 2.0f}, {0, 2, 0, 5.0f}, {1, 1, 0, 0.0f}};
    DrawReflectionPlanes(1, 1, 0);
    EXPECT_EQ(R.ProjectionAxis, 3);
    const std::string flat = Flat();
    const auto first = flat.find("1) 0 2 0 5.000"), second = flat.find("2) 1 0 0 2.000");
    EXPECT_NE(first, std::string::npos) << Listing();
    EXPECT_LT(first, second);
    // The zero amplitude is drawn as a cross: radius -1.
    EXPECT_NE(flat.find(" -1"), std::string::npos);
    R.PlotPoints = {{1, 2, 3, 1.0f}};
    DrawReflectionPlanes(1, 1, 1);
    EXPECT_EQ(R.ProjectionAxis, 0);
    EXPECT_EQ(Flat().find("1) 1 2 3"), std::string::npos);
}
