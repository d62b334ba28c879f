#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhasingState.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {
namespace {

class TrialFiling : public PhasingListingTest {
protected:
    void SetUp() override {
        TrialFoms.Reset();
        RelationFoms.Reset();
        MapFoms.Reset();
        Rxy = 0;
        TrialFilingInputs.Reset();
        TrialFilingServices.Reset();
        FomInputs.Reset();
        PhasingDriver.Reset();
        InitTrialFomRanges();
        TrialFilingInputs.nstr = 100;
        TrialFilingServices.KeepTrial = [this](int32_t slot, const std::array<float, 11>& rec) {
            kept.push_back({slot, rec[4]});
        };
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        TrialFilingServices.Reset();
    }
    // Files trials with the given ranking values into a table of capacity slots.
    std::string File(float value, int32_t nund = 0) {
        MapFoms.TrialRankValue = value;
        RelationFoms.nund = nund;
        FomInputs.CurrentTrial += 1;
        std::string label(10, '?');
        CombinedTrialFom(FomInputs.CurrentTrial, label);
        return label;
    }
    float Cfom(int32_t slot) { return TrialFoms.TrialFomTable(5, static_cast<std::size_t>(slot)); }
    struct Kept {
        int32_t slot;
        float cfom;
    };
    std::vector<Kept> kept;
};

TEST_F(TrialFiling, SlotsReplacementAndRejection) {
    struct Case {
        const char* name;
        std::vector<float> table;
        float t;
        int32_t nund;
        int32_t slot;       // 0: rejected
        float stored;
    } cases[] = {
        {"first trial takes slot 1", {}, 0.4f, 0, 1, 0.4f},
        {"first lowest of equal values is replaced", {0.2f, 0.1f, 0.1f}, 0.1f, 0, 2, 0.1f},
        {"below every kept trial", {0.3f, 0.5f, 0.4f}, 0.29f, 0, 0, 0.0f},
        {"void trial filed with 0 into a free slot", {0.3f}, 0.9f, 50, 2, 0.0f},
        {"void trial does not evict a kept one", {0.3f, 0.5f, 0.4f}, 0.9f, 50, 0, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        PhasingDriver.KeptTrialCapacity = 3;
        for (float v : k.table) File(v);
        kept.clear();
        const int32_t before = TrialFoms.TrialsAccepted;
        const std::string label = File(k.t, k.nund);
        if (k.slot == 0) {
            EXPECT_EQ(label, "Rejected  ");
            EXPECT_EQ(TrialFoms.TrialsAccepted, before);
            EXPECT_TRUE(kept.empty());
            for (std::size_t s = 0; s < k.table.size(); ++s) EXPECT_FLOAT_EQ(Cfom(static_cast<int32_t>(s + 1)), k.table[s]);
        } else {
            EXPECT_EQ(label, std::string(10, ' '));
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].slot, k.slot);
            EXPECT_FLOAT_EQ(Cfom(k.slot), k.stored);
            EXPECT_FLOAT_EQ(TrialFoms.TrialFomTable(10, static_cast<std::size_t>(k.slot)),
                            static_cast<float>(FomInputs.CurrentTrial));
            EXPECT_FLOAT_EQ(TrialFoms.TrialFomTable(4, static_cast<std::size_t>(k.slot)), 0.0f);  // native: no eFom
        }
    }
}

TEST_F(TrialFiling, SlotOverrideNeverRejects) {
    PhasingDriver.KeptTrialCapacity = 10;
    TrialFoms.SlotOverrideSwitch = 2;
    TrialFoms.SlotOverride = 7;
    EXPECT_EQ(File(-5.0f), std::string(10, ' '));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].slot, 7);
}

TEST_F(TrialFiling, NativeDataKeepTheTrialsOwnCorrelation) {
    PhasingDriver.KeptTrialCapacity = 5;
    Rxy = 0.81f;
    File(0.3f);
    Rxy = 0.42f;
    File(0.6f);
    EXPECT_FLOAT_EQ(TrialFoms.TrialFomTable(3, 1), 0.81f);
    EXPECT_FLOAT_EQ(TrialFoms.TrialFomTable(3, 2), 0.42f);
    EXPECT_FLOAT_EQ(TrialFoms.TrialRecord[2], 0.42f);
}

TEST_F(TrialFiling, AnomalousDataNormaliseTheirRanges) {
    PhasingDriver.KeptTrialCapacity = 5;
    TrialFilingInputs.DataKind = 1;
    struct Trial {
        float mabs, rxy, efom;
    } trials[] = {{1.0f, 0.2f, 0.5f}, {2.0f, 0.4f, 1.5f}};
    for (const auto& t : trials) {
        RelationFoms.mabs = t.mabs;
        Rxy = t.rxy;
        File(t.efom);
    }
    // The first trial alone: every range has no width and counts 0.5.
    EXPECT_FLOAT_EQ(TrialFoms.TrialSummary[0], 1.0f);  // second: top of all three ranges
    EXPECT_FLOAT_EQ(Cfom(1), 0.0f);                     // first re-normalised to the bottom
    EXPECT_FLOAT_EQ(Cfom(2), 1.0f);
    SetUp();
    PhasingDriver.KeptTrialCapacity = 5;
    TrialFilingInputs.DataKind = 1;
    File(0.5f);
    EXPECT_FLOAT_EQ(Cfom(1), 0.5f);
}

TEST_F(TrialFiling, BlockRankingAndCompactTable) {
    PhasingDriver.KeptTrialCapacity = 3;
    AllocInitialPhases(1, 4, 3);
    InitialPhases.nKeptInitial = 3;
    for (float v : {0.3f, 0.7f, 0.5f}) File(v);
    int32_t status = -7;
    ReportTrialFoms(status);
    EXPECT_EQ(status, 0);
    const float fom[] = {0.7f, 0.5f, 0.3f};
    const int32_t slot[] = {2, 3, 1};
    for (std::size_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(TrialFoms.KeptRankFom(k), fom[k - 1]);
        EXPECT_EQ(TrialFoms.KeptRankSlot(k), slot[k - 1]);
        EXPECT_FLOAT_EQ(InitialPhases.keptValue(k), fom[k - 1]);
        EXPECT_EQ(InitialPhases.keptOrder(k), slot[k - 1]);
    }
    const std::string s = Listing();
    EXPECT_NE(s.find("          +++++++++++++  Figures  of  merit  ++++++++++++\n"), std::string::npos) << s;
    EXPECT_NE(s.find("   1  (    2)  0.700          2  (    3)  0.500          3  (    1)  0.300\n"),
              std::string::npos)
        << s;
    AllocInitialPhases(2, 0, 0);
}

TEST_F(TrialFiling, SevenRowsMakeThreeLinesAndVoidBlocksWarn) {
    PhasingDriver.KeptTrialCapacity = 7;
    for (int i = 0; i < 7; ++i) File(0.1f * static_cast<float>(i + 1), 60);
    ThrowOnFatalStop();
    int32_t status = 0;
    ReportTrialFoms(status);
    const std::string s = Listing();
    int lines = 0;
    for (std::size_t p = s.find("  (    "); p != std::string::npos; p = s.find('\n', p), p = s.find("  (    ", p)) ++lines;
    EXPECT_EQ(s.find("(**)") != std::string::npos, true) << s;
    EXPECT_NE(s.find("  (**)  ***  warning  ***   the number of undetermined phases is too hight\n"), std::string::npos)
        << s;
    EXPECT_EQ(lines, 3) << s;
}

TEST_F(TrialFiling, TestModeRowsAndRecycledBlocksPrintNothing) {
    struct Case {
        const char* name;
        int32_t reference, recycle;
        const char* expect;  // nullptr: no table lines
    } cases[] = {
        {"reference phases", 1, 0, "   1  (    1)  0.000  0.000  0.000  0.400    0   31.50  29.25\n"},
        {"recycle unit", 0, 5, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        PhasingDriver.KeptTrialCapacity = 1;
        FomInputs.ReferencePhasesFlag = k.reference;
        TrialFilingInputs.RecycleUnit = k.recycle;
        RelationFoms.error = 31.5f;
        RelationFoms.werr = 29.25f;
        File(0.4f);
        int32_t status = 0;
        ReportTrialFoms(status);
        const std::string s = Listing();
        if (k.expect) EXPECT_NE(s.find(k.expect), std::string::npos) << s;
        else EXPECT_EQ(s, "");
    }
}

TEST_F(TrialFiling, SubstructureCombinationWithoutFiling) {
    PhasingDriver.KeptTrialCapacity = 5;
    TrialFilingInputs.DataKind = 1;
    RelationFoms.mabs = 1.0f;
    Rxy = 0.2f;
    File(0.5f);
    RelationFoms.mabs = 2.0f;
    Rxy = 0.4f;
    TrialFoms.eFom = 1.5f;
    const int32_t before = TrialFoms.TrialsAccepted;
    CombineSubstructureFoms();
    EXPECT_EQ(TrialFoms.TrialsAccepted, before);
    EXPECT_FLOAT_EQ(TrialFoms.cFom, 1.0f);
    EXPECT_FLOAT_EQ(Cfom(1), 0.0f);
    TrialFilingInputs.AtomsPerAsymUnit = 12;
    CombineSubstructureFoms();
    EXPECT_FLOAT_EQ(TrialFoms.cFom, 1.5f);  // the eFom cell
}

TEST_F(TrialFiling, SeminvariantReflections) {
    Seminvariants.Reset();
    Seminvariants.SeminvariantVectors = {{{96, 0, 0}, {0, 96, 0}, {0, 0, 96}}};  // P -1: h, k, l all even
    Riflessi.hkl.Allocate(3, 3);
    const int idx[3][3] = {{2, 0, 4}, {1, 2, 2}, {0, 2, -2}};
    for (std::size_t i = 1; i <= 3; ++i)
        for (std::size_t j = 1; j <= 3; ++j) Riflessi.hkl(j, i) = idx[i - 1][j - 1];
    TrialFilingInputs.nstr = 3;
    SeminvariantReflectionList();
    EXPECT_EQ(Seminvariants.SeminvariantList, (std::vector<int32_t>{1, 3}));
    SeminvariantReflectionList();  // the count is not reset
    EXPECT_EQ(Seminvariants.SeminvariantCount, 4);
    Riflessi.hkl.Release();
}

} // namespace
} // namespace vek
