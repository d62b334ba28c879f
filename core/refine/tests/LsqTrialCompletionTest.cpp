// The completion of a trial: the R% history lines, the stop decision of
// the run, and the atoms that take part in the interpretation.
#include "core/refine/LsqTrialCompletion.h"
#include "TrialLsqFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/CurrentModel.h"
#include "core/peaks/SharedPeaks.h"
#include "ListingCapture.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

using Z = std::size_t;

class TrialCompletion : public ::testing::Test {
  protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        ResetLsqCoreBlocks();
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
        float p[13] = {10, 11, 12, 90, 90, 90};
        SetCell(p);
        SymmetryData.SetSymbol("p 1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesZ(2) = 8;
        CrystalData.speciesSymbol(2) = "O   ";
        // No density, no carrying over: the peaks keep their heights.
        LsqCycleState.SignedPeaks = 1;
    }
    void TearDown() override {
        AllocAtomi(2);
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    static void Peaks(const std::vector<std::pair<float, int32_t>>& peaks) {
        AtomCounts.AtomCount = static_cast<int32_t>(peaks.size());
        for (Z i = 1; i <= peaks.size(); ++i) {
            Atomi.AtPosition(1, i) = 0.1f * static_cast<float>(i);
            Atomi.AtPosition(2, i) = 0.05f * static_cast<float>(i);
            Atomi.AtPosition(3, i) = 0.3f;
            Atomi.AtPosition(4, i) = peaks[i - 1].first;
            Atomi.AtPosition(5, i) = 1.0f;
            Atomi.AtCode(i) = peaks[i - 1].second;
            Atomi.AtBiso(i) = 3.0f;
        }
    }
    std::FILE* listing_ = nullptr;
};

TEST(LsqHistory, NineValuesALineAndContinuationLinesIndentedBySixteen) {
    std::vector<float> v;
    for (int k = 1; k <= 12; ++k)
        v.push_back(40.0f - static_cast<float>(k));
    struct Case {
        int count;
        bool substructure;
        std::vector<std::string> lines;
    };
    const std::string nine = "  39.00  38.00  37.00  36.00  35.00  34.00  33.00  32.00  31.00";
    const std::vector<Case> cases = {
        {0, false, {}},
        {1, false, {"            R% =  39.00"}},
        {9, false, {"            R% =" + nine}},
        {10, false, {"            R% =" + nine, "                  30.00"}},
        {12, false, {"            R% =" + nine, "                  30.00  29.00  28.00"}},
        {12, true, {"            R% =" + nine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(LsqHistoryLines(v.data(), c.count, c.substructure), c.lines);
    }
}

TEST_F(TrialCompletion, TheRunStopsAtOrBelowTheThreshold) {
    struct Case {
        float threshold, r;
        int stepMode;
        int stop;
        const char* line; // nullptr: no stop message
    };
    const std::vector<Case> cases = {
        {-1.0f, 0.05f, -1, 0, nullptr},
        {25.0f, 0.30f, -1, 0, nullptr},
        {25.0f, 0.25f, -1, 1, " R% smaller than threshold 25.00 - Program stops"},
        {25.0f, 0.12f, -1, 1, " R% smaller than threshold 25.00 - Program stops"},
        // Without refinement the trial counts as 99 % against 100.
        {-1.0f, 0.40f, 0, 1, " R% smaller than threshold ***** - Program stops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        LsqCycleState.ExpectedR = c.threshold;
        LsqCycleState.PreviousR = c.r;
        LsqCycleState.RFactor = c.r;
        LsqCycleState.LsqStepMode = c.stepMode;
        LsqCycleState.ProcedureStop = 7;
        LsqCycleState.HistoryCount = 2;
        LsqCycleState.RHistory[1] = 40.0f;
        LsqCycleState.RHistory[2] = 100.0f * c.r;
        Peaks({});
        const std::string out = ListingOf([] { CompleteLsqTrial(0, 0, 0); });
        EXPECT_EQ(LsqCycleState.ProcedureStop, c.stop);
        EXPECT_NE(out.find("            R% =  40.00"), std::string::npos) << out;
        if (c.line != nullptr)
            EXPECT_NE(out.find(std::string("\n") + c.line + "\n"), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("Program stops"), std::string::npos) << out;
        EXPECT_EQ(LsqCycleState.StepCount, 2000);
    }
}

TEST_F(TrialCompletion, ATrialListingGetsOneSummaryLine) {
    LsqCycleState.TraceLevel = 1;
    LsqCycleState.TrialNumber = 12;
    LsqCycleState.PreviousR = 0.3125f;
    LsqCycleState.ExpectedR = -1;
    Peaks({{900.0f, 10001}});
    const std::string out = ListingOf([] { CompleteLsqTrial(0, 0, 0); });
    EXPECT_NE(out.find(" Trial #    12  Final R =   31.25"), std::string::npos) << out;
    EXPECT_EQ(out.find("R% ="), std::string::npos);
}

// Peaks of heights 900, 800 (the last with a species) and 500, 300 after
// it: only the one above half of 800 takes part; the model keeps its four
// entries, the peaks without species stay without.
TEST(InterpretedAtoms, PeaksAboveHalfTheLastAtomWithASpecies) {
    struct Case {
        std::vector<float> heights;
        std::vector<int32_t> codes;
        int count;
    };
    const std::vector<Case> cases = {
        {{900, 800, 500, 300}, {20001, 10001, 0, 0}, 3},
        {{900, 800, 300, 500}, {20001, 10001, 0, 0}, 3},
        {{900, 800, 400, 300}, {20001, 10001, 0, 0}, 2},
        {{900, 800, 700}, {0, 0, 0}, 3},
        {{900, 800, 700}, {0, 0, 10001}, 3},
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(InterpretedAtomCount(c.heights, c.codes), c.count);
    }
}

TEST_F(TrialCompletion, SmallModelsKeepTheirSpeciesAndGetLabels) {
    LsqCycleState.ExpectedR = -1;
    LsqCycleState.PreviousR = 0.3f;
    Peaks({{900.0f, -20001}, {800.0f, 10001}, {500.0f, 0}, {300.0f, 0}});
    CompleteLsqTrial(0, 0, 0);
    EXPECT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_EQ(Atomi.AtCode(1) / 10000, 2);
    EXPECT_EQ(Atomi.AtCode(2) / 10000, 1);
    EXPECT_EQ(Atomi.AtCode(3), 0);
    EXPECT_EQ(Atomi.AtCode(4), 0);
    EXPECT_EQ(Atomi.AtLabel(1).substr(0, 3), "O1 ");
    EXPECT_EQ(Atomi.AtLabel(2).substr(0, 3), "C1 ");
    EXPECT_NEAR(CurrentModelState.ModelRFactor, LsqCycleState.RFactor, 1e-6);
}

} // namespace
