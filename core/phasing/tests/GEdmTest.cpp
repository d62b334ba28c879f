// G-EDM on the P 21 21 2 structure of the fixtures (|E| and true phases to
// 1.2 A, by decreasing |E|): the triclinic work setting and its restoring,
// the refusal of counts the steps cannot use, the step between DSR
// iterations, its cycle variant and the stand-alone procedure, and the map
// operations beside them.
#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrState.h"
#include "core/phasing/GEdm.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/FortranFormat.h"

using namespace vek;
using namespace mapstest;

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

class GEdm : public MapsTest {
protected:
    int n_ = 0;
    std::vector<int32_t> codes_;
    void SetUp() override {
        MapsTest::SetUp();
        GEdmServices.Reset();
        GEdmState.Reset();
        MapModification.Reset();
        PhaseComparisonSwitches.Reset();
    }
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        MapModification.Reset();
        MapsTest::TearDown();
    }
    // The structure with the true phases moved by up to +-amplitude
    // degrees (restricted phases snapped), unit weights.
    void Load(int amplitude, unsigned seed) {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_e_phases.txt");
        in >> n_;
        ASSERT_GT(n_, 1000);
        SetCellEdges(19.678f, 37.0229f, 4.772f);
        InterpretGroup("p 21 21 2");
        ReflectionStoreSize.nreflDim = n_;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = n_;
        ReflectionCounts.SizeClass = 2;
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> noise(-amplitude, amplitude);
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
            R.phaseCurrent(U(i)) = SnapRestrictedPhase(R.phaseCode(U(i)), R.phase2(U(i)) + noise(gen));
            R.phaseWeight(U(i)) = 1.0f;
        }
        for (int j = 0; j < 3; ++j) ReflectionCounts.HklMax[j] = hmax[j];
        MapModule.GridStep = -0.4f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        codes_.assign(R.phaseCode.data(), R.phaseCode.data() + n_);
    }
    DsrContext Context() const {
        DsrContext ctx;
        ctx.Settings.nActive = n_, ctx.Settings.nrefl = n_, ctx.Settings.nstr = 300, ctx.Settings.SizeClass = 2;
        return ctx;
    }
    // |E|-weighted mean phase error of reflections 1..n at the origin of the data.
    float Error(int n) const {
        const auto& R = Riflessi;
        double s = 0, w = 0;
        for (int i = 1; i <= n; ++i) {
            const int d = std::abs(R.phaseCurrent(U(i)) - R.phase2(U(i))) % 360;
            s += R.eObs(U(i)) * std::min(d, 360 - d), w += R.eObs(U(i));
        }
        return static_cast<float>(s / w);
    }
    void ExpectStructureSetting() const {
        EXPECT_EQ(SymmetryData.opCount, 4);
        EXPECT_EQ(SymmetryData.centro, 0);
        EXPECT_EQ(std::vector<int32_t>(Riflessi.phaseCode.data(), Riflessi.phaseCode.data() + n_), codes_);
    }
    void ExpectWeightsInRange() const {
        for (int i = 1; i <= n_; ++i) {
            const float w = Riflessi.phaseWeight(U(i));
            ASSERT_TRUE(std::isfinite(w) && w >= 0.0f && w <= 1.0f) << i << " " << w;
        }
    }
};

TEST_F(GEdm, TriclinicSettingIsUndoneOnEveryExit) {
    Load(0, 1);
    ASSERT_EQ(SymmetryData.opCount, 4);
    try {
        CentrosymmetricP1Scope p1(n_);
        EXPECT_EQ(SymmetryData.opCount, 1);
        EXPECT_EQ(SymmetryData.centro, 1);
        for (int i = 1; i <= n_; ++i) ASSERT_EQ(Riflessi.phaseCode(U(i)), 1);
        throw std::runtime_error("a step fails inside the setting");
    } catch (const std::runtime_error&) {
    }
    ExpectStructureSetting();
    SetCentrosymmetricP1(1);
    EXPECT_EQ(SymmetryData.opCount, 1);
    SetCentrosymmetricP1(2);
    EXPECT_EQ(SymmetryData.opCount, 4);
}

TEST_F(GEdm, CountsTheStepsCannotUseAreRefused) {
    Load(40, 2);
    struct Case {
        int active, strong, keep;
    };
    for (const Case& k : {Case{20, 5, 10}, Case{n_, 5, n_}, Case{n_, n_ / 2 + 1, n_}, Case{n_, 100, 0}, Case{n_, 100, n_ + 1}}) {
        SCOPED_TRACE(::testing::Message() << k.active << " " << k.strong << " " << k.keep);
        DsrContext ctx = Context();
        ctx.Settings.nActive = k.active;
        int32_t done = 0, strong = k.strong;
        EXPECT_EQ(G_EDM(ctx, done, k.keep, strong, 0, 0.5f), -1);
        EXPECT_EQ(done, 0);
        int32_t code = 0, strong2 = k.strong;
        if (k.active == n_) { EXPECT_EQ(GEdmProcedure(code, k.keep, strong2, 0, 0.5f, n_), k.strong > n_ / 2 && k.keep >= 1 && k.keep <= n_ ? 0 : -1); }
    }
    // A refused step leaves the phases as they were.
    const std::vector<int32_t> kept(Riflessi.phaseCurrent.data(), Riflessi.phaseCurrent.data() + n_);
    DsrContext ctx = Context();
    ctx.Settings.nActive = 20;
    int32_t done = 0, strong = -1;
    G_EDM(ctx, done, 10, strong, 0, 0.5f);
    EXPECT_EQ(std::vector<int32_t>(Riflessi.phaseCurrent.data(), Riflessi.phaseCurrent.data() + n_), kept);
    EXPECT_NE(Listing().find(" G-EDM: fewer than 30 reflections (20); the step is not run."), std::string::npos);
}

TEST_F(GEdm, StepBetweenIterationsImprovesNoisyPhases) {
    Load(90, 3);
    const float before = Error(n_);
    DsrContext ctx = Context();
    int32_t done = 0, strong = -1;
    ASSERT_EQ(G_EDM(ctx, done, n_, strong, 0, 0.5f), 0);
    EXPECT_EQ(done, 1);
    int expected = 0;
    while (expected < n_ && Riflessi.eObs(U(expected + 1)) >= 1.2f) ++expected;
    EXPECT_EQ(strong, expected); // the reflections before the first |E| below 1.2
    EXPECT_GE(GEdmState.strongMarked, strong / 2);
    ExpectStructureSetting();
    ExpectWeightsInRange();
    const float after = Error(n_);
    EXPECT_LT(after, before - 5.0f) << before << " -> " << after;
    EXPECT_NE(Listing().find(" largest values for QnD1(Qn)"), std::string::npos);
}

TEST_F(GEdm, CycleVariantKeepsTheGeneratedCountAndTheSetting) {
    Load(90, 4);
    ReflectionCounts.numbgen = 7;
    const float before = Error(n_);
    DsrContext ctx = Context();
    int32_t done = 0, strong = -1;
    ASSERT_EQ(G_EDM_CS(ctx, 2, done, strong, 0, 0), 0);
    EXPECT_EQ(strong, n_ / 4);
    EXPECT_EQ(GEdmState.cyclesRun, 2);
    EXPECT_EQ(ReflectionCounts.numbgen, 7);
    ExpectStructureSetting();
    ExpectWeightsInRange();
    EXPECT_LT(Error(n_), before - 5.0f);
    const std::string out = Listing();
    EXPECT_NE(out.find("         Procedura C.S. "), std::string::npos);
    EXPECT_NE(out.find("    2 GEDM  MODULE FINAL CC_MAP =-99.900 ERR "), std::string::npos);
}

// The correlation with the reference map in test mode belongs to the
// trial: its context's map correlation, on the reflections of the set;
// a trial without one reports -99.9 whatever an earlier trial had.
TEST_F(GEdm, EachTrialCorrelatesItsOwnMap) {
    for (const float given : {0.625f, -99.9f}) {
        SCOPED_TRACE(given);
        Load(90, 4);
        DsrContext ctx = Context();
        std::vector<int32_t> counts;
        if (given > -99.0f)
            ctx.Services.MapCorrelation = [&counts, given](int32_t n, float& cc) {
                counts.push_back(n);
                cc = given;
            };
        int32_t done = 0, strong = -1;
        ASSERT_EQ(G_EDM_CS(ctx, 2, done, strong, 0, 0), 0);
        EXPECT_FLOAT_EQ(GEdmState.lastCc, given);
        if (given > -99.0f) {
            ASSERT_FALSE(counts.empty());
            for (int32_t n : counts) EXPECT_EQ(n, n_);
            EXPECT_NE(Listing().find("    2 GEDM  MODULE FINAL CC_MAP =  0.625 ERR "), std::string::npos);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(GEdm, StandAloneProcedureReturnsInsteadOfEndingTheRun) {
    Load(90, 5);
    const int n = n_ - 100;
    const float before = Error(n);
    int32_t code = 0, strong = -1;
    // Stop switch 1: the caller is told to end the run; the process goes on.
    EXPECT_EQ(GEdmProcedure(code, n, strong, 1, 0.5f, n), 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(GEdmState.cyclesRun, 2);
    ExpectStructureSetting();
    ExpectWeightsInRange();
    for (int i = n + 1; i <= n_; ++i) ASSERT_EQ(Riflessi.phaseCurrent(U(i)), 0);
    EXPECT_LT(Error(n), before - 5.0f);
    EXPECT_EQ(MapModification.MapModificationType, 3);
    EXPECT_FLOAT_EQ(MapModification.PercMap, 0.25f);
    EXPECT_FLOAT_EQ(MapModification.PercMap_Neg, 0.01f);
    // Outside test mode the first line shows asterisks, the last -99.900.
    const std::string out = Listing();
    EXPECT_NE(out.find(" Mappa Fourier #  1 CC_MAP=****** "), std::string::npos);
    EXPECT_NE(out.find("    2 GEDM  MODULE FINAL CC_MAP =-99.900 ERR  0.00 ( 0.00)"), std::string::npos);
}

// The small-structure iteration runs G-EDM after its EDM iterations (mode
// 2) or between its cycles (mode 1) instead of reporting it missing.
TEST_F(GEdm, SmallStructureIterationRunsBothModes) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Load(60, 6);
        DsrContext ctx = Context();
        ctx.Settings.SizeClass = 3, ctx.Settings.GEdmMode = mode;
        ctx.Settings.nStartSet = n_, ctx.Settings.nToPhase = n_ / 2;
        ctx.Cycle.nStages = 1, ctx.Cycle.nCyclesTotal = 2, ctx.Cycle.nIterations = 2;
        float cc = 0;
        int32_t status = 0;
        DSR_SM(ctx, cc, status);
        EXPECT_EQ(status, 0);
        ExpectStructureSetting();
        ExpectWeightsInRange();
        const std::string out = Listing();
        EXPECT_EQ(out.find("not available"), std::string::npos);
        EXPECT_NE(out.find(" largest values for QnD1(Qn)"), std::string::npos);
        if (mode == 1) { EXPECT_NE(out.find("         Procedura C.S. "), std::string::npos); }
        AllocRiflessi(2);
        MapsTest::TearDown();
        MapsTest::SetUp();
    }
}

// Difference EDM: the heavy atoms the table expects, and the settings it
// changes put back when the peak search finds nothing (all weights 0 give
// a flat map).
TEST_F(GEdm, DifferenceEdmExpectedAtomsAndItsSettingsOnEveryExit) {
    struct Case {
        bool cycle;
        int run, heavySwitch, lastZ;
        float expected;
    };
    for (const Case& k : {Case{false, 3, 0, 6, 12.0f}, Case{false, 0, 0, 8, 0.0f}, Case{true, 0, 0, 8, 4.0f},
                          Case{false, 0, 1, 26, 2.0f}, Case{false, 0, 0, 26, 4.0f}}) {
        SCOPED_TRACE(::testing::Message() << k.cycle << " " << k.run << " " << k.lastZ);
        Load(0, 7);
        // Four operators: 8 atoms of the last species and 8 of the one before
        // per cell (nitrogen beside oxygen, sulphur beside iron).
        auto& cd = CrystalData;
        cd.nSpecies = 3;
        cd.speciesZ(1) = 6, cd.speciesInCell(1) = 100;
        cd.speciesZ(2) = k.lastZ < 10 ? 7 : 16, cd.speciesInCell(2) = 8;
        cd.speciesZ(3) = k.lastZ, cd.speciesInCell(3) = 8;
        for (int i = 1; i <= n_; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
        DensityInputs.OutputLevel = 0;
        ReflectionCounts.PhasesPresent = 1;
        DsrContext ctx = Context();
        ctx.Settings.ExpectedAtoms = 40;
        ctx.Settings.HeavyAtomCount = k.heavySwitch;
        ctx.DsrIteration = k.run;
        ctx.Cycle.CycleIndex = 1, ctx.Cycle.StageIndex = 1;
        DifferenceEdmState.Reset();
        int32_t peak = 0, sf = -7, calls = 0;
        if (k.cycle) DifferenceEdm_Cycle(ctx, 200, calls, 2, sf, peak);
        else DifferenceEdm(ctx, 200, peak, 2, sf);
        EXPECT_FLOAT_EQ(DifferenceEdmState.expectedAtoms[1], k.expected);
        EXPECT_LT(peak, 0);
        EXPECT_EQ(DifferenceEdmState.ranEdm, 0);
        EXPECT_EQ(DensityInputs.OutputLevel, 0);
        EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
        EXPECT_NE(Listing().find(" *** ERROR: No Peaks Found ***"), std::string::npos);
        if (k.cycle) { EXPECT_EQ(calls, 1); }
        AllocRiflessi(2);
        MapsTest::TearDown();
        MapsTest::SetUp();
    }
    // Beyond the fifth run nothing happens (the cycle variant only counts the call).
    Load(0, 8);
    DsrContext ctx = Context();
    ctx.DsrIteration = 6;
    const std::vector<int32_t> phases = Riflessi.phaseCurrent.vec();
    int32_t peak = 0, sf = 0, calls = 4;
    DifferenceEdm_Cycle(ctx, 200, calls, 1, sf, peak);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), phases);
    EXPECT_EQ(Listing().find("prova"), std::string::npos);
}

// A whole Difference EDM step: peaks, their structure factors, the EDM
// cycles; the free sets are the same at every call, the settings come back.
TEST_F(GEdm, DifferenceEdmRunsTheEdmCyclesWithFixedFreeSets) {
    Load(30, 9);
    auto& cd = CrystalData;
    cd.nSpecies = 2;
    cd.speciesZ(1) = 6, cd.speciesInCell(1) = 100;
    cd.speciesZ(2) = 16, cd.speciesInCell(2) = 16;
    DensityInputs.OutputLevel = 0;
    ReflectionCounts.PhasesPresent = 1;
    DsrContext ctx = Context();
    ctx.Settings.ExpectedAtoms = 30;
    int32_t peak = 0, sf = 0, calls = 0;
    DifferenceEdmState.Reset();
    DifferenceEdm_Cycle(ctx, 400, calls, 1, sf, peak);
    EXPECT_EQ(peak, 0);
    EXPECT_EQ(DifferenceEdmState.ranEdm, 1);
    EXPECT_EQ(DifferenceEdmState.edmKind, 20);
    EXPECT_FLOAT_EQ(DifferenceEdmState.meanWeightBefore, 1.0f);
    EXPECT_EQ(DensityInputs.OutputLevel, 0);
    EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
    EXPECT_EQ(EdmControl.MacrocycleCycles[1], 20);
    ExpectWeightsInRange();
    std::vector<float> sets(Riflessi.freeFlag.data(), Riflessi.freeFlag.data() + n_);
    for (float f : sets) ASSERT_TRUE(f >= 1.0f && f <= 20.0f && f == std::trunc(f)) << f;
    const std::string out = Listing();
    for (const char* text : {" prova", " Difference EDM", " Res=", " PESO "})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    // A second call (its set-ups are done) draws the same free sets.
    for (int i = 1; i <= n_; ++i) Riflessi.phaseWeight(U(i)) = 1.0f, Riflessi.freeFlag(U(i)) = 0;
    DifferenceEdm_Cycle(ctx, 400, calls, 1, sf, peak);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(std::vector<float>(Riflessi.freeFlag.data(), Riflessi.freeFlag.data() + n_), sets);
}

TEST_F(GEdm, MapTranslationAndPower) {
    SetCellEdges(10, 10, 10);
    InterpretGroup("p 1");
    MapGrids.MapGrid = {4, 5, 6};
    AllocMappa(2);
    AllocMappa(1);
    float* m = Mappa.MapCurrent.data();
    for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q) m[q] = 0;
    m[0] = 8.0f;                      // (0, 0, 0)
    m[(1 * 5 + 2) * 4 + 3] = -2.0f;   // (3, 2, 1)
    TranslateMap({0.26f, -0.2f, 0.5f}); // one step along x, -1 along y, 3 along z
    EXPECT_EQ(m[(3 * 5 + 4) * 4 + 1], 8.0f);
    EXPECT_EQ(m[(4 * 5 + 1) * 4 + 0], -2.0f);
    PowerPositiveMap(1.0f / 3.0f);
    EXPECT_NEAR(m[(3 * 5 + 4) * 4 + 1], 2.0f, 1e-5f);
    EXPECT_EQ(m[(4 * 5 + 1) * 4 + 0], 0.0f);
}

} // namespace

namespace {

// A 10 Å cubic cell of the group on a 40-point grid with Gaussian blobs of
// the given heights at the given fractional positions.
void BlobMap(const char* group, const std::vector<std::pair<Vec3f, float>>& blobs) {
    SetCellEdges(10, 10, 10);
    InterpretGroup(group);
    MapGrids.MapGrid = {40, 40, 40};
    AllocMappa(2);
    AllocMappa(1);
    float* m = Mappa.MapCurrent.data();
    for (int k = 0; k < 40; ++k)
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i) {
                float v = 0;
                for (const auto& [p, h] : blobs) {
                    float d2 = 0;
                    const float x[3] = {i / 40.0f, j / 40.0f, k / 40.0f};
                    for (int a = 0; a < 3; ++a) {
                        float e = x[a] - p(a + 1);
                        e -= std::round(e);
                        d2 += 100.0f * e * e;
                    }
                    v += h * std::exp(-d2 / 0.5f);
                }
                m[(k * 40 + j) * 40 + i] = v;
            }
}

float MapAt(const Vec3f& p) {
    const auto w = [](float x) { return static_cast<std::size_t>(std::lround(x * 40.0f)) % 40; };
    return Mappa.MapCurrent.data()[(w(p(3)) * 40 + w(p(2))) * 40 + w(p(1))];
}

class MapPeakZeroing : public GEdm {
protected:
    void SetUp() override {
        GEdm::SetUp();
        AllocPeakTable(200);
    }
    void TearDown() override {
        ReleasePeakTable();
        GEdm::TearDown();
    }
};

// The first peak in a general position is cleared with its images (the
// highest, at x = 0.5, is passed over; a coordinate of 0.51 counts as
// general), the others stay; the origin zeroing clears the origin only;
// a map without peaks is left alone with status -2.
TEST_F(MapPeakZeroing, GeneralPeakAndOrigin) {
    const Vec3f special(0.5f, 0.2f, 0.3f), general(0.225f, 0.6f, 0.375f), near(0.51f, 0.8f, 0.8f);
    struct Case {
        const char* group;
        std::vector<std::pair<Vec3f, float>> blobs;
        int32_t pick;
        Vec3f cleared;
    } cases[] = {
        {"p 1", {{special, 10}, {general, 8}, {Vec3f(0, 0, 0), 6}}, 2, general},
        {"p 1", {{special, 10}, {near, 9}, {general, 8}}, 2, near},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        BlobMap(c.group, c.blobs);
        int32_t status = 1;
        ZeroGeneralPeak(status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(Listing().find("  ***  PERFORMING MAP CORRECTION ...  ***" + FormatI(c.pick, 5)), std::string::npos) << Listing();
        EXPECT_EQ(MapAt(c.cleared), 0.0f);
        EXPECT_GT(MapAt(special), 9.0f);
    }
    // P -1: the inverted image of the general peak goes with it.
    const Vec3f inverted(1 - general(1), 1 - general(2), 1 - general(3));
    BlobMap("p -1", {{special, 10}, {general, 8}, {inverted, 8}});
    int32_t status = 1;
    ZeroGeneralPeak(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(MapAt(general), 0.0f);
    EXPECT_EQ(MapAt(inverted), 0.0f);
    EXPECT_GT(MapAt(special), 9.0f);
    EXPECT_EQ(SymmetryData.centro, 1);
    // The origin zeroing.
    BlobMap("p 1", {{Vec3f(0, 0, 0), 6}, {general, 8}});
    AzzeraPicco(status);
    EXPECT_EQ(MapAt(Vec3f(0, 0, 0)), 0.0f);
    EXPECT_GT(MapAt(general), 7.0f);
    // No peak.
    BlobMap("p 1", {});
    ZeroGeneralPeak(status);
    EXPECT_EQ(status, -2);
    int32_t flag = 7;
    ClearFlag(flag);
    EXPECT_EQ(flag, 0);
}

} // namespace
