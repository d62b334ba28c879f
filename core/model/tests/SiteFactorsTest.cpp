// Site factors, volumes per atom and cell conversion.
#include "core/model/SiteFactors.h"

#include "ModelTestSupport.h"
#include "core/crystal/ElementTable.h"

#include <cmath>

namespace vek {
namespace {

TEST(SiteFactors, FromSymmetryVolumesAndCells) {
    const CrystalDataBlock saved = CrystalData;
    UseCell(10, 10, 10, 90, 90, 90);
    UseGroup("P 2");
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 1;
    AtomArray atoms(4);
    for (auto& a : atoms) a.SpeciesCode = 10000;
    SetPosition(atoms[0], Vec3f(0, 0.3f, 0));          // on the twofold axis
    SetPosition(atoms[1], Vec3f(0.3f, 0.3f, 0.3f));    // general
    SetPosition(atoms[2], Vec3f(0.6f, 0.6f, 0.6f));    // 0.4 Å from atom 4
    SetPosition(atoms[3], Vec3f(0.64f, 0.6f, 0.6f));
    SiteFactorsFromSymmetry(atoms, 1.0f);
    EXPECT_NEAR(atoms[0].SiteFactor, 0.5f, 1e-6f);
    EXPECT_NEAR(atoms[1].SiteFactor, 1.0f, 1e-6f);
    EXPECT_NEAR(atoms[2].SiteFactor, 1.0f / 1.6f, 1e-5f);
    EXPECT_NEAR(atoms[3].SiteFactor, 1.0f / 1.6f, 1e-5f);
    atoms[3].SpeciesCode = 20000; // another species: no interaction
    SiteFactorsFromSymmetry_Selected(atoms, 1.0f, {3, 4});
    EXPECT_NEAR(atoms[2].SiteFactor, 1.0f, 1e-6f);
    EXPECT_NEAR(atoms[0].SiteFactor, 0.5f, 1e-6f); // not listed: kept
    SiteFactorsByCounting(atoms, 0.1f);
    EXPECT_NEAR(atoms[0].SiteFactor, 0.5f, 1e-6f);
    EXPECT_NEAR(atoms[1].SiteFactor, 1.0f, 1e-6f);

    // Hydrogens do not count; atoms without species do.
    AtomArray v(3);
    v[0].SpeciesCode = 10000;
    v[1].SpeciesCode = 20000;
    v[2].SpeciesCode = 0;
    EXPECT_NEAR(VolumePerAtom(v, 2, 1000.0f), 250.0f, 1e-3f);
    EXPECT_EQ(VolumePerAtom(AtomArray{v[1]}, 2, 1000.0f), 0.0f);
    EXPECT_NEAR(VolumePerContentAtom({"C", "h", "O"}, {8, 20, 2}, 1000.0f), 100.0f, 1e-4f);
    EXPECT_TRUE(IsMetalAtom(v[2]));
    EXPECT_FALSE(IsMetalAtom(v[0]));
    EXPECT_NEAR(CrystalDensity(342.3f, 715.4f, 2), 2 * 1.6605438f * 342.3f / 715.4f, 1e-5f);

    // The same Cartesian point in another cell.
    const CellRecord a = NewCellRecord({10, 10, 10, 90, 90, 90}), b = NewCellRecord({5, 20, 10, 90, 90, 90});
    AtomArray moved(1);
    SetPosition(moved[0], Vec3f(0.2f, 0.3f, 0.4f));
    TransformAtomsToCell(moved, a, b);
    EXPECT_NEAR(moved[0].X, 0.4f, 1e-6f);
    EXPECT_NEAR(moved[0].Y, 0.15f, 1e-6f);
    EXPECT_NEAR(moved[0].Z, 0.4f, 1e-6f);
    CrystalData = saved;
}

// The occupancy-weighted element mean: weights occupancy x site factor x
// Z per element, the X-ray coefficient a2 of the element averaged with
// them and scaled by p.
TEST(SiteFactors, OccupancyWeightedElementMean) {
    if (ElementTable.count == 0) {
        ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    }
    const CrystalDataBlock saved = CrystalData;
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "O   ";
    const int c = FindElementBySymbol("C"), o = FindElementBySymbol("O");
    ASSERT_GT(c, 0);
    ASSERT_GT(o, 0);
    const ElementRecord& ce = ElementTable.entries[static_cast<std::size_t>(c)];
    const ElementRecord& oe = ElementTable.entries[static_cast<std::size_t>(o)];
    AtomArray atoms(3);
    atoms[0].SpeciesCode = 10001;
    atoms[0].Element = c;
    atoms[1].SpeciesCode = 10002;
    atoms[1].Element = c;
    atoms[1].Occupancy = 0.5f;
    atoms[2].SpeciesCode = 20001;
    atoms[2].Element = o;
    atoms[2].SiteFactor = 0.5f;
    const double wc = 1.5 * 6, wo = 0.5 * 8;
    const double expected = 2.0 * (wc * ce.xrayA[1] + wo * oe.xrayA[1]) / (wc + wo);
    EXPECT_NEAR(OccupancyWeightedElementMean(atoms, 2.0f), expected, 1e-5 * std::fabs(expected));
    EXPECT_EQ(OccupancyWeightedElementMean(AtomArray{}, 2.0f), 0.0f);
    // Atoms whose element field names no element carry no weight.
    for (auto& a : atoms) a.Element = 0;
    EXPECT_EQ(OccupancyWeightedElementMean(atoms, 2.0f), 0.0f);
    CrystalData = saved;
}

} // namespace
} // namespace vek
