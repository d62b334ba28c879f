// Distances and bond angles within limits and their publication tables:
// sucrose's bonds against gemmi's neighbour search, the s.u. propagation
// on simple cases, the command lines and the table layout.
#include "core/geometry/GeometryTables.h"
#include "core/geometry/tests/GeometryTestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/util/Listing.h"

using namespace vek;

using namespace vek::testing_geometry;

namespace {

using Z = std::size_t;

class GeometryTables : public GeometryModelTest {};

TEST(GeometryPrimitives, StandardUncertainties) {
    const Mat3f g = Mat3f::FromRows(100, 0, 0, 0, 100, 0, 0, 0, 100); // a = b = c = 10 A, orthogonal
    const Vec3f s{0.001f, 0.001f, 0.001f}, none{};
    // Along x: sigma = sqrt(2) * 0.01 A.
    EXPECT_NEAR(DistanceSuGeom(g, {0, 0, 0}, {0.15f, 0, 0}, s, s), std::sqrt(2.0f) * 0.01f, 1e-6f);
    EXPECT_EQ(DistanceSuGeom(g, {0, 0, 0}, {0.15f, 0, 0}, none, none), 0.0f);
    EXPECT_EQ(DistanceSuGeom(g, {0.1f, 0, 0}, {0.1f, 0, 0}, s, s), 0.0f);
    // A right angle with legs of 1 A: each end moves the angle by
    // 0.01 / 1 rad per axis across the leg, the vertex by the sum.
    const float right = 1.5707964f;
    const float su = AngleSuGeom(g, {0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, s, s, s, right);
    EXPECT_NEAR(su, std::sqrt(4.0f) * 0.01f, 1e-5f);
    EXPECT_EQ(AngleSuGeom(g, {0, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}, s, s, s, right), 0.0f);
    EXPECT_EQ(AngleSuGeom(g, {0, 0, 0}, {0.1f, 0, 0}, {-0.1f, 0, 0}, s, s, s, 3.1415927f), 0.0f);
}

// The distance table of every selected atom of sucrose within 0.2..1.7 A
// holds exactly the pairs gemmi's neighbour search finds there.
TEST_F(GeometryTables, SucroseBondLengthsAreGemmisPairs) {
    std::array<float, 6> cell{};
    const std::vector<Site> sites = ReadRes("sucrose.res", cell);
    ASSERT_EQ(sites.size(), 45u);
    Model(cell, sites);
    std::map<std::pair<std::string, std::string>, float> reference;
    {
        std::ifstream in(kFixtures + "sucrose_pairs_gemmi.txt");
        std::string a, b;
        float d = 0;
        while (in >> a >> b >> d)
            if (d >= 0.2f && d <= 1.7f)
                reference[{std::min(a, b), std::max(a, b)}] = d;
    }
    ASSERT_GT(reference.size(), 40u);
    int32_t status = -3;
    RunGeometryLines({"save   ", "atom   ", "dist      0.200   1.700", "end    "}, status);
    EXPECT_EQ(status, 0);
    const std::string out = Listing();
    EXPECT_NE(out.find(" Geometry  calculations"), std::string::npos);
    EXPECT_NE(out.find(" Table   . Bond lengths (A) with e.s.d.'s in parentheses"), std::string::npos) << out;
    // Entries: label - label, two blanks, the distance; two a line.
    std::map<std::pair<std::string, std::string>, float> found;
    std::istringstream lines(out.substr(out.find("Bond lengths")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        for (Z at = 0; at < line.size(); at += 42) {
            std::istringstream e(line.substr(at, 40));
            std::string a, dash, b;
            float d = 0;
            if (e >> a >> dash >> b >> d && dash == "-")
                found[{std::min(a, b), std::max(a, b)}] = d;
        }
    }
    ASSERT_EQ(found.size(), reference.size()) << out;
    for (const auto& [pair, d] : reference) {
        SCOPED_TRACE(pair.first + " " + pair.second);
        ASSERT_EQ(found.count(pair), 1u);
        EXPECT_NEAR(found[pair], d, 0.0011f);
    }
}

TEST_F(GeometryTables, AnglesAroundTheSelectedAtomsAndTheirTable) {
    // C1 at the origin, O1 1.4 A along x, C2 1.5 A along y (90 degrees),
    // O2 far away.
    Model({10, 10, 10, 90, 90, 90}, {{"C1", 0, 0, 0}, {"O1", 0.14f, 0, 0}, {"C2", 0, 0.15f, 0}, {"O2", 0.5f, 0.5f, 0.5f}},
          0.001f);
    int32_t status = 0;
    RunGeometryLines({"save", "atom", "angle     0.200   1.700", "end"}, status);
    const std::string out = Listing();
    EXPECT_NE(out.find(" Table    . Bond angles   with e.s.d.'s in parentheses"), std::string::npos) << out;
    // O1-C1-C2 with its s.u. of sqrt(1/1.4^2 + 1/1.5^2 + ...) radians.
    const auto at = out.find("O1 - C1   C2  ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + 14, 4), "90.0") << out;
    EXPECT_EQ(out.find("O2 -"), std::string::npos);
}

TEST_F(GeometryTables, CommandLinesAndListings) {
    Model({10, 10, 10, 90, 90, 90}, {{"C1", 0, 0, 0}, {"O1", 0.14f, 0, 0}, {"C2", 0, 0.15f, 0}});
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        // Distances listed when nothing is saved, the section's dash line
        // at the end.
        {{"atom", "dist 1.0", "end"},
         {" Distances in the limits     1.000     1.700", "C1 - O1 1.400" + std::string(27, ' ') + "C1 - C2 1.500"},
         {"Table"}},
        // No pair in the limits.
        {{"atom", "dist 1.6 1.7", "end"}, {" Warning: no distance(s) in the limit!"}, {}},
        // A letter after dist keeps both defaults.
        {{"atom", "dist x", "end"}, {" Distances in the limits     0.200     1.700"}, {}},
        // Unknown words and tabl without saving.
        {{"p3", "tabl", "end"}, {" Warning! (PirnGeom) Give correct information!"}, {}},
        // tabl writes the saved tables and switches saving off.
        {{"save", "atom", "dist", "tabl", "end"}, {" Table   . Bond lengths"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        const auto before = Listing().size();
        int32_t status = 0;
        RunGeometryLines(c.lines, status);
        const std::string out = Listing().substr(before);
        for (const std::string& e : c.expected)
            EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
        for (const std::string& e : c.absent)
            EXPECT_EQ(out.find(e), std::string::npos) << e << "\n" << out;
    }
}

// Table options beyond what a value can show: the s.u. digits and the
// decimals stop at 9 (their powers of ten neither overflow nor take for
// ever), a number no integer holds saturates, NaN counts as 0.
TEST_F(GeometryTables, TableOptionsBeyondWhatAValueCanShow) {
    Model({10, 10, 10, 90, 90, 90}, {{"C1", 0, 0, 0}, {"O1", 0.14f, 0, 0}, {"C2", 0, 0.15f, 0}}, 0.001f);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tabl 1 23", "C1 - O1  1.39999996"},
        {"tabl 2 99999999999 3", "C1 - O1  1.400(14)"},
        {"tabl 1 1 2000000000", "C1 - O1  "},
        {"tabl 1e30 -1e30 nan", "C1 - O1  1.40(1)"},
    };
    for (const auto& [tabl, entry] : cases) {
        SCOPED_TRACE(tabl);
        const auto before = Listing().size();
        int32_t status = 0;
        RunGeometryLines({"save", "atom", "dist", tabl, "end"}, status);
        const std::string out = Listing().substr(before);
        EXPECT_NE(out.find(" Table   . Bond lengths"), std::string::npos) << out;
        EXPECT_NE(out.find(entry), std::string::npos) << out;
    }
}

} // namespace
