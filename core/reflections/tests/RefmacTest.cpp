#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "ReflTestSupport.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Riflessi.h"
#include "core/reflections/RefmacExchange.h"

using namespace vek;
using namespace refltest;
namespace fs = std::filesystem;

namespace {

// A stand-in refmac5 on PATH: it records its arguments and its standard
// input, copies a refined MTZ file to the hklout argument and writes a log
// with the final results table, or fails with exit status 3.
class Refmac : public StandInProgramsTest {
protected:
    Refmac() : StandInProgramsTest("vek_refmac_test") {}
    void SetUp() override {
        StandInProgramsTest::SetUp();
        RefmacState.Reset();
        fs::create_directories(dir_ / "work dir");
    }
    void StandIn(bool succeed) {
        const fs::path exe = dir_ / "bin" / "refmac5";
        std::ofstream s(exe);
        s << "#!/bin/sh\n"
          << "printf '%s\\n' \"$@\" > args.txt\n"
          << "cat > keywords.txt\n";
        if (succeed) {
            s << "[ \"$1\" = hklin ] && [ \"$5\" = xyzout ] && [ \"$7\" = hklout ] || exit 9\n"
              << "cp '" << Fixture("p21_refined.mtz") << "' \"$8\"\n"
              << "echo ' $TEXT:Result: $$ Final results $$'\n"
              << "echo '                      Initial    Final'\n"
              << "echo '           R factor    0.2345  0.1987'\n"
              << "echo '             R free    0.2567  0.2234'\n";
        } else {
            s << "echo 'something went wrong'\nexit 3\n";
        }
        s.close();
        chmod(exe.c_str(), 0755);
    }
    // Two working reflections in P 1 21 1: (2 0 -1), which the refined
    // file holds, and (30 0 0), which it does not.
    static void TwoWorkingReflections() {
        ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
        ReflectionStoreSize.nreflDim = 2;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 2;
        Riflessi.hkl(1, 1) = 2;
        Riflessi.hkl(3, 1) = -1;
        Riflessi.hkl(1, 2) = 30;
    }
};

} // namespace

TEST_F(Refmac, RunsFromAnArgumentVectorAndReadsItsResults) {
    StandIn(true);
    ASSERT_NO_FATAL_FAILURE(TwoWorkingReflections());
    const std::string work = (dir_ / "work dir").string();
    const std::string stem = "it's a;test"; // quotes and a semicolon stay inside their arguments
    RefmacState.PhaseMode = 0;
    RefmacState.MtzFileName = stem + "_start.mtz";
    int status = 0;
    ReadRefmacResults(stem, work, "model $(touch pwned).pdb", 5, 0, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_FALSE(fs::exists(dir_ / "work dir" / "pwned"));
    const std::string args = ReadAll(dir_ / "work dir" / "args.txt");
    EXPECT_EQ(args, "hklin\nit's a;test_start.mtz\nxyzin\nmodel $(touch pwned).pdb\nxyzout\nit's a;test_refmac.pdb\nhklout\nit's a;test_refmac0.mtz\n");
    const std::string keys = ReadAll(dir_ / "work dir" / "keywords.txt");
    EXPECT_NE(keys.find("labin     FP=F SIGFP=SIGF PHIB=PHIC FOM=FOM FREE=FreeR_flag"), std::string::npos);
    EXPECT_NE(keys.find("    PHASed BBLUrring 20.0 SCBLurring 0.7"), std::string::npos);
    EXPECT_NE(keys.find("ncyc  5"), std::string::npos);
    EXPECT_EQ(RefmacState.PhaseMode, 1);
    EXPECT_FALSE(fs::exists(dir_ / "work dir" / (stem + "_refmac.inp")));
    EXPECT_FLOAT_EQ(RefmacState.RValues[1], 0.1987f);
    EXPECT_FLOAT_EQ(RefmacState.RValues[3], 0.2234f);
    EXPECT_EQ(RefmacState.ResultText, "R = 0.1987  (Rfree = 0.2234)");
    EXPECT_GT(Riflessi.fCalc(1), 0.0f);
    EXPECT_EQ(Riflessi.phaseCurrent(2), 0);
    EXPECT_EQ(Listing().find("After Refmac"), std::string::npos); // no known phases
    // The script kept for the user quotes every path.
    const std::string script = ReadAll(dir_ / "work dir" / (stem + "_run_refmac.sh"));
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(script.find("xyzin     'model $(touch pwned).pdb' \\"), std::string::npos);
    EXPECT_NE(script.find("'it'\\''s a;test_refmac0.mtz'"), std::string::npos);
}

// With known phases the refined phases are compared with them (label 0,
// over the working reflections, the result line when printing) and the
// line after the run gives both errors; unknown phases (all 0) give no
// comparison.
TEST_F(Refmac, KnownPhasesGiveTheErrorAfterTheRun) {
    StandIn(true);
    ASSERT_NO_FATAL_FAILURE(TwoWorkingReflections());
    const std::string work = (dir_ / "work dir").string();
    struct Asked {
        int label, n, flag;
        int32_t present;
    };
    static std::vector<Asked> asked;
    LsqCoreHooks.Reset();
    LsqCoreHooks.PhaseErrorVsReference = [](int label, int n, int flag, float& mpe, float& wmpe) {
        asked.push_back({label, n, flag, ReflectionCounts.PhasesPresent});
        mpe = 12.5f;
        wmpe = 9.25f;
    };
    const struct {
        int32_t knownPhase, print;
        bool compared;
    } cases[] = {{90, 1, true}, {90, 0, true}, {0, 1, false}};
    int lines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knownPhase * 10 + c.print);
        asked.clear();
        Riflessi.phase2(1) = c.knownPhase;
        ReflectionCounts.PhasesPresent = 1;
        RefmacState.MtzFileName = "k_start.mtz";
        int status = 0;
        ReadRefmacResults("k", work, "model.pdb", 5, 0, c.print, status);
        ASSERT_EQ(status, 0) << Listing();
        EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
        ASSERT_EQ(asked.size(), c.compared ? 1u : 0u);
        if (c.compared) {
            EXPECT_EQ(asked[0].label, 0);
            EXPECT_EQ(asked[0].n, 2);
            EXPECT_EQ(asked[0].flag, c.print);
            EXPECT_EQ(asked[0].present, 1);
        }
        // The listing keeps the earlier cases' lines.
        lines += c.compared && c.print == 1 ? 1 : 0;
        const std::string text = Listing(), want = "  After Refmac - Mean Phase Error  12.50  (  9.25)  over       2 reflections";
        int found = 0;
        for (auto at = text.find(want); at != std::string::npos; at = text.find(want, at + 1))
            ++found;
        EXPECT_EQ(found, lines);
    }
    LsqCoreHooks.Reset();
}

TEST_F(Refmac, FailedRunIsReportedAndOldResultsAreNotReadAsNew) {
    const std::string work = (dir_ / "work dir").string();
    const std::string stem = "job";
    // Results of an earlier run lie in the directory.
    fs::copy_file(Fixture("p21_refined.mtz"), dir_ / "work dir" / "job_refmac0.mtz");
    std::ofstream(dir_ / "work dir" / "job_refmac.log") << " $$ Final results $$\nx\n           R factor    0.3000  0.2000\n";
    RefmacState.RValues = {0.3f, 0.2f, 0.3f, 0.25f};
    StandIn(false);
    ReflectionStoreSize.nreflDim = 1;
    AllocRiflessi(1);
    int status = 0;
    ReadRefmacResults(stem, work, "model.pdb", 0, 0, 1, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("refmac5 failed (exit status 3)"), std::string::npos) << Listing();
    EXPECT_FALSE(fs::exists(dir_ / "work dir" / "job_refmac0.mtz"));
    EXPECT_FLOAT_EQ(RefmacState.RValues[1], -1.0f);
    EXPECT_EQ(RefmacState.ResultText, "R = n.a.  (Rfree = n.a.)");
    // Not found on PATH at all.
    setenv("PATH", "/nonexistent", 1);
    RunRefmac(stem, work, "model.pdb", 0, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("refmac5 could not be started"), std::string::npos);
}

TEST_F(Refmac, ScriptForTheCallerQuotesEveryPath) {
    std::string name;
    WriteRefmacScript("job", dir_.string(), name, "a b.log", 10, "in;1.mtz", "m.pdb", "out.mtz", "");
    EXPECT_EQ(name, "run_refmac.sh");
    EXPECT_EQ(ReadAll(dir_ / "job_run_refmac.sh"),
              "#!/bin/sh\nrefmac5 \\\nhklin     'in;1.mtz' \\\nxyzin     'm.pdb' \\\nhklout    'out.mtz' >'a b.log' <'job_refmac.inp'\n");
    EXPECT_EQ(ReadAll(dir_ / "job_refmac.inp"),
              "labin     FP=F SIGFP=SIGF FREE=FreeR_flag\nrefi -\n    type REST -\n    resi MLKF -\n    meth CGMAT\nncyc 10\nEND\n");
}
