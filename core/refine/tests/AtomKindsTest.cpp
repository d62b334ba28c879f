// Species of the strongest peaks from the cell content.
#include "core/refine/AtomKinds.h"

#include <gtest/gtest.h>

#include "TrialLsqFixture.h"

#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/peaks/SharedPeaks.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

using Z = std::size_t;

class AtomSpecies : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLsqCoreBlocks();
        PeakLabelCode.clear();
        ImportState.AtomsPerAsu = 10;
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        // P 1 with C6 H12 O.
        SymmetryData.opCount = 1;
        SymmetryData.latticeMultiplicity = 1;
        const int z[3] = {1, 6, 8}, cell[3] = {12, 6, 1};
        const float value[3] = {0.5f, 2.0f, 3.0f};
        CrystalData.nSpecies = 3;
        for (int j = 1; j <= 3; ++j) {
            CrystalData.speciesZ(j) = z[j - 1];
            CrystalData.speciesInCell(j) = cell[j - 1];
            CrystalData.speciesValue(j) = value[j - 1];
        }
    }
    void TearDown() override { AllocAtomi(2); }
    // Peaks of the given heights, every one with the same code.
    static void Peaks(const std::vector<float>& heights, int32_t code, float occupancy = 1.0f) {
        AtomCounts.AtomCount = static_cast<int32_t>(heights.size());
        for (std::size_t i = 0; i < heights.size(); ++i) {
            Atomi.AtPosition(4, i + 1) = heights[i];
            Atomi.AtPosition(5, i + 1) = occupancy;
            Atomi.AtCode(i + 1) = code + static_cast<int32_t>(i + 1);
        }
    }
    static std::vector<int> Species() {
        std::vector<int> s;
        for (int i = 1; i <= AtomCounts.AtomCount; ++i)
            s.push_back(Atomi.AtCode(static_cast<Z>(i)) / 10000);
        return s;
    }
};

TEST_F(AtomSpecies, StrongestPeaksTakeTheHeaviestSpeciesWithRoom) {
    struct Case {
        const char* what;
        int radiation;
        std::vector<float> heights;
        float occupancy;
        std::vector<int> species;
    };
    const std::vector<Case> cases = {
        // O, then C while above 0.4 x 100 x 6/8 = 30; the 29 ends it and the
        // rest keep their species (O, as they came).
        {"X-rays", 0, {100, 90, 80, 70, 60, 29, 50, 40}, 1.0f, {3, 2, 2, 2, 2, 3, 3, 3}},
        // The seventh C-height peak finds C full and H never eligible: kept.
        {"X-rays, carbon full",
         0,
         {100, 90, 80, 70, 60, 50, 45, 40, 35},
         1.0f,
         {3, 2, 2, 2, 2, 2, 2, 3, 3}},
        // Electron data: hydrogen takes part (power 0.5 of 3: above 0.4 x 100 / 6).
        {"electrons", 2, {100, 90, 80, 70, 60, 50, 45, 40, 35}, 1.0f, {3, 2, 2, 2, 2, 2, 2, 1, 1}},
        // Occupancy 2 stands for two atoms: O has room for one only, so the
        // first peak goes to C (two of six), and so on.
        {"two atoms per peak", 0, {100, 90, 80, 70}, 2.0f, {2, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflectionCounts.RadiationKind = c.radiation;
        Peaks(c.heights, 30000, c.occupancy);
        int32_t n = AtomCounts.AtomCount;
        SetUpAtomSpecies(n);
        EXPECT_EQ(Species(), c.species);
        for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
            EXPECT_EQ(Atomi.AtCode(static_cast<Z>(i)) % 10000, i); // serial kept
            EXPECT_EQ(PeakLabelCode[static_cast<Z>(i - 1)],
                      3 - c.species[static_cast<Z>(i - 1)] + 1);
        }
    }
}

// The content as written in a formula (C H O, hydrogen second): the same
// peaks get the same elements as with the content ordered by atomic number,
// and hydrogen is never given to a peak of X-ray or neutron data.
TEST_F(AtomSpecies, ContentInFormulaOrderGivesTheSameElements) {
    const int z[3] = {6, 1, 8}, cell[3] = {6, 12, 1};
    const float value[3] = {2.0f, 0.5f, 3.0f};
    for (int j = 1; j <= 3; ++j) {
        CrystalData.speciesZ(j) = z[j - 1];
        CrystalData.speciesInCell(j) = cell[j - 1];
        CrystalData.speciesValue(j) = value[j - 1];
    }
    EXPECT_EQ(SpeciesHeaviestFirst(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(LightestCountedSpecies(0), 1);
    EXPECT_EQ(LightestCountedSpecies(2), 2);
    struct Case {
        const char* what;
        int radiation;
        std::vector<float> heights;
        std::vector<int> species; // 1 = C, 2 = H, 3 = O
    };
    const std::vector<Case> cases = {
        {"X-rays", 0, {100, 90, 80, 70, 60, 29, 50, 40}, {3, 1, 1, 1, 1, 3, 3, 3}},
        {"X-rays, carbon full", 0, {100, 90, 80, 70, 60, 50, 45, 40}, {3, 1, 1, 1, 1, 1, 1, 3}},
        {"electrons", 2, {100, 90, 80, 70, 60, 50, 45, 40, 35}, {3, 1, 1, 1, 1, 1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflectionCounts.RadiationKind = c.radiation;
        Peaks(c.heights, 30000);
        int32_t n = AtomCounts.AtomCount;
        SetUpAtomSpecies(n);
        EXPECT_EQ(Species(), c.species);
        const int rank[4] = {0, 2, 3, 1}; // label code: record counted from the heaviest
        for (int i = 1; i <= AtomCounts.AtomCount; ++i)
            EXPECT_EQ(PeakLabelCode[static_cast<Z>(i - 1)],
                      rank[c.species[static_cast<Z>(i - 1)]]);
    }
}

TEST_F(AtomSpecies, SignsUnplacedAtomsAndDifferencePeaks) {
    Peaks({100, 90, -50, 20}, 20000);
    Atomi.AtCode(2) = -20002; // a negative peak's code keeps its sign
    Atomi.AtCode(4) = 0;      // no species: not touched
    LsqCycleState.SignedPeaks = 1;
    int32_t n = 4;
    SetUpAtomSpecies(n);
    EXPECT_EQ(Atomi.AtCode(1), 30001);
    EXPECT_EQ(Atomi.AtCode(2), -20002);
    EXPECT_EQ(Atomi.AtCode(3), 10000);
    EXPECT_EQ(Atomi.AtCode(4), 0);
    EXPECT_EQ(PeakLabelCode[3], 0);
}

// Neutron data whose heaviest eligible species scatters nothing (P1 = 0):
// the height rule has no reference, every peak with room takes its
// species and nothing is divided by zero.
TEST_F(AtomSpecies, HeaviestSpeciesWithoutScatteringPower) {
    ReflectionCounts.RadiationKind = 1;
    CrystalData.speciesValue(3) = 0.0f;
    Peaks({100, 90, 80}, 20000);
    int32_t n = 3;
    SetUpAtomSpecies(n);
    EXPECT_EQ(Species(), (std::vector<int>{3, 2, 2}));
}

// Labels: the element symbol and a running number per species, "Q" for
// an atom without species.
TEST_F(AtomSpecies, LabelsNumberTheAtomsOfEachSpecies) {
    Peaks({100, 90, 80, 70, 60}, 0);
    const int32_t codes[5] = {30001, 20002, 0, -20004, 20005};
    for (std::size_t i = 1; i <= 5; ++i) Atomi.AtCode(i) = codes[i - 1];
    CrystalData.speciesSymbol(2) = "C   ";
    CrystalData.speciesSymbol(3) = "O   ";
    AssignAtomLabels(1, 5);
    const char* want[5] = {"O1", "C1", "Q1", "C2", "C3"};
    for (std::size_t i = 1; i <= 5; ++i) {
        std::string label(Atomi.AtLabel.Get(i));
        while (!label.empty() && label.back() == ' ') label.pop_back();
        EXPECT_EQ(label, want[i - 1]) << i;
    }
    EXPECT_EQ(Atomi.AtLabelNumber(5), 3);
}

} // namespace
