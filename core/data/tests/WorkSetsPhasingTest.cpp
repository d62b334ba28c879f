#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "WorkSetsFixture.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class PhasingWorkSetsTest : public testing_support::WorkSetFixture {};

TEST_F(PhasingWorkSetsTest, HistoStuffFollowsDataKindAndUnobservedReflections) {
    ReflectionStoreSize.nreflDim = 5000;
    // Anomalous data: nothing allocated, nothing released, nothing said.
    ReflectionCounts.DerivativeKind = 1;
    AllocHistoStuff(1);
    EXPECT_FALSE(HistoStuff.HistoE.allocated());
    ReflectionCounts.DerivativeKind = 0;
    AllocHistoStuff(1);
    ReflectionCounts.DerivativeKind = 2;
    AllocHistoStuff(2);
    EXPECT_TRUE(HistoStuff.HistoE.allocated());
    ReflectionCounts.DerivativeKind = 0;
    AllocHistoStuff(2);
    // No unobserved reflections: arrays 1 and 2 of zeros, 3 and 4 absent.
    ReflectionCounts.numbgen = 0;
    AllocHistoStuff(1);
    EXPECT_EQ(HistoStuff.HistoE.size(), 5000u);
    EXPECT_EQ(HistoStuff.HistoTable.rows(), 4u);
    EXPECT_EQ(HistoStuff.HistoTable.cols(), 5000u);
    EXPECT_EQ(HistoStuff.HistoTable(4, 5000), 0.0f);
    EXPECT_FALSE(HistoStuff.HistoExtra1.allocated());
    EXPECT_FALSE(HistoStuff.HistoExtra2.allocated());
    // 120 unobserved reflections: arrays 3 and 4 as 2 x 5000 too.
    ReflectionCounts.numbgen = 120;
    HistoStuff.HistoE(1) = 3.0f;
    AllocHistoStuff(1);
    EXPECT_EQ(HistoStuff.HistoE(1), 0.0f);
    EXPECT_EQ(HistoStuff.HistoExtra1.cols(), 5000u);
    EXPECT_EQ(HistoStuff.HistoExtra2.rows(), 2u);
    // Later calls without unobserved reflections leave 3 and 4 as they are.
    HistoStuff.HistoExtra2(2, 9) = 5.0f;
    ReflectionCounts.numbgen = 0;
    AllocHistoStuff(1);
    EXPECT_EQ(HistoStuff.HistoExtra2(2, 9), 5.0f);
    // The two groups are released independently.
    EXPECT_EQ(HistoStuff.HistoE.Release(), 0);
    EXPECT_EQ(HistoStuff.HistoTable.Release(), 0);
    AllocHistoStuff(2);
    EXPECT_FALSE(HistoStuff.HistoExtra1.allocated());
    EXPECT_FALSE(HistoStuff.HistoExtra2.allocated());
}

TEST_F(PhasingWorkSetsTest, HistoStuffFailuresGoToTheirUnits) {
    ReflectionStoreSize.nreflDim = 10;
    AllocationFaults.FailAllocationAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocHistoStuff(1); }), "");
    EXPECT_EQ(Listing(), " HistoStuff Allocation error \n");
    AllocationFaults.Reset();
    ReflectionCounts.numbgen = 1;
    AllocHistoStuff(1);
    // A failure in the first group still lets the second go, then stops.
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocHistoStuff(2); }), " HistoStuff DeAllocation Error\n");
    EXPECT_FALSE(HistoStuff.HistoExtra1.allocated());
    EXPECT_TRUE(HistoStuff.HistoTable.allocated());
}

TEST_F(PhasingWorkSetsTest, HydroStuffKeepsEverythingOnASecondModeOne) {
    HydroStuff.HydroAtomCount = 6;
    AllocHydroStuff(1);
    EXPECT_EQ(HydroStuff.HydroNeighbours.rows(), 6u);
    EXPECT_EQ(HydroStuff.HydroNeighbours.cols(), 10u);
    EXPECT_EQ(HydroStuff.HydroTable.rows(), 12u);
    EXPECT_EQ(HydroStuff.HydroTable.cols(), 6u);
    EXPECT_EQ(HydroStuff.HydroRecords.size(), 6u);
    HydroStuff.HydroInt1(6) = 11;
    HydroStuff.HydroWord4(1).SetReal(1.5f);
    HydroStuff.HydroDistances(6, 10) = 0.96f;
    HydroStuff.HydroRecords(3).Words[10].SetInt(-4);
    HydroStuff.HydroAtomCount = 50;
    AllocHydroStuff(1);
    EXPECT_EQ(HydroStuff.HydroInt1.size(), 6u);
    EXPECT_EQ(HydroStuff.HydroInt1(6), 11);
    EXPECT_EQ(HydroStuff.HydroWord4(1).f(), 1.5f);
    EXPECT_EQ(HydroStuff.HydroDistances(6, 10), 0.96f);
    EXPECT_EQ(HydroStuff.HydroRecords(3).Words[10].i(), -4);
    AllocHydroStuff(2);
    EXPECT_FALSE(HydroStuff.HydroRecords.allocated());
}

TEST_F(PhasingWorkSetsTest, InvariantArraysKeepShapesAndClearOnlySeven) {
    IndexCodeCounts.MaxIndexCode = 52;
    IndexCodeCounts.EquivTableSize = 8000;
    AllocInvarStuff(1);
    EXPECT_EQ(Isr.size(), 52u);
    EXPECT_EQ(InvarStuff.EquivShift.size(), 8000u);
    EXPECT_EQ(InvarStuff.TripletList.rows(), 3u);
    EXPECT_EQ(InvarStuff.TripletList.cols(), 300000u);
    EXPECT_EQ(InvarStuff.QuartetList.rows(), 7u);
    EXPECT_EQ(InvarStuff.QuartetList.cols(), 90000u);
    EXPECT_EQ(InvarStuff.TripletKappa.size(), 300000u);
    Isr(52) = 17;
    InvarStuff.EquivCode(8000) = 5;
    InvarStuff.EquivShift(1) = 23;
    InvarStuff.TripletWeight(300000) = 2.0f;
    InvarStuff.TripletKappa(1) = 1.0f;
    InvarStuff.TripletList(3, 1) = 99;
    InvarStuff.QuartetList(7, 90000) = 98;
    IndexCodeCounts.MaxIndexCode = 500;
    IndexCodeCounts.EquivTableSize = 12000;
    AllocInvarStuff(1);
    EXPECT_EQ(Isr.size(), 52u);
    EXPECT_EQ(Isr(52), 17);
    EXPECT_EQ(InvarStuff.EquivCode.size(), 8000u);
    EXPECT_EQ(InvarStuff.EquivCode(8000), 0);
    EXPECT_EQ(InvarStuff.EquivShift(1), 0);
    EXPECT_EQ(InvarStuff.TripletWeight(300000), 0.0f);
    EXPECT_EQ(InvarStuff.TripletKappa(1), 0.0f);
    EXPECT_EQ(InvarStuff.TripletList(3, 1), 99);
    EXPECT_EQ(InvarStuff.QuartetList(7, 90000), 98);
    // A negative table size gives empty arrays.
    AllocInvarStuff(2);
    IndexCodeCounts.MaxIndexCode = -3;
    IndexCodeCounts.EquivTableSize = -1;
    AllocInvarStuff(1);
    EXPECT_TRUE(Isr.allocated());
    EXPECT_EQ(Isr.size(), 0u);
    EXPECT_EQ(InvarStuff.EquivL.size(), 0u);
    EXPECT_EQ(Listing(), "");
}

TEST_F(PhasingWorkSetsTest, InvariantReleaseFreesWhateverIsAllocated) {
    IndexCodeCounts.EquivTableSize = 10;
    InvarStuff.EquivH.Allocate(10);
    InvarStuff.QuartetList.Allocate(7, 3);
    ::testing::internal::CaptureStdout();
    AllocInvarStuff(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(InvarStuff.EquivH.allocated());
    EXPECT_FALSE(InvarStuff.QuartetList.allocated());
    // Every release is attempted, also after a failure.
    AllocInvarStuff(1);
    AllocationFaults.FailReleaseAt = 2; // EquivCode (Isr went first)
    EXPECT_EQ(ExpectFatalStop([] { AllocInvarStuff(2); }), " InvarStuff DeAllocation Error\n");
    EXPECT_FALSE(Isr.allocated());
    EXPECT_TRUE(InvarStuff.EquivCode.allocated());
    EXPECT_FALSE(InvarStuff.EquivH.allocated());
    EXPECT_FALSE(InvarStuff.TripletKappa.allocated());
    EXPECT_EQ(InvarStuff.Status[1], 1);
}

TEST_F(PhasingWorkSetsTest, AFailedQuartetListIsNamedInTheErrorsLine) {
    IndexCodeCounts.MaxIndexCode = 20;
    IndexCodeCounts.EquivTableSize = 10;
    AllocIsr(1);
    // Attempts: EquivCode .. EquivShift, TripletList, then QuartetList.
    AllocationFaults.FailAllocationAt = 7;
    EXPECT_EQ(ExpectFatalStop([] { AllocInvarStuff(1); }), "");
    std::istringstream in(Listing());
    std::string first, second, rest;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, rest);
    EXPECT_EQ(first, " InvarStuff Allocation error ");
    ASSERT_EQ(second.rfind(" Errors ", 0), 0u) << second;
    std::istringstream words(second.substr(8));
    std::vector<int> w;
    for (int v; words >> v;) w.push_back(v);
    ASSERT_EQ(w.size(), 10u) << second;
    EXPECT_EQ(w[5], 0);
    EXPECT_NE(w[7], 0);
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), w[7]);
    EXPECT_TRUE(rest.empty());
    // The later arrays were still attempted.
    EXPECT_TRUE(InvarStuff.TripletKappa.allocated());
}

TEST_F(PhasingWorkSetsTest, IsrMessages) {
    AllocationFaults.FailAllocationAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocIsr(1); }), "");
    EXPECT_EQ(Listing(), " Isr Allocation error \n");
    AllocationFaults.Reset();
    AllocIsr(1);
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocInvarStuff(2); }), " Isr DeAllocation Error\n");
}

TEST_F(PhasingWorkSetsTest, RelationListIsClearedAndKeptUntilReleased) {
    EXPECT_EQ(RelationListSize(2, 1500), 20024);
    EXPECT_EQ(RelationListSize(5, 3), 120);
    PhaseStuff.IphSize = 0;
    AllocPhaseStuff(1);
    EXPECT_TRUE(PhaseStuff.iph.allocated());
    EXPECT_EQ(PhaseStuff.iph.size(), 0u);
    PhaseStuff.IphSize = 40;
    AllocPhaseStuff(1);
    EXPECT_EQ(PhaseStuff.iph.size(), 0u);
    AllocPhaseStuff(2);
    AllocPhaseStuff(1);
    ASSERT_EQ(PhaseStuff.iph.size(), 40u);
    PhaseStuff.iph(40) = 7;
    AllocPhaseStuff(1);
    EXPECT_EQ(PhaseStuff.iph(40), 0);
    AllocPhaseStuff(2);
    ::testing::internal::CaptureStdout();
    AllocPhaseStuff(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    AllocationFaults.FailAllocationAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocPhaseStuff(1); }), "");
    EXPECT_EQ(Listing(), " PhaseStuff Allocation error \n");
}

TEST_F(PhasingWorkSetsTest, AnomalousArraysFromReflectionsAndWavelengths) {
    ReflectionCounts.nrefl = 7;
    MAD.NumWavelengths = 3;
    AllocMAD(1);
    EXPECT_EQ(MAD.Mad1.rows(), 3u);
    EXPECT_EQ(MAD.Mad1.cols(), 3u);
    EXPECT_EQ(MAD.Mad2.rows(), 3u);
    EXPECT_EQ(MAD.Mad4.size(), 3u);
    EXPECT_EQ(MAD.Mad5.rows(), 7u);
    EXPECT_EQ(MAD.Mad5.cols(), 3u);
    EXPECT_EQ(MAD.Mad11.rows(), 7u);
    EXPECT_EQ(MAD.Mad11.cols(), 20u);
    MAD.Mad11(7, 20).SetReal(2.0f);
    ReflectionCounts.nrefl = 9;
    AllocMAD(1);
    EXPECT_EQ(MAD.Mad11.rows(), 7u);
    EXPECT_EQ(MAD.Mad11(7, 20), Word4{});
    AllocMAD(2);
    EXPECT_FALSE(MAD.Mad9.allocated());
    AllocMAD(1);
    EXPECT_EQ(MAD.Mad10.size(), 9u);
    EXPECT_EQ(MAD.Mad4.size(), 4u);
    // One reflection: h = 0, arrays 1, 2 and 4 empty.
    AllocMAD(2);
    ReflectionCounts.nrefl = 1;
    AllocMAD(1);
    EXPECT_EQ(MAD.Mad1.size(), 0u);
    EXPECT_EQ(MAD.Mad4.size(), 0u);
    EXPECT_EQ(MAD.Mad3.size(), 1u);
    // Release order 1, 2, 5, 3, ...: the third release (array 5) fails.
    AllocationFaults.FailReleaseAt = 3;
    EXPECT_EQ(ExpectFatalStop([] { AllocMAD(2); }), " MAD DeAllocation Error\n");
    EXPECT_FALSE(MAD.Mad2.allocated());
    EXPECT_TRUE(MAD.Mad5.allocated());
    EXPECT_TRUE(MAD.Mad3.allocated());
}

TEST_F(PhasingWorkSetsTest, AnomalousAllocationFailureOfOneArray) {
    ReflectionCounts.nrefl = 4;
    MAD.NumWavelengths = 2;
    AllocationFaults.FailAllocationAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocMAD(1); }), "");
    EXPECT_EQ(Listing(), " MAD Allocation error\n");
    EXPECT_FALSE(MAD.Mad2.allocated());
    EXPECT_TRUE(MAD.Mad3.allocated());
    EXPECT_TRUE(MAD.Mad11.allocated());
}

TEST_F(PhasingWorkSetsTest, ShellArraysStartAtOneAndZero) {
    ReflectionStoreSize.nreflDim = 30;
    ShellCounts.NShell = 20;
    AllocArrays(1);
    EXPECT_EQ(Arrays.Refl6.size(), 30u);
    ASSERT_EQ(Arrays.ShellScale.size(), 20u);
    for (std::size_t i = 1; i <= 20; ++i) EXPECT_EQ(Arrays.ShellScale(i), 1.0f);
    EXPECT_EQ(Arrays.ShellPairs.rows(), 20u);
    EXPECT_EQ(Arrays.ShellPairs.cols(), 2u);
    // Kept arrays are set again, the shell pairs included.
    Arrays.ShellScale(3) = 0.5f;
    Arrays.ShellPairs(20, 2).SetReal(4.0f);
    Arrays.Refl3(30).SetInt(8);
    AllocArrays(1);
    EXPECT_EQ(Arrays.ShellScale(3), 1.0f);
    EXPECT_EQ(Arrays.ShellPairs(20, 2), Word4{});
    EXPECT_EQ(Arrays.Refl3(30), Word4{});
    // Release order 1, 4, 2, 5, 6, 3, 7, 8, 9: the second release (array 4) fails.
    AllocationFaults.FailReleaseAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocArrays(2); }), " Arrays DeAllocation Error\n");
    EXPECT_FALSE(Arrays.Refl1.allocated());
    EXPECT_TRUE(Arrays.Refl4.allocated());
    EXPECT_TRUE(Arrays.Refl2.allocated());
}

TEST_F(PhasingWorkSetsTest, ReplacementShellArraysSizeByMode) {
    ReflectionStoreSize.nreflDim = 100;
    MrCounts.RiflessiCCount = 40;
    MrCounts.TranslationReflCount = 25;
    ShellCounts.NShell = 5;
    struct Case {
        int32_t mode;
        std::size_t m;
    };
    for (const Case& c : {Case{1, 40}, Case{3, 25}, Case{-1, 100}, Case{0, 0}, Case{7, 0}}) {
        SCOPED_TRACE(c.mode);
        AllocArrays_Mr(c.mode);
        EXPECT_EQ(Arrays_Mr.Refl1.size(), c.m);
        EXPECT_EQ(Arrays_Mr.Refl6.size(), c.m);
        EXPECT_EQ(Arrays_Mr.ShellPairs.rows(), 5u);
        EXPECT_EQ(Arrays_Mr.ShellWords.size(), 5u);
        EXPECT_EQ(Arrays_Mr.ShellScale(5), 1.0f);
        AllocArrays_Mr(2);
        EXPECT_FALSE(Arrays_Mr.Refl1.allocated());
        EXPECT_FALSE(Arrays_Mr.ShellScale.allocated());
    }
    // Mode 3 then mode 1 keeps the mode-3 extents; the shell pairs keep
    // their values, the other arrays are set again.
    AllocArrays_Mr(3);
    Arrays_Mr.ShellPairs(5, 2).SetReal(3.0f);
    Arrays_Mr.ShellWords(1).SetInt(2);
    AllocArrays_Mr(1);
    EXPECT_EQ(Arrays_Mr.Refl2.size(), 25u);
    EXPECT_EQ(Arrays_Mr.ShellPairs(5, 2).f(), 3.0f);
    EXPECT_EQ(Arrays_Mr.ShellWords(1), Word4{});
    ::testing::internal::CaptureStdout();
    AllocArrays_Mr(2);
    AllocArrays_Mr(2);
    AllocArrays(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    AllocationFaults.FailAllocationAt = 9;
    EXPECT_EQ(ExpectFatalStop([] { AllocArrays_Mr(1); }), "");
    EXPECT_EQ(Listing(), " Arrays Allocation error\n");
}

TEST_F(PhasingWorkSetsTest, PseudoTranslationClassTable) {
    AllocPseudoStuff(1);
    auto column = [](std::size_t c) {
        std::vector<int32_t> v;
        for (std::size_t r = 1; r <= 12; ++r) v.push_back(PseudoStuff.PseudoVectors(r, c));
        return v;
    };
    EXPECT_EQ(column(59), (std::vector<int32_t>{0, 4, 3, 12, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(PseudoStuff.PseudoVectorCount(59), 1);
    EXPECT_EQ(column(72), (std::vector<int32_t>{1, 0, 0, 2, 0, 1, 0, 2, 0, 0, 1, 2}));
    EXPECT_EQ(PseudoStuff.PseudoVectorCount(72), 3);
    EXPECT_EQ(column(1), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(column(74), column(1));
    EXPECT_EQ(PseudoStuff.PseudoVectorCount(74), 0);
    // Every class is a different set of translations modulo the lattice,
    // and the used slots have a positive denominator below 13; unused slots
    // hold (1, 1, 1, 1).
    std::set<std::vector<std::tuple<int, int, int>>> seen;
    for (std::size_t c = 1; c <= 74; ++c) {
        SCOPED_TRACE(c);
        const int k = PseudoStuff.PseudoVectorCount(c);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 3);
        std::vector<std::tuple<int, int, int>> vectors;
        for (int slot = 0; slot < 3; ++slot) {
            const auto v = column(c);
            const int p = v[4 * slot], q = v[4 * slot + 1], r = v[4 * slot + 2], n = v[4 * slot + 3];
            if (slot >= k) {
                EXPECT_EQ(std::vector<int>({p, q, r, n}), std::vector<int>({1, 1, 1, 1}));
                continue;
            }
            ASSERT_GT(n, 0);
            ASSERT_LE(n, 12);
            // In twelfths, modulo 1.
            vectors.emplace_back(p * (12 / n) % 12, q * (12 / n) % 12, r * (12 / n) % 12);
        }
        if (c >= 73) continue;
        EXPECT_TRUE(seen.insert(vectors).second);
    }
    // Arrays 1-13 and 16 start at zero.
    EXPECT_EQ(PseudoStuff.ClassWords1to8[7](74), Word4{});
    EXPECT_EQ(PseudoStuff.ClassVectorWords.extent(1), 12u);
    EXPECT_EQ(PseudoStuff.ClassVectorWords.extent(2), 3u);
    EXPECT_EQ(PseudoStuff.OperatorWords.rows(), 48u);
    EXPECT_EQ(PseudoStuff.OperatorWords.cols(), 3u);
}

TEST_F(PhasingWorkSetsTest, PseudoTranslationAllocationIsNotRepeatable) {
    ::testing::internal::CaptureStdout();
    AllocPseudoStuff(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    AllocPseudoStuff(1);
    EXPECT_EQ(ExpectFatalStop([] { AllocPseudoStuff(1); }), " PseudoStuff Allocation Error\n");
    AllocPseudoStuff(2);
    EXPECT_FALSE(PseudoStuff.PseudoVectors.allocated());
    EXPECT_FALSE(PseudoStuff.OperatorWords.allocated());
    AllocPseudoStuff(1);
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocPseudoStuff(2); }), " PseudoStuff Deallocation Error\n");
    // The release looks at the class table only.
    AllocationFaults.Reset();
    PseudoStuff = PseudoStuffSet{};
    PseudoStuff.ClassWords1to8[0].Allocate(74);
    AllocPseudoStuff(2);
    EXPECT_TRUE(PseudoStuff.ClassWords1to8[0].allocated());
}

} // namespace
} // namespace vek
