// The candidate space groups: names by space-group number and the switch.
#include "core/refine/CandidateSpaceGroups.h"

#include "core/crystal/SymmetryData.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class Candidates : public ::testing::Test {
protected:
    void SetUp() override {
        CandidateSpaceGroups.Reset();
        SymmetryData.Reset();
    }
    void TearDown() override {
        CandidateSpaceGroups.Reset();
        SymmetryData.Reset();
    }
    static void Add(int number, const char* symbol) {
        auto& c = CandidateSpaceGroups;
        c.Numbers[static_cast<std::size_t>(c.Count)] = number;
        c.Symbols[static_cast<std::size_t>(c.Count)] = Padded(symbol, 16);
        ++c.Count;
    }
};

TEST_F(Candidates, NamesByNumberAndTheSwitch) {
    std::string name = "unchanged       ";
    SpaceGroupNameOfCandidate(19, name);
    EXPECT_EQ(name, "unchanged       "); // no candidates
    Add(14, "p 1 21/c 1");
    Add(19, "p 21 21 21");
    SpaceGroupNameOfCandidate(19, name);
    EXPECT_EQ(name, "p 21 21 21      ");
    SpaceGroupNameOfCandidate(4, name);
    EXPECT_EQ(name, "p 21 21 21      ");

    int32_t status = -1;
    SwitchCandidateSpaceGroup(19, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SymmetryData.opCount, 4);
    EXPECT_EQ(SymmetryData.centro, 0);
    SwitchCandidateSpaceGroup(14, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SymmetryData.opCount, 2);
    EXPECT_EQ(SymmetryData.centro, 1);
    // A number no candidate has leaves the group in force.
    SwitchCandidateSpaceGroup(61, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(SymmetryData.opCount, 2);
    EXPECT_EQ(SymmetryData.centro, 1);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Names from the symmetry library: the first ten characters of the
// Hermann-Mauguin symbol, blank-padded to sixteen; none for a number
// outside the table.
TEST(SpaceGroupLibraryName, FirstTenCharactersOfTheSymbol) {
    std::string name = "x";
    SpaceGroupNameFromLibrary(14, name);
    EXPECT_EQ(name, "P 1 21/c 1      ");
    SpaceGroupNameFromLibrary(19, name);
    EXPECT_EQ(name, "P 21 21 21      ");
    SpaceGroupNameFromLibrary(231, name);
    EXPECT_EQ(name, std::string(16, ' '));
}

} // namespace
} // namespace vek
