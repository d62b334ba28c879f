// Sites shared by several species: their scattering and derivatives, the
// occupancy shifts that keep a site within its total, the lines a site or
// diso directive stands for, and the components in the atom arrays.
#include "core/refine/SiteSharing.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/LsqRun.h"
#include "core/refine/SfEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vek {
namespace {

using Z = std::size_t;

SfCrystal CarbonAndOxygen() {
    SfCrystal c;
    c.operators.resize(2);
    for (Z i = 0; i < 3; ++i) {
        c.operators[0].r[i][i] = 1;
        c.operators[1].r[i][i] = i == 1 ? 1 : -1; // a twofold axis along b
    }
    c.operators[1].t = {0, 0.5, 0};
    c.species.resize(2);
    c.species[0].a = {2.31f, 1.02f, 1.5886f, 0.865f};
    c.species[0].b = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    c.species[0].c = 0.2156f;
    c.species[1].a = {3.0485f, 2.2868f, 1.5463f, 0.867f};
    c.species[1].b = {13.2771f, 5.7011f, 0.3239f, 32.9089f};
    c.species[1].c = 0.2508f;
    c.species[1].fpp = 0.03f;
    return c;
}

SfAtom Atom(double x, double y, double z, double occ, int species) {
    SfAtom a;
    a.x = {x, y, z};
    a.occupancy = occ;
    a.b = 2.5;
    a.species = species;
    return a;
}

// A carbon site with an oxygen component scatters as the two atoms on one
// place, and the derivatives of its occupancy and of its component's
// amount are those of central differences.
TEST(SiteSharing, ASharedSiteScattersAsItsSpeciesTogether) {
    const SfCrystal c = CarbonAndOxygen();
    SfAtom shared = Atom(0.11, 0.23, 0.37, 0.6, 0);
    shared.parts = 1;
    shared.partSpecies[0] = 1;
    shared.partAmount[0] = 0.4;
    const std::vector<SfAtom> one = {shared, Atom(0.3, 0.1, 0.2, 1.0, 0)};
    const std::vector<SfAtom> two = {Atom(0.11, 0.23, 0.37, 0.6, 0), Atom(0.11, 0.23, 0.37, 0.4, 1), Atom(0.3, 0.1, 0.2, 1.0, 0)};
    SfParamMap map;
    map.index.assign(2, {});
    map.factor.assign(2, {});
    for (auto& i : map.index) i.fill(-1);
    for (auto& f : map.factor) f.fill(1.0f);
    map.index[0][SfX] = 0;
    map.index[0][SfB] = 1;
    map.index[0][SfOcc] = 2;
    map.index[0][SfOcc1] = 3;
    map.count = 4;
    map.block.assign(4, 0);
    const int hkl[4][3] = {{1, 0, 0}, {2, 1, 3}, {0, 4, 1}, {3, 2, 5}};
    for (const auto& h : hkl) {
        SCOPED_TRACE(std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]));
        const double s2 = (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 400.0;
        std::vector<std::complex<double>> dF;
        const auto f = StructureFactor(c, one, h[0], h[1], h[2], s2, &map, &dF);
        EXPECT_LE(std::abs(f - StructureFactor(c, two, h[0], h[1], h[2], s2)), 1e-9 * std::max(1.0, std::abs(f)));
        auto numeric = [&](auto&& value, double step) {
            auto atoms = one;
            double& v = value(atoms[0]);
            const double v0 = v;
            v = v0 + step;
            const auto fp = StructureFactor(c, atoms, h[0], h[1], h[2], s2);
            v = v0 - step;
            const auto fm = StructureFactor(c, atoms, h[0], h[1], h[2], s2);
            return (fp - fm) / (2 * step);
        };
        const std::complex<double> expect[4] = {numeric([](SfAtom& a) -> double& { return a.x[0]; }, 1e-6),
                                                numeric([](SfAtom& a) -> double& { return a.b; }, 1e-5),
                                                numeric([](SfAtom& a) -> double& { return a.occupancy; }, 1e-5),
                                                numeric([](SfAtom& a) -> double& { return a.partAmount[0]; }, 1e-5)};
        for (Z p = 0; p < 4; ++p) EXPECT_LE(std::abs(dF[p] - expect[p]), 1e-4 * std::max(1.0, std::abs(expect[p]))) << p;
    }
}

// The occupancy shifts of a shared site: within 0 and the site's total L
// they are applied whole (a tenth of them with more than one further
// component); a value that would leave the range cuts every shift of the
// site by the factor that brings it to the edge, and a value of 0.01 or
// less becomes 0 and is reported. The total of a site below 1 is its own
// limit (0.3 + 0.2: the occupancy stops at 0.5, not at 1).
TEST(SiteSharing, OccupancyShiftsKeepTheSiteWithinItsTotal) {
    const std::array<std::array<double, 3>, 3> orth{{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    const struct {
        const char* what;
        std::vector<double> amounts; // occupancy, then the components
        std::vector<double> shifts;
        std::vector<double> expected;
        int zeroed;
    } cases[] = {
        {"inside", {0.6, 0.4}, {0.1, -0.1}, {0.7, 0.3}, -1},
        {"two components: a tenth", {0.5, 0.3, 0.2}, {0.5, -0.3, -0.2}, {0.55, 0.27, 0.18}, -1},
        {"component below zero", {0.6, 0.4}, {0.8, -0.8}, {1.0, 0.0}, 1},
        {"above a total below one", {0.3, 0.2}, {0.3, -0.1}, {0.5, 0.2 - 0.1 * 2.0 / 3.0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SfAtom a = Atom(0.1, 0.2, 0.3, c.amounts[0], 0);
        a.parts = static_cast<int>(c.amounts.size()) - 1;
        for (int m = 0; m < a.parts; ++m) {
            a.partSpecies[static_cast<Z>(m)] = 1;
            a.partAmount[static_cast<Z>(m)] = c.amounts[static_cast<Z>(m + 1)];
        }
        std::vector<SfAtom> atoms = {a};
        SfParamMap map;
        map.index.assign(1, {});
        map.index[0].fill(-1);
        map.factor.assign(1, {});
        map.factor[0].fill(1.0f);
        for (Z m = 0; m < c.amounts.size(); ++m) map.index[0][SfOcc + m] = static_cast<int>(m);
        map.count = static_cast<int>(c.amounts.size());
        map.block.assign(c.amounts.size(), 0);
        std::vector<int> marks, zeroed;
        ApplyShiftsWithChecks(atoms, map, c.shifts, 0.5, orth, marks, &zeroed);
        EXPECT_NEAR(atoms[0].occupancy, c.expected[0], 1e-12);
        for (int m = 0; m < a.parts; ++m) EXPECT_NEAR(atoms[0].partAmount[static_cast<Z>(m)], c.expected[static_cast<Z>(m + 1)], 1e-12);
        EXPECT_EQ(zeroed[0], c.zeroed);
        EXPECT_EQ(marks[0], 0);
    }
}

LsqMapInput SiteModel() {
    LsqMapInput in;
    const char* labels[3] = {"Fe1", "C1a", "C1b"};
    for (int a = 0; a < 3; ++a) {
        SfAtom s;
        if (a == 0) {
            s.parts = 2;
            s.partSpecies = {1, 2, 0, 0};
            s.partAmount = {0.2, 0.1, 0, 0};
        }
        in.atoms.push_back(s);
        in.labels.push_back(labels[a]);
        in.species.push_back(a == 0 ? "fe" : "c");
    }
    return in;
}

// site and diso lines stand for the lines that refine a shared site and a
// disordered pair; the count and the atoms of a diso line are checked.
TEST(SiteSharing, SiteAndDisoLinesExpand) {
    const LsqMapInput in = SiteModel();
    std::vector<std::string> lines = {"full", "site fe1", "diso 1 c1a c1b", "end", "site c1a"};
    std::string error;
    ASSERT_TRUE(ExpandSiteDirectives(lines, in, error)) << error;
    const std::vector<std::string> expected = {"full",
                                               "site fe1",
                                               "fix  Fe1  b[iso]",
                                               "plus Fe1 occ occ1 occ2",
                                               "sum  Fe1 occ occ1 occ2",
                                               "diso 1 c1a c1b",
                                               "fix  C1a  b[iso]",
                                               "fix  C1b  b[iso]",
                                               "plus C1a occ",
                                               "plus C1b occ",
                                               "equiv  C1a occ C1b occ",
                                               "factor C1b occ  -1.0",
                                               "end",
                                               "site c1a"};
    EXPECT_EQ(lines, expected);
    const struct {
        const char* line;
        const char* message;
    } bad[] = {{"site", "  card (j12x) 2  error: no argument"},
               {"diso", "  card (j12x) 2  error: no argument"},
               {"diso c1a c1b", "  card (j12x) 2  error: wrong argument"},
               {"diso 1 c1a", "  card (j12x) 2  error: wrong argument"},
               {"diso 1 c1a n9", "  card (j12x) 2  error: wrong argument"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        std::vector<std::string> l = {"full", b.line, "end"};
        EXPECT_FALSE(ExpandSiteDirectives(l, in, error));
        EXPECT_EQ(error, b.message);
    }
}

// The expanded lines refine the site's occupancies and tie the pair: with
// the occupancies freed by the user, occ, occ1 and occ2 of fe1 are
// refined and its B is not; c1b's occupancy follows c1a's with factor -1.
TEST(SiteSharing, ExpandedLinesBuildTheMap) {
    LsqMapInput in = SiteModel();
    in.fixed.assign(3, {});
    std::vector<std::string> lines = {"full", "site fe1", "diso 1 c1a c1b", "end"};
    std::string error;
    ASSERT_TRUE(ExpandSiteDirectives(lines, in, error)) << error;
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    ASSERT_TRUE(BuildLsqParamMap(lines, in, map, sums, rider, error)) << error;
    EXPECT_EQ(map.index[0][SfB], -1);
    for (int c : {SfOcc, SfOcc1, SfOcc2}) EXPECT_GE(map.index[0][static_cast<Z>(c)], 0) << c;
    EXPECT_EQ(map.index[0][SfOcc3], -1);
    EXPECT_GE(map.index[1][SfOcc], 0);
    EXPECT_EQ(map.index[2][SfOcc], map.index[1][SfOcc]);
    EXPECT_FLOAT_EQ(map.factor[2][SfOcc], -1.0f);
    EXPECT_EQ(map.index[1][SfB], -1);
}

// The components live in the atom arrays as 10 x species + amount.
TEST(SiteSharing, ComponentsLiveInTheAtomArrays) {
    AtomCounts.AtomCount = 2;
    AllocAtomi(-1);
    AtomCounts.AtomCount = 2;
    EXPECT_EQ(SiteColumnsInUse(), 11);
    SfAtom a;
    a.parts = 2;
    a.partSpecies = {1, 3, 0, 0};
    a.partAmount = {0.25, 0.5, 0, 0};
    StoreSiteParts(2, a);
    EXPECT_EQ(SitePartCount(2), 2);
    EXPECT_FLOAT_EQ(Atomi.AtColumn44(1, 2).f(), 20.25f);
    EXPECT_EQ(SitePartSpecies(2, 2), 4);
    EXPECT_FLOAT_EQ(SitePartAmount(2, 2), 0.5f);
    SfAtom back;
    LoadSiteParts(2, back);
    EXPECT_EQ(back.parts, 2);
    EXPECT_EQ(back.partSpecies[1], 3);
    EXPECT_NEAR(back.partAmount[0], 0.25, 1e-6);
    EXPECT_EQ(SiteColumnsInUse(), 15);
    AllocAtomi(2);
    AtomCounts.Reset();
}

} // namespace
} // namespace vek
