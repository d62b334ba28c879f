// Trial models of the Patterson procedure from peaks, and the pair figure
// of merit by the C-map.
#include "core/phasing/PattersonPeakModels.h"

#include "core/maps/tests/MapsTestSupport.h"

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

} // namespace
} // namespace vek
