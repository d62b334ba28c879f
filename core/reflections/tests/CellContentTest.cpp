// The cell content against the program-wide element table: the same
// scattering constants, masses and neutron lengths, and the absorption
// coefficient of the listing.
#include <string>

#include "ReflTestSupport.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/ElementTable.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class ElementData : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        ASSERT_EQ(ReadElementConfiguration(InstalledData("Vek.xen")), 0);
        SetPhaseDataFiles(InstalledData("Vek.xen"), InstalledData("Vek.mac"), InstalledData("Vek.f12"));
    }
    void TearDown() override {
        ElementTable.Reset();
        QuietListing::TearDown();
    }
};

} // namespace

TEST_F(ElementData, ScatteringConstantsMassesAndLengthsAgreeWithTheElementTable) {
    int compared = 0;
    for (int p = 1; p <= ElementTable.count; ++p) {
        const ElementRecord& r = ElementTable.entries[static_cast<std::size_t>(p)];
        const std::string sym(Trimmed(r.symbol));
        if (sym.find_first_of("+-") != std::string::npos || r.charge != 0) continue;
        const FormFactorRecord* e = FindElement(sym);
        if (!e || e->z != r.atomicNumber) continue;
        SCOPED_TRACE(sym);
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_NEAR(e->a[j], r.xrayA[j], 1e-3f * std::fabs(r.xrayA[j]) + 1e-4f);
            EXPECT_NEAR(e->b[j], r.xrayB[j], 1e-3f * std::fabs(r.xrayB[j]) + 1e-4f);
        }
        EXPECT_NEAR(e->c, r.xrayC, 1e-3f * std::fabs(r.xrayC) + 1e-4f);
        EXPECT_NEAR(e->weight, r.mass, 0.02f);
        // Neutron lengths agree up to bismuth; the element file's values of
        // the radioactive heavy elements (Po, Fr, Ra, Pa, Np, ...) repeat
        // those of light elements and are not used here.
        if (r.atomicNumber <= 83) {
            EXPECT_NEAR(e->neutronLength, r.neutronLength, 0.01f);
        }
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

// Iron (body-centred, a = 2.8665 A, two atoms) at Cu K-alpha: density
// 7.87 g/cm^3 and mu = 237 mm^-1 (mu/rho = 302 cm^2/g, International
// Tables vol. C, table 4.2.4.3).
TEST_F(ElementData, AbsorptionCoefficientOfIronAtCopperRadiation) {
    int status = 0;
    ReadDataDirectives({"cell 2.8665 2.8665 2.8665 90 90 90", "spac i m -3 m", "cont Fe 2", "wave cu"}, status);
    ASSERT_EQ(status, 0) << Listing();
    AnalyseCellContent(status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(CellAnalysis.Density, 7.87f, 0.02f);
    EXPECT_NEAR(CellAnalysis.Absorption, 237.0f, 8.0f);
    const std::string L = Listing();
    EXPECT_NE(L.find("    Atom      Symbol   Number in cell   Atomic Number   Weight      Mu/rho   Radius"), std::string::npos);
    EXPECT_NE(L.find(std::string(20, ' ') + "Absorpt coefficient mu(mm^-1)   ="), std::string::npos);
    EXPECT_GT(CrystalData.speciesContactRadius(1), 1.0f);
    // Another wavelength goes through the absorption table: Mo K-alpha
    // given as a number of no known source (0.7) lies near the Mo value.
    float moTable = 0, radius = 0;
    DataSettings.RadiationSource = 1;
    ElementAbsorptionAndRadius("Fe", moTable, radius);
    float other = 0;
    DataSettings.RadiationSource = 3;
    DataSettings.Wavelength = 0.71073f;
    ElementAbsorptionAndRadius("Fe", other, radius);
    EXPECT_NEAR(other, moTable, 0.05f * moTable);
    EXPECT_NEAR(moTable, 37.6f, 3.0f);
}

// Without the element table the listing still runs: mu and radii are 0.
TEST_F(ElementData, WithoutTheTableAbsorptionIsZero) {
    ElementTable.Reset();
    int status = 0;
    ReadDataDirectives({"cell 2.8665 2.8665 2.8665 90 90 90", "spac i m -3 m", "cont Fe 2", "wave cu"}, status);
    ASSERT_EQ(status, 0);
    AnalyseCellContent(status);
    EXPECT_EQ(CellAnalysis.Absorption, 0.0f);
    EXPECT_NE(Listing().find("Absorpt coefficient mu(mm^-1)   =       0.000"), std::string::npos) << Listing();
}
