// The density of atoms on the grid: one Gaussian species (a1 = 6, b1 = 0,
// no c) of B = 10 A^2 holds 6 / (4 pi)^1.5 electrons in the map's units,
// 6 / 10^1.5 at its centre.
#include "MapsTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/maps/AtomDensityMap.h"

#include <cmath>
#include <numeric>

namespace mapstest {
namespace {

class AtomDensity : public MapsTest {
protected:
    std::vector<float> map_;
    void Prepare(const char* group) {
        SetCellEdges(10, 10, 10);
        InterpretGroup(group);
        MapGrids.MapGrid = {40, 40, 40};
        CrystalData.nSpecies = 1;
        CrystalData.speciesA(1) = {6.0f, 0.0f, 0.0f, 0.0f};
        CrystalData.speciesB(1) = {0.0f, 0.0f, 0.0f, 0.0f};
        CrystalData.speciesC(1) = 0.0f;
        map_.assign(40 * 40 * 40, 1.0f);
    }
    double Electrons() const { return std::accumulate(map_.begin(), map_.end(), 0.0) * 1000.0 / 64000.0; }
};

TEST_F(AtomDensity, ElectronsAndPeakOfOneGaussianAtom) {
    const double perAtom = 6.0 / std::pow(4 * M_PI, 1.5);
    struct Case {
        const char* group;
        int images;
    };
    for (const Case& k : {Case{"P 1", 1}, Case{"P -1", 2}}) {
        SCOPED_TRACE(k.group);
        Prepare(k.group);
        // At x = 0.3 the inversion image (x = 0.7) lies 4 A away.
        MapFromAtoms(0.0f, 2.5f, 1, {{0.3f, 0.5f, 0.5f, 0.0f, 1.0f}}, {10.0f}, {10000}, map_.data());
        // The table's floor exp(-8) inside the cut-off adds about 2 %.
        EXPECT_GT(Electrons(), k.images * perAtom);
        EXPECT_LT(Electrons(), k.images * perAtom * 1.03);
        EXPECT_NEAR(map_[12 + 40 * (20 + 40 * 20)], 6.0f / std::pow(10.0f, 1.5f), 1e-4f);
        if (k.images == 2) EXPECT_NEAR(map_[28 + 40 * (20 + 40 * 20)], 6.0f / std::pow(10.0f, 1.5f), 1e-4f);
        // Half a cell away nothing.
        EXPECT_EQ(map_[0], 0.0f);
        EXPECT_EQ(Listing().find(" write MAP from atoms") != std::string::npos, true);
    }
    // Radius factor 0 adds nothing; B <= 0 adds nothing.
    Prepare("P 1");
    MapFromAtoms(0.0f, 0.0f, 1, {{0.5f, 0.5f, 0.5f, 0.0f, 1.0f}}, {10.0f}, {10000}, map_.data());
    EXPECT_EQ(Electrons(), 0.0);
    MapFromAtoms(-10.0f, 2.5f, 1, {{0.5f, 0.5f, 0.5f, 0.0f, 1.0f}}, {10.0f}, {10000}, map_.data());
    EXPECT_EQ(Electrons(), 0.0);
    // The B increment widens the atom: the centre drops as D^-1.5.
    MapFromAtoms(10.0f, 2.5f, 1, {{0.5f, 0.5f, 0.5f, 0.0f, 1.0f}}, {10.0f}, {10000}, map_.data());
    EXPECT_NEAR(map_[20 + 40 * (20 + 40 * 20)], 6.0f * (1.0f + 100.0f) / std::pow(20.0f, 1.5f), 1e-3f);
}

} // namespace
} // namespace mapstest
