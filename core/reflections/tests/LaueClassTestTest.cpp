#include "ReflTestSupport.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/LaueClassTest.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {
class LaueClasses : public QuietListing {};
} // namespace

// Monoclinic data (P 1 21 1, 3 % noise between equivalents): the 2/m class
// of the b axis merges them as well as -1 does; mmm and the other axes do not.
TEST_F(LaueClasses, TheDataTellTheirLaueClass) {
    UseCell(7.8427f, 10.1955f, 13.3326f, 90, 109, 90);
    DataSettings.Reset();
    DataSettings.ReflectionFileName = Padded(Fixture("p21_redundant.hkl"), 256);
    std::string format = Padded("(3i4,2f8.2)", 80);
    int status = 0;
    const auto results = TestLaueClasses(format, 4, status);
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(results.size(), 5u);
    float r[5];
    for (std::size_t i = 0; i < 5; ++i) r[i] = results[i].r;
    // order: mmm, 2/m a, 2/m b, 2/m c, -1
    EXPECT_LT(r[2], 5.0f);
    EXPECT_LT(r[4], 5.0f);
    EXPECT_GT(r[0], 15.0f);
    EXPECT_GT(r[1], 15.0f);
    EXPECT_GT(r[3], 15.0f);
    EXPECT_EQ(std::string(Trimmed(results[2].system)), "Monoclinic b");
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 1");
    EXPECT_TRUE(TestLaueClasses(format, 0, status).empty());
}
