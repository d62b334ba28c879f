#include <gtest/gtest.h>

#include <bit>

#include "core/data/ColumnCopies.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "TestSupport.h"

namespace vek {
namespace {

class ReflectionBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocRiflessiNew(2);
        ResetReflectionBlocks();
    }
    void TearDown() override { SetUp(); }
    static void StoredList(int n) {
        ReflectionStoreSize.nreflDim = n;
        ReflectionCounts.NStored = n;
        AllocRiflessiNew(1);
    }
};

TEST_F(ReflectionBlocksTest, NamedFieldsLieAtTheirWords) {
    ReflectionCounts.NStored = 11;
    ReflectionCounts.nrefl = 22;
    ReflectionCounts.ObservationThreshold = 3.0f;
    ReflectionCounts.nObserved = 8;
    ReflectionCounts.DerivativeKind = 2;
    EXPECT_EQ(ReflectionCounts.Word(1), 11u);
    EXPECT_EQ(ReflectionCounts.Word(2), 22u);
    EXPECT_EQ(ReflectionCounts.Word(5), std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(ReflectionCounts.Word(8), 8u);
    EXPECT_EQ(ReflectionCounts.Word(25), 2u);
    ReflectionCounts.SetWord(144, 7);
    EXPECT_EQ(ReflectionCounts.Other[111], 7u);
}

TEST_F(ReflectionBlocksTest, SaveAndRestoreEveryWordExactly) {
    for (int k = 1; k <= 144; ++k) ReflectionCounts.SetWord(k, 1000u + static_cast<uint32_t>(k));
    for (int j = 0; j < 4; ++j) ReflectionLimits.Words[static_cast<std::size_t>(j)] = 50u + static_cast<uint32_t>(j);
    SaveReflectionCounts();
    const struct { int counts, backup; } layout[] = {{1, 1}, {2, 2}, {8, 3}, {3, 4}, {6, 7}, {142, 8}, {7, 9},
                                                     {9, 10}, {81, 82}, {83, 84}, {101, 102}};
    for (auto l : layout) {
        SCOPED_TRACE(l.counts);
        EXPECT_EQ(ReflectionCountsBackup.Word(l.backup), 1000u + static_cast<uint32_t>(l.counts));
    }
    EXPECT_EQ(ReflectionCountsBackup.Word(83), 0u);
    EXPECT_EQ(ReflectionCountsBackup.Word(106), 53u);
    const ReflectionCountsBlock saved = ReflectionCounts;
    for (int k = 1; k <= 144; ++k) ReflectionCounts.SetWord(k, 0);
    ReflectionLimits.Reset();
    RestoreReflectionCounts();
    for (int k = 1; k <= 144; ++k) {
        SCOPED_TRACE(k);
        const bool kept = k <= 101 ? k != 82 : k == 142;
        EXPECT_EQ(ReflectionCounts.Word(k), kept ? saved.Word(k) : 0u);
    }
    EXPECT_EQ(ReflectionLimits.Words[3], 53u);
    EXPECT_EQ(DataStatusFlags(6), 1);
}

TEST_F(ReflectionBlocksTest, RestoreSetupReclassifiesAgainstTheThreshold) {
    StoredList(4);
    const struct { float f, sigma; int32_t status, expected; } rows[] = {
        {10.0f, 4.0f, 0, 1}, // 4 x 3 = 12 > 10: unobserved
        {12.0f, 4.0f, 1, 0}, // 12 is not greater than 12: observed
        {1.0f, 4.0f, -2, -2}, // rejected stays rejected
        {50.0f, 1.0f, 0, 0},
    };
    for (std::size_t i = 1; i <= 4; ++i) {
        RiflessiNew.RnFObs(i) = rows[i - 1].f;
        RiflessiNew.RnSigmaF(i) = rows[i - 1].sigma;
        RiflessiNew.RnReflTag(i) = rows[i - 1].status;
    }
    ReflectionCounts.ObservationThreshold = 2.5f;
    SaveReflectionCounts();
    RestoreReflectionSetup(3);
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(RiflessiNew.RnReflTag(i), rows[i - 1].expected) << i;
    EXPECT_EQ(ReflectionCounts.nObserved, 2);
    EXPECT_EQ(ReflectionCounts.nUnobserved, 1);
    EXPECT_EQ(ReflectionCounts.nRejected, 1);
    EXPECT_EQ(ReflectionCounts.ObservationThreshold, 3.0f);
    EXPECT_EQ(ReflectionSwitches.PreviousThreshold, 3); // 2.5 rounds away from zero
    // The backup now holds the new classification.
    ReflectionCounts.nObserved = 0;
    RestoreReflectionCounts();
    EXPECT_EQ(ReflectionCounts.nObserved, 2);
    EXPECT_EQ(ReflectionCounts.ObservationThreshold, 3.0f);
}

TEST_F(ReflectionBlocksTest, PackedColumnCopiesSelectByStatus) {
    StoredList(5);
    const int32_t status[] = {0, 1, -1, 1, 1};
    for (std::size_t i = 1; i <= 5; ++i) RiflessiNew.RnReflTag(i) = status[i - 1];
    Array1<float> w(5), c(5);
    Array1<int32_t> p(5);
    for (std::size_t i = 1; i <= 5; ++i) {
        w(i) = 0.1f * static_cast<float>(i);
        p(i) = static_cast<int32_t>(10 * i);
        c(i) = static_cast<float>(100 * i);
    }
    struct Case {
        int code;
        std::array<int32_t, 5> phases;
    };
    const Case cases[] = {
        {14, {-1, 10, -1, 20, 30}},  {10, {10, -1, -1, -1, -1}}, {12, {10, -1, 20, -1, -1}},
        {13, {10, 20, -1, 30, 40}},  {11, {10, 20, 30, 40, 50}}, {4, {10, 20, 30, 40, 50}},
        {-1, {10, 20, 30, 40, 50}},  {15, {-1, -1, -1, -1, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        RiflessiNew.RnPhase.fill(-1);
        CopyReflectionColumns(k.code, w, p, c);
        for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(RiflessiNew.RnPhase(i), k.phases[i - 1]) << i;
    }
    // Code 14 with three unobserved reflections reads exactly three entries.
    Array1<float> w3(3, 0.5f), c3(3, 7.0f);
    Array1<int32_t> p3(3, 99);
    CopyReflectionColumns(14, w3, p3, c3);
    EXPECT_EQ(RiflessiNew.RnPhase(5), 99);
    EXPECT_EQ(RiflessiNew.RnFCalc(4), 7.0f);
}

TEST_F(ReflectionBlocksTest, AddedReflectionsTakeTheirCalculatedAmplitude) {
    StoredList(5);
    ReflectionCounts.nrefl = 3;
    ReflectionCounts.NAdded = 2;
    Array1<float> calcs(5, 4.0f), weights(5, 0.5f);
    RiflessiNew.RnFObs.fill(1.0f);
    CopyReflectionColumn(calcs, weights);
    EXPECT_EQ(RiflessiNew.RnFObs(5), 1.0f); // extension switch off
    ReflectionSwitches.ExtensionSwitch = 1;
    CopyReflectionColumn(calcs, weights);
    EXPECT_EQ(RiflessiNew.RnFObs(3), 1.0f);
    EXPECT_EQ(RiflessiNew.RnFObs(4), 4.0f);
    EXPECT_EQ(RiflessiNew.RnWeight(5), 0.5f);
}

TEST_F(ReflectionBlocksTest, SnappedPhases) {
    const struct { int32_t code, in, out; } cases[] = {
        {3, 100, 30}, {3, 250, 210}, {3, 120, 210}, {1, 0, 360}, {1, 725, 5}, {13, 170, 180}, {-2, 10, 15},
    };
    for (auto c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.in);
        EXPECT_EQ(SnapPhase(c.code, c.in), c.out);
    }
    StoredList(2);
    RiflessiNew.RnPhaseCode(1) = 3;
    RiflessiNew.RnPhaseCode(2) = 1;
    Array1<int32_t> phases(2);
    phases(1) = 100;
    phases(2) = 0;
    Array1<float> values(2, 16.0f);
    StoreSnappedPhases(2, phases, values);
    EXPECT_EQ(RiflessiNew.RnPhase2(1), 30);
    EXPECT_EQ(RiflessiNew.RnPhase2(2), 360);
    EXPECT_EQ(RiflessiNew.RnFObs(1), 0.0f);
    StoreSnappedPhases(1, phases, values);
    EXPECT_EQ(RiflessiNew.RnFObs(2), 16.0f);
    EXPECT_EQ(RiflessiNew.RnSigmaF(2), 4.0f);
}

TEST_F(ReflectionBlocksTest, FlagsAndPseudoTranslation) {
    for (int mode : {0, 2}) {
        SetTestModelFlag(mode);
        EXPECT_EQ(DataStatusFlags(45), 0);
    }
    SetTestModelFlag(1);
    EXPECT_EQ(DataStatusFlags(45), 1);
    ClearStatusFlag(45);
    EXPECT_EQ(DataStatusFlags(45), 0);

    int32_t value = 0;
    KeepPseudoTranslation(2, value); // before any save: zeros
    EXPECT_EQ(value, 0);
    EXPECT_EQ(DataStatusFlags(19), 1);
    for (std::size_t i = 0; i < 15; ++i) PseudoTranslation.Words[i] = 100u + static_cast<uint32_t>(i);
    value = 42;
    KeepPseudoTranslation(1, value);
    PseudoTranslation.Reset();
    value = 0;
    KeepPseudoTranslation(2, value);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(PseudoTranslation.Words[14], 114u);
    KeepPseudoTranslation(0, value); // clears 1-15, keeps the value
    value = 0;
    KeepPseudoTranslation(2, value);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(PseudoTranslation.Words[0], 0u);
}

} // namespace
} // namespace vek
