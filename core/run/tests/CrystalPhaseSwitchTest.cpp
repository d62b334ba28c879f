// Crystal-phase switch and the annealing cell set-up.
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/ElementTable.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/run/CrystalPhaseSwitch.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

std::string DataFile(const char* name) { return std::string(VEK_SOURCE_DIR) + "/data/" + name; }

TEST(AnnealingCellMatrices, BothConventionsReproduceTheMetric) {
    const std::array<float, 6> cells[] = {
        {10, 10, 10, 90, 90, 90}, {7.773f, 8.722f, 10.86f, 90, 102.97f, 90}, {5.1f, 6.3f, 7.9f, 78.5f, 95.2f, 112.3f}};
    constexpr float kDeg = 0.017453294f;
    for (const auto& c : cells) {
        SCOPED_TRACE(c[5]);
        const float len[3] = {c[0], c[1], c[2]};
        // G(i, j) = |a_i||a_j| cos(angle between them).
        const float cosines[3][3] = {{1, std::cos(c[5] * kDeg), std::cos(c[4] * kDeg)},
                                     {std::cos(c[5] * kDeg), 1, std::cos(c[3] * kDeg)},
                                     {std::cos(c[4] * kDeg), std::cos(c[3] * kDeg), 1}};
        for (const Mat3f& m : {OrthMatrix_AstarX(c), OrthMatrix_Alt(c)}) {
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    float g = 0;
                    for (int k = 1; k <= 3; ++k) g += m(k, i) * m(k, j);
                    EXPECT_NEAR(g, len[i - 1] * len[j - 1] * cosines[i - 1][j - 1], 2e-3f) << i << "," << j;
                }
        }
        const Mat3f a = OrthMatrix_AstarX(c);
        // x along a*: b and c have no x component; z along c.
        EXPECT_EQ(a(1, 2), 0.0f);
        EXPECT_EQ(a(1, 3), 0.0f);
        EXPECT_EQ(a(2, 3), 0.0f);
        const Mat3f b = OrthMatrix_Alt(c);
        // x along a.
        EXPECT_NEAR(b(2, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(b(3, 1), 0.0f, 1e-6f);
    }
}

class AnnealingSetUp : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        AttachUnit(6, std::fopen("listing.txt", "w"));
        AllocRiflessiNew(2);
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionDataState = 0;
        AnnealingCell.Reset();
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        AllocRiflessiNew(2);
        AllocRiflessi(2);
        ReflectionDataState = 0;
        TempRun::TearDown();
    }
};

TEST_F(AnnealingSetUp, LowestResolutionAndMatricesFromTheStoredReflections) {
    CrystalData.cell.v = {7.773f, 8.722f, 10.86f, 90.0f, 102.97f, 90.0f};
    const float s2[4] = {0.04f, 0.01f, 0.25f, 0.0f};
    ReflectionCounts.NStored = 4;
    ReflectionCounts.nrefl = 4;
    ReflectionCounts.WilsonK = 1.0f;
    ReflectionStoreSize.nreflDim = 4;
    SaveReflectionCounts();
    AllocRiflessiNew(1);
    for (std::size_t i = 1; i <= 4; ++i) {
        RiflessiNew.RnIndices(1, i) = static_cast<int32_t>(i) - 1;
        RiflessiNew.RnS2(i) = s2[i - 1];
    }
    ReflectionDataState = 2;
    ReaderSettings.AnnealingLowResolution = 0.0f;
    SetUpAnnealingCell();
    // The working set is refreshed from the stored list; the 0 0 0 entry
    // is passed over.
    EXPECT_EQ(Riflessi.sinTheta2(2), 0.01f);
    EXPECT_FLOAT_EQ(ReaderSettings.AnnealingLowResolution, 5.0f);
    std::array<float, 6> cell{};
    for (int i = 1; i <= 6; ++i) cell[static_cast<std::size_t>(i - 1)] = CrystalData.cell(i);
    EXPECT_EQ(AnnealingCell.AstarX(2, 1), OrthMatrix_AstarX(cell)(2, 1));
    EXPECT_EQ(AnnealingCell.Alt(1, 1), 7.773f);
}

TEST(SelectPhase, StoresTheCrystalDataAndLoadsThePhase) {
    ASSERT_EQ(ReadElementConfiguration(DataFile("Vek.xen")), 0);
    SetPhaseDataFiles(DataFile("Vek.xen"), DataFile("Vek.mac"), DataFile("Vek.f12"));
    CrystalData.Reset();
    ResetCrystalPhases();
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = Padded("O", 4);
    CrystalData.speciesSymbol(2) = Padded("C", 4);
    CrystalData.speciesInCell(1) = 4;
    CrystalData.speciesInCell(2) = 8;
    int phase = 3;
    SelectCrystalPhase(phase);
    EXPECT_EQ(CurrentPhase, 3);
    EXPECT_EQ(CrystalPhases[3].speciesCount, 2);
    EXPECT_EQ(CrystalPhases[3].nonHydrogenAtoms, 12);
    // Loaded back in element-file order: C before O.
    EXPECT_EQ(CrystalData.speciesZ(1), 6);
    EXPECT_EQ(CrystalData.speciesZ(2), 8);
    // A phase outside 0..5 changes nothing.
    for (int bad : {-1, 6}) {
        int p = bad;
        SelectCrystalPhase(p);
        EXPECT_EQ(CurrentPhase, 3);
    }
    SetPhaseDataFiles("", "", "");
    ResetCrystalPhases();
    CrystalData.Reset();
}

} // namespace
} // namespace vek::testing
