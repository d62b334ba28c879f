// Species codes, element indices and content lists of atoms; site factors
// of atoms on special positions.
#include "core/model/ContentLists.h"

#include "core/crystal/ElementTable.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/model/ImportServices.h"
#include "core/util/Text.h"
#include "ImportTestSupport.h"
#include "ModelTestSupport.h"

namespace vek {
namespace {

class ContentLists : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        if (!haveElements_) GTEST_SKIP() << "no element table";
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesZ(2) = 8;
        CrystalData.speciesSymbol(2) = "O   ";
        carbon = FindElementBySymbol("C");
        oxygen = FindElementBySymbol("O");
        content = ContentList(2);
        content[0] = ElementTable.entries[static_cast<std::size_t>(carbon)];
        content[1] = ElementTable.entries[static_cast<std::size_t>(oxygen)];
    }
    int carbon = 0, oxygen = 0;
    ContentList content;
};

AtomRecord Atom(int32_t species, const char* label, float site = 1, float occupancy = 1) {
    AtomRecord a;
    a.SpeciesCode = species * 10000;
    a.Label = Padded(label, 16);
    a.SiteFactor = site;
    a.Occupancy = occupancy;
    return a;
}

TEST_F(ContentLists, CodesIndicesAndLists) {
    ASSERT_GT(carbon, 0);
    EXPECT_EQ(AssignSpeciesCodes({oxygen, carbon, 0}, content), (std::vector<int32_t>{20000, 10000, 0}));
    EXPECT_EQ(AssignSpeciesCodes({oxygen, carbon}, ContentList{}), (std::vector<int32_t>{0, 0}));
    const std::vector<int> indices = AtomElementNumbers({10000, -20000, 0});
    EXPECT_EQ(indices[0], carbon);
    EXPECT_EQ(indices[1], oxygen);
    EXPECT_EQ(indices[2], FindElementBySymbol("Q"));

    const AtomArray atoms{Atom(1, "C1"), Atom(2, "O1"), Atom(1, "C2"), Atom(0, "Q1")};
    const ContentList list = ContentFromAtoms(atoms);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].tableIndex, carbon);
    EXPECT_EQ(list[0].countInCell, 2.0f);
    EXPECT_EQ(list[1].countInCell, 1.0f);

    // Site factors 1/2 + 1/2 + 1/3 of carbon and 1/4 of oxygen (occupancy
    // 0.5): lcm 12, carbon 4/3 x 12 = 16, oxygen 1/4 x 12 x 0.5 = 1.5.
    AtomArray sites{Atom(1, "C1", 0.5f), Atom(1, "C2", 0.5f), Atom(1, "C3", 1.0f / 3.0f), Atom(2, "O1", 0.25f, 0.5f)};
    sites[0].Element = sites[1].Element = sites[2].Element = carbon;
    sites[3].Element = oxygen;
    ContentList counts;
    ContentCountsFromAtoms(sites, counts);
    ASSERT_EQ(counts.size(), 2u);
    const bool carbonFirst = counts[0].tableIndex == carbon;
    EXPECT_NEAR(counts[carbonFirst ? 0 : 1].countInCell, 16.0f, 1e-4f);
    EXPECT_NEAR(counts[carbonFirst ? 1 : 0].countInCell, 1.5f, 1e-4f);

    AtomArray labelled{Atom(1, "C1"), Atom(2, "O1"), Atom(1, "C2"), Atom(0, "Q1")};
    SetAtomSpecies(4, labelled, 1, content);
    EXPECT_EQ(labelled[3].SpeciesCode, 10000);
    EXPECT_EQ(labelled[3].Element, carbon);
    EXPECT_EQ(Trimmed(labelled[3].Label), "C3");
}

TEST_F(ContentLists, SiteMultiplicityMovesOntoTheSite) {
    UseCell(10, 11, 12, 90, 100, 90);
    UseGroup("C 1 2/c 1");
    AtomArray atoms = AtomsAt({{0, 0, 0}, {0.5f, 0.276f, 0.2505f}, {0.1f, 0.2f, 0.3f}});
    AtomArray kept = atoms;
    SetSiteMultiplicity(atoms);
    EXPECT_FLOAT_EQ(atoms[0].SiteFactor, 0.5f);
    EXPECT_FLOAT_EQ(atoms[0].X, 0.0f);
    EXPECT_FLOAT_EQ(atoms[1].SiteFactor, 0.5f);
    EXPECT_NEAR(atoms[1].Z, 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(atoms[2].SiteFactor, 1.0f);
    EXPECT_FLOAT_EQ(atoms[2].Z, 0.3f);
    // Without moving, and with a tolerance below the 0.012 Å offset: general.
    const float tolerance = SpecialPositionTolerance;
    SetSiteMultiplicity(kept, false, 0.01f);
    EXPECT_EQ(SpecialPositionTolerance, tolerance);
    EXPECT_FLOAT_EQ(kept[1].SiteFactor, 1.0f);
    EXPECT_FLOAT_EQ(kept[1].Z, 0.2505f);
}

} // namespace
} // namespace vek
