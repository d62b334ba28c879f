// The edited restraint list moved back into the active list: records by
// kind, plane, sum and limit atoms sorted, the listing of each kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/Molcom.h"
#include "core/fourier/RestraintRegrouping.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

class RestraintRegroupingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RestraintList.Reset();
        RestraintListEdited.Reset();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        Molcom.McLabel.Allocate(8);
        for (int i = 1; i <= 8; ++i) Molcom.McLabel.Set(static_cast<std::size_t>(i), "C" + std::to_string(i) + "_long_label");
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        Molcom.McLabel.Release();
        RestraintList.Reset();
        RestraintListEdited.Reset();
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    static void Edited(const std::vector<std::vector<float>>& records) {
        auto& E = RestraintListEdited;
        std::size_t p = 0;
        for (const auto& r : records)
            for (float w : r) E.Words[p++] = w;
        E.RecordCount = static_cast<int32_t>(records.size());
    }
    static std::vector<float> Active(std::size_t n) {
        return std::vector<float>(RestraintList.Words.begin(), RestraintList.Words.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(RestraintRegroupingTest, RecordsComeOutByKindWithSortedAtomListsAndTheirListing) {
    // A torsion, a plane of 7 3 5, a sum of X Y Z over all atoms, a limit
    // without atoms, a distance.
    Edited({{3, 4, 0.1f, 60, 1, 2, 3, 4},
            {4, 3, 0.02f, 0, 7, 3, 5},
            {5, 0, 0.01f, 3, 1, 2, 3},
            {6, 0, 0.1f, 0.2f, 0.3f},
            {1, 2, 0.01f, 1.54f, 2, 1}});
    RegroupRestraints(1);
    EXPECT_EQ(RestraintList.RecordCount, 5);
    const std::vector<float> expected = {1, 2, 0.01f, 1.54f, 2, 1, 3, 4, 0.1f, 60, 1, 2, 3, 4, 4, 3, 0.02f, 0, 3, 5, 7,
                                         5, 0, 0.01f, 3, 1, 2, 3, 6, 0, 0.1f, 0.2f, 0.3f};
    EXPECT_EQ(Active(expected.size()), expected);
    const std::string l = Listing();
    EXPECT_NE(l.find(" List of restraints "), std::string::npos);
    EXPECT_LT(l.find(" on Distance  ESD    Distance   Atoms"), l.find(" on Tors.Ang. ESD    Angle      Atoms"));
    const std::string pad(10, ' ');
    EXPECT_NE(l.find("\n" + pad + "  0.01000   1.540     C2_long_C1_long_\n"), std::string::npos) << l;
    EXPECT_NE(l.find("\n" + pad + "  0.02000" + std::string(13, ' ') + "C3_long_C5_long_C7_long_\n"), std::string::npos);
    EXPECT_NE(l.find("\n" + pad + "  0.01000  X Y Z      All Atoms\n"), std::string::npos);
    EXPECT_NE(l.find("\n" + pad + " 0.1000 0.2000 0.3000All Atoms\n"), std::string::npos);

    // A long parameter text puts the atoms, five to a line, on their own lines.
    Edited({{5, 6, 0.05f, 3, 4, 11, 12, 6, 5, 4, 3, 2, 1}});
    RegroupRestraints(1);
    EXPECT_NE(Listing().find("\n" + pad + "  0.05000  B[iso] Occ Occ1\n" + std::string(32, ' ') +
                             "C1_long_C2_long_C3_long_C4_long_C5_long_\n" + std::string(32, ' ') + "C6_long_\n"),
              std::string::npos)
        << Listing();
    Edited({{3, 4, 0.1f, 60, 1, 2, 3, 4}, {4, 3, 0.02f, 0, 7, 3, 5}, {5, 0, 0.01f, 3, 1, 2, 3}, {6, 0, 0.1f, 0.2f, 0.3f},
            {1, 2, 0.01f, 1.54f, 2, 1}});
    RegroupRestraints(0);
    // Regrouping the active list in place twice gives the same list.
    RegroupRestraints(2);
    EXPECT_EQ(Active(expected.size()), expected);
    RegroupRestraints(2);
    EXPECT_EQ(Active(expected.size()), expected);
    EXPECT_EQ(RestraintList.RecordCount, 5);
}

TEST_F(RestraintRegroupingTest, AnEmptyEditedListEmptiesTheActiveListSilently) {
    Edited({{1, 2, 0.01f, 1.54f, 2, 1}});
    RegroupRestraints(0);
    ASSERT_EQ(RestraintList.RecordCount, 1);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        RestraintListEdited.RecordCount = 0;
        RegroupRestraints(mode);
        EXPECT_EQ(RestraintList.RecordCount, 0);
    }
    EXPECT_EQ(Listing(), "");
}

} // namespace
} // namespace vek
