// Free set, shell-scaled R-free and origin shift against the numbers numpy
// computes for the fixtures (fixtures/make_free_set.py).
#include <fstream>
#include <sstream>

#include "DensityTestSupport.h"
#include "core/density/FreeSet.h"
#include "core/density/OriginShift.h"
#include "core/util/FortranFormat.h"

namespace densitytest {
namespace {

std::string Fixture(const char* name) { return std::string(VEK_TEST_DIR) + "/fixtures/" + name; }

class FreeSetTest : public DensityTest {
protected:
    void TearDown() override {
        AllocFreeSetColumns(2, 0);
        for (auto* a : {&Riflessi.sinTheta2, &Riflessi.freeFlag, &Riflessi.freeSetFlag})
            if (a->allocated()) a->Release();
        DensityTest::TearDown();
    }
    void Allocate(int n) {
        ReflectionCounts.nrefl = n;
        for (auto* a : {&Riflessi.sinTheta2, &Riflessi.phaseWeight, &Riflessi.freeFlag, &Riflessi.freeSetFlag})
            a->Allocate(n);
        AllocFreeSetColumns(1, n);
    }
};

TEST_F(FreeSetTest, FreeSetAndRFreeAgreeWithNumpy) {
    std::ifstream in(Fixture("free_set.txt"));
    ASSERT_TRUE(in);
    int n = 0, counter = 0, included = 0, excluded = 0, shells = 0;
    float qmax = 0, rfree = 0;
    in >> n >> counter >> included >> excluded >> shells >> qmax >> rfree;
    std::vector<float> limits(static_cast<std::size_t>(shells));
    for (float& l : limits) in >> l;
    Allocate(n);
    std::vector<float> fcalc(static_cast<std::size_t>(n));
    std::vector<int> work(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        in >> Riflessi.sinTheta2(ii) >> FreeSetColumns.FobsSaved(ii) >> Riflessi.phaseWeight(ii) >>
            Riflessi.freeFlag(ii) >> fcalc[ii - 1] >> work[ii - 1];
    }
    ASSERT_TRUE(in);
    DensityInputs.ReferencePhases = 1;
    InitFreeFlags();
    CountFreeReflections(1, 1, counter);
    for (int i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        ASSERT_EQ(Riflessi.freeSetFlag(ii), static_cast<float>(work[ii - 1])) << i;
        ASSERT_EQ(FreeSetColumns.FreeFcalc(ii), -1.0f);
        if (Riflessi.freeSetFlag(ii) < 0) FreeSetColumns.FreeFcalc(ii) = fcalc[ii - 1];
    }
    const std::string out = Listing();
    EXPECT_NE(out.find("  Included reflections for Rfree: " + FormatI(included, 7)), std::string::npos) << out;
    EXPECT_NE(out.find("  Excluded reflections for Rfree: " + FormatI(excluded, 7)), std::string::npos) << out;
    EXPECT_NE(out.find("     Total reflections for Rfree: " + FormatI(included + excluded, 7) + " /  " + FormatI(n, 7)),
              std::string::npos);
    float held = 1.0e6f;
    EXPECT_FALSE(FreeSetShellLimits(qmax, held));
    EXPECT_NEAR(held, rfree, 2e-5f);
    ASSERT_EQ(FreeSetShells.ShellCount, shells);
    for (int k = 1; k <= shells; ++k)
        EXPECT_NEAR(FreeSetShells.Limit[static_cast<std::size_t>(k)], limits[static_cast<std::size_t>(k - 1)], 1e-4f);
    // A lower R-free held from before: the new one is higher.
    held = 0.01f;
    EXPECT_TRUE(FreeSetShellLimits(qmax, held));
}

TEST_F(FreeSetTest, EdgeCasesOfTheFreeSet) {
    Allocate(3);
    const float flags[] = {2.5f, -2.5f, 7.0f};
    for (int i = 1; i <= 3; ++i) {
        Riflessi.freeFlag(static_cast<std::size_t>(i)) = flags[i - 1];
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = i == 1 ? 0.0f : 1.0f;
        Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.01f * i;
        FreeSetColumns.FobsSaved(static_cast<std::size_t>(i)) = 10.0f;
    }
    struct Case {
        const char* what;
        int index, mode, counter;
        float expected[3];
    };
    const Case cases[] = {
        {"2.5 rounds to 3, weight 0 still marked", 1, 1, 2, {-1, 1, 1}},
        {"-2.5 rounds to -3", -3, 0, 0, {0, -1, 1}},
        {"mode 2 with index 2 changes nothing", 2, 2, 0, {0, 1, 1}},
        {"no flag matches", 1, 1, 4, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitFreeFlags();
        CountFreeReflections(c.index, c.mode, c.counter);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(Riflessi.freeSetFlag(static_cast<std::size_t>(i)), c.expected[i - 1]);
    }
    // An empty free set (no FreeFcalc >= 0): R-free 1, one shell of all.
    InitFreeFlags();
    float held = 0.5f;
    EXPECT_TRUE(FreeSetShellLimits(0.12f, held));
    EXPECT_FLOAT_EQ(held, 1.0f);
    EXPECT_EQ(FreeSetShells.ShellCount, 1);
    EXPECT_NE(Listing().find("fewer than 51 reflections"), std::string::npos);
    // A few free reflections with fewer than 51 in all: still one shell, a
    // finite R-free.
    FreeSetColumns.FreeFcalc(2) = 5.0f;
    FreeSetColumns.FreeFcalc(3) = 20.0f;
    held = 1.0e6f;
    EXPECT_FALSE(FreeSetShellLimits(0.12f, held));
    EXPECT_GT(held, 0.0f);
    EXPECT_LT(held, 1.0f);
}

TEST_F(DensityTest, OriginShiftAgreesWithNumpy) {
    std::ifstream in(Fixture("origin_shift.txt"));
    ASSERT_TRUE(in);
    int m = 0;
    OriginShiftRecord shift;
    in >> m >> shift.x0 >> shift.y0 >> shift.z0 >> shift.hand;
    Riflessi.hkl.Allocate(3, m);
    Riflessi.phaseCode.Allocate(m);
    Array1<int32_t> phases(static_cast<std::size_t>(m));
    std::vector<int> expected(static_cast<std::size_t>(m));
    for (int i = 1; i <= m; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        in >> Riflessi.hkl(1, ii) >> Riflessi.hkl(2, ii) >> Riflessi.hkl(3, ii) >> phases(ii) >> Riflessi.phaseCode(ii) >>
            expected[ii - 1];
    }
    ASSERT_TRUE(in);
    ApplyOriginShiftToPhases(phases, shift, 0, m);
    for (int i = 1; i <= m; ++i) ASSERT_EQ(phases(static_cast<std::size_t>(i)), expected[static_cast<std::size_t>(i - 1)]) << i;
    EXPECT_EQ(shift.x0, 0.0f);
    EXPECT_EQ(shift.hand, 1.0f);
    // A cleared record only normalises: 0 and 360 to 360, -90 to 270.
    const int in2[] = {0, 360, -90, 45};
    const int out2[] = {360, 360, 270, 45};
    for (int i = 1; i <= 4; ++i) {
        phases(static_cast<std::size_t>(i)) = in2[i - 1];
        Riflessi.phaseCode(static_cast<std::size_t>(i)) = 1;
    }
    ApplyOriginShiftToPhases(phases, shift, 0, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(phases(static_cast<std::size_t>(i)), out2[i - 1]);
    // first == last changes nothing and clears the record.
    shift = {0.5f, 0, 0, -1};
    ApplyOriginShiftToPhases(phases, shift, 4, 4);
    EXPECT_EQ(phases(4), 45);
    EXPECT_EQ(shift.hand, 1.0f);
}

TEST_F(DensityTest, InstalledHistogramLibraryParses) {
    ASSERT_EQ(ReadHistogramLibrary(), 0) << Listing();
    const auto& H = HistogramLibrary;
    EXPECT_EQ(H.libResCount, 18);
    EXPECT_EQ(H.libBinCount, 200);
    for (int k = 1; k <= H.libResCount; ++k) {
        SCOPED_TRACE(k);
        if (k > 1) {
            EXPECT_LT(H.libResolution[static_cast<std::size_t>(k - 1)], H.libResolution[static_cast<std::size_t>(k - 2)]);
        }
        EXPECT_LT(H.libRhoMin[static_cast<std::size_t>(k - 1)], H.libRhoMax[static_cast<std::size_t>(k - 1)]);
        double sum = 0;
        for (int i = 1; i <= H.libBinCount; ++i) sum += H.libHist(i, k);
        EXPECT_NEAR(sum, 1.0, 2e-3);
    }
}

} // namespace
} // namespace densitytest
