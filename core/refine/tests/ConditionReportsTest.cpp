// The refinement and atom condition reports of the summary window.
#include "core/refine/ConditionReports.h"
#include "core/refine/tests/ListingCapture.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/refine/LsqDialog.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/refine/SiteSharing.h"
#include "core/refine/UserFixes.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace vek {
namespace {

using Z = std::size_t;

void Lines(Array1<int32_t>& codes, Array1<std::string>& lines, std::initializer_list<const char*> l) {
    codes = {};
    lines = {};
    for (const char* x : l) RefinementListsBlock::Append(codes, lines, 0, x);
}

// C1 isotropic, C2 anisotropic, O1 with a twelve-character label sharing
// its site with carbon; seven bonds.
class ConditionReports : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.nSpecies = 2;
        CrystalData.speciesSymbol(1) = "c   ";
        CrystalData.speciesSymbol(2) = "O   ";
        AtomCounts.AtomCount = 3;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 3;
        const char* labels[3] = {"C1", "C2", "O1_disorder1"};
        for (Z i = 1; i <= 3; ++i) {
            Atomi.AtLabel.Set(i, labels[i - 1]);
            Atomi.AtCode(i) = (i == 3 ? 20000 : 10000) + static_cast<int32_t>(i);
            Atomi.AtThermalKind(i) = i == 2 ? 1 : 2;
            for (Z j = 1; j <= 3; ++j) Atomi.AtPosition(j, i) = 0.1f * static_cast<float>(i + j);
            Atomi.AtBiso(i) = 2.5f;
            Atomi.AtOccupancy(i) = 1.0f;
        }
        for (Z k = 1; k <= 6; ++k) Atomi.AtAniso(k, 2) = k == 1 || k == 4 || k == 6 ? 0.01f : 0.0f;
        SfAtom part;
        part.parts = 1;
        part.partSpecies[0] = 0;
        part.partAmount[0] = 0.25;
        StoreSiteParts(3, part);
        Atomi.AtBondList(1) = 7;
        for (Z b = 1; b <= 7; ++b) {
            Atomi.AtBondList(3 * b - 1) = b == 2 ? -1 : 1;
            Atomi.AtBondList(3 * b) = 2;
            Atomi.AtBondList(3 * b + 1) = b == 7 ? -1 : 0;
        }
        RefinementLists.Reset();
        Weighting.Reset();
        LsqRun.Reset();
        LsqDialog.Reset();
        UserFixes.Reset();
        ReflectionCounts.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.nSpecies = 0;
        RefinementLists.Reset();
        RestraintList.Reset();
        Weighting.Reset();
        LsqRun.Reset();
        LsqDialog.Reset();
        UserFixes.Reset();
        ReflectionCounts.Reset();
    }
};

// Without reflections, agreement, scheme or conditions the report says
// so; with them it gives the counts (1200 observations for 150
// parameters: 8.0 each), the agreement, and the numbered lines, each
// left-justified.
TEST_F(ConditionReports, RefinementConditionsSayWhatIsStored) {
    std::string out = ListingOf([] { RefinementConditionsReport(); }, ConditionsReportUnit);
    EXPECT_EQ(out, "Refinement conditions\n \nNo reflections stored\n\nNo weighting scheme stored\n\n\nNo refinement conditions stored\n\n");
    ReflectionCounts.NStored = 1300;
    ReflectionCounts.ObservationThreshold = 3.0f;
    ReflectionCounts.nUnobserved = 90;
    ReflectionCounts.nRejected = 10;
    LsqDialog.NRefLsq = 1200;
    LsqRun.RefinedParamCount = 150;
    LsqRun.RFactor = 4.25f;
    LsqRun.WRFactor = 10.5f;
    LsqRun.GoodnessOfFit = 1.02f;
    LsqRun.MaxShiftEsd = 0.12f;
    LsqRun.MeanShiftEsd = 0.01f;
    ASSERT_TRUE(SelectWeightingScheme(0));
    Lines(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, {"full", "  fix c1 xyz", "end"});
    RefinementLists.DirectiveCount = 3;
    RefinementLists.ConditionsStored = 1;
    Lines(RefinementLists.UserFixCodes, RefinementLists.UserFixLines, {"   fixed  C1", "end"});
    out = ListingOf([] { RefinementConditionsReport(); }, ConditionsReportUnit);
    for (const char* want : {"Total number of observations =   1300\n", "Number of observations       =   1200 greater than Cutoff\n",
                             "Reflections Cutoff           =    3.0\n", "Number of unobserved         =     90\n",
                             "Number of omitted            =     10\n", "Number of parameters         =    150\n",
                             "Observ. per parameters       =    8.0\n", "Last R% value (wR%)          =   4.25 ( 10.50)\n",
                             "Goodness of Fit (S)          =   1.02\n", "Shift/su max and min         =   0.12  0.01\n",
                             " Weighting scheme no.   6 on Fo", " Conditions for the refinement    3\n", "   2) fix c1 xyz\n",
                             " Conditions for the refinement by User    2\n   1) fixed  C1\n   2) end\n \n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    EXPECT_EQ(RefinementLists.UserFixLines(1).substr(0, 9), "fixed  C1");
}

// Before any refinement set-up only the title and the notice; then every
// atom with its marks ((F) after the fixed occupancy), the anisotropic
// terms on a second line, the species sharing a site, the ties (with a
// factor, the labels shortened), the statistics and the bonds three to a
// line.
TEST_F(ConditionReports, AtomConditionsListTheAtomsWithTheirMarks) {
    std::string out = ListingOf([] { AtomConditionsReport(); }, ConditionsReportUnit);
    EXPECT_EQ(out, " Atoms conditions\nNo coordinates stored\n");
    EXPECT_EQ(RestraintList.ParamCount, 15);
    LsqRun.LsqInfoPresent = 1;
    LsqRun.ScaleFactor = 1.5f;
    Lines(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines,
          {"full", "equi c1 x c2 x", "equi c1 y o1_disorder1 y", "fact o1_disorder1 y -1.0", "end"});
    RefinementLists.DirectiveCount = 5;
    RefinementLists.ConditionsStored = 1;
    out = ListingOf([] { AtomConditionsReport(); }, ConditionsReportUnit);
    for (const char* want :
         {"     No. atoms stored        =    3\n     Overall Fc Scale Factor =    1.5000\n",
          "Specie1    Occ1    Specie2    Occ2    Specie3    Occ3    Specie4    Occ4\n",
          "C1        0.20000     0.30000     0.40000     1.00000(F)  2.50000   \n",
          "C2        0.30000     0.40000     0.50000     1.00000(F)  2.50000(F)\n"
          "          0.01000     0.00000     0.00000     0.01000     0.00000     0.01000   \n",
          "          Equivalence: C1 X = C2 X\n", "C         0.25000  \n",
          "          Equivalence: C1 Y = O1_..er1 Y * -1.000\n",
          " Statistics:\n   1) species c    - no. of atom(s)     2\n   2) species O    - no. of atom(s)     1\n",
          " Number of bonds:   7\n", "  C1      -  C2           *C1      -  C2            C1      -  C2          \n",
          "\n   !      -   !                                                            \n \n"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

} // namespace
} // namespace vek
