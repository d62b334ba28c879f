#include <gtest/gtest.h>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "TestSupport.h"

namespace vek {
namespace {

class TrialPhasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocFinalPhases(2, 0, 0);
        AllocInitialPhases(2, 0, 0);
        FinalPhases.Reset();
        InitialPhases.Reset();
        ReflectionStoreSize.ProgramKind = 2;
        AllocRiflessi(2);
        ResetReflectionBlocks();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(TrialPhasesTest, FinalPhaseSetsRoundTripThroughTheStore) {
    ReflectionStoreSize.nreflDim = 4;
    AllocRiflessi(1);
    AllocFinalPhases(1, 4, 3);
    for (std::size_t i = 1; i <= 4; ++i) {
        Riflessi.phaseCurrent(i) = static_cast<int32_t>(90 * i);
        Riflessi.phaseWeight(i) = 0.2f * static_cast<float>(i);
        Riflessi.fCalc(i) = 10.0f + static_cast<float>(i);
    }
    TrialFigures fig{};
    fig[0] = Word4::FromInt(17);
    fig[10] = Word4::FromReal(0.625f);
    KeepFinalPhases(1, 2, fig);
    Riflessi.phaseCurrent.fill(0);
    Riflessi.phaseWeight.fill(0);
    Riflessi.fCalc.fill(0);
    TrialFigures back{};
    KeepFinalPhases(2, 2, back);
    EXPECT_EQ(back, fig);
    EXPECT_EQ(Riflessi.phaseCurrent(4), 360);
    EXPECT_EQ(Riflessi.phaseWeight(3), 0.2f * 3.0f);
    EXPECT_EQ(Riflessi.fCalc(1), 11.0f);
    // Another slot stays zero.
    KeepFinalPhases(2, 3, back);
    EXPECT_EQ(Riflessi.phaseCurrent(4), 0);
    EXPECT_EQ(back[0].i(), 0);
    // Through a caller's lists.
    Array1<float> w(4, 0.5f);
    Array1<int32_t> p(4, 45);
    StoreFinalPhaseSet(1, fig, w, p);
    Array1<float> w2(4);
    Array1<int32_t> p2(4);
    Riflessi.phaseCurrent.fill(0);
    FetchFinalPhaseSet(1, back, w2, p2);
    EXPECT_EQ(p2(3), 45);
    EXPECT_EQ(w2(2), 0.5f);
}

TEST_F(TrialPhasesTest, KeptListOnlyShrinks) {
    AllocFinalPhases(1, 2, 5);
    Array1<float> fom(6, 0.9f);
    Array1<int32_t> slots(6, 4);
    StoreKeptList(fom, slots, 6); // larger than the count: 5 copied, count kept
    EXPECT_EQ(FinalPhases.nKeptFinal, 5);
    StoreKeptList(fom, slots, 3);
    Array1<float> f2(6, -1.0f);
    Array1<int32_t> s2(6, -1);
    int32_t count = 0;
    FetchKeptList(f2, s2, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s2(3), 4);
    EXPECT_EQ(s2(4), -1);
    EXPECT_EQ(DataStatusFlags(17), 1);
    EXPECT_EQ(SolveOptions.KeptSolutionCount, 0); // workbench: not touched
    DataStatusFlags(17) = 0;
    StoreKeptList(fom, slots, 0);
    FetchKeptList(f2, s2, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DataStatusFlags(17), 0);
    // A new store starts with full lists and zeroed slots.
    AllocFinalPhases(1, 2, 4);
    FetchKeptList(f2, s2, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(FinalPhases.Slot(4).calcAmplitudes(2), 0.0f);
    AllocFinalPhases(1, 2, 0);
    FetchKeptList(f2, s2, count);
    EXPECT_EQ(count, 0);
}

TEST_F(TrialPhasesTest, PackedPhasesAndWeights) {
    AllocInitialPhases(1, 3, 2);
    Array1<float> v(2);
    Array1<int32_t> order(2);
    int32_t count = 0;
    FetchKeptValues(v, order, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(order(1), 1);
    EXPECT_EQ(order(2), 2);
    EXPECT_EQ(DataStatusFlags(16), 1);

    TrialFigures fig{};
    fig[4] = Word4::FromInt(-3);
    Array1<float> w(3);
    Array1<int32_t> p(3);
    w(1) = 1.7f;
    w(2) = 0.1234567f;
    w(3) = 0.25f;
    p(1) = 360;
    p(2) = 1;
    p(3) = 37;
    KeepTrialPhases(1, 2, fig, w, p);
    EXPECT_EQ(w(1), 1.0f); // cut in the caller's list too
    EXPECT_EQ(InitialPhases.Slot(2).packedPhases(3), 512 * 250000 + 37);
    Array1<float> w2(3);
    Array1<int32_t> p2(3);
    TrialFigures back{};
    KeepTrialPhases(2, 2, back, w2, p2);
    EXPECT_EQ(back, fig);
    EXPECT_EQ(p2(1), 360);
    EXPECT_EQ(w2(1), 1.0f);
    EXPECT_NEAR(w2(2), 0.123457f, 1e-7f);
    EXPECT_EQ(p2(3), 37);
    EXPECT_EQ(w2(3), 0.25f);

    Array1<float> vals(2, 3.5f);
    Array1<int32_t> ord(2);
    ord(1) = 2;
    ord(2) = 1;
    StoreKeptValues(vals, ord, 1);
    FetchKeptValues(v, order, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(order(1), 2);
}

} // namespace
} // namespace vek
