// The ab-initio solve: the trial generator and seeds, the random starting
// phases, the directives of the phase section with the block plans and the
// route, the weights from alpha, and the trial tangent cycles from random
// starts on a small synthetic centrosymmetric structure.
#include "core/refine/BestTrials.h"

#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/TrialTangent.h"
#include "core/phasing/MdmTangent.h"
#include "core/util/FortranFormat.h"
#include "core/phasing/TrialStarts.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

TEST(RandomGenerator, DrawsFollowTheStreamFrom67543) {
    int32_t s = 67543;
    uint64_t expected = 67543;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        float u = 0;
        RandomUniform(s, s, u);
        expected = expected * 65539 % 2147483648ull;
        EXPECT_EQ(static_cast<uint64_t>(s), expected);
        EXPECT_EQ(u, static_cast<float>(expected) * 4.656612873077393e-10f);
    }
    // The states from 2^31 - 64 up give exactly 1: the seed whose next
    // state is 2^31 - 1 (65539 inverted modulo 2^32 by Newton steps).
    uint32_t inverse = 65539;
    for (int k = 0; k < 5; ++k) inverse *= 2u - 65539u * inverse;
    const auto seed = static_cast<int32_t>((inverse * 2147483647u) & 0x7fffffffu);
    int32_t next = 0;
    float u = 0;
    RandomUniform(seed, next, u);
    EXPECT_EQ(next, 2147483647);
    EXPECT_EQ(u, 1.0f);
}

TEST(RandomGenerator, TrialSeedIsTheStateAfterTheTrialsOwnSteps) {
    EXPECT_EQ(TrialSeed(1, 50), 67543);
    EXPECT_EQ(TrialSeed(0, 50), 67543);
    EXPECT_EQ(TrialSeed(7, 0), 67543);
    struct Case {
        int32_t trial, nStart;
    } cases[] = {{3, 50}, {2, 1}, {40, 99}, {1000, 333}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trial);
        int32_t s = 67543;
        float u = 0;
        for (int64_t k = 0; k < static_cast<int64_t>(c.trial - 1) * c.nStart; ++k) RandomUniform(s, s, u);
        EXPECT_EQ(TrialSeed(c.trial, c.nStart), s);
    }
}

TEST(RandomStartingPhases, RestrictedPhasesTakeTheNearerAllowedValue) {
    struct Case {
        int32_t code, phi, phase;
    } cases[] = {{7, 100, 90}, {7, 260, 270}, {7, 0, 270}, {13, 10, 0}, {13, 300, 0}, {13, 200, 180}, {1, 123, 123}, {-1, 77, 77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.phi));
        EXPECT_EQ(RestrictedPhase(c.code, c.phi), c.phase);
    }
    // The drawn phases of a trial: every reflection of the order list gets
    // one with weight 1; a general phase drawn as 360 is stored as 0.
    const std::vector<int32_t> order{3, 1, 2};
    const std::vector<int32_t> codes{1, 7, 1};
    std::vector<int32_t> phases(3, -5);
    std::vector<float> weights(3, 0.0f);
    int32_t seed = 67543, reference = 67543;
    AssignRandomPhases(seed, 3, order.data(), codes.data(), phases.data(), weights.data());
    for (int k = 0; k < 3; ++k) {
        float u = 0;
        RandomUniform(reference, reference, u);
        const int32_t r = order[static_cast<std::size_t>(k)];
        const int32_t phi = static_cast<int32_t>(std::lround(360.0 * u));
        EXPECT_EQ(phases[static_cast<std::size_t>(r - 1)], RestrictedPhase(codes[static_cast<std::size_t>(r - 1)], phi) % 360);
        EXPECT_EQ(weights[static_cast<std::size_t>(r - 1)], 1.0f);
    }
    EXPECT_EQ(seed, reference);
}

class PhaseDirectives : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ReflectionCounts.Reset();
        ReflectionCounts.nrefl = 1000;
        ReflectionCounts.SizeClass = 2;
        SolvePlan.Reset();
    }
    void TearDown() override {
        ReflectionCounts.Reset();
        PhasingListingTest::TearDown();
    }
};

TEST_F(PhaseDirectives, TrialBlocksFromTheProcedureLine) {
    struct Case {
        const char* line;
        int32_t status, blocks;
        std::vector<int32_t> trials, explored;
    } cases[] = {
        {"dm 100 10 100 20", 0, 2, {100, 100}, {10, 20}},
        {"sdm 250", 0, 1, {250}, {250}},
        {"sdm 800", 0, 1, {800}, {500}},
        {"dm 100 10 100", -1, 0, {}, {}},
        {"dm 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24", 0, 10,
         {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {"sdm", 0, 3, {100, 100, 100}, {10, 20, 30}},
        {"SDM 20 fast", 0, 1, {20}, {20}},
        {"dm x", -1, 0, {}, {}},
        // Counts that do not fit the trial counter are refused, not wrapped.
        {"dm 99999999999", -1, 0, {}, {}},
        {"dm 2000000000 10 2000000000 10", -1, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t status = 0;
        CheckPhasingDirectives({c.line}, status);
        EXPECT_EQ(status, c.status);
        if (c.status < 0) continue;
        ASSERT_EQ(SolvePlan.BlockCount, c.blocks);
        for (int32_t b = 0; b < c.blocks; ++b) {
            EXPECT_EQ(SolvePlan.Trials[static_cast<std::size_t>(b)], c.trials[static_cast<std::size_t>(b)]);
            EXPECT_EQ(SolvePlan.Explored[static_cast<std::size_t>(b)], c.explored[static_cast<std::size_t>(b)]);
        }
        EXPECT_EQ(SolvePlan.AutomaticRoute, 0);
    }
}

// "vld [cycles [trials [first trial]]]": one block of its trials (20, 5 for
// electron data, when not given); counts must be whole and positive, at
// most three of them, and VLD needs 150 independent reflections.
TEST_F(PhaseDirectives, VldCyclesTrialsAndFirstTrial) {
    const struct {
        const char* line;
        int32_t radiation, reflections, status, cycles, trials, first;
    } cases[] = {
        {"vld", 0, 1000, 0, 0, 20, 0},
        {"vld", 2, 1000, 0, 0, 5, 0},
        {"vld 50", 0, 1000, 0, 50, 20, 0},
        {"vld 50 7", 0, 1000, 0, 50, 7, 0},
        {"VLD 50 7 3", 0, 1000, 0, 50, 7, 3},
        {"vld 50 7 3 1", 0, 1000, -1, 0, 0, 0},
        {"vld 0", 0, 1000, -1, 0, 0, 0},
        {"vld 50 -7", 0, 1000, -1, 0, 0, 0},
        {"vld 2.5", 0, 1000, -1, 0, 0, 0},
        {"vld x", 0, 1000, -1, 0, 0, 0},
        {"vld 50", 0, 149, -1, 0, 0, 0},
        {"vld", 0, 150, 0, 0, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::to_string(c.reflections));
        PhasingListingTest::SetUp();
        ReflectionCounts.RadiationKind = c.radiation;
        ReflectionCounts.nrefl = c.reflections;
        int32_t status = 0;
        CheckPhasingDirectives({c.line}, status);
        EXPECT_EQ(status, c.status);
        if (c.status < 0) {
            EXPECT_NE(Listing().find(c.reflections < 150 ? "Number of independent reflections ( 149) is too low. VLD cannot be"
                                                          : "Error in the directive: "),
                      std::string::npos)
                << Listing();
            continue;
        }
        EXPECT_EQ(SolvePlan.AutomaticRoute, 3);
        EXPECT_EQ(SolvePlan.VldCycles, c.cycles);
        EXPECT_EQ(SolvePlan.VldTrials, c.trials);
        EXPECT_EQ(SolvePlan.VldStartTrial, c.first);
        EXPECT_EQ(SolvePlan.BlockCount, 1);
        EXPECT_EQ(SolvePlan.Trials[0], c.trials);
        EXPECT_EQ(SolvePlan.TrialTotal, c.trials);
    }
    ReflectionCounts.RadiationKind = 0;
}

// "mdm [trials [first trial]]": one block of its trials (600 from medium
// size, else 100, when not given); the first trial only beside exactly one
// trial count; counts whole and positive, at most three; MDM needs 150
// independent reflections. A block plan read before gives way to MDM's.
TEST_F(PhaseDirectives, MdmTrialsAndFirstTrial) {
    const struct {
        std::vector<std::string> lines;
        int32_t sizeClass, reflections, status, trials, first;
        const char* message;
    } cases[] = {
        {{"mdm"}, 2, 1000, 0, 100, 0, nullptr},
        {{"mdm"}, 3, 1000, 0, 600, 0, nullptr},
        {{"MDM 7"}, 3, 1000, 0, 7, 0, nullptr},
        {{"mdm 7 3"}, 2, 1000, 0, 7, 3, nullptr},
        {{"mdm 7 3 9"}, 2, 1000, 0, 7, 0, nullptr},
        {{"sdm 10", "mdm 4"}, 2, 1000, 0, 4, 0, nullptr},
        {{"dm 100 10 100 20", "mdm"}, 2, 1000, 0, 100, 0, nullptr},
        {{"mdm 7 3 9 1"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm 7 3 9 1"},
        {{"mdm 0"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm 0"},
        {{"mdm 7 -3"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm 7 -3"},
        {{"mdm 2.5"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm 2.5"},
        {{"mdm 3000000000"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm 3000000000"},
        {{"mdm x"}, 2, 1000, -1, 0, 0, "Error in the directive: mdm x"},
        {{"mdm 7"}, 2, 149, -1, 0, 0, "Not enough reflections to use MDM or VLD."},
        {{"mdm"}, 2, 150, 0, 100, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back() + " / " + std::to_string(c.reflections));
        PhasingListingTest::SetUp();
        ReflectionCounts.SizeClass = c.sizeClass;
        ReflectionCounts.nrefl = c.reflections;
        int32_t status = 0;
        CheckPhasingDirectives(c.lines, status);
        EXPECT_EQ(status, c.status);
        if (c.status < 0) {
            EXPECT_NE(Listing().find(c.message), std::string::npos) << Listing();
            continue;
        }
        EXPECT_EQ(SolvePlan.AutomaticRoute, 1);
        EXPECT_EQ(SolvePlan.UseDirectMethods, 0);
        EXPECT_EQ(SolvePlan.VldStartTrial, c.first);
        ASSERT_EQ(SolvePlan.BlockCount, 1);
        EXPECT_EQ(SolvePlan.Trials[0], c.trials);
        EXPECT_EQ(SolvePlan.TrialTotal, c.trials);
    }
}

TEST_F(PhaseDirectives, BestSizesTheBestTrialStore) {
    const struct {
        std::vector<std::string> lines;
        int32_t capacity;
    } cases[] = {{{"sdm 10"}, 1}, {{"sdm 10", "best 7"}, 7}, {{"sdm 10", "best 40"}, 20}, {{"best 0"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        BestTrials.BestTrialCapacity = 0;
        int32_t status = 0;
        CheckPhasingDirectives(c.lines, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(BestTrials.BestTrialCapacity, c.capacity);
    }
    BestTrials.Reset();
}

TEST_F(PhaseDirectives, SizeWordsUnknownWordsAndTheRouteWithoutAProcedure) {
    int32_t status = 0;
    CheckPhasingDirectives({"size m", "sdm"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SolvePlan.SizeClass, 3);
    EXPECT_EQ(SolvePlan.BlockCount, 5);
    EXPECT_EQ(SolvePlan.TrialTotal, 250 + 500 + 750 + 1000 + 1500);
    CheckPhasingDirectives({"size big"}, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("ERROR"), std::string::npos);
    status = 0;
    CheckPhasingDirectives({"sdm 10", "wibble"}, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("wibble"), std::string::npos);
    // Words of other routes name them; gedm is refused; iter is read.
    struct Route {
        const char* line;
        int32_t status, route;
    } routes[] = {{"patt 160", 0, 2}, {"vpat", 0, 2}, {"mdm", 0, 1}, {"vld", 0, 3}, {"gedm 1", -1, 0}, {"iter 99999999999", -1, 0}, {"iter 999", 0, 0}};
    for (const auto& r : routes) {
        SCOPED_TRACE(r.line);
        status = 0;
        CheckPhasingDirectives({"sdm 10", r.line}, status);
        EXPECT_EQ(status, r.status);
        if (status == 0) {
            EXPECT_EQ(SolvePlan.AutomaticRoute, r.route);
        }
    }
    EXPECT_EQ(SolvePlan.DsrIterationsGiven, 999);
    // Without a procedure directive: direct methods up to 150 reflections
    // or for other radiations, else MDM for the small classes.
    struct Case {
        int32_t nrefl, radiation, route;
    } cases[] = {{150, 0, 0}, {151, 0, 1}, {5000, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nrefl);
        ReflectionCounts.nrefl = c.nrefl;
        ReflectionCounts.RadiationKind = c.radiation;
        status = 0;
        CheckPhasingDirectives({"verb"}, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(SolvePlan.AutomaticRoute, c.route);
    }
}

// The RELAX switch of the section: on for the VLD and MDM routes, in P -1
// of the smallest structures otherwise; "rela"/"unre" decide; never for
// substructures, nor in P 1 (with the listing's warning).
TEST_F(PhaseDirectives, RelaxSwitchOfTheSection) {
    const int32_t savedCount = SymmetryData.generalPositionCount, savedCentro = SymmetryData.centro;
    const struct {
        std::vector<std::string> lines;
        int32_t operators, centro, sizeClass, derivative, relax;
    } cases[] = {
        {{"vld"}, 4, 0, 2, 0, 1},
        {{"mdm"}, 4, 0, 2, 0, 1},
        {{"verb"}, 4, 0, 2, 0, 1},          // 1000 reflections: MDM by the data
        {{"sdm 10"}, 4, 0, 2, 0, 0},
        {{"sdm 10"}, 2, 1, 1, 0, 1},        // P -1, size class 1
        {{"sdm 10"}, 2, 1, 2, 0, 0},
        {{"vld", "unre"}, 4, 0, 2, 0, -1},
        {{"unre", "vld"}, 4, 0, 2, 0, -1},
        {{"sdm 10", "rela"}, 4, 0, 2, 0, 1},
        {{"patt", "rela"}, 4, 0, 2, 0, 1},
        {{"patt"}, 4, 0, 2, 0, 0},
        {{"vld", "rela"}, 1, 0, 2, 0, -2},  // P 1
        {{"vld"}, 4, 0, 2, 1, -2},          // anomalous substructure
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front() + " " + c.lines.back() + " ops " + std::to_string(c.operators));
        SymmetryData.generalPositionCount = c.operators;
        SymmetryData.centro = c.centro;
        ReflectionCounts.SizeClass = c.sizeClass;
        ReflectionCounts.DerivativeKind = c.derivative;
        PhasingListingTest::SetUp();
        int32_t status = 0;
        CheckPhasingDirectives(c.lines, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(SolvePlan.RelaxSwitch, c.relax);
        EXPECT_EQ(Listing().find("Automatic Relax Procedure not applied in P 1") != std::string::npos, c.operators == 1);
    }
    SymmetryData.generalPositionCount = savedCount;
    SymmetryData.centro = savedCentro;
}

TEST_F(PhaseDirectives, PattersonTrialsUpToTheLargestCountSplitIntoBlocks) {
    // The largest count the trial counter holds: the block size grows so
    // that at most 30 blocks carry every trial.
    int32_t status = 0;
    const std::vector<std::string> lines{"patt 2147483647"};
    CheckPhasingDirectives(lines, status);
    ASSERT_EQ(status, 0);
    ReadPattersonDirectives(lines);
    EXPECT_EQ(SolvePlan.BlockCount, 30);
    EXPECT_EQ(SolvePlan.TrialTotal, 2147483647);
    EXPECT_EQ(SolvePlan.Trials[0], 1);
    for (int32_t b = 1; b < SolvePlan.BlockCount; ++b) EXPECT_GT(SolvePlan.Trials[static_cast<std::size_t>(b)], 0);
}

TEST_F(PhaseDirectives, PsiZeroTermsAndAlphaPrimeSelection) {
    struct Case {
        std::vector<std::string> lines;
        int32_t sizeClass, derivative, status, psi0, selection;
        float limit;
    } cases[] = {
        {{"sdm"}, 2, 0, 0, 1, 0, 10.0f},
        {{"sdm"}, 4, 0, 0, 0, 0, 10.0f},
        {{"sdm"}, 2, 1, 0, 0, 0, 10.0f},
        {{"sdm", "size m"}, 2, 0, 0, 1, 0, 10.0f},
        {{"sdm", "size l"}, 2, 0, 0, 0, 0, 10.0f},
        {{"sdm", "psi0"}, 5, 0, 0, 1, 0, 10.0f},
        {{"sdm", "nops"}, 2, 0, 0, -1, 0, 10.0f},
        {{"sdm", "sela"}, 2, 0, 0, 1, 1, 10.0f},
        {{"sdm", "sela 0.2"}, 2, 0, 0, 1, 1, 0.2f},
        {{"sdm", "sela 5 6"}, 2, 0, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back() + " class " + std::to_string(c.sizeClass));
        ReflectionCounts.SizeClass = c.sizeClass;
        ReflectionCounts.DerivativeKind = c.derivative;
        int32_t status = 0;
        CheckPhasingDirectives(c.lines, status);
        EXPECT_EQ(status, c.status);
        if (status < 0) continue;
        EXPECT_EQ(SolvePlan.Psi0Switch, c.psi0);
        EXPECT_EQ(SolvePlan.AlphaSelection, c.selection);
        EXPECT_FLOAT_EQ(SolvePlan.AlphaSelectionLimit, c.limit);
    }
}

// The heavy scatterers of a cell content (multiplicity 4).
TEST_F(PhaseDirectives, HeavyAtomsOfTheCellContent) {
    const int32_t saved = SymmetryData.generalPositionCount;
    SymmetryData.generalPositionCount = 4;
    auto content = [](std::vector<std::pair<int32_t, int32_t>> zn) {
        CrystalData.nSpecies = static_cast<int32_t>(zn.size());
        for (std::size_t t = 1; t <= zn.size(); ++t) {
            CrystalData.speciesZ(t) = zn[t - 1].first;
            CrystalData.speciesInCell(t) = zn[t - 1].second;
        }
    };
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> content;
        int32_t sizeClass, count, peaks, species, present;
    } cases[] = {
        {"C O Fe, class 4", {{6, 40}, {8, 8}, {26, 4}}, 4, 1, 2, 1, 1},
        {"C O Fe, class 3", {{6, 40}, {8, 8}, {26, 4}}, 3, 0, 0, 0, 1},
        {"O Fe", {{8, 8}, {26, 4}}, 4, 0, 0, 0, 1},
        {"C N Cl, class 5", {{6, 40}, {7, 8}, {17, 8}}, 5, 2, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        content(c.content);
        SolvePlan.SizeClass = c.sizeClass;
        HeavyAtomsBlock h;
        EXPECT_EQ(CountHeavyAtoms(h), c.count);
        EXPECT_EQ(h.HeavyPeaks, c.peaks);
        EXPECT_EQ(h.HeavySpecies, c.species);
        EXPECT_EQ(h.HeavyAtomsPresent, c.present);
    }
    CrystalData.nSpecies = 0;
    SymmetryData.generalPositionCount = saved;
}

// DSR iterations by size class and resolution; 1.35 Å takes 12.
TEST_F(PhaseDirectives, DsrIterationsBySizeAndResolution) {
    const HeavyAtomsBlock none;
    struct Case {
        int32_t sizeClass, low, given;
        float resolution;
        int32_t iterations, total;
    } cases[] = {
        {1, 0, -1, 0.8f, 1, 1},    {3, 0, -1, 0.8f, 3, 3},    {2, 0, 5, 0.8f, 5, 5},
        {5, 1, -1, 1.34f, 8, 18},  {5, 1, -1, 1.35f, 12, 22}, {5, 1, -1, 1.36f, 12, 22},
        {5, 1, -1, 1.46f, 16, 26}, {7, 1, -1, 2.0f, 8, 18},   {4, 0, -1, 1.0f, 2, 12},
        {6, 0, -1, 1.0f, 3, 13},   {7, 0, 999, 1.0f, 16, 26}, {5, 0, 999, 1.0f, 20, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeClass) + " " + std::to_string(c.resolution));
        SolvePlan.Reset();
        SolvePlan.SizeClass = c.sizeClass;
        SolvePlan.LowResolution = c.low;
        SolvePlan.DsrIterationsGiven = c.given;
        DsrStrategy(none, c.resolution, c.resolution);
        EXPECT_EQ(SolvePlan.DsrIterations, c.iterations);
        EXPECT_EQ(SolvePlan.MaxDsrIterations, c.total);
    }
}

TEST(WeightsFromAlpha, RescaledOnlyWithEnoughEstimates) {
    // 10 reflections, 1 positive estimate: no more than 10 / 20 + 1 ... left alone.
    std::vector<float> w(10, 0.7f), a2(10, 0.0f);
    a2[3] = 4.0f;
    RescaleWeightsFromAlpha(w.data(), a2.data(), 10, 40, 1, 0.3f);
    for (float x : w) EXPECT_EQ(x, 0.7f);
    // Enough estimates: the smallest alpha maps to I1/I0 = 0.3, those
    // without an estimate get weight 0, larger alphas larger weights.
    for (int i = 0; i < 8; ++i) a2[static_cast<std::size_t>(i)] = static_cast<float>((i + 1) * (i + 1));
    a2[8] = 0;
    a2[9] = 1e-6f;
    RescaleWeightsFromAlpha(w.data(), a2.data(), 10, 10, 1, 0.3f);
    EXPECT_NEAR(w[0], 0.3f, 0.02f);
    EXPECT_EQ(w[8], 0.0f);
    EXPECT_EQ(w[9], 0.0f);
    for (int i = 1; i < 8; ++i) EXPECT_GT(w[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i - 1)]);
    // nTop 0 is taken as 1.
    std::vector<float> w2(10, 0.7f);
    RescaleWeightsFromAlpha(w2.data(), a2.data(), 10, 10, 0, 0.3f);
    EXPECT_EQ(w2, w);
}

// A table of three slots keeps the best three trials of the block.
TEST(TrialTable, AFullTableKeepsTheBestTrials) {
    RfacMatrix.ntrial = 3;
    RfacMatrix.nblock = 1;
    AllocRfacMatrix(1);
    PhasingDriver.Reset();
    TrialRecord.Reset();
    TrialRecord.Capacity = 3;
    struct Case {
        float fom;
        int32_t slot;
    } cases[] = {{0.5f, 1}, {0.7f, 2}, {0.6f, 3}, {0.4f, 0}, {0.8f, 1}};
    int32_t trial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fom);
        TrialRecord.CurrentTrial = ++trial;
        TrialRecord.MeanPhaseError = 10.0f * static_cast<float>(trial);
        RecordTrialFom(c.fom, 0.25f, 3.0f);
        EXPECT_EQ(TrialRecord.CurrentSlot, c.slot);
        if (c.slot == 0) continue;
        const auto& t = RfacMatrix.TrialChartTable;
        EXPECT_EQ(t(1, c.slot, 1), static_cast<float>(trial));
        EXPECT_EQ(t(2, c.slot, 1), c.fom);
        EXPECT_EQ(t(3, c.slot, 1), -9999.9f);
        EXPECT_EQ(t(4, c.slot, 1), -99.0f);
        EXPECT_EQ(t(5, c.slot, 1), 3.0f);
        EXPECT_EQ(t(6, c.slot, 1), 10.0f * static_cast<float>(trial));
        EXPECT_EQ(t(8, c.slot, 1), 0.25f);
    }
    EXPECT_EQ(TrialRecord.BestFom, 0.8f);
    EXPECT_EQ(TrialRecord.LowestFom, 0.6f);
    EXPECT_EQ(TrialRecord.LowestSlot, 3);
    // A trial run again overwrites the last recorded column.
    TrialRecord.RerunMode = 2;
    TrialRecord.Count = 2;
    RecordTrialFom(0.1f, 0, 0);
    EXPECT_EQ(TrialRecord.CurrentSlot, 2);
    EXPECT_EQ(TrialRecord.Count, 2);
    EXPECT_EQ(RfacMatrix.TrialChartTable(2, 2, 1), 0.1f);
    AllocRfacMatrix(2);
}

class TrialCyclesOnSynthetic : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        AlphaTables.Reset();
        TrialTangentState.Reset();
    }
};

// From the true signs of the strong reflections with one in five wrong
// the cycles reach the structure's signs (at the best of the eight origins
// of P -1); reflections never accepted end undetermined.
TEST_F(TrialCyclesOnSynthetic, CyclesMendAPartlyWrongSignSet) {
    const SyntheticCentric x;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    std::vector<int32_t> codes(static_cast<std::size_t>(x.n), 13);
    auto run = [&](std::vector<int32_t>& phases, std::vector<float>& weights) {
        TrialPhaseArrays set;
        set.nPhased = x.n;
        set.phases = phases.data();
        set.weights = weights.data();
        set.codes = codes.data();
        set.order = AlphaTables.PhasingOrder.data();
        WeightedTangentCyclesOn(set, x.view, x.n, 6);
        Array1<int32_t> p(static_cast<std::size_t>(x.n));
        Array1<float> w(static_cast<std::size_t>(x.n));
        p.vec() = phases;
        w.vec() = weights;
        return x.Error(p, w);
    };
    std::vector<int32_t> phases(static_cast<std::size_t>(x.n));
    std::vector<float> weights(static_cast<std::size_t>(x.n), 1.0f);
    for (int i = 1; i <= x.n; ++i) {
        const int truth = x.all[static_cast<std::size_t>(i - 1)].phase % 360;
        phases[static_cast<std::size_t>(i - 1)] = i % 5 == 0 ? (truth + 180) % 360 : truth;
    }
    EXPECT_LT(run(phases, weights), 5.0f);
    int accepted = 0;
    for (int i = 1; i <= x.n; ++i) {
        const int32_t p = phases[static_cast<std::size_t>(i - 1)];
        EXPECT_TRUE(p == 0 || p == 180 || p == 360) << p;
        accepted += AlphaTables.PhasedFlags[static_cast<std::size_t>(i - 1)];
        if (AlphaTables.PhasedFlags[static_cast<std::size_t>(i - 1)] == 0) {
            EXPECT_EQ(weights[static_cast<std::size_t>(i - 1)], 0.0f);
        }
    }
    EXPECT_GE(accepted, x.n / 2);
}

// A held reflection keeps its phase; a flag of 2 holds it in the first
// cycle only.
TEST_F(TrialCyclesOnSynthetic, FixedReflectionsAreHeld) {
    const SyntheticCentric x;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    std::vector<int32_t> codes(static_cast<std::size_t>(x.n), 13);
    std::vector<int32_t> phases(static_cast<std::size_t>(x.n));
    std::vector<float> weights(static_cast<std::size_t>(x.n), 1.0f);
    for (int i = 1; i <= x.n; ++i) phases[static_cast<std::size_t>(i - 1)] = x.all[static_cast<std::size_t>(i - 1)].phase % 360;
    const int32_t wrong = (phases[0] + 180) % 360;
    phases[0] = wrong;
    TrialTangentState.FixedFlags[0] = 1;
    TrialPhaseArrays set;
    set.nPhased = x.n;
    set.phases = phases.data();
    set.weights = weights.data();
    set.codes = codes.data();
    set.order = AlphaTables.PhasingOrder.data();
    WeightedTangentCyclesOn(set, x.view, x.n, 6);
    // Never accepted in this call, so it ends undetermined.
    EXPECT_EQ(phases[0], 0);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(TrialTangentState.FixedFlags[0], 1);
    TrialTangentState.FixedFlags[0] = 2;
    for (int i = 1; i <= x.n; ++i) {
        phases[static_cast<std::size_t>(i - 1)] = x.all[static_cast<std::size_t>(i - 1)].phase % 360;
        weights[static_cast<std::size_t>(i - 1)] = 1.0f;
    }
    phases[0] = wrong;
    WeightedTangentCyclesOn(set, x.view, x.n, 6);
    EXPECT_EQ(TrialTangentState.FixedFlags[0], 0);
    EXPECT_EQ(phases[0] % 360, x.all[0].phase % 360);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The trials' starts and cycles give the same phases, weights and seeds on
// any number of worker threads, each trial as when run alone.
TEST_F(TrialCyclesOnSynthetic, TrialsAreTheSameOnAnyNumberOfThreads) {
    const SyntheticCentric x;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    std::vector<int32_t> codes(static_cast<std::size_t>(x.n), 13);
    std::vector<float> amplitudes;
    for (const auto& r : x.all) amplitudes.push_back(static_cast<float>(r.e));
    TrialStartInputs in;
    in.nPhased = x.n;
    in.nStart = x.n / 3;
    in.codes = codes.data();
    in.amplitudes = amplitudes.data();
    in.scheme = 6;
    const auto one = ComputeTrialStarts(3, 24, in, x.view, 1);
    ASSERT_EQ(one.size(), 24u);
    int32_t determined = 0;
    for (const auto& t : one)
        for (float w : t.Weights) determined += w > 1e-5f;
    EXPECT_GT(determined, 24 * x.n / 2);
    EXPECT_EQ(one[0].Seed, TrialSeed(3, in.nStart));
    for (int32_t threads : {4, 16}) {
        SCOPED_TRACE(threads);
        const auto many = ComputeTrialStarts(3, 24, in, x.view, threads);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t k = 0; k < one.size(); ++k) {
            EXPECT_EQ(many[k].Trial, one[k].Trial);
            EXPECT_EQ(many[k].Seed, one[k].Seed);
            EXPECT_EQ(many[k].Phases, one[k].Phases);
            EXPECT_EQ(many[k].Weights, one[k].Weights);
            EXPECT_EQ(many[k].AlphaSq, one[k].AlphaSq);
        }
    }
    const auto alone = ComputeTrialStart(10, in, x.view);
    EXPECT_EQ(alone.Phases, one[7].Phases);
    EXPECT_EQ(alone.Weights, one[7].Weights);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST(MdmCycles, AlphaScaleByTheAnchoredShare) {
    struct Case {
        float share, scale;
        int32_t on;
    } cases[] = {{0.1f, 0.0f, 0}, {0.2f, 1.25f, 1}, {0.5f, 1.25f, 1}, {0.65f, 1.15f, 1}, {0.79f, 1.15f, 1}, {0.8f, 1.1f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        int32_t on = -1;
        EXPECT_FLOAT_EQ(MdmAlphaScale(c.share, 2.0f, on), 2.0f * c.scale);
        EXPECT_EQ(on, c.on);
    }
}

class MdmCyclesOnSynthetic : public TrialCyclesOnSynthetic {
protected:
    void SetUp() override {
        TrialCyclesOnSynthetic::SetUp();
        MdmTangentState.Reset();
    }
    void TearDown() override {
        MdmTangentState.Reset();
        TrialCyclesOnSynthetic::TearDown();
    }
};

// Trial 0: the weighted cycles without held reflections.
TEST_F(MdmCyclesOnSynthetic, TrialZeroIsTheWeightedCycles) {
    const SyntheticCentric x;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    std::vector<int32_t> codes(static_cast<std::size_t>(x.n), 13);
    std::vector<int32_t> start(static_cast<std::size_t>(x.n));
    for (int i = 1; i <= x.n; ++i)
        start[static_cast<std::size_t>(i - 1)] = i % 4 == 0 ? 0 : (x.all[static_cast<std::size_t>(i - 1)].phase + (i % 5 == 0 ? 180 : 0)) % 360;
    std::vector<float> startWeights(static_cast<std::size_t>(x.n));
    for (int i = 1; i <= x.n; ++i) startWeights[static_cast<std::size_t>(i - 1)] = i % 4 == 0 ? 0.0f : 1.0f;
    auto run = [&](bool mdm, std::vector<int32_t>& phases, std::vector<float>& weights) {
        phases = start;
        weights = startWeights;
        TrialPhaseArrays set;
        set.nPhased = x.n;
        set.phases = phases.data();
        set.weights = weights.data();
        set.codes = codes.data();
        set.order = AlphaTables.PhasingOrder.data();
        TrialTangentState.FixedFlags.fill(0);
        if (mdm) MdmTangentCycles(set, x.view, 0, x.n, 6);
        else WeightedTangentCyclesOn(set, x.view, x.n, 6);
    };
    std::vector<int32_t> p1, p2;
    std::vector<float> w1, w2;
    run(false, p1, w1);
    run(true, p2, w2);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(w1, w2);
}

// With the MDM route a trial's reflections without starting weight are
// anchored from the start, the others once accepted; the report line
// counts the determined reflections and their mean weight.
TEST_F(MdmCyclesOnSynthetic, AnchorsAndTheReportLine) {
    const SyntheticCentric x;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    std::vector<int32_t> codes(static_cast<std::size_t>(x.n), 13);
    std::vector<int32_t> phases(static_cast<std::size_t>(x.n), 0);
    std::vector<float> weights(static_cast<std::size_t>(x.n), 0.0f);
    for (int i = 1; i <= x.n; i += 2) {
        phases[static_cast<std::size_t>(i - 1)] = x.all[static_cast<std::size_t>(i - 1)].phase % 360;
        weights[static_cast<std::size_t>(i - 1)] = 1.0f;
    }
    MdmTangentState.UseMdm = 1;
    MdmTangentState.PgSwitch = 1;
    MdmTangentState.KnownStructure = 1;
    TrialPhaseArrays set;
    set.nPhased = x.n;
    set.phases = phases.data();
    set.weights = weights.data();
    set.codes = codes.data();
    set.order = AlphaTables.PhasingOrder.data();
    MdmTangentCycles(set, x.view, 3, x.n, 6);
    int32_t count = 0;
    float total = 0;
    for (int i = 1; i <= x.n; ++i) {
        const auto k = static_cast<std::size_t>(i - 1);
        if (AlphaTables.PhasedFlags[k] == 1 || i % 2 == 0) {
            EXPECT_EQ(TrialTangentState.FixedFlags[k], 1) << i;
        }
        if (AlphaTables.PhasedFlags[k] == 0) {
            EXPECT_EQ(weights[k], 0.0f);
        }
        if (weights[k] != 0.0f) {
            ++count;
            total += weights[k];
        }
    }
    EXPECT_GT(count, x.n / 2);
    const std::string text = Listing();
    EXPECT_NE(text.find(" FASI RANDOM INIZIALI  100   50"), std::string::npos) << text;
    EXPECT_NE(text.find(" Fasi determinate con <wt> = " + FormatI(count, 7) + FormatF(total / static_cast<float>(count), 12, 5)),
              std::string::npos);
    EXPECT_FALSE(MdmTangentState.AnchorScaleHistory.empty());
    EXPECT_EQ(MdmTangentState.AnchorScaleHistory[0], 0.0f);
    EXPECT_GT(MdmTangentState.AnchorScaleHistory.back(), 0.0f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST(RandomGenerator, RandomWeightsDrawFromTheTrialSeedWithoutAdvancingIt) {
    std::vector<float> w(6, 9.0f), again(6, 9.0f);
    RandomWeights(67543, w.data(), 6, 4, 0);
    RandomWeights(67543, again.data(), 6, 4, 0);
    EXPECT_EQ(w, again);
    int32_t s = 67543;
    for (int i = 0; i < 4; ++i) {
        float u = 0;
        RandomUniform(s, s, u);
        EXPECT_EQ(w[static_cast<std::size_t>(i)], u);
    }
    EXPECT_EQ(w[4], 0.0f);
    EXPECT_EQ(w[5], 0.0f);
}

} // namespace
} // namespace vek
