#include <gtest/gtest.h>

#include "PeaksTestSupport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/peaks/FragmentAssembly.h"

using namespace vek;
using namespace vek::peaks_test;

namespace {

class FragmentAssemblyTest : public PeaksTest {
  protected:
    static void Content(const char* symbol, std::array<float, 6> cell) {
        Crystal(symbol, cell, {{"h", 1, 4, 0.37f}, {"c", 6, 4, 0.77f}, {"o", 8, 4, 0.73f}});
    }
};

PeakList Peaks(const std::vector<Vec3f>& x, const std::vector<int32_t>& species) {
    PeakList p;
    p.Resize(static_cast<int>(x.size()));
    p.Position = x;
    for (std::size_t i = 0; i < x.size(); ++i) {
        p.SpeciesCode[i] = species[i] * 10000 + static_cast<int32_t>(i + 1);
        p.Height[i] = 10;
        p.Weight[i] = 1;
    }
    return p;
}

void Bond(PeakList& p, int i, int j) {
    p.BondList.insert(p.BondList.end(), {i, j, 0});
    ++p.BondList[0];
}

} // namespace

TEST(FragmentCodes, FragmentPartReplaced) {
    struct Case {
        int32_t Code, Fragment, Out;
    };
    for (const Case& c : {Case{30001, 7, 30007}, Case{-20003, 12, -20012}, Case{-999999, 4, -999999},
                          Case{0, 4, 0}, Case{5, 3, 3}}) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(WithFragment(c.Code, c.Fragment), c.Out);
    }
}

TEST_F(FragmentAssemblyTest, SetUpFragmentsClassesAndLimits) {
    Content("p 1", {10, 10, 10, 90, 90, 90});
    // Species C, C, O, O, C; bonds 1-2 and 3-4, peak 5 alone.
    PeakList p = Peaks({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f},
                        {0.6f, 0.5f, 0.5f}, {0.8f, 0.8f, 0.8f}},
                       {2, 2, 3, 3, 2});
    p.Height[4] = 0;
    p.Weight[4] = 0;
    Bond(p, 1, 2);
    Bond(p, 3, 4);
    FragmentAssemblyState st;
    ASSERT_EQ(SetUpFragmentAssembly(p, {}, st), 0);
    EXPECT_EQ(st.FragmentCode, (std::vector<int32_t>{30001, 30001, 30002, 30002, 30003}));
    EXPECT_EQ(st.FragmentCount, 3);
    EXPECT_EQ(st.Size(1), 2);
    EXPECT_EQ(st.Size(2), 2);
    EXPECT_EQ(st.Size(3), 1);
    // Oxygen, the last species of the content, forms class 1; no hydrogen class.
    EXPECT_EQ(st.ClassSpecies, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(st.PeakClass, (std::vector<int32_t>{2, 2, 1, 1, 2}));
    EXPECT_EQ(st.LabelCode, (std::vector<int32_t>{20001, 20001, 10002, 10002, 20003}));
    EXPECT_FLOAT_EQ(p.Height[4], 200.0f);
    EXPECT_FLOAT_EQ(p.Weight[4], 1.0f);
    EXPECT_FLOAT_EQ(st.PeakTable[4][0], 6.0f);
    // C-O window: 0.8 and 1.2 times the sum of the radii.
    EXPECT_NEAR(st.WindowShortest(1, 3), 1.2f, 1e-5f);
    EXPECT_NEAR(st.WindowLongest(1, 3), 1.8f, 1e-5f);
    EXPECT_NEAR(ClassNominalDistance(st, 3, 1), 1.5f, 1e-5f);
    EXPECT_NEAR(st.ContactLimit2, std::pow(2 * 0.77f + 0.41f, 2.0f), 1e-5f);

    for (const auto& [r, t] : std::vector<std::pair<float, float>>{{0.12f, 0.54f}, {0.15f, 0.35f}, {0.0f, 0.35f}, {9999.0f, 0.35f}}) {
        SCOPED_TRACE(r);
        p.RFactor = r;
        ASSERT_EQ(SetUpFragmentAssembly(p, {}, st), 0);
        EXPECT_NEAR(st.CloseLimit2, std::pow(2 * 0.73f - t, 2.0f), 1e-5f);
    }

    // Peaks without species: the set-up refuses them and says so.
    PeakList none = Peaks({{0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}}, {0, 0});
    none.SpeciesCode = {0, 0};
    EXPECT_EQ(SetUpFragmentAssembly(none, {}, st), -1);
    EXPECT_NE(Listing().find(" Given peaks cannot be recognized "), std::string::npos);
}

TEST_F(FragmentAssemblyTest, SymmetryContactsAndAngleTest) {
    Content("p -1", {5, 5, 5, 90, 90, 90});
    PeakList p = Peaks({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}}, {2, 2});
    FragmentAssemblyState st;
    ASSERT_EQ(SetUpFragmentAssembly(p, {}, st), 0);
    std::vector<SymmetryContact> c;
    // A peak and its own inverted image (1.73 A), the identity left out.
    FindSymmetryContacts(st, 1, 1, c);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0].S, 3.0f, 1e-4f);
    EXPECT_NEAR(c[0].X(1), -0.1f, 1e-6f);
    // Peak 2 sits 0.75 A from peak 1: that close contact ends the list
    // before the inverted image (1.75 A) is reached.
    FindSymmetryContacts(st, 1, 2, c);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(std::sqrt(c[0].S), 0.75f, 1e-4f);

    // Bond angles at peak 1 of a P1 model with bonds 1-2 (along x) and 1-3
    // (along y); a proposed partner of peak 1 is tested against both.
    Content("p 1", {10, 10, 10, 90, 90, 90});
    PeakList q = Peaks({{0.5f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}, {0.5f, 0.65f, 0.5f}, {0.2f, 0.2f, 0.2f}},
                       {2, 2, 2, 2});
    Bond(q, 1, 2);
    Bond(q, 1, 3);
    ASSERT_EQ(SetUpFragmentAssembly(q, {}, st), 0);
    st.AngleMin = 70;
    st.AngleMax = 180;
    st.BondTable.assign(2, {0, 0, 0, 0, 0, 0});
    // Along -x: 180 and 90 degrees, both accepted, two rows; again: no new rows.
    EXPECT_EQ(CheckBondAngles(st, 4, 1, Vec3f{0.35f, 0.5f, 0.5f}, 3), 0);
    ASSERT_EQ(st.AngleTable.size(), 2u);
    EXPECT_NEAR(st.AngleTable[0][5], 180.0f, 1e-2f);
    EXPECT_NEAR(st.AngleTable[1][5], 90.0f, 1e-2f);
    EXPECT_EQ(st.AngleTable[1][7], 3.0f);
    EXPECT_EQ(CheckBondAngles(st, 4, 1, Vec3f{0.35f, 0.5f, 0.5f}, 3), 0);
    EXPECT_EQ(st.AngleTable.size(), 2u);
    // 45 degrees from the bond to 2 (and 45 from 1-3): two violations, and
    // the table keeps none of this call's rows.
    EXPECT_EQ(CheckBondAngles(st, 4, 1, Vec3f{0.6f, 0.6f, 0.5f}, 4), 2);
    // 45 degrees from 1-2, 135 degrees from 1-3: one bad angle drops the good one.
    EXPECT_EQ(CheckBondAngles(st, 4, 1, Vec3f{0.6f, 0.4f, 0.5f}, 4), 1);
    EXPECT_EQ(st.AngleTable.size(), 2u);
    // A peak without bonds: nothing to test.
    EXPECT_EQ(CheckBondAngles(st, 1, 4, Vec3f{0.3f, 0.2f, 0.2f}, 1), 0);
    EXPECT_EQ(st.AngleTable.size(), 2u);
}

TEST_F(FragmentAssemblyTest, FewerThanTwoPeaksUntouched) {
    Content("p 1", {10, 10, 10, 90, 90, 90});
    PeakList p = Peaks({{0.1f, 0.2f, 0.3f}}, {2});
    p.Height[0] = 0;
    FragmentAssemblyState st;
    EXPECT_EQ(AssembleFragments(p, {}, 5, st), 0);
    EXPECT_EQ(p.Height[0], 0.0f);
    EXPECT_EQ(st.N, 0);
}

// The published sucrose molecule torn apart by the 2_1 screw: a chunk of
// eight bonded atoms and one terminal atom moved to images far away (their
// bonds to the rest cut). Assembly must give back one molecule: one
// fragment whose direct C-C and C-O distances of 1.2-1.7 A are exactly
// gemmi's pairs.
TEST_F(FragmentAssemblyTest, SucroseTornApartIsReassembled) {
    const SucroseFixture f = ReadSucrose();
    Crystal("p 1 21 1", f.Cell, {{"h", 1, 44, 0.37f}, {"c", 6, 24, 0.77f}, {"o", 8, 22, 0.73f}});
    const int n = static_cast<int>(f.Position.size());
    std::map<int, std::vector<int>> adjacent;
    for (const auto& [a, b] : f.Pairs) {
        adjacent[a].push_back(b);
        adjacent[b].push_back(a);
    }
    // Chunk: the first eight atoms reached from atom 1 over the bonds.
    std::vector<int> order{1};
    std::set<int> chunk{1};
    for (std::size_t q = 0; q < order.size() && chunk.size() < 8; ++q)
        for (int m : adjacent[order[q]])
            if (chunk.size() < 8 && chunk.insert(m).second)
                order.push_back(m);
    int lone = 0;
    for (int i = n; i >= 1 && lone == 0; --i)
        if (!chunk.count(i) && adjacent[i].size() == 1 && !chunk.count(adjacent[i][0]))
            lone = i;
    ASSERT_NE(lone, 0);

    PeakList p;
    p.Resize(n);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        Vec3f x = f.Position[k];
        if (chunk.count(i))
            x = Vec3f{-x(1) + 1.0f, x(2) + 0.5f, -x(3) - 1.0f};
        else if (i == lone)
            x = Vec3f{-x(1), x(2) - 0.5f, -x(3) + 2.0f};
        p.Position[k] = x;
        p.Height[k] = 100;
        p.Weight[k] = 1;
        p.SpeciesCode[k] = (f.Element[k] == "C" ? 2 : 3) * 10000 + i;
    }
    int kept = 0;
    for (const auto& [a, b] : f.Pairs)
        if (a != lone && b != lone && chunk.count(a) == chunk.count(b)) {
            Bond(p, a, b);
            ++kept;
        }
    const std::set<std::pair<int, int>> given = PairsOf(p.BondList);

    FragmentAssemblyState st;
    ASSERT_EQ(AssembleFragments(p, {}, 5, st), 0);
    const int32_t one = st.FragmentOf(1);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(st.FragmentOf(i), one);
        EXPECT_EQ(FragmentOfCode(p.LabelCode[static_cast<std::size_t>(i - 1)]), one);
    }
    std::set<std::pair<int, int>> direct;
    for (int i = 1; i <= n; ++i)
        for (int j = i + 1; j <= n; ++j) {
            const float d = DirectDistance(p.Position[static_cast<std::size_t>(i - 1)],
                                           p.Position[static_cast<std::size_t>(j - 1)]);
            if (d >= 1.2f && d <= 1.7f)
                direct.insert({i, j});
        }
    EXPECT_EQ(direct, f.Pairs);
    // The bonds on entry come first, unchanged; the new ones carry flag 1
    // and are bonds of the molecule.
    ASSERT_GT(p.BondList[0], kept);
    const std::set<std::pair<int, int>> all = PairsOf(p.BondList);
    EXPECT_TRUE(std::includes(all.begin(), all.end(), given.begin(), given.end()));
    EXPECT_TRUE(std::includes(f.Pairs.begin(), f.Pairs.end(), all.begin(), all.end()));
    for (int k = kept + 1; k <= p.BondList[0]; ++k)
        EXPECT_EQ(p.BondList[static_cast<std::size_t>(3 * k)], 1);
}
