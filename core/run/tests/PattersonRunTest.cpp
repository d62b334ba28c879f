// Whole runs of the Patterson route of the phase section on the
// centrosymmetric cobalt complex: the strategy lines, the pivot list, one
// trial per Patterson peak, and a pivot on the cobalt site whose trial is
// phased.
#include "RunTestSupport.h"

#include <regex>

#include "core/crystal/SymmetryApplication.h"
#include "core/maps/MapGrid.h"

namespace vek::testing {
namespace {

using PattersonRun = Co110Run;

// "patt 3": a block of one trial and a block of two. The second pivot lies
// on the cobalt atom (under an origin of P -1 and the inversion) and its
// trial has a low phase error against the published model.
TEST_F(PattersonRun, TrialsFromThePattersonPeaks) {
    WriteText("co110.vek", Job("patt 3\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    for (const char* line : {" Patterson deconvolution strategy:\n SNIP Procedure OFF - CMAP Procedure ON\n",
                             " Patterson not weighted", " List of the Patterson peaks used as pivot",
                             "       Serial   Height      X         Y         Z\n  PEAK    1",
                             "   Summary for Block #    1/   2 from trial     1 to trial     1",
                             "   Summary for Block #    2/   2 from trial     2 to trial     3",
                             " Patterson Procedure will be used (", " Number of Trials to explore:    3  (Patterson  Procedure)"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // Neither random starting phases nor blocks of direct methods are planned.
    EXPECT_EQ(out.find(" Number of random phases"), std::string::npos);
    EXPECT_EQ(out.find("Direct Methods"), std::string::npos);
    EXPECT_NE(ReadText(dir_ / "co110.log").find(" The Patterson procedure is used to phase the best"), std::string::npos);
    // The strategy is listed once, for the first block.
    EXPECT_EQ(out.find(" Patterson deconvolution strategy:"), out.rfind(" Patterson deconvolution strategy:"));
    const std::regex pivot("  PEAK +([0-9]+) +([0-9.]+) +([0-9.]+) +([0-9.]+) +([0-9.]+)\n Trial # +([0-9]+) - Mean Phase Error +([0-9.]+)");
    const Vec3f cobalt(0.098916f, 0.205438f, 0.244647f);
    int trials = 0;
    float bestError = 999, cobaltError = 999;
    for (std::sregex_iterator it(out.begin(), out.end(), pivot), end; it != end; ++it) {
        ++trials;
        const Vec3f p(std::stof((*it)[3]), std::stof((*it)[4]), std::stof((*it)[5]));
        const float error = std::stof((*it)[7]);
        bestError = std::min(bestError, error);
        float d = 999;
        for (int o = 0; o < 8; ++o)
            for (float s : {1.0f, -1.0f}) {
                const Vec3f q(FractionalPart(s * p(1) + 0.5f * (o & 1)), FractionalPart(s * p(2) + 0.5f * ((o >> 1) & 1)),
                              FractionalPart(s * p(3) + 0.5f * ((o >> 2) & 1)));
                Vec3f diff;
                d = std::min(d, ShortestDistance(q, cobalt, diff));
            }
        if (d < 0.3f) cobaltError = error;
    }
    EXPECT_EQ(trials, 3);
    EXPECT_LT(cobaltError, 45.0f);
    EXPECT_EQ(bestError, cobaltError);
    EXPECT_NE(out.find("Korvan ends OK on: co110"), std::string::npos);
}

// snip turns the background subtraction on; nocm the CMAP cycles off.
TEST_F(PattersonRun, SnipAndCmapWords) {
    WriteText("co110.vek", Job("patt 1\nsnip\nnocm\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_NE(out.find(" SNIP Procedure ON - CMAP Procedure OFF"), std::string::npos);
    EXPECT_EQ(out.find("CMAP model building"), std::string::npos);
    EXPECT_NE(out.find("  PEAK    1"), std::string::npos);
}

} // namespace
} // namespace vek::testing
