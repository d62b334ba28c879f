// The direct-space refinement of a trial on real data: sucrose (P 1 21 1,
// size class 2) after its data section, the strong reflections phased by
// python3-cctbx's structure factors of the published model with random
// errors of 60 degrees on average; the refinement must bring the phases
// closer to the model's and raise the map figure of merit.
#include "RunTestSupport.h"

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <tuple>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/StoredList.h"

namespace vek::testing {
namespace {

using DsrRun = InstalledDataRun;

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
    CopySucroseFile("sucrose.hkl");
    const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
    fs::copy_file(fixtures / "sucrose.res", dir_ / "sucrose.res");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                             "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    // The store as the development reloads it.
    int32_t loaded = 0;
    AllocRiflessi(2);
    RestoreReflectionCounts();
    AllocRiflessi(1);
    LoadReflectionArrays(loaded, 3);
    ASSERT_GE(loaded, 0);
    const int32_t nrefl = ReflectionCounts.nrefl;
    ASSERT_GT(nrefl, 1000);
    ASSERT_GE(static_cast<int32_t>(Riflessi.eObs.size()), nrefl);
    ASSERT_EQ(ReflectionCounts.PhasesPresent, 1);
    DevelopSetUp();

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

} // namespace
} // namespace vek::testing
