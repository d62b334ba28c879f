// Whole runs with the least-squares section: sucrose data, its model
// imported, three full-matrix cycles with the default directives; the
// refusals of a run; the silent runs of other procedures.
#include "RunTestSupport.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"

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
    }
    void TearDown() override {
        Weighting.Reset();
        RefinementLists.Reset();
        LsqRun.Reset();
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
                             " Bad reflections having (Fo-Fc) > 3*sigma(Fo)", " Atomic parameters", "Total Time"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos);
    }
    EXPECT_EQ(Count(out, " R(F)%  ( wR(F**2)% ).."), 3u);
    EXPECT_EQ(Count(out, " starts\n"), 3u);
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
                 {"fix q99 x\n", "no atom or species q99"},
                 {"fix o10 speed\n", "unknown parameter speed"}};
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

} // namespace
} // namespace vek::testing
