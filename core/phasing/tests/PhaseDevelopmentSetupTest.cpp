#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhaseDevelopmentSetup.h"
#include "core/phasing/HistogramMatching.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TangentStrategy.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {
namespace {

class DevelopmentSetup : public PhasingListingTest {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        DsrRestart.Reset();
        FomInputs.Reset();
        FomState.Reset();
        TrialTableInputs.Reset();
        TrialFilingInputs.Reset();
        dir_ = std::filesystem::temp_directory_path() / ("vek_restart_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        DsrRestart.BinFileName = (dir_ / "sucrose.bin").string();
        ReflectionStoreSize.nreflDim = 3;
        Riflessi.phaseCurrent.Allocate(3, 0);
        Riflessi.phaseWeight.Allocate(3, 0.0f);
        MapGrids.MapGrid = {4, 4, 4};
        AllocMappa(1);
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        AllocMappa(2);
        Riflessi.phaseCurrent.Release();
        Riflessi.phaseWeight.Release();
        ReflectionStoreSize.Reset();
        MapGrids.Reset();
        std::filesystem::remove_all(dir_);
        AllocRfacMatrix(2);
    }
    std::filesystem::path dir_;
};

TEST_F(DevelopmentSetup, RestartFileRoundTripAndRefusals) {
    EXPECT_EQ(DsrRestartFileName(12), (dir_ / "sucrose_Iter12.pha").string());
    Riflessi.phaseCurrent.vec() = {10, 200, 360};
    Riflessi.phaseWeight.vec() = {0.5f, 0.25f, 1.0f};
    Mappa.MapCurrent(1, 2, 3) = 7.5f;
    FomState.TrialFom = 1.25f;
    FomInputs.DsrIterationCount = 6;
    DsrRestart.RestartIteration = 0;
    int32_t status = 1;
    DsrRestartFile(status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(Listing().find(" Phases and weights stored in file " + (dir_ / "sucrose_Iter5.pha").string()), std::string::npos);
    Riflessi.phaseCurrent.fill(0);
    Riflessi.phaseWeight.fill(0.0f);
    Mappa.MapCurrent.fill(0.0f);
    FomState.TrialFom = 0;
    DsrRestart.RestartIteration = 6;
    DsrRestartFile(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), (std::vector<int32_t>{10, 200, 360}));
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(2), 0.25f);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(1, 2, 3), 7.5f);
    EXPECT_FLOAT_EQ(FomState.TrialFom, 1.25f);
    EXPECT_NE(Listing().find(" Restarting from Iteration #  6"), std::string::npos);

    // A missing file and a file of another grid: reported, nothing taken.
    struct Case {
        const char* name;
        int32_t iteration;
        std::array<int32_t, 3> grid;
    } cases[] = {{"missing", 9, {4, 4, 4}}, {"other grid", 6, {4, 4, 6}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AllocMappa(2);
        MapGrids.MapGrid = k.grid;
        AllocMappa(1);
        Riflessi.phaseCurrent.fill(1);
        DsrRestart.RestartIteration = k.iteration;
        DsrRestartFile(status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(Riflessi.phaseCurrent(1), 1);
    }
    EXPECT_NE(Listing().find("does not belong to the current map grid"), std::string::npos);
    EXPECT_NE(Listing().find("cannot be read; the run goes on without it"), std::string::npos);
}

TEST_F(DevelopmentSetup, TrialTableSizes) {
    struct Case {
        const char* name;
        int32_t mdm, direct, patterson, mode;
        int32_t ntrial, nblock, status;
        float item2;
    } cases[] = {
        {"MDM: one set", 1, 0, 0, 0, 12, 1, 0, -9999.9f},
        {"direct methods: one set per entry", 0, 1, 0, 0, 50, 3, 0, -9999.9f},
        {"Patterson", 0, 0, 1, 2, 50, 3, 0, 0.0f},
        {"no strategy", 0, 0, 0, 0, 0, 0, -1, 0.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        AllocRfacMatrix(2);
        FomInputs.MdmProcedure = k.mdm;
        TrialTableInputs.DirectMethodsSwitch = k.direct;
        TrialFilingInputs.PhasingStrategy = k.patterson;
        TrialTableInputs.TrialTableMode = k.mode;
        TrialTableInputs.VldTrialCount = 10;
        TrialTableInputs.VldFirstTrial = 3;
        TrialTableInputs.TrialEntryCount = 3;
        TrialTableInputs.LargestTrialsRequested = 50;
        int32_t status = 0;
        Init_RfacMatrix(status);
        EXPECT_EQ(status, k.status);
        if (status < 0) continue;
        EXPECT_EQ(RfacMatrix.ntrial, k.ntrial);
        EXPECT_EQ(RfacMatrix.nblock, k.nblock);
        EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(3, 1, 1), -9999.0f);
        EXPECT_FLOAT_EQ(RfacMatrix.TrialChartTable(2, 1, 1), k.item2);
    }
    EXPECT_NE(Listing().find(" error in Init_RfacMatrix"), std::string::npos);
}

TEST_F(DevelopmentSetup, TrialSetUpRunsTheAlphaPassesBinsAndReference) {
    AlphaTables.Reset();
    AlphaInputs.Reset();
    AlphaServices.Reset();
    StrategySettings.Reset();
    TrialSetupServices.Reset();
    TrialSetupInputs.Reset();
    StrategySettings.DirectMethodsSwitch = 1;
    // Without the invariants section: reported.
    int32_t status = 0;
    PreparePhasingTrials(status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("Structure invariants: not available in this build"), std::string::npos);
    // With invariants already there: two alpha passes, the bins, the reference.
    TrialSetupInputs.InvariantsDone = 1;
    AlphaInputs.AlphaRejectSwitch = 1;
    AlphaInputs.nstr = 3;
    AlphaInputs.NormAmplitude = {2, 1.5f, 1};
    std::vector<int32_t> iph{0}, start{0, 0, 0, 0};
    RelationListView view;
    view.iph = iph.data();
    view.Start = [&](int32_t, int32_t h) { return start[static_cast<std::size_t>(h - 1)]; };
    int builds = 0;
    AlphaServices.BuildRelationLists = [&](int32_t, int32_t) { ++builds; };
    AlphaServices.Relations = [&] { return view; };
    ReflectionCounts.nrefl = 3;
    ReflectionCounts.NPhasing = 3;
    Riflessi.eObs.Allocate(3, 1.0f);
    FomKernelColumns cols;
    cols.nrefl = 3;
    cols.NormAmplitude.vec() = {2, 1.5f, 1};
    cols.SinThetaLambdaSq.assign(3, 0.01f);
    FomKernelServices.ModifiedMap = [](FomKernelColumns& c, int32_t, int32_t, float) {
        for (int32_t i = 1; i <= c.nrefl; ++i) c.ModMapAmplitude(static_cast<std::size_t>(i)) = 1.0f + static_cast<float>(c.PhaseDeg(static_cast<std::size_t>(i)) % 7);
        return true;
    };
    FomKernelServices.NewWeights = [](FomKernelColumns& c, FomWeightRule) {
        c.NewWeight.fill(0.5f);
        return true;
    };
    TrialSetupServices.KernelColumns = [&] { return &cols; };
    TrialSetupInputs.FreeSeed = 0;
    FomInputs.RandomSeed = 5;
    PreparePhasingTrials(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(E2Bins.ReflectionCount, 3);
    EXPECT_EQ(FomInputs.RandomSeed, ReferenceSeed);  // "test": the fixed seed, given back by the reference
    EXPECT_EQ(FomState.NewRatRefSet, 1);
    FomKernelServices.Reset();
    AlphaServices.Reset();
    Riflessi.eObs.Release();
    AllocHistoStuff(2);
    ReflectionCounts.Reset();
}

} // namespace
} // namespace vek
