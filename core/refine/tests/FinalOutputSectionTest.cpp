// The output section: atoms on special positions placed on them with the
// site factor 1 / site order (orders from cctbx's site_symmetry, below),
// the residual banner with the best trial taken back, and no listing below
// print level 2.
#include <gtest/gtest.h>

#include "TrialLsqFixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/peaks/SharedPeaks.h"
#include "core/refine/FinalOutputSection.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

using Z = std::size_t;

class FinalOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetLsqCoreBlocks();
        ImportState.AtomsPerAsu = 10;
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
        SpecialPositionTolerance = 0.6f;
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesSymbol(1) = "C   ";
    }
    void TearDown() override {
        AllocAtomi(2);
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }
    static void Group(const char* symbol, std::array<float, 6> cell) {
        float p[13] = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]};
        SetCell(p);
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
    }
    std::string Listing() {
        std::fflush(quiet_);
        std::rewind(quiet_);
        std::string text;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, quiet_)) > 0;)
            text.append(buffer, got);
        std::fseek(quiet_, 0, SEEK_END);
        return text;
    }
    std::FILE* quiet_ = nullptr;
};

TEST_F(FinalOutput, AtomsOnSpecialPositionsTakeOneOverTheSiteOrder) {
    struct Case {
        const char* group;
        std::array<float, 6> cell;
        std::array<float, 3> x;
        float occupancy; // 1 / site order of cctbx's site_symmetry
    };
    const std::vector<Case> cases = {
        {"p 1 2 1", {10, 10, 10, 90, 100, 90}, {0.002f, 0.3f, -0.003f}, 0.5f},
        {"p -1", {10, 11, 12, 80, 85, 95}, {0.5f, 0.001f, 0.5f}, 0.5f},
        {"p 1 21/c 1", {10, 11, 12, 90, 100, 90}, {0.0f, 0.5f, 0.5f}, 0.5f},
        {"c 1 2/c 1", {10, 11, 12, 90, 100, 90}, {0.0f, 0.2f, 0.25f}, 0.5f},
        {"p 4", {10, 10, 12, 90, 90, 90}, {0.5f, 0.5f, 0.1f}, 0.25f},
        {"p 1 2 1", {10, 10, 10, 90, 100, 90}, {0.1f, 0.3f, 0.2f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Group(c.group, c.cell);
        AtomCounts.AtomCount = 1;
        for (Z k = 1; k <= 3; ++k)
            Atomi.AtPosition(k, 1) = c.x[k - 1];
        Atomi.AtPosition(4, 1) = 10.0f;
        Atomi.AtPosition(5, 1) = 1.0f;
        Atomi.AtCode(1) = 10001;
        LsqCycleState.StepCount = 3000;
        LsqCycleState.PrintLevel = 2;
        int32_t mode = 4;
        FinalOutputSection(mode);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(5, 1), c.occupancy);
        if (c.occupancy < 1.0f) {
            // Exactly on the site.
            EXPECT_NE(Listing().find("Restrictions  on"), std::string::npos);
        }
        EXPECT_EQ(Atomi.AtCode(1) / 10000, 1);
    }
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.1f);
}

TEST_F(FinalOutput, ResidualBannerAndListingLevel) {
    Group("p 1 21 1", {10, 11, 12, 90, 100, 90});
    AtomCounts.AtomCount = 1;
    Atomi.AtPosition(1, 1) = 0.1f, Atomi.AtPosition(2, 1) = 0.2f, Atomi.AtPosition(3, 1) = 0.3f;
    Atomi.AtPosition(4, 1) = 12.0f;
    Atomi.AtPosition(5, 1) = 1.0f;
    Atomi.AtCode(1) = 10001;
    auto& L = LsqCycleState;
    struct Case {
        int printLevel, recovered, candidates, trial;
        const char* line; // expected, or nullptr for an empty listing
    };
    const std::vector<Case> cases = {
        {1, 0, 0, 7, nullptr},
        {2, 0, 0, 7, " Final residual value =       12.34% "},
        {2, 1, 1, 7, " Recovered the best trial (7) in terms of residual value."},
        {2, 1, 2, 17,
         " Recovered the best trial ( 17) in terms of residual value ( Space Group P 1 21 1 )."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "level 1");
        const std::size_t before = Listing().size();
        L.PrintLevel = c.printLevel;
        L.BestTrialRecovered = c.recovered;
        L.CandidateSpaceGroups = c.candidates;
        L.TrialNumber = c.trial;
        L.StepCount = 2000;
        L.RFactor = L.PreviousR = 0.1234f;
        int32_t mode = 4;
        FinalOutputSection(mode);
        const std::string added = Listing().substr(before);
        if (c.line == nullptr) {
            EXPECT_TRUE(added.empty()) << added;
        } else {
            EXPECT_NE(added.find("***   Output section  ***"), std::string::npos);
            EXPECT_NE(added.find(c.line), std::string::npos) << added;
            EXPECT_NE(added.find(" Serial Atom  Label   Height*10"), std::string::npos);
        }
    }
}

// The content as written (C H F N, the order of the formula): the label
// codes count species records from the heaviest by atomic number (F, N, C;
// hydrogen is never offered to a peak), so a peak of record 2 is listed as
// nitrogen, not as whichever species stands second from the end.
TEST_F(FinalOutput, LabelRecordsFollowAtomicNumberNotContentOrder) {
    Group("p 1 21 1", {10, 11, 12, 90, 100, 90});
    const int z[4] = {6, 1, 9, 7};
    const char* symbol[4] = {"C   ", "H   ", "F   ", "N   "};
    CrystalData.nSpecies = 4;
    for (int j = 1; j <= 4; ++j) {
        CrystalData.speciesZ(j) = z[j - 1];
        CrystalData.speciesSymbol(j) = symbol[j - 1];
    }
    AtomCounts.AtomCount = 3;
    for (int i = 1; i <= 3; ++i) {
        for (Z k = 1; k <= 3; ++k)
            Atomi.AtPosition(k, static_cast<Z>(i)) = 0.1f * static_cast<float>(i + k);
        Atomi.AtPosition(4, static_cast<Z>(i)) = 10.0f - static_cast<float>(i);
        Atomi.AtPosition(5, static_cast<Z>(i)) = 1.0f;
        Atomi.AtCode(static_cast<Z>(i)) = 10000 + i;
    }
    struct Case {
        const char* what;
        int stage;
        std::vector<int32_t> labels; // label codes given (records from the heaviest)
        std::vector<int> species;    // 1 = C, 2 = H, 3 = F, 4 = N
        const char* row;             // a listed row that must appear
    };
    const std::vector<Case> cases = {
        {"records of an interpretation", 2000, {10000, 20000, 30000}, {3, 4, 1}, "    2)   N "},
        {"every peak the lightest non-hydrogen species", 0, {}, {1, 1, 1}, "    3)   C "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LsqCycleState.StepCount = c.stage;
        LsqCycleState.PrintLevel = 2;
        PeakLabelCode = c.labels;
        const std::size_t before = Listing().size();
        int32_t mode = 1;
        FinalOutputSection(mode);
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ(Atomi.AtCode(static_cast<Z>(i)) / 10000, c.species[static_cast<Z>(i - 1)]) << i;
        EXPECT_NE(Listing().substr(before).find(c.row), std::string::npos) << Listing().substr(before);
    }
}

} // namespace
