// The least-squares stage of a trial in test mode compares the map of each
// pass with the reference map: on a published structure (the p21212 set of
// fixtures/p21212_reference_cc.txt) the map of phases near the model's, at
// another origin and hand, correlates as cctbx finds; random phases do not.
#include "core/maps/tests/MapsTestSupport.h"

#include <filesystem>
#include <fstream>
#include <random>

#include "core/data/LsqCycleState.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/MapGrid.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/refine/LsqCycle.h"
#include "core/reflections/DataSection.h"

namespace mapstest {
namespace {

double ListedCorrelation(const std::string& listing) {
    const std::string key = "CORRELAZIONE = ";
    const std::size_t at = listing.rfind(key);
    if (at == std::string::npos) return -99.9;
    return std::stod(listing.substr(at + key.size()));
}

TEST_F(MapsTest, TrialPassMapCorrelatesWithTheReferenceMapOfAPublishedStructure) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_reference_cc.txt");
    ASSERT_TRUE(in);
    float cell[6];
    for (float& v : cell) in >> v;
    std::string symbol;
    in >> std::ws;
    std::getline(in, symbol);
    double cctbxCc = 0;
    in >> cctbxCc;
    std::vector<std::array<int, 5>> rows;
    std::vector<float> amp;
    for (int h, k, l, ref, moved; in >> h >> k >> l;) {
        float f = 0;
        in >> f >> ref >> moved;
        rows.push_back({h, k, l, ref, moved});
        amp.push_back(f);
    }
    SetCellEdges(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    InterpretGroup(symbol.c_str());
    PhaseErrorResult.Reset();
    PhaseComparisonSwitches.Reset();
    P1State.P1Working = 0;
    const auto n = static_cast<int32_t>(rows.size());
    auto& R = Riflessi;
    R.hkl.Allocate(3, n);
    for (auto* col : {&R.fObs, &R.phaseWeight}) col->Allocate(n);
    for (auto* col : {&R.phaseCurrent, &R.phaseCode, &R.phase2}) col->Allocate(n);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        for (int c = 0; c < 3; ++c) {
            R.hkl(static_cast<std::size_t>(c + 1), ii) = rows[ii - 1][static_cast<std::size_t>(c)];
            ReflectionCounts.HklMax[c] =
                std::max(ReflectionCounts.HklMax[c], std::abs(rows[ii - 1][static_cast<std::size_t>(c)]));
        }
        R.fObs(ii) = amp[ii - 1];
        R.phase2(ii) = rows[ii - 1][3];
        R.phaseWeight(ii) = 1.0f;
        R.phaseCode(ii) = 1;
    }
    ReflectionCounts.nrefl = n;
    ReflectionCounts.PhasesPresent = 1;
    MapModule.GridStep = -0.3f;
    ChooseFftGrid();
    AllocMappa(2);
    AllocMappa(1);
    const std::string stem = ::testing::TempDir() + "vek_trialcc";
    DataSectionContext.ProjectStem = stem;
    // The observed map: Fo with the published model's phases.
    FillFftBox(R.fObs, R.phase2, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    ASSERT_EQ(Scrivi_Mappa_Vera(2), 0);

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
