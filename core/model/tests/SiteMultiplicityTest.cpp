// Site symmetry of every atom of the sample structures: the order of the
// site group and the multiplicity of the position, against cctbx.
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Text.h"
#include "ImportTestSupport.h"
#include "ModelTestSupport.h"

#include <fstream>
#include <sstream>

namespace vek {
namespace {

class SiteMultiplicity : public ImportFixture {};

TEST_F(SiteMultiplicity, EveryAtomOfTheSampleStructuresAgreesWithCctbx) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    const std::string dir = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";
    // The reference uses cctbx's default distance of 0.5 Å at which an image
    // counts as the same site (disordered atoms of c2c_183 lie 0.53 and
    // 0.56 Å from their images across the twofold axis).
    const float savedTolerance = SpecialPositionTolerance;
    SpecialPositionTolerance = 0.5f;
    for (const char* name : {"c2c_183", "i43d", "mn_water", "r3c_fecl", "p31c", "zzuli2", "sucrose", "co110", "thpp"}) {
        SCOPED_TRACE(name);
        SetUp();
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(dir + name + ".res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0);
        std::ifstream reference(dir + name + "_sites_cctbx.txt");
        ASSERT_TRUE(reference.good());
        int order = 0;
        std::string line;
        std::getline(reference, line);
        std::istringstream(line) >> order;
        EXPECT_EQ(SymmetryData.generalPositionCount, order);
        std::size_t k = 0, special = 0;
        while (std::getline(reference, line)) {
            std::istringstream in(line);
            std::string label, pointGroup;
            int multiplicity = 0, siteOrder = 0;
            in >> label >> multiplicity >> pointGroup >> siteOrder;
            ASSERT_LT(k, atoms.size());
            const AtomRecord& a = atoms[k++];
            SCOPED_TRACE(label);
            EXPECT_TRUE(SameTextNoCase(Trimmed(a.Label), label));
            SiteSymmetryList site;
            std::array<float, 11> in11{}, out{};
            std::array<int, 10> codes{};
            in11[0] = a.X;
            in11[1] = a.Y;
            in11[2] = a.Z;
            SpecialPositionConstraints(site, in11, out, codes, a.Label, static_cast<int>(k), 0, 2);
            EXPECT_EQ(codes[9], siteOrder);
            EXPECT_EQ(order / codes[9], multiplicity);
            EXPECT_NEAR(out[10], 1.0f / static_cast<float>(siteOrder), 1e-6f);
            special += siteOrder > 1;
        }
        EXPECT_EQ(k, atoms.size());
        if (std::string(name) == "r3c_fecl") {
            EXPECT_EQ(special, 4u);
        }
    }
    SpecialPositionTolerance = savedTolerance;
}

} // namespace
} // namespace vek
