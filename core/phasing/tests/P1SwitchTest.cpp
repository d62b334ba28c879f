// The working data moved to P 1 and back.
#include "core/reflections/tests/ReflTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/SigmaAShells.h"
#include "core/crystal/CrystalData.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"

using namespace vek;
using namespace refltest;

namespace {

class P1Switching : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        P1State.Reset();
        FomInputs.Reset();
        SigmaAShells.Reset();
        CellAnalysis.Reset();
        ASSERT_EQ(UseSpaceGroup("p 21 21 21"), 0);
    }
    void TearDown() override {
        P1State.Reset();
        DataStoreTest::TearDown();
    }
    // General reflections (h, h + 1, h + 2), E falling with h.
    void Store(int n) {
        ReflectionCounts.NStored = n;
        ReflectionCounts.nrefl = n;
        ReflectionCounts.NPhasing = 5;
        ReflectionCounts.FSelect = 1.0e9f;
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessiNew(1);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            RiflessiNew.RnIndices(1, ii) = i;
            RiflessiNew.RnIndices(2, ii) = i + 1;
            RiflessiNew.RnIndices(3, ii) = i + 2;
            RiflessiNew.RnEObs(ii) = 3.0f - 0.1f * static_cast<float>(i);
            RiflessiNew.RnFObs(ii) = 10.0f * RiflessiNew.RnEObs(ii);
            RiflessiNew.RnSigmaF(ii) = static_cast<float>(i);
            RiflessiNew.RnS2(ii) = 0.01f * static_cast<float>(i);
            RiflessiNew.RnPhaseCode(ii) = 1;
        }
        SaveReflectionCounts();
        ReflectionDataState = 1;
        AllocRiflessi(1);
        int status = 0;
        LoadReflectionArrays(status, 3);
        ASSERT_EQ(status, 0);
    }
};

TEST_F(P1Switching, ThereAndBackRestoresGroupCountsAndStore) {
    Store(6);
    CrystalData.nSpecies = 2;  // 40 atoms in the cell
    CrystalData.speciesInCell(1) = 32;
    CrystalData.speciesInCell(2) = 8;
    std::vector<int32_t> before;
    for (std::size_t i = 1; i <= 6; ++i) before.push_back(Riflessi.hkl(1, i) * 10000 + Riflessi.hkl(2, i) * 100 + Riflessi.hkl(3, i));
    const int32_t ops = SymmetryData.opCount;
    int32_t status = 0;
    SwitchToP1(status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(P1State.P1Working, 1);
    EXPECT_EQ(SymmetryData.opCount, 1);
    EXPECT_EQ(SymmetryData.centro, 0);
    EXPECT_EQ(TrueOperatorCount(), ops);
    EXPECT_EQ(ReflectionCounts.nrefl, 6 * 4);            // four distinct equivalents each
    EXPECT_EQ(ReflectionCounts.NPhasing, P1StrongCount(40.0f));
    EXPECT_EQ(P1StrongCount(40.0f), 280 + 50 + 50);
    // A second switch is refused and keeps the true group.
    SwitchToP1(status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(P1State.SavedSymmetry->opCount, ops);
    P1Switch(2, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(P1State.P1Working, 0);
    EXPECT_EQ(SymmetryData.opCount, ops);
    EXPECT_EQ(ReflectionCounts.nrefl, 6);
    EXPECT_EQ(ReflectionCounts.NPhasing, 5);
    for (std::size_t i = 1; i <= 6; ++i)
        EXPECT_EQ(Riflessi.hkl(1, i) * 10000 + Riflessi.hkl(2, i) * 100 + Riflessi.hkl(3, i), before[i - 1]) << i;
    EXPECT_TRUE(SigmaAShells.Held);
    EXPECT_EQ(P1State.ObservedCount, 0);  // no sigma cut: every reflection listed
    EXPECT_EQ(P1State.ObservedList[5], 6);
}

TEST_F(P1Switching, SigmaCutOfTheObservedList) {
    Store(6);
    P1State.SigmaCutSetting = 30;  // F > 3 sigma
    int32_t status = 0;
    SwitchToP1(status);
    P1Switch(2, status);
    // F = 10 E = 29, 28, ..., 24 against 3 sigma = 3 i.
    EXPECT_EQ(P1State.ObservedCount, 6);
    P1State.SigmaCutSetting = 60;  // F > 6 sigma: 29 > 6, 28 > 12, 27 > 18, 26 > 24
    SwitchToP1(status);
    P1Switch(2, status);
    EXPECT_EQ(P1State.ObservedCount, 4);
}

TEST(P1StrongReflections, CountRule) {
    const std::pair<float, int32_t> cases[] = {{0.0f, 200}, {100.0f, 650}, {(3900.0f - 100.5f) / 4.5f + 0.01f, 3975},
                                               {2000.0f, 4000}};
    for (const auto& [x, n] : cases) EXPECT_EQ(P1StrongCount(x), n) << x;
}

} // namespace
