// The torsion list, against gemmi's dihedrals on sucrose.
#include "core/model/Torsions.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/util/Text.h"

#include <fstream>
#include <map>

namespace vek {
namespace {

TEST(Torsions, ChainsAndEdgeCases) {
    UseCell(10, 10, 10, 90, 90, 90);
    // H3C-CH3: atoms 1, 2 the carbons, 3-5 on 1, 6-8 on 2.
    AtomArray atoms;
    ResizeAtomArray(atoms, 8);
    atoms[1].X = 0.15f;
    BondArray bonds = Bonds({{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}});
    const float r = 0.1f;
    for (int k = 0; k < 3; ++k) {
        const float t = 2.0943951f * static_cast<float>(k);
        atoms[static_cast<std::size_t>(2 + k)] = AtomRecord{};
        atoms[static_cast<std::size_t>(2 + k)].X = -0.03f;
        atoms[static_cast<std::size_t>(2 + k)].Y = r * std::cos(t);
        atoms[static_cast<std::size_t>(2 + k)].Z = r * std::sin(t);
        atoms[static_cast<std::size_t>(5 + k)].X = 0.18f;
        atoms[static_cast<std::size_t>(5 + k)].Y = r * std::cos(t + 1.0471976f);
        atoms[static_cast<std::size_t>(5 + k)].Z = r * std::sin(t + 1.0471976f);
    }
    TorsionArray torsions;
    BuildTorsionList(bonds, atoms, torsions);
    ASSERT_EQ(CountTorsions(torsions), 9);
    for (const Torsion& t : torsions) {
        EXPECT_EQ(t.Atom2, 1);
        EXPECT_EQ(t.Atom3, 2);
        EXPECT_NEAR(std::fabs(t.Angle), 60.0f + 120.0f * (std::fabs(t.Angle) > 90.0f), 0.05f); // staggered
    }
    BuildTorsionList(BondArray{}, atoms, torsions);
    EXPECT_EQ(CountTorsions(torsions), 9); // no bonds: unchanged
    BuildTorsionList(Bonds({{1, 2}}), atoms, torsions);
    EXPECT_FALSE(torsions.Allocated());
    AtomArray line;
    ResizeAtomArray(line, 4);
    for (int k = 0; k < 4; ++k) line[static_cast<std::size_t>(k)].X = 0.15f * static_cast<float>(k);
    BuildTorsionList(Bonds({{1, 2}, {2, 3}, {3, 4}}), line, torsions);
    ASSERT_EQ(CountTorsions(torsions), 1);
    EXPECT_EQ(torsions[0].Angle, 0.0f);
}

class SucroseTorsions : public ImportFixture {};

TEST_F(SucroseTorsions, AnglesAndSignsAgreeWithGemmi) {
    InitBondDistanceTable();
    const AtomArray atoms = ImportFixtureAtoms("sucrose.res");
    const std::string dir = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";
    BondArray bonds;
    BondsFromDistanceTable(CartesianCopy(atoms), bonds);
    TorsionArray torsions;
    BuildTorsionList(bonds, atoms, torsions);
    std::map<std::string, float> reference;
    std::ifstream in(dir + "sucrose_torsions_gemmi.txt");
    std::string a, b, c, d;
    float angle = 0;
    while (in >> a >> b >> c >> d >> angle) reference[a + " " + b + " " + c + " " + d] = angle;
    ASSERT_GT(reference.size(), 200u);
    auto label = [&](int32_t i) { return UpperCaseCopy(Trimmed(atoms[static_cast<std::size_t>(i - 1)].Label)); };
    int compared = 0;
    for (const Torsion& t : torsions) {
        const std::string key = label(t.Atom1) + " " + label(t.Atom2) + " " + label(t.Atom3) + " " + label(t.Atom4);
        const auto it = reference.find(key);
        ASSERT_NE(it, reference.end()) << key;
        float diff = std::fabs(t.Angle - it->second);
        diff = std::min(diff, 360.0f - diff);
        EXPECT_LT(diff, 2e-3f) << key << " " << t.Angle << " " << it->second;
        ++compared;
    }
    EXPECT_GT(compared, 100);
}

} // namespace
} // namespace vek
