// The least-squares stage of a trial in test mode compares the map of each
// pass with the reference map: on a published structure (the p21212 set of
// fixtures/p21212_reference_cc.txt) the map of phases near the model's, at
// another origin and hand, correlates as cctbx finds; random phases do not.
#include "core/maps/tests/MapsTestSupport.h"
#include "PublishedReferenceSet.h"

#include <filesystem>
#include <random>

#include "core/data/LsqCycleState.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/refine/LsqCycle.h"

namespace mapstest {
namespace {

double ListedCorrelation(const std::string& listing) {
    const std::string key = "CORRELAZIONE = ";
    const std::size_t at = listing.rfind(key);
    if (at == std::string::npos) return -99.9;
    return std::stod(listing.substr(at + key.size()));
}

TEST_F(MapsTest, TrialPassMapCorrelatesWithTheReferenceMapOfAPublishedStructure) {
    const std::string stem = ::testing::TempDir() + "vek_trialcc";
    PublishedReferenceSet set;
    LoadPublishedReferenceSet(stem, set);
    if (HasFatalFailure()) return;
    const auto& rows = set.rows;
    const double cctbxCc = set.cctbxCc;
    const int32_t n = set.n;
    auto& R = Riflessi;

    LsqCoreHooks.Reset();
    InstallReferenceComparisonServices();
    ASSERT_NE(LsqCoreHooks.ReferenceMapCorrelation, nullptr);
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> anyPhase(1, 360);
    struct Case {
        const char* name;
        bool right;
        double low, high;
    };
    for (const Case c : {Case{"right model", true, cctbxCc - 0.003, cctbxCc + 0.003},
                         Case{"scrambled model", false, -0.15, 0.15}}) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 1; i <= n; ++i)
            R.phaseCurrent(static_cast<std::size_t>(i)) = c.right ? rows[static_cast<std::size_t>(i - 1)][4] : anyPhase(gen);
        const std::vector<int32_t> before(&R.phaseCurrent(1), &R.phaseCurrent(1) + n);
        // A trial whose least squares are skipped still reaches the check
        // after its pass.
        LsqCycleState.Reset();
        LsqCycleState.LsqSkip = 1;
        LsqCycleState.ReferenceKnown = 1;
        LsqCycleState.TrialReflections = n;
        LsqCycleState.TrialNumber = 1;
        SolveOptions.CcMapCheck = 1;
        std::fflush(listing_);
        const long mark = std::ftell(listing_);
        int32_t status = 0, passes = 1, stop = 0;
        float r = 0, figure = 0;
        DiagonalLsqCycles(status, passes, r, figure, 1, stop);
        EXPECT_EQ(status, 0);
        const std::string listing = Listing().substr(static_cast<std::size_t>(mark));
        const double cc = ListedCorrelation(listing);
        EXPECT_GE(cc, c.low);
        EXPECT_LE(cc, c.high);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), &R.phaseCurrent(1)));
        std::fseek(listing_, 0, SEEK_END);
    }
    SolveOptions.Reset();
    LsqCycleState.Reset();
    LsqCoreHooks.Reset();
    std::filesystem::remove(stem + ".mpt");
    DataSectionContext.ProjectStem.clear();
    R.fObs.Release();
    R.phase2.Release();
    ReflectionCounts.PhasesPresent = 0;
}

} // namespace
} // namespace mapstest
