// The parameters held and the restraints of the least squares of a
// resolution-bias correction: the B values held with the model's bond
// restraints, the positions held without them, and the user's own lines
// back afterwards.
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/ResolutionBias.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/refine/UserFixes.h"
#include "core/util/Text.h"

namespace densitytest {
namespace {

class BiasRestraints : public DensityTest {
protected:
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        RefinementLists.Reset();
        CrystalData.nSpecies = 0;
        DensityTest::TearDown();
    }
    static std::vector<std::string> Restraints() {
        std::vector<std::string> out;
        for (std::size_t k = 1; k <= RefinementLists.RestraintLines.size(); ++k)
            out.emplace_back(Trimmed(RefinementLists.RestraintLines(k)));
        return out;
    }
};

TEST_F(BiasRestraints, RestraintsGoWithTheBValuesHeldAndTheUsersLinesComeBack) {
    Grid(20, 20, 20, 10, 10, 10);
    CrystalData.nSpecies = 1;
    CrystalData.speciesSymbol(1) = Padded("C", 4);
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesCovRadius(1) = 0.77f;
    AtomCounts.AtomCount = 3;
    AllocAtomi(-1);
    AtomCounts.AtomCount = 3;
    const float xyz[3][3] = {{0.2f, 0.2f, 0.2f}, {0.354f, 0.2f, 0.2f}, {0.354f, 0.354f, 0.2f}};
    for (std::size_t i = 1; i <= 3; ++i) {
        Atomi.AtLabel.Set(i, "C" + std::to_string(i));
        Atomi.AtCode(i) = 10000 + static_cast<int32_t>(i);
        for (int c = 1; c <= 3; ++c) Atomi.AtPosition(c, i) = xyz[i - 1][c - 1];
    }
    Atomi.AtBondList(1) = 2;
    const int32_t bonds[6] = {1, 2, 1, 2, 3, 1};
    for (std::size_t w = 0; w < 6; ++w) Atomi.AtBondList(w + 2) = bonds[w];
    ReflectionCounts.PhasesPresent = 1;
    StoreRestraintLines({"dist 1.500 0.01 c1 c3", "end"});
    StoreUserFixLines({"fixed c1 occ", "end"});
    const std::vector<std::string> user{"dist 1.500 0.01 c1 c3", "end"};
    struct Step {
        int32_t mode, flag;
        std::size_t restraintLines;  // 0: the user's lines
    } steps[] = {{1, 2, 4}, {2, 2, 0}, {1, 0, 0}, {1, 1, 4}, {0, 0, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "mode " << s.mode << " flag " << s.flag);
        LsqRestraintsSetUp(s.mode, s.flag);
        const auto lines = Restraints();
        if (s.restraintLines == 0) {
            EXPECT_EQ(lines, user);
        } else {
            ASSERT_EQ(lines.size(), s.restraintLines);
            EXPECT_EQ(lines[0].substr(0, 4), "dist");
            EXPECT_EQ(lines[2].substr(0, 4), "angl");
            EXPECT_EQ(lines[3], "end");
            int32_t status = -1;
            RestraintListFromLines(status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(RestraintList.RecordCount, 3);
        }
    }
    EXPECT_EQ(Trimmed(RefinementLists.UserFixLines(1)), "fixed c1 occ");
    const std::string out = FlatListing();
    EXPECT_NE(out.find("2 DISTANZE"), std::string::npos);
    EXPECT_NE(out.find("1 ANGOLI"), std::string::npos);
    EXPECT_NE(out.find("FIXED BFAC FOR"), std::string::npos);
    RestraintList.Reset();
}

} // namespace
} // namespace densitytest
