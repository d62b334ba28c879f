// Whole runs of the Patterson route of the phase section on the
// centrosymmetric cobalt complex: the strategy lines, the pivot list, one
// trial per Patterson peak, and a pivot on the cobalt site whose trial is
// phased; and the solve of the copper complex zzuli2 from its data section
// and "patt" alone, matched with the published model.
#include "RunTestSupport.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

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

// The non-hydrogen sites (fractional) of a SHELX result file: the atom
// lines after SFAC whose scattering type is not H.
std::vector<std::array<double, 3>> NonHydrogenSites(const std::string& text) {
    static const std::set<std::string> commands = {"TITL", "CELL", "ZERR", "LATT", "SYMM", "SFAC", "UNIT", "L.S.", "LIST",
                                                   "WGHT", "FMAP", "PLAN", "FVAR", "REM",  "HKLF", "END",  "ACTA", "BOND",
                                                   "CONF", "SIZE", "TEMP", "MORE", "EXTI", "AFIX", "HFIX", "PART", "RESI"};
    std::vector<std::string> types;
    std::vector<std::array<double, 3>> sites;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || std::isspace(static_cast<unsigned char>(line[0]))) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        std::string key = w.empty() ? "" : w[0];
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (key == "SFAC") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                std::string t = w[i];
                for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                types.push_back(t);
            }
            continue;
        }
        if (commands.count(key.substr(0, 4)) != 0 || w.size() < 6 || types.empty()) continue;
        const int type = std::atoi(w[1].c_str());
        if (type < 1 || type > static_cast<int>(types.size()) || types[static_cast<std::size_t>(type - 1)] == "H") continue;
        sites.push_back({std::stod(w[2]), std::stod(w[3]), std::stod(w[4])});
    }
    return sites;
}

// How many known sites of zzuli2 (P 1 21/n 1) lie within 0.5 A of a found
// site or one of its images, for the best of the eight origins of the group.
int MatchedZzuli2Sites(const std::vector<std::array<double, 3>>& known, const std::vector<std::array<double, 3>>& found) {
    const double a = 6.8953, b = 16.4266, c = 8.6791, cosBeta = std::cos(108.814 * M_PI / 180.0);
    auto images = [](const std::array<double, 3>& p) {
        return std::array<std::array<double, 3>, 4>{{{p[0], p[1], p[2]},
                                                      {0.5 - p[0], 0.5 + p[1], 0.5 - p[2]},
                                                      {-p[0], -p[1], -p[2]},
                                                      {0.5 + p[0], 0.5 - p[1], 0.5 + p[2]}}};
    };
    auto distance = [&](const std::array<double, 3>& p, const std::array<double, 3>& q) {
        double best = 1e9;
        const double dy = (p[1] - q[1]) - std::round(p[1] - q[1]);
        for (int ix = -1; ix <= 1; ++ix)
            for (int iz = -1; iz <= 1; ++iz) {
                const double dx = (p[0] - q[0]) - std::round(p[0] - q[0]) + ix, dz = (p[2] - q[2]) - std::round(p[2] - q[2]) + iz;
                best = std::min(best, a * a * dx * dx + b * b * dy * dy + c * c * dz * dz + 2 * a * c * cosBeta * dx * dz);
            }
        return std::sqrt(best);
    };
    int best = 0;
    for (int o = 0; o < 8; ++o) {
        const std::array<double, 3> shift{0.5 * (o & 1), 0.5 * ((o >> 1) & 1), 0.5 * ((o >> 2) & 1)};
        int matched = 0;
        for (const auto& k : known) {
            bool hit = false;
            for (const auto& f : found)
                for (const auto& image : images(f))
                    hit = hit || distance(k, {image[0] + shift[0], image[1] + shift[1], image[2] + shift[2]}) < 0.5;
            matched += hit ? 1 : 0;
        }
        best = std::max(best, matched);
    }
    return best;
}

// The copper complex zzuli2 (P 1 21/n 1, both copper atoms on centres of
// symmetry) from its data section and "patt" alone: the Patterson route
// runs its trials from the pivot list, the run ends well and the model it
// writes last holds at least 80 % of the published non-hydrogen atoms
// within 0.5 A.
TEST_F(PattersonRun, Zzuli2IsSolvedFromThePattersonPeaks) {
    const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
    for (const char* f : {"zzuli2.hkl", "zzuli2.res"}) fs::copy_file(fixtures / f, dir_ / f);
    WriteText("zzuli2.vek", "%job zzuli2\n%structure zzuli2\n%data\ncell 6.8953 16.4266 8.6791 90 108.814 90\n"
                            "cont C 24 H 40 N 16 Cl 8 Cu 4\nrefl zzuli2.hkl\nfosq\nknow zzuli2.res\n%phase\npatt\n%end\n");
    ASSERT_EQ(Run({"zzuli2.vek"}, true), 0) << ReadText(dir_ / "zzuli2.out");
    const std::string out = ReadText(dir_ / "zzuli2.out");
    for (const char* line : {" Patterson deconvolution strategy:", " List of the Patterson peaks used as pivot",
                             " Trial #     1 - Mean Phase Error", "Korvan ends OK on: zzuli2"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The last model file the run wrote (zzuli2_N.res, N the trial).
    fs::path model;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("zzuli2_", 0) == 0 && entry.path().extension() == ".res" &&
            (model.empty() || fs::last_write_time(entry.path()) > fs::last_write_time(model)))
            model = entry.path();
    }
    ASSERT_FALSE(model.empty()) << out;
    const auto known = NonHydrogenSites(ReadText(dir_ / "zzuli2.res"));
    const auto found = NonHydrogenSites(ReadText(model));
    ASSERT_EQ(known.size(), 14u);
    EXPECT_GE(MatchedZzuli2Sites(known, found), 12) << ReadText(model);
}

} // namespace
} // namespace vek::testing
