// The refinement stage of a phasing block: the RELAX and final-stage
// rules, the set loop with scripted refinement services (abandoned sets,
// stops, the least-squares stop that ends the stage), EndDSR's column of
// the trial table, the progress titles and the ranked trial table.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/PhasingState.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

TEST(RefinementRules, RelaxSwitchBySizeClassBlockAndRequest) {
    struct Case {
        const char* what;
        int32_t current, s, sizeClass, explored, block, stopFurther, last, request;
        bool p1;
        int32_t expected;
    };
    const Case cases[] = {
        {"class 2, block 2, 4 explored: L = 1 reaches set 1", 0, 1, 2, 4, 2, 0, 0, -99, false, 1},
        {"the same at set 2 stays undecided", 0, 2, 2, 4, 2, 0, 0, -99, false, 0},
        {"once on it stays on for later sets", 1, 2, 2, 4, 2, 0, 0, -99, false, 1},
        {"L is clamped to 5", 0, 5, 1, 100, 1, 0, 0, -99, false, 1},
        {"beyond the clamp", 0, 6, 1, 100, 1, 0, 0, -99, false, 0},
        {"a LAST stage turns it off", 0, 1, 2, 4, 2, 0, 1, -99, false, -1},
        {"a stage already stopping turns it off", 1, 1, 3, 10, 1, 1, 0, -99, false, -1},
        {"large structure: explored sets", 0, 3, 4, 3, 1, 1, 1, -99, false, 1},
        {"large structure past them", 0, 4, 4, 3, 1, 0, 0, -99, false, 0},
        {"rela forces it", -1, 9, 2, 1, 1, 1, 0, 1, false, 1},
        {"unre forbids it", 0, 1, 2, 4, 1, 0, 0, -1, false, -1},
        {"P 1 never", 0, 1, 2, 4, 1, 0, 0, 1, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextRelaxSwitch(c.current, c.s, c.sizeClass, c.explored, c.block, c.stopFurther, c.last, c.request,
                                  c.p1),
                  c.expected);
    }
}

TEST(RefinementRules, FinalStageRuns) {
    struct Case {
        const char* what;
        int32_t s, kept;
        bool lastBlock, test;
        float cc;
        int32_t stopFurther;
        bool expected;
    };
    const Case cases[] = {
        {"last set of the last block", 3, 3, true, false, 0.0f, 0, true},
        {"last set of an earlier block", 3, 3, false, false, 0.0f, 0, false},
        {"an earlier set", 2, 3, true, false, 0.0f, 0, false},
        {"test mode, correlation above the threshold", 1, 3, false, true, 0.41f, 0, true},
        {"correlation above it outside the test mode", 1, 3, false, false, 0.41f, 0, false},
        {"correlation equal to the threshold", 1, 3, false, true, 0.4f, 0, false},
        {"the stage is stopping", 1, 3, false, false, 0.0f, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FinalStageDue(c.s, c.kept, c.lastBlock, c.test, c.cc, 0.4f, c.stopFurther), c.expected);
    }
}

TEST(RefinementRules, DirectivesSetTheModelInterpretationAndRelaxRequest) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int32_t sizeClass;
        int32_t model, relax;
        float cc;
    };
    SymmetryData.generalPositionCount = 4;
    SymmetryData.centro = 0;
    const Case cases[] = {
        {"small structures interpret", {"sdm 10"}, 2, -1, -99, 2.0f},
        {"large ones keep phases", {}, 4, 0, -99, 2.0f},
        {"nols keeps phases", {"nols"}, 2, 0, -99, 2.0f},
        {"dlsq asks for cycles", {"dlsq 3"}, 4, 3, -99, 2.0f},
        {"rela and ccma", {"RELA", "ccma 0.35"}, 2, -1, 1, 0.35f},
        {"unre", {"unre"}, 1, -1, -1, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadRefinementDirectives(c.lines, c.sizeClass);
        EXPECT_EQ(PhasingDriver.AtomicModelSwitch, c.model);
        EXPECT_EQ(PhaseRefinement.RelaxRequest, c.relax);
        EXPECT_FLOAT_EQ(PhaseRefinement.CcMapThreshold, c.cc);
    }
    PhaseRefinement.Reset();
    PhasingDriver.AtomicModelSwitch = 0;
    SymmetryData.generalPositionCount = 0;
}

TEST(ProgressTitles, TitlesOfTheRefinementForms) {
    DsrTitleInputs dm;
    dm.Trial = 25;
    dm.SetIndex = 3;
    dm.KeptSets = 10;
    dm.Iteration = 2;
    dm.IterationsPerTrial = 5;
    dm.MaxIterations = 5;
    dm.DisplayMode = 1;
    struct Case {
        const char* what;
        DsrTitleInputs in;
        std::string title;
    };
    auto with = [&](auto f) {
        DsrTitleInputs in = dm;
        f(in);
        return in;
    };
    const Case cases[] = {
        {"direct methods with its set", dm, "SDM - trial 25 (3/10): Direct Space Refinement  -  Iteration # 2/5"},
        {"without direct methods", with([](auto& i) { i.UseDirectMethods = 0; }),
         "SDM - trial 25: Direct Space Refinement  -  Iteration # 2/5"},
        {"display mode 0: a blank set text", with([](auto& i) { i.DisplayMode = 0; }),
         "SDM - trial 25  : Direct Space Refinement  -  Iteration # 2/5"},
        {"one iteration per trial", with([](auto& i) { i.IterationsPerTrial = 1; }),
         "SDM - trial 25 (3/10): Direct Space Refinement"},
        {"RELAX of a Patterson trial",
         with([](auto& i) {
             i.Trial = 4;
             i.UsePatterson = 1;
             i.RelaxRunning = 1;
         }),
         "Patterson - trial 4 RELAX : Direct Space Refinement in P 1"},
        {"VLD trial",
         with([](auto& i) {
             i.Trial = 7;
             i.VldTrials = 100;
             i.Iteration = 0;
         }),
         " VLD trial 7/100: Direct Space Refinement"},
        {"iteration beyond two columns",
         with([](auto& i) { i.Iteration = 100; }),
         "SDM - trial 25 (3/10): Direct Space Refinement  -  Iteration # **/5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DsrProgressTitle(c.in), c.title);
    }
}

TEST(ProgressTitles, StepsOfATrial) {
    // class, relax, heavy, A, B, E1, E2, D, divided, state, mr -> steps
    EXPECT_EQ(DsrProgressSteps(1, 0, 0, 3, 2, 4, 5, 2, 1, 0, 0), 21);
    EXPECT_EQ(DsrProgressSteps(2, 0, 0, 3, 2, 4, 5, 2, 0, 0, 0), 41);
    EXPECT_EQ(DsrProgressSteps(3, 0, 0, 3, 2, 4, 5, 2, 1, 0, 0), 51);
    EXPECT_EQ(DsrProgressSteps(4, 0, 1, 3, 2, 4, 5, 2, 0, 0, 0), 18 + 20 + 4);
    EXPECT_EQ(DsrProgressSteps(5, 0, 1, 3, 2, 4, 5, 2, 0, 0, 0), 18 + 20 + 6);
    EXPECT_EQ(DsrProgressSteps(5, 0, 0, 3, 2, 4, 5, 2, 0, 0, 0), 38);
    EXPECT_EQ(DsrProgressSteps(4, 1, 1, 3, 2, 4, 5, 2, 0, 0, 0), 20);
    EXPECT_EQ(DsrProgressSteps(2, 0, 0, 3, 2, 4, 5, 7, 0, 0, 1), 7);
}

// The set loop on eight stored reflections with scripted services.
class RefinementStage : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        PhaseRefinement.Reset();
        PhaseRefinementServices.Reset();
        DevelopmentState.Reset();
        DsrProgress.Reset();
        KeptSets.Reset();
        FomInputs.Reset();
        PhasingDriver.Reset();
        ReflectionCounts.Reset();
        SolvePlan.Reset();
        InitialPhases.Reset();
        RunFlags.GraphicsWanted = 0;
        SymmetryData.generalPositionCount = 2;
        SymmetryData.centro = 1;
        ReflectionCounts.NPhasing = 8;
        ReflectionCounts.nrefl = 8;
        ReflectionCounts.SizeClass = 2;
        SolvePlan.SizeClass = 2;
        SolvePlan.UseDirectMethods = 1;
        SolvePlan.BlockCount = 1;
        SolvePlan.Trials[0] = 20;
        SolvePlan.Explored[0] = 3;
        if (!Riflessi.phaseWeight.allocated()) Riflessi.phaseWeight.Allocate(8, 0.0f);
        if (!Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Allocate(8, 0);
        RfacMatrix.ntrial = 20;
        RfacMatrix.nblock = 1;
        AllocRfacMatrix(1);
        ReadRefinementDirectives({}, 2);
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        AllocInitialPhases(2, 0, 0);
        AllocFinalPhases(2, 0, 0);
        AllocRfacMatrix(2);
        PhaseRefinementServices.Reset();
        if (Riflessi.phaseWeight.allocated()) Riflessi.phaseWeight.Release();
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        SymmetryData.generalPositionCount = 0;
        SymmetryData.centro = 0;
        RunFlags.GraphicsWanted = 1;
        PhasingDriver.Reset();
    }
    // Kept sets of trials 10 + k with their figures; column k of the
    // trial table holds trial 10 + k.
    void Keep(const std::vector<float>& values) {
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
            f[9] = Word4::FromReal(static_cast<float>(10 + k));
            Array1<float> w(8, 0.5f);
            Array1<int32_t> p(8, 45 * k);
            KeepTrialPhases(1, k, f, w, p);
            RfacMatrix.TrialChartTable(1, k, 1) = static_cast<float>(10 + k);
            RfacMatrix.TrialChartTable(2, k, 1) = values[static_cast<std::size_t>(k - 1)];
            RfacMatrix.TrialChartTable(3, k, 1) = -9999.9f;
        }
        StoreKeptValues(v, o, n);
    }
    // Scripted refinement: the DSR gives trial t the final figure t / 10
    // and the status of the script; the least squares stop the stage at
    // the trial named.
    void Script(std::vector<int32_t> dsrStatus, int32_t solvedTrial) {
        dsr_ = std::move(dsrStatus);
        auto& S = PhaseRefinementServices;
        S.ImproveDsr = [this](int32_t& stop, float& cc, int32_t& status) {
            refined_.push_back(FomInputs.CurrentTrial);
            const std::size_t k = refined_.size() - 1;
            status = k < dsr_.size() ? dsr_[k] : 0;
            stop = status == 1 ? 1 : 0;
            if (status == 1) status = 0;
            cc = 0.1f;
            LsqCycleState.FinalFom = static_cast<float>(FomInputs.CurrentTrial) / 10.0f;
        };
        S.DiagonalLsqCycles = [this, solvedTrial](int32_t& status, int32_t mode, float& r, float&, int32_t&) {
            lsqModes_.push_back(mode);
            status = 0;
            r = 0.1f;
            LsqCycleState.ProcedureStop = FomInputs.CurrentTrial == solvedTrial ? 1 : 0;
        };
        S.InterpretPeaks = [this] { ++interpretations_; };
        S.FinalOutputSection = [this] { ++outputs_; };
    }
    std::vector<int32_t> dsr_, refined_, lsqModes_;
    int interpretations_ = 0, outputs_ = 0;
};

TEST_F(RefinementStage, SetsAreRefinedBestFirstUntilTheLeastSquaresSolveOne) {
    Keep({0.5f, 0.9f, 0.7f});
    Script({}, 13);
    int32_t status = 0, stop = 0;
    RefineAndExtendPhases(status, 0, stop);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(refined_, (std::vector<int32_t>{12, 13}));
    // RELAX before the second pass for the sets within the limit (3 / 2 = 1).
    EXPECT_EQ(lsqModes_, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(interpretations_, 1);
    EXPECT_EQ(outputs_, 1);
    EXPECT_EQ(PhaseRefinement.SetIndex, 2);
    EXPECT_EQ(PhaseRefinement.StopFurtherBlocks, 1);
    // EndDSR filed each refined trial in its own column.
    EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(3, 2, 1), 1.2f);
    EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(3, 3, 1), 1.3f);
    EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(8, 3, 1), 0.1f);
    EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(3, 1, 1), -9999.9f);
    EXPECT_FLOAT_EQ(PhaseRefinement.BestFinalFom, 1.3f);
    EXPECT_FLOAT_EQ(PhaseRefinement.BestFinalFomTrial, 13.0f);
    EXPECT_EQ(KeptSets.KeptSetCount, 2);
    const std::string s = Listing();
    EXPECT_NE(s.find(" Extending phases for Block # 1"), std::string::npos) << s;
    EXPECT_NE(s.find("Set     1  Trial      12    eFom =       0.900\n"), std::string::npos) << s;
    EXPECT_NE(s.find("***   Final interpretation  ***"), std::string::npos);
}

// The model cycles get every reflection the DSR phased, listed in store
// order unless a procedure listed them, and the expected non-hydrogen atoms.
TEST_F(RefinementStage, ModelCyclesGetTheirReflectionsAndList) {
    Keep({0.5f});
    Script({}, 0);
    Riflessi.reflList.Allocate(8, 0);
    Riflessi.epsilon.Allocate(8, 1.0f);
    Riflessi.multiplicity.Allocate(8, 2);
    std::vector<int32_t> seen;
    int32_t trialReflections = 0;
    PhaseRefinementServices.DiagonalLsqCycles = [&](int32_t& status, int32_t, float&, float&, int32_t&) {
        status = 0;
        trialReflections = LsqCycleState.TrialReflections;
        for (std::size_t i = 1; i <= 8; ++i) seen.push_back(Riflessi.reflList(i));
    };
    int32_t status = 0, stop = 0;
    RefineAndExtendPhases(status, 0, stop);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trialReflections, 8);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // A list that a procedure built is kept.
    SetUp();
    Keep({0.5f});
    Script({}, 0);
    for (std::size_t i = 1; i <= 8; ++i) Riflessi.reflList(i) = i <= 4 ? static_cast<int32_t>(9 - i) : 0;
    seen.clear();
    PhaseRefinementServices.DiagonalLsqCycles = [&](int32_t& status, int32_t, float&, float&, int32_t&) {
        status = 0;
        for (std::size_t i = 1; i <= 8; ++i) seen.push_back(Riflessi.reflList(i));
    };
    RefineAndExtendPhases(status, 0, stop);
    EXPECT_EQ(seen, (std::vector<int32_t>{8, 7, 6, 5, 0, 0, 0, 0}));
    Riflessi.reflList.Release();
    Riflessi.epsilon.Release();
    Riflessi.multiplicity.Release();
}

TEST_F(RefinementStage, StatusAndStopOfTheDsr) {
    struct Case {
        const char* what;
        std::vector<int32_t> dsr;
        int32_t status, stop;
        std::vector<int32_t> refined;
        int interpretations;
    };
    const Case cases[] = {
        {"an abandoned set goes on with the next", {-2, 0, 0}, 0, 0, {12, 13, 11}, 1},
        {"an error ends the stage at once", {0, -1}, -1, 0, {12, 13}, 0},
        {"a stop ends the stage at once", {1}, 0, 1, {12}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Keep({0.5f, 0.9f, 0.7f});
        Script(c.dsr, 0);
        int32_t status = 0, stop = 0;
        RefineAndExtendPhases(status, 0, stop);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(refined_, c.refined);
        EXPECT_EQ(interpretations_, c.interpretations);
        TearDown();
        refined_.clear();
        lsqModes_.clear();
        interpretations_ = 0;
    }
}

TEST_F(RefinementStage, PhasesOnlyWithoutKeptSetsOrLeastSquares) {
    // No kept set: only the closing lines.
    int32_t status = 0, stop = 0;
    RefineAndExtendPhases(status, 0, stop);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PhaseRefinement.SetIndex, 0);
    EXPECT_NE(Listing().find(" " + std::string(78, '+')), std::string::npos);
    // Phases only: no model cycles; the candidate sentence above the threshold.
    SetUp();
    Keep({0.5f, 0.9f});
    Script({}, 0);
    ReadRefinementDirectives({"nols", "unre"}, 2);
    PhaseRefinement.FinalFomStop = 1.15f;
    RefineAndExtendPhases(status, 0, stop);
    EXPECT_TRUE(lsqModes_.empty());
    EXPECT_EQ(interpretations_, 0);
    EXPECT_EQ(PhaseRefinement.SetIndex, 2);
    EXPECT_NE(Listing().find(" Final FOM greater than   1.150 - Candidate solution found."), std::string::npos)
        << Listing();
}

TEST_F(RefinementStage, EndDsrFilesTheTrialInItsColumnOrAFreeOne) {
    Keep({0.5f, 0.9f});
    PhaseRefinement.ListedTrials = 20;
    auto& t = RfacMatrix.TrialChartTable;
    FomInputs.CurrentTrial = 12;
    PhaseRefinement.FinalFom = 0.8f;
    EndDSR(0.3f, 0);
    EXPECT_EQ(PhaseRefinement.CurrentColumn, 2);
    EXPECT_FLOAT_EQ(t(3, 2, 1), 0.8f);
    // A trial without a column of its own takes the first free column, not
    // the column of the trial found last.
    FomInputs.CurrentTrial = 99;
    PhaseRefinement.FinalFom = 0.8f;
    EndDSR(0.4f, 0);
    EXPECT_EQ(PhaseRefinement.CurrentColumn, 3);
    EXPECT_FLOAT_EQ(t(1, 3, 1), 99.0f);
    EXPECT_FLOAT_EQ(t(8, 3, 1), 0.4f);
    EXPECT_FLOAT_EQ(t(8, 2, 1), 0.3f);
    // An equal final figure does not move the best trial.
    EXPECT_FLOAT_EQ(PhaseRefinement.BestFinalFomTrial, 12.0f);
    // A full table: nothing is written over another trial.
    for (int32_t c = 1; c <= 20; ++c)
        if (!(t(1, c, 1) > 0)) t(1, c, 1) = 100.0f + static_cast<float>(c);
    FomInputs.CurrentTrial = 77;
    EndDSR(0.5f, 0);
    EXPECT_EQ(PhaseRefinement.CurrentColumn, 3);
    for (int32_t c = 1; c <= 20; ++c) EXPECT_NE(t(8, c, 1), 0.5f) << c;
    EXPECT_NE(Listing().find("EndDSR: trial    77 has no column in the trial table"), std::string::npos);
}

TEST_F(RefinementStage, TrialTableRanksTheUsedColumns) {
    auto& t = RfacMatrix.TrialChartTable;
    // Nothing used: nothing printed, nothing changed.
    PrintTrialTable(0, 1, 3);
    EXPECT_EQ(Listing(), "");
    ReflectionCounts.PhasesPresent = 1;
    SolvePlan.ReferenceComparison = 1;
    SolvePlan.Explored[0] = 2;
    const float columns[3][8] = {{5, 0.4f, 0.9f, -99, 10, 20, 21, 0.3f},
                                 {7, 0.6f, 1.3f, 12.5f, 11, 22, 23, 0.4f},
                                 {9, 0.5f, -9999.9f, 99.9f, 12, 24, 25, 0.5f}};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 8; ++v) t(v + 1, c + 2, 1) = columns[c][v];
    PrintTrialTable(1, 1, 3);
    // Ranked by the final figure, the best two written from column 1 on.
    EXPECT_FLOAT_EQ(t(1, 1, 1), 7.0f);
    EXPECT_FLOAT_EQ(t(1, 2, 1), 5.0f);
    EXPECT_FLOAT_EQ(t(1, 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(t(2, 3, 1), -9999.9f);
    ASSERT_EQ(BestTrialList.Rows.size(), 2u);
    EXPECT_EQ(PhaseRefinement.ListedTrials, 2);
    const std::string s = Listing();
    EXPECT_NE(s.find("       Trial   eFom      Fom    R%       Correl.      Mean Phase Errors"), std::string::npos) << s;
    EXPECT_NE(s.find("    1)     7   0.600    1.300  12.500     0.400   11.000   22.000   23.000"), std::string::npos)
        << s;
    EXPECT_NE(s.find("    2)     5   0.400    0.900   n.a.   "), std::string::npos) << s;
}

} // namespace
} // namespace vek
