// Symmetry-equivalent reflections with their phases, against the P 1
// expansion of cctbx.
#include "core/maps/tests/MapsTestSupport.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/reflections/StoredList.h"

using namespace vek;
using namespace mapstest;

namespace {

struct Entry {
    int h, k, l;
    double phase;
    bool operator<(const Entry& o) const { return std::tie(h, k, l) < std::tie(o.h, o.k, o.l); }
};

std::map<std::string, std::vector<Entry>> LoadExpansions() {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/equivalents_cctbx.txt");
    std::map<std::string, std::vector<Entry>> groups;
    std::string line, group;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        if (line.rfind("group ", 0) == 0) {
            group = line.substr(6);
        } else if (line != "end") {
            Entry e{};
            s >> e.h >> e.k >> e.l >> e.phase;
            groups[group].push_back(e);
        }
    }
    return groups;
}

class Equivalents : public MapsTest {};

TEST_F(Equivalents, AgreeWithTheP1ExpansionOfCctbx) {
    const auto expected = LoadExpansions();
    struct Group {
        const char* name;
        std::vector<Op> ops;
        int centro;
    } groups[] = {{"P_21_21_21", OpsP212121(), 0}, {"P_41", OpsP41(), 0}, {"P_1_21/c_1", OpsP21c(), 1}, {"P_-1", OpsP1(), 1}};
    const int hkl[6][3] = {{1, 1, 0}, {1, 2, 3}, {2, 0, 1}, {0, 3, 2}, {3, 1, 4}, {1, 0, 0}};
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        // Centrosymmetric groups: phases of their own, 0 or 180.
        const double phases[6] = {g.centro ? 0.0 : 90.0, g.centro ? 180.0 : 40.0, g.centro ? 180.0 : 17.0,
                                  g.centro ? 0.0 : 250.0, g.centro ? 180.0 : 123.0, 0.0};
        SetOperators(g.ops, g.centro);
        std::vector<Entry> mine;
        for (int r = 0; r < 6; ++r)
            for (const Equivalent& e : ReflectionEquivalents(hkl[r][0], hkl[r][1], hkl[r][2], phases[r], true, true))
                mine.push_back({e.h, e.k, e.l, static_cast<double>(e.phase)});
        std::vector<Entry> theirs = expected.at(g.name);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            SCOPED_TRACE(std::to_string(theirs[i].h) + " " + std::to_string(theirs[i].k) + " " + std::to_string(theirs[i].l));
            EXPECT_EQ(mine[i].h, theirs[i].h);
            EXPECT_EQ(mine[i].k, theirs[i].k);
            EXPECT_EQ(mine[i].l, theirs[i].l);
            const double d = std::fmod(std::fabs(mine[i].phase - theirs[i].phase), 360.0);
            EXPECT_LE(std::min(d, 360.0 - d), 0.5);
        }
    }
}

TEST_F(Equivalents, ModesSignsAndRounding) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        int h, k, l;
        double phase;
        bool normalise;
        std::vector<Equivalent> expect;
    } cases[] = {
        {"P 1, normalised: Friedel mate", OpsP1(), -1, 2, 3, 40, true, {{1, -2, -3, 320, 1, -1}}},
        {"P 1, as produced", OpsP1(), -1, 2, 3, 40, false, {{-1, 2, 3, 40, 1, -1}}},
        {"P 21, as produced", OpsP21(), 1, 1, 0, 90, false, {{1, 1, 0, 90, 1, 1}, {-1, 1, 0, 270, 2, -1}}},
        {"P 21, normalised", OpsP21(), 1, 1, 0, 90, true, {{1, 1, 0, 90, 1, 1}, {1, -1, 0, 90, 2, -1}}},
        {"halves away from zero", OpsP1(), 1, 0, 0, 10.5, false, {{1, 0, 0, 11, 1, 1}}},
        {"negative half", OpsP1(), 1, 0, 0, -10.5, false, {{1, 0, 0, 349, 1, 1}}},
        {"self-mapped: one entry", OpsP21(), 0, 1, 0, 0, false, {{0, 1, 0, 0, 1, 1}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetOperators(k.ops, 0);
        const auto got = ReflectionEquivalents(k.h, k.k, k.l, k.phase, k.normalise, k.normalise);
        ASSERT_EQ(got.size(), k.expect.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::tie(got[i].h, got[i].k, got[i].l, got[i].phase, got[i].op, got[i].sign),
                      std::tie(k.expect[i].h, k.expect[i].k, k.expect[i].l, k.expect[i].phase, k.expect[i].op, k.expect[i].sign));
        }
    }
}

} // namespace
