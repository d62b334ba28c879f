// Trial models of the Patterson procedure from peaks, and the pair figure
// of merit by the C-map.
#include "core/phasing/PattersonPeakModels.h"

#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSets.h"
#include "core/phasing/PattersonRoute.h"
#include "core/reflections/CellContent.h"

namespace vek {
namespace {

using namespace mapstest;

class PattersonPeakModels : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        PattersonData.Reset();
        PattersonServices.Reset();
        SetCellEdges(10, 12, 8);
        InterpretGroup("P 1 21 1");  // 2 equivalent positions
    }
    void TearDown() override {
        PattersonData.Reset();
        PattersonServices.Reset();
        for (Grid3* g : {&MapPatterson.Map2})
            if (g->allocated()) g->Release();
        MapsTest::TearDown();
    }
};

TEST_F(PattersonPeakModels, SpeciesAreDealtFromTheLastSpeciesBackwards) {
    // Per asymmetric unit: Br 1, C 3, O 2 (the last species first).
    ASSERT_EQ(InstallCellContent({{"Br", 2}, {"C", 6}, {"O", 4}}), "");
    const std::vector<int32_t> s = DealPeakSpecies(9);
    // O takes its 2 and the third atom moves on to C, which starts anew
    // (the atom in hand counts 0): C for atoms 3..6, Br for 7..8, none after.
    EXPECT_EQ(s, (std::vector<int32_t>{3, 3, 2, 2, 2, 2, 1, 1, 0}));
    EXPECT_TRUE(DealPeakSpecies(0).empty());
}

TEST_F(PattersonPeakModels, OneAtomModelOfTheLastSpecies) {
    ASSERT_EQ(InstallCellContent({{"Br", 2}, {"C", 6}}), "");
    SetUpPeakModel(0.1f, 0.2f, 0.3f, 0);
    ASSERT_EQ(PattersonData.CmapModel.size(), 1u);
    EXPECT_EQ(PattersonData.CmapModel[0].species, 2);
    EXPECT_FLOAT_EQ(PattersonData.CmapModel[0].x(3), 0.3f);
}

TEST_F(PattersonPeakModels, PairFigureByTheCmap) {
    ASSERT_EQ(InstallCellContent({{"C", 6}, {"O", 4}}), "");
    MapGrids.MapGrid = {4, 4, 4};
    AllocMappa(2);
    AllocMappa(1);
    MapPatterson.Map2.Allocate(4, 4, 4);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) MapPatterson.Map2(i, j, k) = static_cast<float>((i + j + k) % 3) - 0.5f;
    float cc = 0;
    // Without the cross Patterson service: 0, and the line.
    EXPECT_EQ(PeakPairFom(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.4f, 0.5f, 0.6f)), 0.0f);
    EXPECT_NE(Listing().find("Fom Peak "), std::string::npos);
    // The C-map equal to the Patterson map: cc 1 and the share of positive
    // points; a constant C-map: 0.
    PattersonServices.CrossPattersonMap = [] {
        std::copy(MapPatterson.Map2.data(), MapPatterson.Map2.data() + MapPatterson.Map2.size(), Mappa.MapCurrent.data());
        return true;
    };
    int positive = 0;
    for (std::size_t q = 0; q < MapPatterson.Map2.size(); ++q) positive += MapPatterson.Map2.data()[q] > 0;
    EXPECT_NEAR(PeakPairFom(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.4f, 0.5f, 0.6f)), 100.0f * positive / 64.0f, 1e-3f);
    ASSERT_EQ(PattersonData.CmapModel.size(), 2u);
    EXPECT_EQ(PattersonData.CmapModel[0].species, 2);  // the last species first
    Mappa.MapCurrent.fill(3.0f);
    EXPECT_EQ(PeakPairFigure(MapPatterson.Map2, Mappa.MapCurrent, cc), 0.0f);
    EXPECT_EQ(cc, 0.0f);
}

// The second atoms of a first peak: the peak too near the first one is
// passed over, the others scored by the C-map of the pair; those in the
// upper half of the scores make the model, whose cancelled refinement
// leaves the positions.
TEST_F(PattersonPeakModels, SecondAtomsOfAFirstPeak) {
    ASSERT_EQ(InstallCellContent({{"C", 8}, {"Br", 8}}), "");
    SetCellEdges(20, 20, 20);
    InterpretGroup("P 1");
    MapGrids.MapGrid = {40, 40, 40};
    AllocMappa(2);
    AllocMappa(1);
    AllocPeakTable(120);
    MapPatterson.Map2.Allocate(40, 40, 40);
    for (std::size_t q = 0; q < MapPatterson.Map2.size(); ++q) MapPatterson.Map2.data()[q] = static_cast<float>(q % 7) - 3.0f;
    // Blobs: the first peak, one 1.2 Å from it, two far away (one with x
    // above 1/2, which the stand-in C-map favours).
    const std::vector<std::pair<Vec3f, float>> blobs = {{Vec3f(0.1f, 0.1f, 0.1f), 10.0f},
                                                        {Vec3f(0.16f, 0.1f, 0.1f), 8.0f},
                                                        {Vec3f(0.7f, 0.3f, 0.4f), 6.0f},
                                                        {Vec3f(0.3f, 0.6f, 0.8f), 5.0f}};
    for (int k = 0; k < 40; ++k)
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i) {
                float v = 0;
                for (const auto& [p, h] : blobs) {
                    float r2 = 0;
                    const int idx[3] = {i, j, k};
                    for (int a = 0; a < 3; ++a) {
                        float d = static_cast<float>(idx[a]) / 40.0f - p(a + 1);
                        d -= std::round(d);
                        r2 += 400.0f * d * d;
                    }
                    v += h * std::exp(-r2 / 0.18f);
                }
                Mappa.MapCurrent(i, j, k) = v;
            }
    PattersonServices.CrossPattersonMap = [] {
        const bool good = PattersonData.CmapModel.size() == 2 && PattersonData.CmapModel[1].x(1) > 0.5f;
        for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q)
            Mappa.MapCurrent.data()[q] = good ? MapPatterson.Map2.data()[q] : 1.0f;
        return true;
    };
    PattersonServices.LsqRefineModel = [](int32_t, int32_t, int32_t, int32_t, float&, int32_t&) {
        Atomi.AtPosition(1, 1) = 0.9f;  // moved, then cancelled
        return false;
    };
    ReflectionCounts.PhasesPresent = 1;
    BuildModelFromCmapSecond(0.1f, 0.1f, 0.1f);
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_NEAR(Atomi.AtPosition(1, 1), 0.1f, 0.02f);  // back where it was
    EXPECT_NEAR(Atomi.AtPosition(1, 2), 0.7f, 0.02f);
    ASSERT_EQ(PattersonData.CmapModel.size(), 2u);
    EXPECT_EQ(PattersonData.CmapModel[0].species, 2);  // Br, dealt first
    const std::string out = Listing();
    EXPECT_NE(out.find(" occhio"), std::string::npos);
    EXPECT_NE(out.find(" LSQ annullato"), std::string::npos);
    EXPECT_NE(out.find(" sono in BuildModelFromCmapSecond"), std::string::npos);
    ReleasePeakTable();
}

} // namespace
} // namespace vek
