// The Fourier set-up: expected atoms, peak counts, symmetry and merge
// tables; the fixed peak-search set-up.
#include "MapsTestSupport.h"

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/data/ModelCounts.h"
#include "core/maps/FourierSetup.h"

namespace mapstest {
namespace {

class FourierSetupTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSetup.Reset();
        AtomCounts.Reset();
    }
    void TearDown() override {
        AtomCounts.Reset();
        MapsTest::TearDown();
    }
    static void Group(const char* symbol) {
        SetCellEdges(10, 10, 10);
        InterpretGroup(symbol);
    }
};

TEST_F(FourierSetupTest, ExpectedAtomsPeakCountsAndOperators) {
    struct Case {
        const char* symbol;
        int atoms, species;
        int capacity, request;
        int expected;
        float table1;
        int wanted, nops;
    } cases[] = {
        {"P 1", 7, 1, 200, 0, 7, 4.2f, 24, 1},      // 3 x 7 + 3 peaks with no model
        {"P 1", 7, 1, 30, 50, 7, 4.2f, 10, 1},      // kept set-up: the request cut to capacity - 20
        {"P 1 21 1", 3, 2, 200, 0, 2, 1.2f, 20, 2}, // 1.5 per unit rounds to 2
        {"I 1 2 1", 8, 1, 200, 0, 2, 1.2f, 20, 4},  // centring doubles the operators
        {"P 1 21/c 1", 30, 1, 200, 0, 8, 4.8f, 25, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        Group(c.symbol);
        CrystalData.nSpecies = c.species;
        for (int s = 1; s <= c.species; ++s) CrystalData.speciesInCell(s) = 0;
        CrystalData.speciesInCell(1) = c.atoms;
        AtomCounts.AtomCapacity = c.capacity;
        FourierSetup.RequestedPeaks = c.request;
        // A request survives only into a set-up that keeps the last one.
        FourierSetup.KeepSetup = c.request > 0 ? 1 : 0;
        ReflectionCounts.ResolutionLimit = 1.0f;
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = 10;
        int32_t control = 0;
        SetUpFourier(control);
        EXPECT_EQ(FourierSetup.ExpectedAtoms, c.expected);
        EXPECT_FLOAT_EQ(FourierSetup.PeakCountTable[0], c.table1);
        EXPECT_FLOAT_EQ(FourierSetup.MergeDistance2, 0.7225f);
        EXPECT_EQ(FourierSetup.PeaksWanted, c.wanted);
        EXPECT_EQ(FourierSetup.OperatorCount, c.nops);
    }
    EXPECT_NE(Listing().find("  I Number of peaks to be considered        " + std::string(13, ' ') + "    10" + std::string(14, ' ') + "I"),
              std::string::npos);
}

TEST_F(FourierSetupTest, FixedSetUpOfACubicCell) {
    SetCellEdges(10, 10, 10);
    ReflectionCounts.ResolutionLimit = 1.2f;
    MapModule.MapGridMode = 1;
    float f2 = 0;
    SetUpPeakSearch_Fixed(f2);
    EXPECT_FLOAT_EQ(f2, 0.7225f);
    EXPECT_NEAR(MapModule.GridStep, 0.4f, 1e-6);
    for (int a = 1; a <= 3; ++a) EXPECT_NEAR(FourierSetup.MergeLimits(a), 0.085f, 1e-6);
    EXPECT_NEAR(FourierSetup.MetricTensor(1, 1), 100.0f, 1e-4);
    EXPECT_NEAR(FourierSetup.MetricTensor(1, 2), 0.0f, 1e-4);
    EXPECT_EQ(PeakStencil.Offsets[9], (std::array<int32_t, 3>{0, 0, 0}));
}

} // namespace
} // namespace mapstest
