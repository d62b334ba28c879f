// Restraint lines and the restraint list: the parse of the lines into
// records, the lines written from records, and the two in turn.
#include "core/refine/Restraints.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/RefineState.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vek {
namespace {

class RestraintLines : public ::testing::Test {
protected:
    void SetUp() override {
        RestraintList.Reset();
        RefinementLists.Reset();
        // c1..c6, o1, n1, h1: species c, o, n, h.
        CrystalData.nSpecies = 4;
        const char* symbols[4] = {"C", "O", "N", "H"};
        for (std::size_t s = 1; s <= 4; ++s) CrystalData.speciesSymbol(s) = Padded(symbols[s - 1], 4);
        const std::vector<std::pair<std::string, int>> atoms = {{"C1", 1}, {"C2", 1}, {"C3", 1}, {"C4", 1}, {"C5", 1},
                                                                {"C6", 1}, {"O1", 2}, {"N1", 3}, {"H1", 4}};
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        AllocAtomi(-1);
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        for (std::size_t i = 1; i <= atoms.size(); ++i) {
            Atomi.AtLabel.Set(i, atoms[i - 1].first);
            Atomi.AtCode(i) = atoms[i - 1].second * 10000 + static_cast<int32_t>(i);
        }
        listing_ = std::fopen((::testing::TempDir() + "restraints_listing.txt").c_str(), "w");
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        CrystalData.nSpecies = 0;
    }
    static void Lines(std::initializer_list<std::pair<int, const char*>> lines) {
        RefinementLists.RestraintCodes.assign(0);
        RefinementLists.RestraintLines.assign(0);
        for (const auto& [code, text] : lines)
            RefinementListsBlock::Append(RefinementLists.RestraintCodes, RefinementLists.RestraintLines, code, text);
    }
    static std::vector<float> Words() {
        std::vector<float> w;
        for (std::size_t p = 1, r = 0; r < static_cast<std::size_t>(RestraintList.RecordCount); ++r) {
            const std::size_t n = RestraintRecordWords(RestraintList, p);
            for (std::size_t k = 0; k < n; ++k) w.push_back(RestraintList.W(p + k));
            p += n;
        }
        return w;
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(RestraintLines, LinesGiveRecords) {
    using L = std::vector<std::pair<int, const char*>>;
    const struct {
        const char* name;
        L lines;
        int status;
        std::vector<float> words;
    } cases[] = {
        {"distance", {{1, "dist 1.54 c1 c2"}}, 0, {1, 2, 0.001f, 1.54f, 1, 2}},
        {"distance with sigma, upper case", {{1, "DIST 1.54 0.02 C1 C2 C3"}}, 0, {1, 2, 0.02f, 1.54f, 1, 2}},
        {"distance without a number", {{1, "dist c1 c2"}}, 1, {}},
        {"angle with an unknown atom", {{2, "angl 109.5 c1 c2 x9"}}, 1, {2, 3, 0.001f, 109.5f, 1, 2}},
        {"limit with nothing", {{7, "limi"}}, 1, {}},
        {"limit, one value, all atoms", {{7, "limi 0.02"}}, 0, {6, 9, 0.02f, 0.1f, 0.0001f, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"disorder count not met", {{9, "diso 3 c1 c2"}}, 1, {8, 3, 1, 2}},
        {"sum over two atoms: columns 1-10", {{5, "sum 0.01 c1 c2"}}, 0, {5, 2, 0.01f, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}},
        {"sum of the occupancy, then a fresh sum",
         {{5, "sum 0.01 c1 c2 occ"}, {5, "sum c3"}},
         0,
         {5, 2, 0.01f, 1, 11, 1, 2, 5, 1, 0.0001f, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3}},
        {"continuation of nothing", {{6, "cont c1"}}, 1, {}},
        {"plane continued", {{4, "plan c1 c2 c3"}, {6, "cont c4 unti c6"}}, 0, {4, 6, 0.0001f, 0, 1, 2, 3, 4, 5, 6}},
        {"plane of a species", {{4, "plane 0.002 c"}}, 0, {4, 6, 0.002f, 0, 1, 2, 3, 4, 5, 6}},
        {"end stops the parse", {{1, "dist 1.5 c1 c2"}, {10, "end"}, {1, "dist 1.5 c3 c4"}}, 0, {1, 2, 0.001f, 1.5f, 1, 2}},
        {"site", {{8, "site o1 n1"}}, 0, {7, 2, 0, 0, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestraintList.RecordCount = 99;
        Lines({});
        for (const auto& l : c.lines)
            RefinementListsBlock::Append(RefinementLists.RestraintCodes, RefinementLists.RestraintLines, l.first, l.second);
        int32_t status = -5;
        RestraintListFromLines(status);
        EXPECT_EQ(status, c.status);
        if (c.status == 0) EXPECT_EQ(Words(), c.words);
        else {
            // The records before the failing line and the partly written one stay.
            for (std::size_t k = 0; k < c.words.size(); ++k) EXPECT_EQ(RestraintList.W(k + 1), c.words[k]) << k;
        }
    }
}

TEST_F(RestraintLines, RigidGroupsMoveTheRotationNames) {
    for (int groups : {0, 1}) {
        SCOPED_TRACE(groups);
        RestraintList.GlobalSel.fill(0);
        RefinementLists.GroupFlag = groups;
        int32_t index = ParameterNameIndex("thet");
        SelectParameterByName(0, index);
        EXPECT_EQ(index, groups ? 12 : 17);
        EXPECT_EQ(RestraintList.GlobalSel[static_cast<std::size_t>(index - 1)], 1);
    }
    EXPECT_EQ(ParameterNameIndex("occ2"), 13);
    EXPECT_EQ(ParameterNameIndex("xs"), 25);
    EXPECT_EQ(ParameterNameIndex("b[iso]"), 4);
    EXPECT_EQ(ParameterNameIndex("o"), 0);
}

TEST_F(RestraintLines, DistanceLineLayout) {
    RestraintList.RecordCount = 1;
    const float words[] = {1, 2, 0.01f, 1.54f, 1, 2};
    for (std::size_t k = 0; k < 6; ++k) RestraintList.W(k + 1) = words[k];
    int32_t status = -1;
    WriteRestraintDirectives(status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(RefinementLists.RestraintLines.size(), 2u);
    EXPECT_EQ(RefinementLists.RestraintLines(1), Padded("dist     1.540  0.01000 C1      C2", 80));
    EXPECT_EQ(RefinementLists.RestraintCodes(1), 1);
    EXPECT_EQ(Trimmed(RefinementLists.RestraintLines(2)), "end");
    EXPECT_EQ(RefinementLists.RestraintCodes(2), 10);
}

// Labels longer than eight characters are written whole, so the line reads
// back into the same atoms.
TEST_F(RestraintLines, LongLabelsAreWrittenWhole) {
    Atomi.AtLabel.Set(1, "C1234567AB");
    Atomi.AtLabel.Set(2, "C1234567XY");
    RestraintList.RecordCount = 1;
    const float words[] = {1, 2, 0.01f, 1.54f, 1, 2};
    for (std::size_t k = 0; k < 6; ++k) RestraintList.W(k + 1) = words[k];
    int32_t status = -1;
    WriteRestraintDirectives(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(Trimmed(RefinementLists.RestraintLines(1))), "dist     1.540  0.01000 C1234567AB C1234567XY");
    RestraintList.Reset();
    RestraintListFromLines(status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(RestraintList.RecordCount, 1);
    EXPECT_EQ(Words(), (std::vector<float>{1, 2, 0.01f, 1.54f, 1, 2}));
}

TEST_F(RestraintLines, WrittenLinesParseBackIntoTheSameRecords) {
    const std::vector<float> records = {
        1, 2, 0.01f, 1.54f, 1, 2,                     // dist
        3, 4, 0.02f, -60.0f, 1, 2, 3, 4,              // tors
        4, 6, 0.0001f, 0, 1, 2, 3, 4, 5, 6,           // plane over all carbons
        4, 8, 0.0002f, 0, 1, 2, 3, 4, 5, 6, 7, 8,     // carbons, then more than five labels
        5, 3, 0.001f, 2, 11, 12, 7, 8, 1,             // sum of two columns: two species and an atom
        5, 9, 0.001f, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, // sum over every atom
        6, 9, 0.02f, 0.2f, 0.001f, 1, 2, 3, 4, 5, 6, 7, 8, 9, // limit over every atom
        6, 2, 0.5f, 0.25f, 0.125f, 7, 9,              // limit over two atoms
        7, 2, 0, 0, 7, 8,                              // site
        4, 6, 0.0003f, 0, 9, 1, 2, 3, 4, 5,           // hydrogen, then five carbons on a continuation
        5, 2, 0.001f, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2, // every column
    };
    RestraintList.RecordCount = 11;
    for (std::size_t k = 0; k < records.size(); ++k) RestraintList.W(k + 1) = records[k];
    RestraintList.ParamCount = 15;
    int32_t status = -1;
    WriteRestraintDirectives(status);
    ASSERT_EQ(status, 0);
    std::string all;
    for (std::size_t i = 1; i <= RefinementLists.RestraintLines.size(); ++i)
        all += std::string(Trimmed(RefinementLists.RestraintLines(i))) + "\n";
    EXPECT_NE(all.find("plane   0.00010        C\n"), std::string::npos) << all;

    RestraintListFromLines(status);
    EXPECT_EQ(status, 0) << all;
    EXPECT_EQ(RestraintList.RecordCount, 11);
    // Records come back grouped by kind.
    std::vector<float> byKind;
    for (int kind = 1; kind <= 8; ++kind)
        for (std::size_t p = 0; p < records.size();) {
            RestraintListBlock one;
            for (std::size_t k = 0; k + p < records.size() && k < 40; ++k) one.W(k + 1) = records[p + k];
            const std::size_t n = RestraintRecordWords(one, 1);
            if (static_cast<int>(records[p]) == kind) byKind.insert(byKind.end(), records.begin() + static_cast<long>(p),
                                                                     records.begin() + static_cast<long>(p + n));
            p += n;
        }
    EXPECT_EQ(Words(), byKind) << all;
    for (std::size_t i = 1; i <= RefinementLists.RestraintLines.size(); ++i)
        EXPECT_LE(LastNonBlank(RefinementLists.RestraintLines(i)), 80);

    // And the lines of the rebuilt list are the same lines.
    const Array1<std::string> first = RefinementLists.RestraintLines;
    WriteRestraintDirectives(status);
    ASSERT_EQ(RefinementLists.RestraintLines.size(), first.size());
    for (std::size_t i = 1; i <= first.size(); ++i) EXPECT_EQ(RefinementLists.RestraintLines(i), first(i));
}

} // namespace
} // namespace vek
