// Species typing by difference density: the observed map of a C and an O
// atom, a model in which both are carbon. The difference density is
// positive at the oxygen, which takes the one place of species 2; then
// nothing changes.
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/ElementTyping.h"
#include "core/maps/AtomDensityMap.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SymmetryData.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapStatistics.h"

#include <cmath>
#include <random>

namespace densitytest {
namespace {

class ElementTyping : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        SpeciesCounts.Reset();
        ImportState.AtomsPerAsu = 20.0f;
        AllocAtomi(1);
        Grid(40, 40, 40, 10, 10, 10);
        CrystalData.nSpecies = 2;
        const int z[2] = {6, 8};
        for (int s = 1; s <= 2; ++s) {
            CrystalData.speciesZ(s) = z[s - 1];
            CrystalData.speciesInCell(s) = 1;
            CrystalData.speciesA(s) = {static_cast<float>(z[s - 1]), 0.0f, 0.0f, 0.0f};
            CrystalData.speciesB(s) = {0.0f, 0.0f, 0.0f, 0.0f};
            CrystalData.speciesC(s) = 0.0f;
        }
        ImportState.AtomsPerAsu = 2.0f; // ideal counts 1 and 1
        ReflectionCounts.WilsonB = 6.0f;
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        SpeciesCounts.Reset();
        DensityTest::TearDown();
    }
    // Atoms (x, y, z, species, B) into Atomi.
    static void Model(const std::vector<std::array<float, 5>>& atoms) {
        for (std::size_t j = 1; j <= atoms.size(); ++j) {
            const auto& a = atoms[j - 1];
            for (int c = 1; c <= 3; ++c) Atomi.AtPosition(c, j) = a[static_cast<std::size_t>(c - 1)];
            Atomi.AtPosition(4, j) = 10.0f, Atomi.AtPosition(5, j) = 1.0f;
            Atomi.AtCode(j) = static_cast<int32_t>(a[3]) * 10000;
            Atomi.AtBiso(j) = a[4];
        }
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
    }
    static void MapOf(const std::vector<std::array<float, 5>>& atoms, float* map) {
        std::vector<std::array<float, 5>> rows;
        std::vector<float> b;
        std::vector<int32_t> codes;
        for (const auto& a : atoms) {
            rows.push_back({a[0], a[1], a[2], 0.0f, 1.0f});
            b.push_back(a[4]);
            codes.push_back(static_cast<int32_t>(a[3]) * 10000);
        }
        MapFromAtoms(0.0f, 2.5f, static_cast<int32_t>(atoms.size()), rows, b, codes, map);
    }
};

TEST_F(ElementTyping, TheOxygenTakesTheFreePlace) {
    // Observed: C at (0.2, 0.3, 0.4), O at (0.6, 0.7, 0.1), B 3.
    MapOf({{0.2f, 0.3f, 0.4f, 1, 3.0f}, {0.6f, 0.7f, 0.1f, 2, 3.0f}}, Mappa.MapSecond.data());
    const auto& g = MapGrids.MapGrid;
    float lo = 0, hi = 0, mean = 0, sigma0 = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigma0, Mappa.MapSecond.data());
    // Model: both carbon; the oxygen's B slightly lower, so it comes first.
    const std::vector<std::array<float, 5>> start{{0.2f, 0.3f, 0.4f, 1, 3.0f}, {0.6f, 0.7f, 0.1f, 1, 2.95f}};
    Model(start);
    MapOf(start, Mappa.MapCurrent.data());
    SpeciesCounts.count = {2, 0};
    AssignSpeciesByDifference(sigma0);
    EXPECT_EQ(Atomi.AtCode(1), 10000);
    EXPECT_EQ(Atomi.AtCode(2), 20000);
    EXPECT_EQ(SpeciesCounts.count[0], 1);
    EXPECT_EQ(SpeciesCounts.count[1], 1);
    // B at or below half the Wilson B is never lowered.
    EXPECT_EQ(Atomi.AtBiso(1), 3.0f);
    // The current map is the model map of the typed atoms.
    std::vector<float> expected(Mappa.MapCurrent.size());
    MapOf({{0.2f, 0.3f, 0.4f, 1, 3.0f}, {0.6f, 0.7f, 0.1f, 2, 2.95f}}, expected.data());
    for (std::size_t p = 0; p < expected.size(); p += 97) ASSERT_EQ(Mappa.MapCurrent.data()[p], expected[p]) << p;
    const std::string out = Listing();
    for (const char* text : {"statistiche ideali: ", "atomi cambiati ", "avterm", "statistiche: "})
        EXPECT_NE(out.find(text), std::string::npos) << text;
}

// The older form has no room test: with a high Wilson B every atom of
// positive difference density is promoted (up to the last species) and
// loses 5 % of its B in each pass that finds it positive.
TEST_F(ElementTyping, OlderFormPromotesWithoutRoomTest) {
    MapOf({{0.2f, 0.3f, 0.4f, 2, 3.0f}, {0.6f, 0.7f, 0.1f, 2, 3.0f}}, Mappa.MapSecond.data());
    const auto& g = MapGrids.MapGrid;
    float lo = 0, hi = 0, mean = 0, sigma0 = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigma0, Mappa.MapSecond.data());
    const std::vector<std::array<float, 5>> start{{0.2f, 0.3f, 0.4f, 1, 3.0f}, {0.6f, 0.7f, 0.1f, 1, 3.0f}};
    Model(start);
    MapOf(start, Mappa.MapCurrent.data());
    PromoteSpeciesByDifference(sigma0);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(Atomi.AtCode(j), 20000) << j; // never beyond the last species
        EXPECT_LT(Atomi.AtBiso(j), 3.0f) << j;
        EXPECT_GE(Atomi.AtBiso(j), 3.0f * std::pow(0.95f, 10.0f) - 1e-4f) << j;
    }
    EXPECT_NE(Listing().find("uffa"), std::string::npos);
}

// Peaks of the map and of the difference maps accumulated: the map of 25
// atoms, the first search asked for 10 of them, the rest found in the
// difference maps while the atom arrays have room.
TEST_F(ElementTyping, PeakAccumulationFindsTheAtomsTheFirstSearchLeft) {
    metricMarker = -1;
    SetupCellMetric();
    float merge2 = 0;
    SetUpPeakSearch_Fixed(merge2);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::array<float, 5>> truth;
    while (truth.size() < 25) {
        const std::array<float, 5> a{u(gen), u(gen), u(gen), 1, 3.0f};
        bool apart = true;
        for (const auto& t : truth) apart = apart && EquivalentDistance({a[0], a[1], a[2]}, {t[0], t[1], t[2]}) > 1.6f;
        if (apart) truth.push_back(a);
    }
    MapOf(truth, Mappa.MapCurrent.data());
    Grid3 entry = Mappa.MapCurrent;
    ImportState.AtomsPerAsu = 10.0f;
    ReflectionCounts.WilsonB = 4.0f;
    int32_t v = 0;
    PeakAccumulationCycle(v);
    const int n = AtomCounts.AtomCount;
    ASSERT_GE(n, 25);
    EXPECT_LE(n, static_cast<int>(Atomi.Columns()));
    EXPECT_EQ(SpeciesCounts.count[0], n);
    for (int j = 1; j <= n; ++j) {
        ASSERT_EQ(Atomi.AtCode(j), 10000) << j;
        ASSERT_EQ(Atomi.AtBiso(j), 4.0f) << j;
    }
    // Every atom of the map is among the accumulated peaks; the first ten
    // (the first search) are atoms.
    for (const auto& t : truth) {
        float best = 1e9f;
        for (int j = 1; j <= n; ++j)
            best = std::min(best, EquivalentDistance({Atomi.AtPosition(1, j), Atomi.AtPosition(2, j), Atomi.AtPosition(3, j)},
                                                     {t[0], t[1], t[2]}));
        EXPECT_LT(best, 0.3f);
    }
    for (int j = 1; j <= 10; ++j) {
        float best = 1e9f;
        for (const auto& t : truth)
            best = std::min(best, EquivalentDistance({Atomi.AtPosition(1, j), Atomi.AtPosition(2, j), Atomi.AtPosition(3, j)},
                                                     {t[0], t[1], t[2]}));
        EXPECT_LT(best, 0.3f) << j;
    }
    for (std::size_t p = 0; p < entry.size(); ++p) ASSERT_EQ(Mappa.MapCurrent.data()[p], entry.data()[p]) << p;
    for (const char* text : {"mappa def     ", "sono qui", "occhio"}) EXPECT_NE(Listing().find(text), std::string::npos) << text;
}

} // namespace
} // namespace densitytest
