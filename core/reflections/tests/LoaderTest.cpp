#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/WorkFile.h"

using namespace vek;
using namespace refltest;

namespace {

class Loader : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        UseSpaceGroup("p 1");
    }
    // A stored list of n measured reflections (h = entry number) with the
    // given E values, F = 10 E and sigma 1.
    void Store(const std::vector<float>& e, int generated = 0) {
        const int n = static_cast<int>(e.size());
        ReflectionCounts.NStored = n + generated;
        ReflectionCounts.nrefl = n;
        ReflectionCounts.numbgen = generated;
        ReflectionCounts.FSelect = 1.0e9f;
        ReflectionStoreSize.nreflDim = n + generated;
        AllocRiflessiNew(1);
        for (int i = 1; i <= n + generated; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            RiflessiNew.RnIndices(1, ii) = i;
            RiflessiNew.RnEObs(ii) = i <= n ? e[ii - 1] : 0.0f;
            RiflessiNew.RnFObs(ii) = i <= n ? 10.0f * e[ii - 1] : 0.0f;
            RiflessiNew.RnSigmaF(ii) = i <= n ? 1.0f : -1.0f;
            RiflessiNew.RnS2(ii) = 0.01f * static_cast<float>(i);
        }
        SaveReflectionCounts();
        ReflectionDataState = 1;
        AllocRiflessi(1);
    }
};

} // namespace

TEST_F(Loader, StrongReflectionsComeFirst) {
    Store({0.1f, 0.9f, 0.2f, 0.3f, 1.5f, 0.4f, 0.8f, 0.5f, 0.6f, 0.7f});
    int status = 0;
    LoadReflectionArrays(status, 3);
    ASSERT_EQ(status, 0);
    const int expected[] = {2, 5, 7, 10, 9, 8, 6, 4, 3, 1};
    for (int p = 1; p <= 10; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Riflessi.hkl(1, static_cast<std::size_t>(p)), expected[p - 1]);
    }
    EXPECT_EQ(LoaderResults.NSelected, 3);
    EXPECT_EQ(LoaderResults.NStrong, 3);
}

TEST_F(Loader, ScalingModesAndGeneratedReflections) {
    Store({1.0f, 2.0f}, 1);
    ReflectionCounts.WilsonK = 4.0f;
    SaveReflectionCounts();
    int status = 0;
    LoadReflectionArrays(status, 4);
    EXPECT_FLOAT_EQ(Riflessi.fObs(1), 20.0f);
    EXPECT_FLOAT_EQ(Riflessi.sigmaF(1), 2.0f);
    LoadReflectionArrays(status, 1);
    EXPECT_FLOAT_EQ(Riflessi.fObs(1), 10.0f);
    EXPECT_FLOAT_EQ(ReflLimits.MaxS2, 0.02f); // measured reflections only
    LoadReflectionArrays(status, 3);
    EXPECT_FLOAT_EQ(Riflessi.fObs(3), -1.0f); // the generated one keeps its place
    EXPECT_FLOAT_EQ(Riflessi.eObs(3), -1.0f);
    EXPECT_EQ(Riflessi.hkl(1, 3), 3);
}

TEST_F(Loader, NothingReadIsReported) {
    int status = 0;
    LoadReflectionArrays(status, 1);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("No reflections supplied !!!"), std::string::npos);
}

TEST_F(Loader, OmitFilterModes) {
    Store({1.0f, 1.0f, 1.0f, 1.0f});
    const int flags[4] = {0, 1, -1, 2};
    for (std::size_t i = 1; i <= 4; ++i) RiflessiNew.RnReflTag(i) = flags[i - 1];
    const struct { int mode, count; } cases[] = {{10, 1}, {11, 4}, {12, 3}, {13, 3}, {14, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        int status = 0;
        LoadReflectionArrays(status, c.mode);
        EXPECT_EQ(LoaderResults.NFiltered, c.count);
    }
    int status = 0;
    LoadReflectionArrays(status, 14);
    EXPECT_EQ(Riflessi.hkl(1, 1), 2); // the entry with flag 1
}

// In P1 mode every distinct equivalent is written once, brought to the
// half with a positive first index; an inverted one carries the negated
// phase, and the count written is the working count.
TEST_F(Loader, ExpansionToP1) {
    UseSpaceGroup("p 1 21 1");
    Store({1.0f, 1.0f});
    // (1 2 3): equivalents (1 2 3) and (-1 2 -3) -> (1 -2 3) inverted.
    // (0 4 0): its screw image is itself.
    RiflessiNew.RnIndices(1, 1) = 1;
    RiflessiNew.RnIndices(2, 1) = 2;
    RiflessiNew.RnIndices(3, 1) = 3;
    RiflessiNew.RnPhase2(1) = 30;
    RiflessiNew.RnIndices(1, 2) = 0;
    RiflessiNew.RnIndices(2, 2) = 4;
    RiflessiNew.RnIndices(3, 2) = 0;
    RiflessiNew.RnPhase2(2) = 0;
    SaveReflectionCounts();
    ReflLimits.ExpandToP1 = 1;
    int status = 0;
    LoadReflectionArrays(status, 2);
    ReflLimits.ExpandToP1 = 0;
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReflectionCounts.nrefl, 3);
    EXPECT_EQ(Riflessi.hkl(1, 2), 1);
    EXPECT_EQ(Riflessi.hkl(2, 2), -2);
    EXPECT_EQ(Riflessi.hkl(3, 2), 3);
    // phi(-1 2 -3) = 30 - 360 * (2 * 1/2) = 30 - 360; negated for the mate: 330.
    EXPECT_EQ(Riflessi.phase2(2), 330);
    EXPECT_EQ(Riflessi.phaseCode(2), 1);
    EXPECT_EQ(Riflessi.aux20(2), 1); // first entry of its reflection
    EXPECT_EQ(Riflessi.hkl(2, 3), 4);
    EXPECT_EQ(Riflessi.aux20(3), 3);
}

// The built list must hold the count of measured reflections the caller
// expects; a mismatch is reported and ends the procedure, not the program.
TEST_F(Loader, CountMismatchOfTheBuiltListIsAnErrorOfTheProcedure) {
    ReflectionWorkFile.Clear();
    for (int i = 1; i <= 5; ++i) {
        WorkEntry e;
        e.key = HklKey(i, 0, 0);
        e.f = i <= 4 ? 10.0f : 0.0f;
        e.sigF = i <= 4 ? 1.0f : -1.0f;
        ReflectionWorkFile.entries.push_back(e);
    }
    ReflectionCounts.nrefl = 5;
    ReflectionCounts.numbgen = 1;
    int status = 0;
    AddGeneratedReflections(4, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReflectionCounts.NStored, 5);
    EXPECT_FLOAT_EQ(RiflessiNew.RnSigmaF(5), -1.0f); // a generated entry keeps sigma -1
    ReflectionCounts.nrefl = 5;
    AddGeneratedReflections(5, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("Errore NPQ"), std::string::npos);
    EXPECT_NE(Listing().find("nrefl,numbgen,nrefl-numbgen,npq, Added"), std::string::npos);
    ReflectionWorkFile.Clear();
}
