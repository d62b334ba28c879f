// The Expand cycle of the DSR iterations on a real data set: the last
// reflections of the store stand as generated ones without amplitude,
// weight or phase, and a DSR_NEW run extrapolates them from the map of the
// measured ones.
#include <gtest/gtest.h>

#include "core/maps/tests/MapsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExpandProcedure.h"
#include "core/density/SigmaACycles.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrNew.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/ImproveDsr.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/Listing.h"

using namespace vek;
using namespace mapstest;

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

class DsrExpand : public MapsTest {
protected:
    int n_ = 0, nobs_ = 0;
    static constexpr int kGenerated = 150;
    void SetUp() override {
        MapsTest::SetUp();
        MapModification.Reset();
        ExpandState.Reset();
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_e_phases.txt");
        in >> n_;
        ASSERT_GT(n_, 1000);
        SetCellEdges(19.678f, 37.0229f, 4.772f);
        InterpretGroup("p 21 21 2");
        ReflectionStoreSize.nreflDim = n_;
        AllocRiflessi(1);
        nobs_ = n_ - kGenerated;
        ReflectionCounts.nrefl = 7;  // put back after each cycle
        ReflectionCounts.numbgen = 3;
        ReflectionCounts.SizeClass = 2;
        auto& R = Riflessi;
        int hmax[3] = {0, 0, 0};
        for (int i = 1; i <= n_; ++i) {
            int h[3], phase;
            float e, s2;
            in >> h[0] >> h[1] >> h[2] >> e >> phase >> s2;
            for (int j = 0; j < 3; ++j) R.hkl(U(j + 1), U(i)) = h[j], hmax[j] = std::max(hmax[j], std::abs(h[j]));
            R.eObs(U(i)) = e, R.fObs(U(i)) = e, R.sinTheta2(U(i)) = s2, R.epsilon(U(i)) = 1;
            R.phase2(U(i)) = phase == 0 ? 360 : phase;
            R.phaseCode(U(i)) = h[0] == 0 || h[1] == 0 || h[2] == 0 ? (phase % 180 == 0 ? 13 : 7) : 1;
            R.phaseCurrent(U(i)) = R.phase2(U(i));
            R.phaseWeight(U(i)) = 1.0f;
            if (i > nobs_) R.eObs(U(i)) = 1.0f, R.phaseWeight(U(i)) = 0.0f, R.phaseCurrent(U(i)) = (R.phase2(U(i)) + 89) % 360 + 1;
        }
        for (int j = 0; j < 3; ++j) ReflectionCounts.HklMax[j] = hmax[j];
        MapModule.GridStep = -0.4f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        FomState = FomStateBlock{};
    }
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        MapModification.Reset();
        ExpandState.Reset();
        FomState = FomStateBlock{};
        PhaseErrorResult.Reset();
        SigmaAServices.SigmaACycles = nullptr;
        MapsTest::TearDown();
    }
    DsrContext Context() const {
        DsrContext ctx;
        auto& S = ctx.Settings;
        S.nrefl = nobs_, S.nstr = nobs_, S.nActive = nobs_, S.numbgen = kGenerated, S.SizeClass = 2;
        S.ResolutionLimit = S.EffectiveResolution = 1.0f;
        S.ExtrapolationStartRun = 1;
        ctx.DsrIteration = 2;
        ctx.LoopIterations = 1, ctx.LoopTotalCycles = 1;
        // The EDM steps leave the phases as they are.
        ctx.Services.MapPoweringStep = [](int32_t, float, float&, int32_t&, int32_t&) {};
        return ctx;
    }
    // Mean phase error (degrees) of the generated reflections, restricted
    // phases taken modulo 180.
    float GeneratedError() const {
        const auto& R = Riflessi;
        double s = 0;
        for (int i = nobs_ + 1; i <= n_; ++i) {
            int d = std::abs(R.phaseCurrent(U(i)) - R.phase2(U(i))) % 360;
            d = std::min(d, 360 - d);
            if (R.phaseCode(U(i)) > 1) d = std::min(d, 180 - d);
            s += d;
        }
        return static_cast<float>(s / kGenerated);
    }
};

// A DSR_NEW run with generated reflections ends normally: the generated
// reflections carry the calculated amplitude (complete data), weights in
// 0..1 and phases far better than the ones 90 degrees off they started with; the
// counts of the store are put back.
TEST_F(DsrExpand, DsrNewExtrapolatesTheGeneratedReflections) {
    const float before = GeneratedError();
    EXPECT_NEAR(before, 90.0f, 0.5f);
    DsrContext ctx = Context();
    float cc = 0;
    int32_t stop = 0, status = 0;
    DSR_NEW(ctx, cc, stop, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ExpandState.expandDone, 1);
    EXPECT_EQ(ReflectionCounts.nrefl, 7);
    EXPECT_EQ(ReflectionCounts.numbgen, 3);
    const auto& R = Riflessi;
    int weighted = 0;
    for (int i = nobs_ + 1; i <= n_; ++i) {
        EXPECT_FLOAT_EQ(R.eObs(U(i)), ctx.Ecalc(U(i))) << i;
        EXPECT_GE(R.phaseWeight(U(i)), 0.0f) << i;
        EXPECT_LE(R.phaseWeight(U(i)), 1.0f) << i;
        if (R.phaseWeight(U(i)) > 0) ++weighted;
    }
    EXPECT_GT(weighted, kGenerated / 2);
    EXPECT_TRUE(std::isfinite(ctx.ExpandScale));
    const float after = GeneratedError();
    EXPECT_LT(after, 35.0f) << "before " << before;
}

// A store that cannot hold the measured and generated counts is reported
// and changes nothing; IMPROVE_DSR ends with the status.
TEST_F(DsrExpand, StoreTooSmallIsReported) {
    DsrContext ctx = Context();
    ctx.Settings.numbgen = kGenerated + 1;
    ctx.Settings.nActive = 10;
    ctx.LoopIterations = 2, ctx.LoopTotalCycles = 4;
    const float w = Riflessi.phaseWeight(U(n_));
    float cc = 0;
    int32_t stop = 0, status = 0;
    IMPROVE_DSR(ctx, cc, stop, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ExpandState.expandDone, 0);
    EXPECT_EQ(Riflessi.phaseWeight(U(n_)), w);
    EXPECT_NE(Listing().find("Expand2006: the reflection store holds"), std::string::npos);
    EXPECT_EQ(ctx.LoopIterations, 2);
    EXPECT_EQ(ctx.LoopTotalCycles, 4);
    EXPECT_EQ(ctx.Settings.nActive, 10);
}

// The weights of the generated reflections after a map inversion: between
// 0 and 1, growing with the calculated amplitude, lower for a restricted
// phase than for a free one of the same amplitude; the counts of the store
// put back; a store too small for the counts is reported and changes no
// weight.
TEST_F(DsrExpand, WeightsOfTheGeneratedReflections) {
    DsrContext ctx = Context();
    ctx.FitColumns();
    SigmaALine.MeanSigmaA = 0.6f;
    auto& R = Riflessi;
    for (int i = 1; i <= n_; ++i) ctx.Ecalc(U(i)) = 0.5f + 2.0f * static_cast<float>(i % 7) / 6.0f;
    ASSERT_TRUE(DsrWeightGenerated(ctx, 1.0f));
    EXPECT_EQ(ReflectionCounts.nrefl, 7);
    EXPECT_EQ(ReflectionCounts.numbgen, 3);
    for (int i = nobs_ + 1; i <= n_; ++i) {
        EXPECT_GT(R.phaseWeight(U(i)), 0.0f) << i;
        EXPECT_LT(R.phaseWeight(U(i)), 1.0f) << i;
        for (int j = nobs_ + 1; j <= n_; ++j) {
            if (R.phaseCode(U(i)) != R.phaseCode(U(j))) continue;
            if (ctx.Ecalc(U(i)) > ctx.Ecalc(U(j)) + 1e-4f) {
                EXPECT_GT(R.phaseWeight(U(i)), R.phaseWeight(U(j))) << i << " " << j;
            }
        }
    }
    int compared = 0;
    for (int i = nobs_ + 1; i <= n_; ++i)
        for (int j = nobs_ + 1; j <= n_; ++j)
            if (R.phaseCode(U(i)) == 1 && R.phaseCode(U(j)) > 1 && std::fabs(ctx.Ecalc(U(i)) - ctx.Ecalc(U(j))) < 1e-5f) {
                EXPECT_GT(R.phaseWeight(U(i)), R.phaseWeight(U(j)));
                ++compared;
            }
    EXPECT_GT(compared, 0);
    EXPECT_GT(ctx.ExpandScale, 0.0f);
    const float w = R.phaseWeight(U(n_));
    ctx.Settings.numbgen = kGenerated + 1;
    EXPECT_FALSE(DsrWeightGenerated(ctx, 1.0f));
    EXPECT_EQ(R.phaseWeight(U(n_)), w);
    EXPECT_NE(Listing().find("CHOPE: the reflection store holds"), std::string::npos);
    SigmaALine.Reset();
}

// The EDM steps of IMPROVE_DSR in a test run report the phase-error
// distribution of the measured reflections by weight after each
// inversion.
TEST_F(DsrExpand, ImproveDsrStepsReportTheDistribution) {
    DsrContext ctx = Context();
    ctx.Settings.numbgen = 0;
    ctx.Settings.TestMode = 1;
    ctx.Services.MapPoweringStep = nullptr;
    ReflectionCounts.PhasesPresent = 1;
    ReflectionCounts.nrefl = nobs_;
    // Stand-in sigmaA weights from 0.3 to 0.9 (the shells are not set up here).
    SigmaAServices.SigmaACycles = [](int32_t, int32_t) {
        for (int32_t i = 1; i <= ReflectionCounts.nrefl; ++i)
            Riflessi.phaseWeight(U(i)) = 0.3f + 0.6f * static_cast<float>(i % 10) / 9.0f;
    };
    float cc = 0;
    int32_t stop = 0, status = 0;
    IMPROVE_DSR(ctx, cc, stop, status);
    const std::string out = Listing();
    ASSERT_EQ(status, 0) << out.substr(0, 3000);
    EXPECT_NE(out.find("EDM - OBSER"), std::string::npos) << out.substr(0, 3000);
    EXPECT_EQ(out.find("EDM - EXPAN"), std::string::npos);
}

} // namespace
