// The observed data against the published model's amplitudes (test mode).
#include "core/reflections/tests/ReflTestSupport.h"

#include <cmath>
#include <sstream>
#include <string>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PublishedComparison.h"
#include "core/reflections/Wilson.h"

using namespace vek;
using namespace refltest;

namespace {

class PublishedComparison : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        ReflectionStoreSize.nreflDim = 8;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 6;
        ReflectionCounts.NStored = 8;
        ReflectionCounts.numbgen = 2;
        ReflectionCounts.PhasesPresent = 1;
        for (std::size_t i = 1; i <= 8; ++i) {
            Riflessi.fObs(i) = 10.0f * static_cast<float>(i);
            Riflessi.eObs(i) = Riflessi.fObs(i) / 20.0f;  // the store's normalisation: E = F / 20
            Riflessi.fCalc(i) = Riflessi.fObs(i) / 2.0f;  // the published model on half the scale
            Riflessi.sinTheta2(i) = 0.02f * static_cast<float>(i);
        }
    }
    void TearDown() override {
        ReflectionCounts.Reset();
        DataStoreTest::TearDown();
    }
};

// Proportional amplitudes agree exactly once scaled; one published value
// off by a third gives R(F) = R(E) = 20/210 over the independent ones.
TEST_F(PublishedComparison, ScaledAgreementAndTables) {
    ComparePublishedModel();
    EXPECT_NE(Listing().find(" R(Fobs-Fpub) =    0.00000000               6"), std::string::npos) << Listing();
    EXPECT_NE(Listing().find(" ***  Obs-pub vs Resol  ***"), std::string::npos);
    EXPECT_NE(Listing().find(" ***  Add-pub vs E/Fobs  ***"), std::string::npos);
    EXPECT_NE(Listing().find(" RE Add-pub"), std::string::npos);
    EXPECT_FALSE(Riflessi_Pub.FPub.allocated());

    Riflessi.fCalc(6) = 40.0f;  // published 40 against 60 / 2 = 30
    const std::size_t before = Listing().size();
    ComparePublishedModel();
    // Scale 210 / 115; the sixth reflection published at 73.04 against 60.
    const double k = 210.0 / 115.0;
    const double r = (std::fabs(60.0 - 40.0 * k) + [&] {
        double s = 0;
        for (int i = 1; i <= 5; ++i) s += std::fabs(10.0 * i - 5.0 * i * k);
        return s;
    }()) / 210.0;
    const std::string text = Listing().substr(before);
    const auto at = text.find("R(Fobs-Fpub) = ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NEAR(std::stod(text.substr(at + 15)), r, 1e-5);
    const auto atE = text.find("R(Eobs-Epub)  = ");
    ASSERT_NE(atE, std::string::npos);
    EXPECT_NEAR(std::stod(text.substr(atE + 16)), r, 1e-5);
}

// The added reflections against the Wilson limit: the first one above it,
// its (sin theta / lambda)^2, the limit and the added ones passed over.
TEST_F(PublishedComparison, InterniLineNamesTheFirstAddedReflectionBeyondTheWilsonLimit) {
    struct Case {
        float limit;
        int first;
        float value;
        int passed;
    } cases[] = {{0.15f, 8, 0.16f, 1}, {0.10f, 7, 0.14f, 0}, {0.20f, 0, 0.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        WilsonResults.WilsonLimit = c.limit;
        const std::size_t before = Listing().size();
        ComparePublishedModel();
        const std::string text = Listing().substr(before);
        const auto at = text.find("Interni");
        ASSERT_NE(at, std::string::npos) << text;
        std::istringstream line(text.substr(at + 7));
        int first = -1, passed = -1;
        float value = -1, limit = -1;
        line >> first >> value >> limit >> passed;
        EXPECT_EQ(first, c.first);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_FLOAT_EQ(limit, c.limit);
        EXPECT_EQ(passed, c.passed);
        EXPECT_LT(at, text.find("R(Fobs-Fpub)"));
    }
    // Without added reflections there is no such line.
    ReflectionCounts.NStored = 6;
    const std::size_t before = Listing().size();
    ComparePublishedModel();
    EXPECT_EQ(Listing().substr(before).find("Interni"), std::string::npos);
    WilsonResults.Reset();
}

// Outside the test mode, or without published amplitudes, nothing is written.
TEST_F(PublishedComparison, NothingWithoutAKnownStructure) {
    ReflectionCounts.PhasesPresent = 0;
    ComparePublishedModel();
    ReflectionCounts.PhasesPresent = 1;
    Riflessi.fCalc.fill(0.0f);
    ComparePublishedModel();
    EXPECT_EQ(Listing().find("R(Fobs-Fpub)"), std::string::npos);
}

} // namespace
