// The working data moved to P 1 and back.
#include "core/reflections/tests/ReflTestSupport.h"

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/RelaxP1Store.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/tests/StoredListSupport.h"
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
        std::vector<std::array<int, 3>> hkl;
        for (int i = 1; i <= n; ++i) hkl.push_back({i, i + 1, i + 2});
        Store(hkl, 5, [](int i, int) { return 3.0f - 0.1f * static_cast<float>(i); },
              [](int i) { return static_cast<float>(i); });
    }
    // The given reflections with E and sigma(F) per position; F = 10 E.
    template <class EOf, class SigmaOf>
    void Store(const std::vector<std::array<int, 3>>& hkl, int phasing, EOf eOf, SigmaOf sigmaOf) {
        const int n = static_cast<int>(hkl.size());
        std::vector<vek::testing::TestReflection> list;
        for (int i = 1; i <= n; ++i)
            list.push_back({hkl[static_cast<std::size_t>(i - 1)], eOf(i, n), sigmaOf(i), 0.01f * static_cast<float>(i)});
        const int status = vek::testing::LoadTestReflections(list, phasing);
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

// A step in P 1 that saves the counts (the random reference run of the
// figures of merit does) must not change the next trip: the way back and a
// second switch expand the true group's list again, not the P 1 list.
TEST_F(P1Switching, CountsSavedInP1DoNotExpandTheNextSwitchTwice) {
    Store(6);
    int32_t status = 0;
    for (int trip = 1; trip <= 2; ++trip) {
        SCOPED_TRACE(trip);
        SwitchToP1(status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ReflectionCounts.nrefl, 6 * 4);
        EXPECT_EQ(ReflectionCounts.NStored, 6);
        SaveReflectionCounts();
        P1Switch(2, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ReflectionCounts.nrefl, 6);
        EXPECT_EQ(ReflectionCounts.NStored, 6);
    }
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

// The translation search of RELAX reads the P 1 store: a model moved by a
// known shift in P 1 is found back (modulo the origins of the group).
TEST_F(P1Switching, TranslationSearchOnTheStoreFindsTheShiftOfAModel) {
    for (int i = 1; i <= 3; ++i) CrystalData.cell(i) = 8.0f + static_cast<float>(i);
    for (int i = 4; i <= 6; ++i) CrystalData.cell(i) = 90.0f;
    CrystalData.nSpecies = 1;
    CrystalData.speciesInCell(1) = 48;
    // A model of 12 atoms in the asymmetric unit, all positions of the group.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::array<double, 3>> atoms;
    const std::array<double, 3> shift{0.23, 0.08, 0.36};
    for (int a = 0; a < 12; ++a) {
        const std::array<double, 3> x{u(rng), u(rng), u(rng)};
        for (int o = 1; o <= SymmetryData.opCount; ++o) {
            std::array<double, 3> y{};
            for (int r = 1; r <= 3; ++r) {
                y[static_cast<std::size_t>(r - 1)] = SymmetryData.trans(o)(r) + shift[static_cast<std::size_t>(r - 1)];
                for (int c = 1; c <= 3; ++c) y[static_cast<std::size_t>(r - 1)] += SymmetryData.rot(o)(r, c) * x[static_cast<std::size_t>(c - 1)];
            }
            atoms.push_back(y);
        }
    }
    // General reflections only: every group has four members.
    std::vector<std::array<int, 3>> hkl;
    for (int h = 1; h <= 4; ++h)
        for (int k = 1; k <= 4; ++k)
            for (int l = 1; l <= 4; ++l) hkl.push_back({h, k, l});
    ReflectionCounts.ResolutionLimit = 1.0f;
    Store(hkl, 64, [](int i, int n) { return 3.0f - 2.0f * static_cast<float>(i) / static_cast<float>(n); },
          [](int) { return 1.0f; });
    int32_t status = 0;
    SwitchToP1(status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(ReflectionCounts.nrefl, 4 * 64);
    // The P 1 phases of the moved model, as a P 1 refinement would leave them.
    for (std::size_t k = 1; k <= static_cast<std::size_t>(ReflectionCounts.nrefl); ++k) {
        std::complex<double> f;
        for (const auto& x : atoms)
            f += std::polar(1.0, 2 * M_PI * (Riflessi.hkl(1, k) * x[0] + Riflessi.hkl(2, k) * x[1] + Riflessi.hkl(3, k) * x[2]));
        Riflessi.phaseCurrent(k) = static_cast<int32_t>(std::lround(std::arg(f) * 180 / M_PI + 360)) % 360;
        Riflessi.phaseWeight(k) = 1.0f;
        Riflessi.fObs(k) = static_cast<float>(std::abs(f));
    }
    // Half a group asked for: the whole group is taken.
    const auto in = TranslationInputFromP1Store(6, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(in.Reflections.size(), 8u);
    EXPECT_EQ(in.Operators.size(), 4u);
    EXPECT_FALSE(in.Centric);

    const auto all = TranslationInputFromP1Store(ReflectionCounts.nrefl, status);
    const auto r = SearchTranslation(all);
    ASSERT_EQ(r.Status, 0) << r.Message;
    ASSERT_FALSE(r.Peaks.empty());
    for (int c = 0; c < 3; ++c) {
        double d = std::fmod(r.Peaks[0].X[static_cast<std::size_t>(c)] - shift[static_cast<std::size_t>(c)] + 10.0, 0.5);
        EXPECT_LT(std::min(d, 0.5 - d), 0.02) << c;
    }

    // Back in the true group the store is no P 1 set.
    P1Switch(2, status);
    TranslationInputFromP1Store(10, status);
    EXPECT_EQ(status, -1);
}
