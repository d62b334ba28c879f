// The direct-space refinement of a trial on real data: sucrose (P 1 21 1,
// size class 2) after its data section, the strong reflections phased by
// python3-cctbx's structure factors of the published model with random
// errors of 60 degrees on average; the refinement must bring the phases
// closer to the model's and raise the map figure of merit.
#include "RunTestSupport.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <tuple>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/DsrExtraCycle.h"
#include "core/phasing/DsrProt.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PostDsr.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Timers.h"

namespace vek::testing {
namespace {

class DsrRun : public InstalledDataRun {
protected:
    // The sucrose data section run and the store reloaded as the
    // development reloads it, with the grid and maps of a development.
    void LoadSucrose() {
        CopySucroseFile("sucrose.hkl");
        fixtures_ = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures_ / "sucrose.res", dir_ / "sucrose.res");
        WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                                 "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n%end\n");
        ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
        int32_t loaded = 0;
        AllocRiflessi(2);
        RestoreReflectionCounts();
        AllocRiflessi(1);
        LoadReflectionArrays(loaded, 3);
        ASSERT_GE(loaded, 0);
        ASSERT_GT(ReflectionCounts.nrefl, 1000);
        ASSERT_GE(static_cast<int32_t>(Riflessi.eObs.size()), ReflectionCounts.nrefl);
        ASSERT_EQ(ReflectionCounts.PhasesPresent, 1);
        DevelopSetUp();
    }
    // A context for one EDM step of a macromolecular iteration (size class
    // 5, seven iterations with the fourth in the middle) at the given
    // iteration; the store's phases the reference ones, every weight 1.
    void EdmStepContext(DsrContext& ctx, int32_t iteration) {
        DsrContextFromRun(ctx);
        ctx.Settings.SizeClass = 5;
        ctx.Cycle.nIterations = 7;
        ctx.Cycle.MidIteration = 4;
        ctx.Cycle.IterationIndex = iteration;
        ctx.PercMap = 0.05f;
        ctx.MapType = 1;
        for (int32_t i = 1; i <= ReflectionCounts.nrefl; ++i) {
            Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = Riflessi.phase2(static_cast<std::size_t>(i));
            Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
        }
    }
    fs::path fixtures_;
};

// Mean phase error of phases(1..n) against the reference phases of the
// store, every reflection counted once (weights 1), over the permitted
// origins and both hands.
float ErrorOfPhases(int32_t n) {
    std::vector<float> ones(Riflessi.phaseWeight.size(), 0.0f);
    std::fill(ones.begin(), ones.begin() + n, 1.0f);
    PhaseErrorVsReference(0, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                          Riflessi.phase2.data(), n, 0, ones.data(), 0);
    return PhaseErrorResult.MeanPhaseError;
}

TEST_F(DsrRun, SucrosePhasesWithSixtyDegreeErrorsAreRefined) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const fs::path& fixtures = fixtures_;
    const int32_t nrefl = ReflectionCounts.nrefl;
    // The reference phases of the model by cctbx, at the index the store
    // keeps each reflection under.
    std::map<std::tuple<int, int, int>, float> cctbx;
    {
        std::ifstream in(fixtures / "sucrose_phases.txt");
        int h, k, l;
        float phi;
        while (in >> h >> k >> l >> phi) cctbx[{h, k, l}] = phi;
    }
    std::mt19937 gen(20261217);
    std::uniform_real_distribution<float> error(-120.0f, 120.0f);
    for (int32_t i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto it = cctbx.find({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
        ASSERT_NE(it, cctbx.end()) << i;
        const int32_t ref = static_cast<int32_t>(std::lround(it->second)) % 360;
        Riflessi.phase2(ii) = ref == 0 ? 360 : ref;
        int32_t p = static_cast<int32_t>(std::lround(it->second + error(gen))) % 360;
        if (p <= 0) p += 360;
        Riflessi.phaseCurrent(ii) = p;
        Riflessi.phaseWeight(ii) = 0.0f;
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    const int32_t nstr = ctx.Settings.nstr;
    ASSERT_GT(nstr, 100);
    for (int32_t i = 1; i <= nstr; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
    for (int32_t i = nstr + 1; i <= nrefl; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
    const float before = ErrorOfPhases(nstr);
    EXPECT_NEAR(before, 60.0f, 6.0f);
    float corr = 0;
    ASSERT_TRUE(DsrKernelCorrelation(corr));
    const float fomBefore = corr / FomState.Old(1);

    int32_t status = 0, err = 0;
    float cc = 0;
    Improve_DSR(ctx, status, cc, err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(status, 0);
    const float after = ErrorOfPhases(nstr);
    EXPECT_LE(after, before - 15.0f) << before << " -> " << after;
    EXPECT_TRUE(std::isfinite(ctx.FFom));
    EXPECT_GT(ctx.FFom, fomBefore);
    for (int32_t i = 1; i <= nrefl; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
    // The phases of the whole extended set are close to the model's too.
    EXPECT_LE(ErrorOfPhases(nrefl), 40.0f);
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_EQ(out.find("nan"), std::string::npos);
}

// The heavy-atom step of the macromolecular iterations on sucrose: the
// peaks of the map of the strong reflections (60 degrees of error) as a
// model give phases much closer to the model's.
TEST_F(DsrRun, HeavyAtomStepFromThePeaksOfTheMap) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    std::map<std::tuple<int, int, int>, float> cctbx;
    {
        std::ifstream in(fixtures_ / "sucrose_phases.txt");
        int h, k, l;
        float phi;
        while (in >> h >> k >> l >> phi) cctbx[{h, k, l}] = phi;
    }
    const int32_t nrefl = ReflectionCounts.nrefl;
    std::mt19937 gen(20261218);
    std::uniform_real_distribution<float> error(-120.0f, 120.0f);
    for (int32_t i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto it = cctbx.find({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
        ASSERT_NE(it, cctbx.end()) << i;
        const int32_t ref = static_cast<int32_t>(std::lround(it->second)) % 360;
        Riflessi.phase2(ii) = ref == 0 ? 360 : ref;
        int32_t p = static_cast<int32_t>(std::lround(it->second + error(gen))) % 360;
        if (p <= 0) p += 360;
        Riflessi.phaseCurrent(ii) = p;
        Riflessi.phaseWeight(ii) = 1.0f;
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.HeavyAtomCount = 23;
    ctx.Settings.HeavySpecies = 1;
    const int32_t nstr = ctx.Settings.nstr;
    const float before = ErrorOfPhases(nstr);
    int32_t status = 0, err = 0;
    DsrHeavyAtomStep(ctx, nstr, status, err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(status, 0);
    const float after = ErrorOfPhases(nstr);
    EXPECT_LE(after, before - 15.0f) << before << " -> " << after;
    // Reflections beyond the count take no part.
    EXPECT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(nstr + 1)), 0.0f);
    for (int32_t i = 1; i <= nstr; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
}

// The Patterson-VLD pass of the macromolecular iterations on sucrose: the
// DEDM split of the map of the strong reflections (60 degrees of error)
// and the recombination bring their phases closer to the model's.
TEST_F(DsrRun, PattersonVldPass) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    std::map<std::tuple<int, int, int>, float> cctbx;
    {
        std::ifstream in(fixtures_ / "sucrose_phases.txt");
        int h, k, l;
        float phi;
        while (in >> h >> k >> l >> phi) cctbx[{h, k, l}] = phi;
    }
    const int32_t nrefl = ReflectionCounts.nrefl;
    std::mt19937 gen(20261219);
    std::uniform_real_distribution<float> error(-120.0f, 120.0f);
    for (int32_t i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto it = cctbx.find({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
        ASSERT_NE(it, cctbx.end()) << i;
        const int32_t ref = static_cast<int32_t>(std::lround(it->second)) % 360;
        Riflessi.phase2(ii) = ref == 0 ? 360 : ref;
        int32_t p = static_cast<int32_t>(std::lround(it->second + error(gen))) % 360;
        if (p <= 0) p += 360;
        Riflessi.phaseCurrent(ii) = p;
        Riflessi.phaseWeight(ii) = 1.0f;
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    const int32_t nstr = ctx.Settings.nstr;
    for (int32_t i = nstr + 1; i <= nrefl; ++i) {
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.0f;
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
    }
    const float before = ErrorOfPhases(nstr);
    bool first = true;
    int32_t err = 0;
    DsrPattersonVld(ctx, first, err);
    ASSERT_EQ(err, 0);
    EXPECT_FALSE(first);
    const float after = ErrorOfPhases(nstr);
    EXPECT_LE(after, before - 8.0f) << before << " -> " << after;
    for (int32_t i = 1; i <= nrefl; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
}

// MAD data: one stage of EDM cycles with the plain weights brings the
// phases of the strong reflections closer to the model's; with a second
// stage the substructure refinement between them is not available and the
// refinement ends there with err -1.
TEST_F(DsrRun, MadIterationWithoutSubstructureRefinement) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> error(-100.0f, 100.0f);
    for (int32_t stages : {1, 2}) {
        SCOPED_TRACE(stages);
        DsrContext ctx;
        DsrContextFromRun(ctx);
        ctx.Settings.MadFlag = 1;
        ctx.Settings.nIterazioni = 1;
        ctx.Cycle.nStages = stages;
        ctx.Cycle.nCyclesTotal = 3 * stages;
        const int32_t nstr = ctx.Settings.nstr;
        for (int32_t i = 1; i <= nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            int32_t p = static_cast<int32_t>(std::lround(static_cast<float>(Riflessi.phase2(ii)) + error(gen))) % 360;
            Riflessi.phaseCurrent(ii) = i <= nstr ? (p <= 0 ? p + 360 : p) : 0;
            Riflessi.phaseWeight(ii) = i <= nstr ? 1.0f : 0.0f;
        }
        const float before = ErrorOfPhases(nstr);
        int32_t status = 0, err = 0;
        float cc = 0;
        Improve_DSR(ctx, status, cc, err);
        EXPECT_EQ(err, stages == 1 ? 0 : -1);
        if (stages == 1) {
            EXPECT_LT(ErrorOfPhases(nstr), before - 15.0f) << before;
        }
    }
}

// The macromolecular iterations (DSR_HIGH, and DSR_LOW for data taken as
// low resolution) on the sucrose store held as size class 4, from the
// strong reflections with 60 degrees of error: the adaptive power of the
// sigmaA weights follows the mean weight of the previous weighting from
// 2.0, whatever an earlier run left, so the weights do not fall to zero
// over the cycles and the phases stay close to the model's.
TEST_F(DsrRun, MacromolecularIterationsKeepTheirWeights) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    std::map<std::tuple<int, int, int>, float> cctbx;
    {
        std::ifstream in(fixtures_ / "sucrose_phases.txt");
        int h, k, l;
        float phi;
        while (in >> h >> k >> l >> phi) cctbx[{h, k, l}] = phi;
    }
    const int32_t nrefl = ReflectionCounts.nrefl;
    for (int32_t low : {0, 1}) {
        SCOPED_TRACE(low);
        std::mt19937 gen(20261220);
        std::uniform_real_distribution<float> error(-120.0f, 120.0f);
        for (int32_t i = 1; i <= nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const auto it = cctbx.find({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
            ASSERT_NE(it, cctbx.end()) << i;
            const int32_t ref = static_cast<int32_t>(std::lround(it->second)) % 360;
            Riflessi.phase2(ii) = ref == 0 ? 360 : ref;
            int32_t p = static_cast<int32_t>(std::lround(it->second + error(gen))) % 360;
            if (p <= 0) p += 360;
            Riflessi.phaseCurrent(ii) = p;
            Riflessi.phaseWeight(ii) = 0.0f;
        }
        DsrContext ctx;
        DsrContextFromRun(ctx);
        ctx.Settings.SizeClass = 4;
        ctx.Settings.LowResolution = low;
        ctx.Settings.nIterazioni = 2;
        const int32_t nstr = ctx.Settings.nstr;
        for (int32_t i = 1; i <= nstr; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
        for (int32_t i = nstr + 1; i <= nrefl; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
        const float before = ErrorOfPhases(nstr);
        float corr = 0;
        ASSERT_TRUE(DsrKernelCorrelation(corr));
        const float fomBefore = corr / FomState.Old(1);
        // What an earlier run may leave: a power far down.
        SigmaAControl.Power = -3.0f;
        // The mean weight of the strong reflections after every weighting.
        float lowest = 1.0f;
        int weightings = 0;
        ctx.Services.ReferenceMapCorrelation = [&] {
            double w = 0;
            for (int32_t i = 1; i <= nstr; ++i) w += Riflessi.phaseWeight(static_cast<std::size_t>(i));
            lowest = std::min(lowest, static_cast<float>(w / nstr));
            ++weightings;
            return -99.9f;
        };
        int32_t status = 0, err = 0;
        float cc = 0;
        Improve_DSR(ctx, status, cc, err);
        ASSERT_EQ(err, 0);
        ASSERT_EQ(status, 0);
        EXPECT_GT(weightings, 10);
        EXPECT_GT(lowest, 0.05f);
        EXPECT_GT(SigmaAControl.Power, 0.0f);
        EXPECT_LT(SigmaAControl.Power, 4.0f);
        const float after = ErrorOfPhases(nstr);
        EXPECT_LE(after, before - 15.0f) << before << " -> " << after;
        EXPECT_LE(after, 20.0f);
        EXPECT_TRUE(std::isfinite(ctx.FFom));
        EXPECT_GT(ctx.FFom, fomBefore);
        for (int32_t i = 1; i <= nrefl; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
    }
    SigmaAInputs.Reset();
    SigmaAControl.Reset();
}

// One EDM step of the larger structures on the sucrose store: the map is
// powered only at the middle iteration of a cycle and never in the
// post-refinement; the new phases and moduli come from the inversion and
// the weights from the sigmaA engine (a stand-in that gives every
// reflection 0.5).
TEST_F(DsrRun, EdmStepPowersOnlyTheMiddleIteration) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    SigmaAServices.SigmaACycles = [](int32_t, int32_t) { Riflessi.phaseWeight.fill(0.5f); };
    struct Case {
        int32_t iteration, postDsr;
        float power;
    } cases[] = {{4, 0, 1.5f}, {3, 0, 1.0f}, {4, 1, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iteration * 10 + c.postDsr);
        DsrContext ctx;
        EdmStepContext(ctx, c.iteration);
        ctx.Settings.PostDsrMode = c.postDsr;
        int32_t status = 0, err = 0;
        float cc = 0;
        InvertMap_High(ctx, nrefl, 2.0f, cc, status, err);
        ASSERT_EQ(err, 0);
        EXPECT_FLOAT_EQ(ctx.MapPower, c.power);
        EXPECT_EQ(ctx.Cycle.cicloEDM, 1);
        int32_t moduli = 0;
        for (int32_t i = 1; i <= nrefl; ++i) moduli += ctx.Ecalc(static_cast<std::size_t>(i)) > 0 ? 1 : 0;
        EXPECT_GT(moduli, 9 * nrefl / 10);
        EXPECT_FLOAT_EQ(ctx.MeanWeight, 0.5f);
        // The inversion of the model's own map keeps its phases.
        std::vector<float> ones(Riflessi.phaseWeight.size(), 1.0f);
        PhaseErrorVsReference(0, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                              Riflessi.phase2.data(), ReflectionCounts.NPhasing, 0, ones.data(), 0);
        EXPECT_LT(PhaseErrorResult.MeanPhaseError, 20.0f);
    }
    // With an envelope the mask is applied and the share of the map kept
    // grows: by 2 for complete data, by 1.5 for data 90 % complete or less,
    // never beyond a half; without the mask the step is not available.
    struct Envelope {
        float completeness, percMap, after;
    } envelopes[] = {{1.0f, 0.05f, 0.1f}, {0.9f, 0.05f, 0.075f}, {1.0f, 0.3f, 0.5f}};
    for (const auto& e : envelopes) {
        SCOPED_TRACE(e.percMap);
        DsrContext ctx;
        DsrContextFromRun(ctx);
        ctx.EnvelopePresent = 1.0f;
        ctx.Settings.Completeness = e.completeness;
        ctx.PercMap = e.percMap;
        int masks = 0;
        ctx.Services.ApplyEnvelope = [&masks] { ++masks; };
        int32_t status = 0, err = 0;
        float cc = 0;
        InvertMap_High(ctx, nrefl, 2.0f, cc, status, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(masks, 1);
        EXPECT_FLOAT_EQ(ctx.PercMap, e.after);
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.EnvelopePresent = 1.0f;
    ctx.Services.ApplyEnvelope = nullptr;
    int32_t status = 0, err = 0;
    float cc = 0;
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    InvertMap_High(ctx, nrefl, 2.0f, cc, status, err);
    AttachUnit(6, nullptr);
    EXPECT_EQ(err, -1);
    std::rewind(listing);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, listing)) text += buf;
    std::fclose(listing);
    EXPECT_NE(text.find("Solvent mask of the EDM step: not available in this build"), std::string::npos) << text;
    SigmaAServices.Reset();
}

// The protein DSR iteration (15 cycles of EDM steps with the weight cut,
// negative-density steps and envelopes) on the sucrose store held as size
// class 5, from the strong reflections with 60 degrees of error: the
// phases come much closer to the model's and the figure rises.
TEST_F(DsrRun, ProteinIterationRefinesThePhases) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    std::mt19937 gen(20261221);
    std::uniform_real_distribution<float> error(-120.0f, 120.0f);
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.SizeClass = 5;
    ctx.Settings.DsrPlanMode = 1;
    const int32_t nstr = ctx.Settings.nstr;
    for (int32_t i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        int32_t p = static_cast<int32_t>(std::lround(static_cast<float>(Riflessi.phase2(ii)) + error(gen))) % 360;
        Riflessi.phaseCurrent(ii) = i <= nstr ? (p <= 0 ? p + 360 : p) : 0;
        Riflessi.phaseWeight(ii) = i <= nstr ? 1.0f : 0.0f;
    }
    const float before = ErrorOfPhases(nstr);
    float corr = 0;
    ASSERT_TRUE(DsrKernelCorrelation(corr));
    const float fomBefore = corr / FomState.Old(1);
    int32_t stop = 0, status = 0;
    float cc = 0;
    DsrProtRun(ctx, stop, cc, status);
    ASSERT_EQ(status, 0);
    const float after = ErrorOfPhases(nstr);
    EXPECT_LE(after, before - 15.0f) << before << " -> " << after;
    EXPECT_TRUE(std::isfinite(ctx.FFom));
    EXPECT_GT(ctx.FFom, fomBefore);
    EXPECT_EQ(ctx.DsrIteration, 2);
    for (int32_t i = 1; i <= nrefl; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
    SigmaAInputs.Reset();
    SigmaAControl.Reset();
}

// The post-refinement of a trial on real data: the sucrose strong
// reflections from the model's phases with up to 120 degrees of random
// error (about 60 on average), refined by PostDSR as the small structure it
// is and by the protein variant with the store held as size class 5. Both
// halve the phase error at least (58.6 to about 11 and 6 degrees), hand
// back no stop or failure, pop their CPU-time stamp and leave finite
// weights.
TEST_F(DsrRun, PostRefinementLowersThePhaseErrorOfANoisyTrial) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    struct Case {
        const char* name;
        int32_t sizeClass;
        bool protein;
    };
    for (const Case c : {Case{"PostDSR", 0, false}, Case{"PostDSR_PROT", 5, true}}) {
        SCOPED_TRACE(c.name);
        DsrContext ctx;
        DsrContextFromRun(ctx);
        if (c.sizeClass > 0) ctx.Settings.SizeClass = c.sizeClass;
        const int32_t nstr = ctx.Settings.nstr;
        ASSERT_GT(nstr, 100);
        std::mt19937 gen(20261218);
        std::uniform_real_distribution<float> error(-120.0f, 120.0f);
        for (int32_t i = 1; i <= nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            int32_t p = static_cast<int32_t>(std::lround(static_cast<float>(Riflessi.phase2(ii)) + error(gen))) % 360;
            Riflessi.phaseCurrent(ii) = i <= nstr ? (p <= 0 ? p + 360 : p) : 0;
            Riflessi.phaseWeight(ii) = i <= nstr ? 1.0f : 0.0f;
        }
        const float before = ErrorOfPhases(nstr);
        EXPECT_NEAR(before, 60.0f, 6.0f);
        const int depth = CpuTimeStack.Depth;
        int32_t stop = 0, status = 0;
        float cc = 0;
        if (c.protein) PostDSR_PROT(ctx, cc, stop, status);
        else PostDSR(ctx, cc, stop, status);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(CpuTimeStack.Depth, depth);
        const float after = ErrorOfPhases(nstr);
        EXPECT_LE(after, 0.5f * before) << before << " -> " << after;
        for (int32_t i = 1; i <= nrefl; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(static_cast<std::size_t>(i)))) << i;
        SigmaAInputs.Reset();
        SigmaAControl.Reset();
    }
}

// The low-resolution EDM step of a structure with a heavy species runs the
// heavy-atom peak modification in the three iterations around the middle
// one (its mark in the trace line), never in the post-refinement; the
// step goes on to its weights (sucrose has no atom heavy enough for the
// modification to change the map).
TEST_F(DsrRun, LowEdmStepModifiesTheHeavyAtomPeaksAroundTheMiddle) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    SigmaAServices.SigmaACycles = [](int32_t, int32_t) { Riflessi.phaseWeight.fill(0.5f); };
    struct Case {
        int32_t iteration, postDsr, mark;
    } cases[] = {{3, 0, 1}, {4, 0, 1}, {5, 0, 1}, {2, 0, 0}, {6, 0, 0}, {4, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iteration * 10 + c.postDsr);
        DsrContext ctx;
        EdmStepContext(ctx, c.iteration);
        ctx.Settings.HeavySpecies = 1;
        ctx.Settings.TestMode = 1;
        ctx.Settings.PostDsrMode = c.postDsr;
        ctx.Cycle.SupercycleNumber = 1;
        std::FILE* listing = std::tmpfile();
        AttachUnit(6, listing);
        int32_t status = 0, err = 0;
        float cc = 0;
        InvertMap_Low(ctx, nrefl, 2.0f, cc, status, err);
        AttachUnit(6, nullptr);
        std::rewind(listing);
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, listing)) text += buf;
        std::fclose(listing);
        EXPECT_EQ(err, 0) << text;
        EXPECT_FLOAT_EQ(ctx.MeanWeight, 0.5f);
        const auto at = text.find("INVERTI LOW = ");
        ASSERT_NE(at, std::string::npos) << text;
        // cicloEDM, supercycle, iteration and the mark, seven places each.
        EXPECT_EQ(text.substr(at + 14 + 21, 7), FormatI(c.mark, 7)) << text.substr(at, 80);
    }
    SigmaAServices.Reset();
}

// The Patterson-side filter of the low-resolution EDM step runs on the odd
// iterations other than the middle one from the second DSR iteration on,
// with a primitive or simply centred lattice and no envelope: the map goes
// to the truncation untyped and the calculated moduli take the scale of
// the observed ones; otherwise the map type stays.
TEST_F(DsrRun, LowEdmStepFiltersTheOddIterations) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    SigmaAServices.SigmaACycles = [](int32_t, int32_t) { Riflessi.phaseWeight.fill(0.5f); };
    struct Case {
        const char* name;
        int32_t dsrIteration, iteration, lattice;
        float envelope;
        bool filtered;
    } cases[] = {{"odd iteration", 2, 3, 1, 0.0f, true},
                 {"first DSR iteration", 1, 3, 1, 0.0f, false},
                 {"middle iteration", 2, 4, 1, 0.0f, false},
                 {"even iteration", 2, 2, 1, 0.0f, false},
                 {"face-centred lattice", 2, 5, 6, 0.0f, false},
                 {"envelope present", 2, 5, 1, 1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DsrContext ctx;
        EdmStepContext(ctx, c.iteration);
        ctx.Settings.HeavySpecies = 0;
        ctx.Settings.LatticeCode = c.lattice;
        ctx.DsrIteration = c.dsrIteration;
        ctx.EnvelopePresent = c.envelope;
        ctx.Services.ApplyEnvelope = [] {};
        ctx.Cycle.SupercycleNumber = 1;
        int32_t status = 0, err = 0;
        float cc = 0;
        InvertMap_Low(ctx, nrefl, 2.0f, cc, status, err);
        ASSERT_EQ(err, 0);
        EXPECT_EQ(ctx.MapType, c.filtered ? 0 : 1);
        double so = 0, sc = 0;
        for (int32_t i = 1; i <= nrefl; ++i) {
            so += Riflessi.eObs(static_cast<std::size_t>(i));
            sc += ctx.Ecalc(static_cast<std::size_t>(i));
        }
        ASSERT_GT(sc, 0.0);
        if (c.filtered) {
            EXPECT_NEAR(sc / so, 1.0, 1e-3);
        }
    }
    SigmaAServices.Reset();
}

// The iteration with generated reflections (DSR_SM_EXTRA) on sucrose: the
// last 300 reflections of the store are held as generated ones (their
// amplitudes and phases unknown to the refinement), the strong reflections
// start from the model's phases with 60 degrees of error. The refinement
// runs to its figure, brings the strong phases closer to the model's, and
// the expansion gives the generated reflections amplitudes that follow the
// measured ones and phases far better than random.
TEST_F(DsrRun, GeneratedReflectionsAreExtrapolatedAndRefined) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    std::map<std::tuple<int, int, int>, float> cctbx;
    {
        std::ifstream in(fixtures_ / "sucrose_phases.txt");
        int h, k, l;
        float phi;
        while (in >> h >> k >> l >> phi) cctbx[{h, k, l}] = phi;
    }
    const int32_t nrefl = ReflectionCounts.nrefl;
    constexpr int32_t kGenerated = 300;
    const int32_t measured = nrefl - kGenerated;
    std::mt19937 gen(20261220);
    std::uniform_real_distribution<float> error(-120.0f, 120.0f);
    std::vector<float> trueE(static_cast<std::size_t>(nrefl) + 1);
    for (int32_t i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto it = cctbx.find({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
        ASSERT_NE(it, cctbx.end()) << i;
        const int32_t ref = static_cast<int32_t>(std::lround(it->second)) % 360;
        Riflessi.phase2(ii) = ref == 0 ? 360 : ref;
        int32_t p = static_cast<int32_t>(std::lround(it->second + error(gen))) % 360;
        if (p <= 0) p += 360;
        Riflessi.phaseCurrent(ii) = p;
        Riflessi.phaseWeight(ii) = 0.0f;
        trueE[ii] = Riflessi.eObs(ii);
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.nrefl = measured;
    ctx.Settings.numbgen = kGenerated;
    ctx.Settings.nExtrap = 0;
    ctx.Settings.NoExtrapolation = 0;
    const int32_t nstr = ctx.Settings.nstr;
    ASSERT_LT(nstr, measured);
    for (int32_t i = 1; i <= nstr; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
    for (int32_t i = nstr + 1; i <= nrefl; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
    // The generated reflections start from one amplitude for all.
    for (int32_t i = measured + 1; i <= nrefl; ++i) Riflessi.eObs(static_cast<std::size_t>(i)) = 1.0f;
    const float before = ErrorOfPhases(nstr);
    EXPECT_NEAR(before, 60.0f, 6.0f);

    int32_t status = 0, err = 0;
    float cc = 0;
    Improve_DSR(ctx, status, cc, err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ctx.ExpansionDone, 1);
    // The closing figure of the iterations: the map correlation over the
    // reference one, as the small-structure iteration gives it.
    EXPECT_TRUE(std::isfinite(ctx.FFom));
    EXPECT_GT(ctx.FFom, 0.0f);
    EXPECT_EQ(ctx.FomStatus, DsrFomStatus::Computed);
    EXPECT_FLOAT_EQ(ctx.FFom, ctx.State.LastDsrFom);
    const float after = ErrorOfPhases(nstr);
    EXPECT_LE(after, before - 15.0f) << before << " -> " << after;
    // The generated reflections: new amplitudes of the expansion (they all
    // started from 1), and phases far from random (90 degrees).
    double spread = 0;
    for (int32_t i = measured + 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        ASSERT_TRUE(std::isfinite(Riflessi.eObs(ii)) && std::isfinite(Riflessi.phaseWeight(ii))) << i;
        spread += std::fabs(Riflessi.eObs(ii) - 1.0f);
    }
    EXPECT_GT(spread / kGenerated, 0.05);
    std::vector<float> ones(Riflessi.phaseWeight.size(), 0.0f);
    std::fill(ones.begin() + measured, ones.begin() + nrefl, 1.0f);
    PhaseErrorVsReference(0, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                          Riflessi.phase2.data(), nrefl, 0, ones.data(), 0);
    EXPECT_LT(PhaseErrorResult.MeanPhaseError, 60.0f);
}

// One inner cycle of the iteration with generated reflections on the
// sucrose store: a stop request seen after the map leaves phases and
// weights as they were; with an envelope the share of the map kept is
// tripled up to a half (the truncation then runs with it), without one it
// stays; the weights go only to the measured reflections before the
// expansion, and the expansion marks itself done.
TEST_F(DsrRun, ExtraCycleStopAndEnvelopeShare) {
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(LoadSucrose());
    const int32_t nrefl = ReflectionCounts.nrefl;
    auto start = [&](DsrContext& ctx) {
        DsrContextFromRun(ctx);
        ctx.Settings.nrefl = nrefl - 300;
        ctx.Settings.numbgen = 300;
        ctx.Settings.nActive = std::min(ctx.Settings.nActive, ctx.Settings.nstr);
        for (int32_t i = 1; i <= nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Riflessi.phaseCurrent(ii) = Riflessi.phase2(ii);
            Riflessi.phaseWeight(ii) = i <= ctx.Settings.nstr ? 1.0f : 0.0f;
        }
    };
    {
        DsrContext ctx;
        start(ctx);
        ctx.Services.UserStopCode = [] { return 1; };
        const std::vector<int32_t> phases = Riflessi.phaseCurrent.vec();
        const std::vector<float> weights = Riflessi.phaseWeight.vec();
        int32_t stop = 0;
        DsrExtraEdmStep(ctx, ctx.Settings.nstr, 1.0f, stop);
        EXPECT_EQ(stop, 1);
        EXPECT_EQ(Riflessi.phaseCurrent.vec(), phases);
        EXPECT_EQ(Riflessi.phaseWeight.vec(), weights);
    }
    struct Case {
        float envelope, percMap, after;
    } cases[] = {{0.0f, 0.05f, 0.05f}, {1.0f, 0.05f, 0.15f}, {1.0f, 0.2f, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percMap * 10 + c.envelope);
        DsrContext ctx;
        start(ctx);
        ctx.EnvelopePresent = c.envelope;
        ctx.PercMap = c.percMap;
        ctx.MapType = 1;
        int32_t stop = 0;
        DsrExtraEdmStep(ctx, ctx.Settings.nstr, 1.0f, stop);
        EXPECT_FLOAT_EQ(ctx.PercMap, c.after);
        int32_t measured = 0, generated = 0;
        for (int32_t i = 1; i <= nrefl; ++i) {
            const float w = Riflessi.phaseWeight(static_cast<std::size_t>(i));
            ASSERT_TRUE(std::isfinite(w)) << i;
            (i <= nrefl - 300 ? measured : generated) += w > 0 ? 1 : 0;
        }
        EXPECT_GT(measured, 0);
        EXPECT_EQ(generated, 0);
    }
    DsrContext ctx;
    start(ctx);
    DsrExtraExpand(ctx, 1.0f);
    EXPECT_EQ(ctx.ExpansionDone, 1);
    EXPECT_FLOAT_EQ(ctx.PercMap, 0.1f);
    int32_t generated = 0;
    for (int32_t i = nrefl - 299; i <= nrefl; ++i) generated += Riflessi.phaseWeight(static_cast<std::size_t>(i)) > 0 ? 1 : 0;
    EXPECT_GT(generated, 0);
}

} // namespace
} // namespace vek::testing

