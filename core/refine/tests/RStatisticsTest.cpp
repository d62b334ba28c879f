// The final R statistic of the current model from its structure factors,
// on thpp (the model and its data to 0.90 A, with cctbx's R of the model).
#include "core/refine/FinalRStatistics.h"

#include "core/data/ColumnCopies.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/tests/TrialLsqFixture.h"
#include "core/util/Listing.h"

#include <cstdio>
#include <functional>
#include <iterator>

namespace vek {
namespace {

using Z = std::size_t;

std::string ListingOf(const std::function<void()>& run) {
    const std::string path = ::testing::TempDir() + "r_statistics.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    run();
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
}

class RStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLsqCoreBlocks(); }
    void TearDown() override {
        AllocRiflessiNew(2);
        ResetLsqCoreBlocks();
        LsqCoreHooks.Reset();
    }
};

int compared = 0;

// All stored reflections get structure factors; the tables show R% for
// all of them within 0.5 of cctbx's R of the model; the species codes of
// the atoms and the selection list come back; the stored list keeps the
// calculated amplitudes; the reference comparison is asked for.
TEST_F(RStatisticsTest, ThppModelAgreesWithTheReference) {
    const TrialLsqFile file = ReadTrialLsqFile("lsq_thpp.txt");
    const int na = static_cast<int>(file.atoms.size());
    AtomCounts.AtomCount = na;
    AllocAtomi(-1);
    AtomCounts.AtomCount = na;
    for (int i = 1; i <= na; ++i) {
        const Z ii = static_cast<Z>(i);
        for (Z j = 1; j <= 3; ++j) Atomi.AtPosition(j, ii) = file.atoms[ii - 1][j - 1];
        Atomi.AtPosition(5, ii) = file.occupancy[ii - 1];
        Atomi.AtBiso(ii) = file.atoms[ii - 1][3];
        Atomi.AtCode(ii) = file.species[ii - 1] * 10000 + i;
        Atomi.AtThermalKind(ii) = 2;
    }
    const int n = static_cast<int>(file.reflections.size());
    ReflectionStoreSize.nreflDim = n;
    ReflectionCounts.NStored = n;
    ReflectionCounts.nrefl = n;
    ReflectionCounts.SizeClass = 2;
    ReflectionCounts.ResolutionLimit = 0.9f;
    AllocRiflessiNew(1);
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const auto& r = file.reflections[ii - 1];
        RiflessiNew.RnIndices(1, ii) = r.h;
        RiflessiNew.RnIndices(2, ii) = r.k;
        RiflessiNew.RnIndices(3, ii) = r.l;
        RiflessiNew.RnFObs(ii) = r.fo;
        RiflessiNew.RnSigmaF(ii) = 0.02f * r.fo + 0.1f;
        RiflessiNew.RnS2(ii) = r.s2;
    }
    ReflectionDataState = 1;
    SaveReflectionCounts();
    compared = 0;
    LsqCoreHooks.CompareWithReferenceStructure = [](int mode, int) { compared = mode; };
    const std::string out = ListingOf([] { RStatistics(1, 0); });
    ASSERT_NE(out.find("Final R% statistic"), std::string::npos) << out;
    const auto at = out.find(" R%     ");
    ASSERT_NE(at, std::string::npos) << out;
    const double all = std::stod(out.substr(at + 8 + 5 * 8, 8));
    EXPECT_NEAR(all, 100.0 * file.r, 0.5) << out;
    EXPECT_NE(out.find(" Number "), std::string::npos);
    EXPECT_EQ(Atomi.AtCode(1), file.species[0] * 10000 + 1);
    EXPECT_GT(RiflessiNew.RnFCalc(1), 0.0f);
    EXPECT_EQ(compared, 1);
    ReflectionDataState = 0;
}

} // namespace
} // namespace vek
