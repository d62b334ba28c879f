#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhasingState.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Timers.h"

namespace vek {
namespace {

class Development : public PhasingListingTest {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        DevelopmentState.Reset();
        DevelopmentServices.Reset();
        FomInputs.Reset();
        PhasingDriver.Reset();
        ReflectionCounts.Reset();
        DataStatusFlags.Reset();
        GraphicsMessages.Reset();
        GraphicsArea.Reset();
        InitialPhases.Reset();
        ReflectionCounts.NPhasing = 100;
        ReflectionStoreSize.nreflDim = 8;
        for (auto* a : {&Riflessi.phaseWeight})
            if (!a->allocated()) a->Allocate(8, 0.0f);
        if (!Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Allocate(8, 0);
        DevelopmentServices.Reload = [](int32_t& status) { status = 0; };
        DevelopmentServices.DevelopSetup = [] {};
        DevelopmentState.SkipDsrSwitch = 1;
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        AllocInitialPhases(2, 0, 0);
        DevelopmentServices.Reset();
        if (Riflessi.phaseWeight.allocated()) Riflessi.phaseWeight.Release();
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
    }
    // Kept sets with their values; slot k keeps trial 10 + k, cFom value and nund.
    void Keep(const std::vector<float>& values, float nund = 3) {
        const int32_t n = static_cast<int32_t>(values.size());
        AllocInitialPhases(1, 8, n);
        InitialPhases.nKeptInitial = n;
        Array1<float> v(values.size());
        Array1<int32_t> o(values.size());
        for (int32_t k = 1; k <= n; ++k) {
            v(static_cast<std::size_t>(k)) = values[static_cast<std::size_t>(k - 1)];
            o(static_cast<std::size_t>(k)) = k;
            TrialFigures f{};
            f[4] = Word4::FromReal(values[static_cast<std::size_t>(k - 1)]);
            f[5] = Word4::FromReal(nund);
            f[9] = Word4::FromReal(static_cast<float>(10 + k));
            Array1<float> w(8, 0.5f);
            Array1<int32_t> p(8, 45 * k);
            KeepTrialPhases(1, k, f, w, p);
        }
        StoreKeptValues(v, o, n);
        SetStatusFlag(FlagKeptInitialPhases);
    }
    // The section loop's time mark, which the closing takes off.
    void Develop(int32_t mode, int32_t& status) {
        CPUTIME0("");
        InitialPhasingAndExtension(mode, status);
    }
};

TEST_F(Development, NoKeptSetsIsAnError) {
    int32_t status = 0;
    Develop(0, status);
    EXPECT_EQ(status, -1);
}

TEST_F(Development, DevelopsTheBestSetsInTurn) {
    Keep({0.5f, 0.812f, 0.812f, 0.3f});
    GraphicsArea.GraphicsInUse = 1;
    PlotPanels.DisplayMode = 1;
    std::vector<int32_t> trials;
    for (int run = 0; run < 4; ++run) {
        int32_t status = 0;
        Develop(0, status);
        ASSERT_EQ(status, 0) << run;
        trials.push_back(FomInputs.CurrentTrial);
    }
    EXPECT_EQ(trials, (std::vector<int32_t>{12, 13, 11, 14}));  // ties: the earlier set
    const std::string s = Listing();
    EXPECT_NE(s.find(" Set     1  Trial    12   cFom =  0.812   UnDet    3%\n"), std::string::npos) << s;
    // The developed set's phases and weights are in the store, beyond nstr cleared.
    EXPECT_EQ(Riflessi.phaseCurrent(1), 4 * 45);
    int32_t status = 0;
    Develop(0, status);
    EXPECT_EQ(status, -1);  // every set examined
    bool found = false;
    for (int32_t i = 0; i < GraphicsMessages.LineCount; ++i)
        found = found || GraphicsMessages.Lines[static_cast<std::size_t>(i)].find("All sets have been already examined") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(Development, ClosingMessageByMode) {
    struct Case {
        int32_t mode;
        const char* text;
    } cases[] = {{1, "At the end of the procedure 1 substructure model have been stored."},
                 {0, "At the end of the procedure 1 more substructure model have been stored."}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        GraphicsMessages.Reset();
        Keep({0.9f});
        GraphicsArea.GraphicsInUse = 1;
        PlotPanels.DisplayMode = 1;
        int32_t status = 0;
        Develop(k.mode, status);
        ASSERT_EQ(status, 0);
        bool found = false;
        for (int32_t i = 0; i < GraphicsMessages.LineCount; ++i)
            found = found || GraphicsMessages.Lines[static_cast<std::size_t>(i)].find(k.text) != std::string::npos;
        EXPECT_TRUE(found);
    }
}

TEST_F(Development, UndeterminedShareAndTestModeLine) {
    struct Case {
        float nund;
        int32_t reference;
        const char* tail;
    } cases[] = {
        {0.4f, 0, "   UnDet    0\n"},        // below half a per cent: the count
        {0.5f, 0, "   UnDet    1%\n"},       // exactly half rounds up
        {3.0f, 1, "  UnDet    3%  MPE   0.00  0.00\n"},
        {0.2f, 1, "  UnDet    0   MPE   0.00  0.00\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.nund);
        Keep({0.9f}, k.nund);
        FomInputs.ReferencePhasesFlag = k.reference;
        int32_t status = 0;
        Develop(0, status);
        EXPECT_NE(Listing().find(k.tail), std::string::npos) << Listing();
    }
}

TEST_F(Development, RefinementNotBuiltIsReported) {
    Keep({0.9f});
    DevelopmentState.SkipDsrSwitch = 0;
    int32_t status = 0;
    Develop(0, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("not available in this build"), std::string::npos);
    // With the refinement given, it runs and a stop ends the driver.
    Keep({0.9f});
    int calls = 0;
    DevelopmentServices.ImproveDsr = [&](int32_t& stop, float&, int32_t&) {
        ++calls;
        stop = 1;
    };
    status = 0;
    Develop(0, status);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(status, 0);
}

TEST_F(Development, SetUpOfADevelopmentRun) {
    ReflectionCounts.HklMax[0] = 3;
    ReflectionCounts.HklMax[1] = 4;
    ReflectionCounts.HklMax[2] = 5;
    DevelopSetUp();
    EXPECT_EQ(IndexCodeCounts.IndexCodeStrideK, 11);
    EXPECT_EQ(IndexCodeCounts.IndexCodeStrideH, 99);
    EXPECT_EQ(IndexCodeCounts.MaxIndexCode, 3 * 99 + 4 * 11 + 5);
    EXPECT_EQ(FomInputs.VerboseListing, 1);
    EXPECT_EQ(Isr.size(), static_cast<std::size_t>(3 * 99 + 4 * 11 + 5));
    AllocIsr(2);
    AllocMappa(2);
    AllocAtomi(2);
    AllocHistoStuff(2);
    IndexCodeCounts.Reset();
}

TEST(DevelopmentIterations, AnnouncedTotal) {
    DevelopmentState.Reset();
    auto& D = DevelopmentState;
    D.DsrCyclesA = 10;
    D.DsrCyclesB = 4;
    D.DsrStageLength = 3;
    D.DsrInnerCycles = 5;
    D.DsrStepLength = 2;
    D.ModelStageCount = 1;
    struct Case {
        int32_t s, p1, import, extra, total;
    } cases[] = {
        {1, 0, 0, 1, 70},            // 7 A
        {2, 0, 0, 0, 85},            // 7 A + P
        {3, 0, 0, 1, 92},            // + P / step
        {4, 0, 0, 0, 60 + 15 + 8},   // 6 A + P + 2 B
        {5, 0, 0, 0, 60 + 15 + 12},  // 3 B
        {5, 1, 0, 0, 15},            // P 1 working: P
        {2, 0, 1, 0, 2},             // imported model: the step length
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.s);
        D.DsrExtraStage = k.extra;
        EXPECT_EQ(AnnouncedDsrIterations(k.s, k.p1, k.import), k.total);
    }
}

} // namespace
} // namespace vek
