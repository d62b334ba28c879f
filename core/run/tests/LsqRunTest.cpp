// Whole runs with the least-squares section: sucrose data, its model
// imported, three full-matrix cycles with the default directives; the
// refusals of a run; the silent runs of other procedures.
#include "RunTestSupport.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/LsqAgreement.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vek::testing {
namespace {

const fs::path kFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
const std::string kData =
    "%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n"
    "%import sucrose.res\n";

class LsqSectionRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        fs::copy_file(kFixtures / "sucrose.res", dir_ / "sucrose.res");
        CopySucroseFile("sucrose.hkl");
        Weighting.Reset();
        RefinementLists.Reset();
        LsqRun.Reset();
        DataLimits.Reset();
    }
    void TearDown() override {
        Weighting.Reset();
        RefinementLists.Reset();
        LsqRun.Reset();
        DataLimits.Reset();
        ModelRun::TearDown();
    }
};

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(LsqSectionRun, ThreeFullMatrixCyclesWithTheDefaultDirectives) {
    WriteText("suc.vek", "%structure suc\n" + kData + "%lsq\n%end\n");
    const float x0 = 0;
    ASSERT_EQ(Run({"suc.vek"}, true), 0) << ReadText(dir_ / "suc.out");
    const std::string out = ReadText(dir_ / "suc.out");
    for (const char* line : {"Least-Squares routine", " Weighting scheme no.   6 on Fo   \n W=Sc\n",
                             " Run Time Conditions for the refinement    6", "   2) sum  0.00001  y",
                             " Print the Refinement Conditions ", " Cycle(s) requested    3\n",
                             " Structure factor least squares calculation on  Fo   cycle    1 starts",
                             " Structure factor least squares calculation    3 ends", " Scale (Fc)......",
                             "  R(F)% .........", " Goodnes of fit..", " Minimization function = ",
                             " Goodnes of fit........", " all Fo\n", " Fo>3    *sig(fo)\n", " Fo>4*sig(fo)\n",
                             " Bad reflections having (Fo-Fc) > 3*sigma(Fo)", " Atomic parameters", "Total Time",
                             " Minimum (shift/e.s.d.) =", " Sum of the squares of the (shift/e.s.d.) =",
                             " Min  value of B(equiv) =", " Mean value of B(equiv) ="}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos);
    }
    EXPECT_EQ(Count(out, " R(F)%  ( wR(F**2)% ).."), 3u);
    EXPECT_EQ(Count(out, " starts\n"), 3u);
    EXPECT_EQ(Count(out, " Maximum (shift/e.s.d.) ="), 3u);
    EXPECT_EQ(Count(out, " Max  value of B(equiv) ="), 2u); // first and last cycle
    // The refined model: R(F) of the observed set in per cent, the model's R
    // as a fraction, the stored list's Fc rewritten.
    EXPECT_GT(LsqRun.RFactor, 1.0f);
    EXPECT_LT(LsqRun.RFactor, 4.0f);
    EXPECT_NEAR(CurrentModelState.ModelRFactor, LsqRun.RFactor / 100, 1e-6);
    EXPECT_GT(RiflessiNew.RnFCalc(1), x0);
    EXPECT_EQ(LsqRun.BadReflections.size(), std::min<std::size_t>(20, static_cast<std::size_t>(LsqRun.BadCount)));
    for (std::size_t i = 1; i < LsqRun.BadReflections.size(); ++i)
        EXPECT_GE(LsqRun.BadReflections[i - 1][5], LsqRun.BadReflections[i][5]);
    EXPECT_EQ(Weighting.nWeight, 6);
    // The data limits were taken with the refined model's scaled Fc.
    EXPECT_EQ(DataLimits.LimitsInitialised, 1);
    EXPECT_GT(DataLimits.Working.Max(5), 0.0f);
    EXPECT_LE(DataLimits.Working.Max(1), DataLimits.Observed.Max(1));
    EXPECT_GT(DataLimits.EquivIndexMax(1), 0);

    // Other procedures: kind 1 recomputes Fc and the agreement silently.
    const std::string before = ReadText(dir_ / "suc.out");
    const float x = Atomi.AtPosition(1, 1);
    int status = 1;
    RunLsqCycles(status, 1, 0, 1.0f, -1, 0);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), x);
    EXPECT_LT(LsqRun.RFactor, 4.0f);
    // A scheme outside 1..18 is refused where it is asked for.
    RunLsqCycles(status, 2, 3, 1.0f, -1, 25);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(Weighting.nWeight, 6);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), x);
}

// A directive that cannot be applied refuses the run: the box names the
// line, the model stays as imported, the total time is still reported and
// the run ends in error.
TEST_F(LsqSectionRun, ADirectiveThatCannotBeAppliedRefusesTheRun) {
    const struct {
        const char* lines;
        const char* text;
    } cases[] = {{"full\ngrou c1 c2 c3\n", "grou is not available in this build"},
                 {"full\ntors c1 c2 c3 c4 60 1\n", "a restraint line cannot be read"},
                 {"full\nfix q99 x\n", "no atom or species q99"},
                 {"full\nfix o10 speed\n", "unknown parameter speed"},
                 {"fix o10 x\n", "card  1  error: the first directive must be /a/ type"},
                 {"full\nfix o10 x\ndiag\n", "card, 3  error: there are incompatible directives"},
                 {"full\nfix scal\nplus o10 x\n", "card  3 error: x    unknown parameter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ReleaseModel();
        RefinementLists.Reset();
        WriteText("suc.vek", "%structure suc\n" + kData + "%lsq\n" + c.lines + "%end\n");
        EXPECT_NE(Run({"suc.vek"}, true), 0);
        const std::string out = ReadText(dir_ / "suc.out");
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(out.find(" starts\n"), std::string::npos);
        EXPECT_NE(out.find("Total Time"), std::string::npos);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.368389f);
    }
}


// The directive lines of the section and the weighting scheme in force go
// with the project and come back with it.
TEST_F(LsqSectionRun, TheProjectKeepsTheDirectiveLinesAndTheScheme) {
    WriteText("suc.vek", "%structure suc\n" + kData + "%lsq\n  FULL\nsum 0.00001 y\nride c h\nride o h\nfix h b[iso]\n%end\n");
    ASSERT_EQ(Run({"suc.vek"}, true), 0) << ReadText(dir_ / "suc.out");
    ASSERT_EQ(RefinementLists.DirectiveCount, 6);
    EXPECT_EQ(std::string(Trimmed(RefinementLists.DirectiveLines(1))), "full");
    EXPECT_EQ(std::string(Trimmed(RefinementLists.DirectiveLines(6))), "end");
    EXPECT_EQ(RefinementLists.ConditionsStored, 1);
    SetStatusFlag(FlagCurrentModel);
    int status = 0;
    CloseBatchRunProject(status);
    ASSERT_EQ(status, 0);
    RefinementLists.Reset();
    Weighting.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_GE(status, 0);
    ASSERT_EQ(RefinementLists.DirectiveCount, 6);
    EXPECT_EQ(std::string(Trimmed(RefinementLists.DirectiveLines(2))), "sum 0.00001 y");
    EXPECT_EQ(RefinementLists.DirectiveCodes(3), 8); // ride
    EXPECT_EQ(Weighting.nWeight, 6);
}


// r3c_fecl: the two parts of the disordered chloride lie 0.004 A apart and
// the default directives refine both, so their displacement terms are all
// but undetermined. The shifts that would leave an ellipsoid that is not
// positive definite are taken back with the atoms named in the listing, and
// the run ends near the published R1 (0.0413 for Fo > 4 sigma).
TEST_F(LsqSectionRun, ANearDuplicatePairKeepsItsEllipsoids) {
    for (const char* f : {"r3c_fecl.hkl", "r3c_fecl.res"}) fs::copy_file(kFixtures / f, dir_ / f);
    WriteText("r3c.vek", "%structure r3c\n%data\ncell 16.193 16.193 11.2421 90 90 120\nspac R -3 c\n"
                         "cont Fe 6 Cl 18 O 126 H 108\nrefl r3c_fecl.hkl\nfosq\n%import r3c_fecl.res\n%lsq\n%end\n");
    ASSERT_EQ(Run({"r3c.vek"}, true), 0) << ReadText(dir_ / "r3c.out");
    const std::string out = ReadText(dir_ / "r3c.out");
    EXPECT_EQ(out.find("diverges"), std::string::npos);
    EXPECT_NE(out.find(" Warning! the following atoms are modified:\n c) CL1  "), std::string::npos) << out;
    EXPECT_NE(out.find("         c) wrong thermal ellipsoid"), std::string::npos);
    EXPECT_EQ(Count(out, " R(F)%  ( wR(F**2)% ).."), 3u);
    EXPECT_GT(LsqRun.RFactor, 3.5f);
    EXPECT_LT(LsqRun.RFactor, 5.0f);
}

// The refined thpp model (amplitudes of thpp.hkl as this program merges
// them, three full-matrix cycles with the default directives): R(F) of the
// reflections with Fo >= 4 sigma against the same R from cctbx's Fc of the
// refined model on the same Fo and scale (core/refine/generate/
// r_reference.py; with VEK_LSQ_REFERENCE_DUMP set the test writes the
// script's input there).
TEST_F(LsqSectionRun, RefinedThppAgreesWithTheReferenceFc) {
    for (const char* f : {"thpp_fo.hkl", "thpp.res"}) fs::copy_file(kFixtures / f, dir_ / f);
    WriteText("thpp.vek", "%structure thpp\n%data\ncell 6.9196 14.5749 9.7248 90 90.637 90\nspac P 1 21/n 1\n"
                          "cont C 40 H 40 F 8 N 16\nrefl thpp_fo.hkl\nfobs\n%import thpp.res\n%lsq\n%end\n");
    ASSERT_EQ(Run({"thpp.vek"}, true), 0) << ReadText(dir_ / "thpp.out");
    const double k = LsqRun.ScaleFactor;
    const int n = static_cast<int>(std::min<int64_t>(ReflectionCounts.NStored, RiflessiNew.Capacity()));
    double sumFo = 0, sumD = 0;
    int used = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const double fo = RiflessiNew.RnFObs(ii);
        if (RiflessiNew.RnReflTag(ii) < 0 || fo < 4 * RiflessiNew.RnSigmaF(ii)) continue;
        sumFo += fo;
        sumD += std::fabs(fo - k * RiflessiNew.RnFCalc(ii));
        ++used;
    }
    EXPECT_EQ(used, 2641);
    ASSERT_GT(sumFo, 0);
    EXPECT_NEAR(sumD / sumFo, 0.048521, 0.002); // cctbx, direct summation, IT1992 factors
    // The agreement analysis works on the same set: its Fo >= 4 sigma
    // subset gives the same R, and its tables are listed.
    double setFo = 0, setD = 0;
    int setUsed = 0;
    for (const AgreementReflection& x : LsqAgreementSet.Rows) {
        if (x.fo < 4 * x.sigma) continue;
        setFo += x.fo;
        setD += std::fabs(x.fo - x.fc);
        ++setUsed;
    }
    EXPECT_EQ(setUsed, used);
    ASSERT_GT(setFo, 0);
    EXPECT_NEAR(setD / setFo, 0.048521, 0.002);
    {
        std::FILE* listing = std::tmpfile();
        AttachUnit(6, listing);
        int32_t status = -5;
        PrintWeightDistribution(status);
        AttachUnit(6, nullptr);
        EXPECT_EQ(status, 0);
        std::rewind(listing);
        std::string text(1 << 16, '\0');
        text.resize(std::fread(text.data(), 1, text.size(), listing));
        std::fclose(listing);
        for (const char* line : {" Agreement analysis", "  N.refl   Total       Fo range        <d2>      <wd2>     R(F)%   wR(F^2)%",
                                 "   Class  N.refl.      <d2>          <wd2>         R(F)%       wR(F^2)%", "   hkl "})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    if (const char* dump = std::getenv("VEK_LSQ_REFERENCE_DUMP")) {
        std::FILE* f = std::fopen(dump, "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "scale %.6f\n", k);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            std::fprintf(f, "F %d %d %d %.6f %.6f %.6f %d\n", RiflessiNew.RnIndices(1, ii), RiflessiNew.RnIndices(2, ii),
                         RiflessiNew.RnIndices(3, ii), RiflessiNew.RnFObs(ii), RiflessiNew.RnSigmaF(ii), RiflessiNew.RnFCalc(ii),
                         RiflessiNew.RnReflTag(ii));
        }
        for (int a = 1; a <= AtomCounts.AtomCount; ++a) {
            const auto aa = static_cast<std::size_t>(a);
            std::fprintf(f, "A %s %.8f %.8f %.8f %.8f %d %.8f", std::string(Trimmed(Atomi.AtLabel.Get(aa))).c_str(),
                         Atomi.AtPosition(1, aa), Atomi.AtPosition(2, aa), Atomi.AtPosition(3, aa), Atomi.AtOccupancy(aa),
                         Atomi.AtThermalKind(aa), Atomi.AtBiso(aa));
            for (std::size_t j = 1; j <= 6; ++j) std::fprintf(f, " %.9f", Atomi.AtAniso(j, aa));
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
}

} // namespace
} // namespace vek::testing
