// Whole runs of the phase section after the data section: the tangent-
// formula solve in batch with its run summary, trials, block summaries and,
// with the published model's phases known, the phase error of each trial.
#include "RunTestSupport.h"

#include <algorithm>
#include <regex>

namespace vek::testing {
namespace {

using AbInitioRun = Co110Run;

// Ten trials on the centrosymmetric set: the trial ranked first by the
// combined figure of merit is the structure's phase set.
TEST_F(AbInitioRun, TangentSolveRanksASolutionFirst) {
    WriteText("co110.vek", Job("sdm 10\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    for (const char* line : {"Korvan : Phase routine", " Solve strategy: small-size structure ( 6-80 atoms in a.u. )",
                             " Number of refl. to phase     =      299", " Number of random phases      =       99",
                             " Direct Methods will be used (only one DSR iteration per trial)",
                             " Number of blocks to be used:  1",
                             "                 1          10          10        Direct Methods",
                             "   Summary for Block #    1/   1 from trial     1 to trial    10",
                             " Extending phases for Block # 1",
                             " Trial #     1 - Mean Phase Error "})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    const std::regex trialLine(" Trial # +([0-9]+) - Mean Phase Error +([0-9.]+) +\\( *([0-9.]+)\\)  over +([0-9]+) "
                               "reflections  SEED = +([0-9]+)");
    int trials = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), trialLine), end; it != end; ++it) ++trials;
    EXPECT_EQ(trials, 10);
    // The first row of the block's table: set 1, its trial, the error.
    const auto table = out.find(" Set  (Trial)   mabs  R(x,y)  eFom   cFom  nund  error  w-err");
    ASSERT_NE(table, std::string::npos);
    std::istringstream first(out.substr(out.find("   1  (", table)));
    std::string set, open, mabs, rxy, efom, cfom, nund;
    int trial = 0;
    float error = 999, werr = 999;
    char paren = 0;
    first >> set >> open >> trial >> paren >> mabs >> rxy >> efom >> cfom >> nund >> error >> werr;
    EXPECT_EQ(trial, 7);
    EXPECT_LE(error, 30.0f);
    // The error file of the test mode: the trials with errors up to 80.
    const std::string err = ReadText(dir_ / "co110.err");
    EXPECT_NE(err.find("     7)    0.00    0.00"), std::string::npos) << err;
    // The kept trials go on to the refinement stage, best first.
    EXPECT_NE(out.find(" Set     1  Trial       7    eFom =       6.336   MPE     0.00    0.00"), std::string::npos) << out;
    EXPECT_NE(out.find("Korvan ends OK on: co110"), std::string::npos);
    // The HTML report beside the project: head, solve section with the
    // psi-zero relations, the block's figure-of-merit table, the trailer
    // written at %end.
    const std::string report = ReadText(dir_ / "co110.log");
    for (const char* piece : {"Ab Initio structure determination.", " <u><b>Solve section</b></u> ",
                              " Psi0 Relationships Actively Used ", "    10 trials requested and    10 trials stored.",
                              "+++++++++++++  Figures  of  merit  ++++++++++++", "   1  (    7)  6.336", "Korvan ends"})
        EXPECT_NE(report.find(piece), std::string::npos) << piece;
}

// scri: the phases of the block's best trial go to its phase file and the
// phasing ends there with status 0.
TEST_F(AbInitioRun, ScriWritesTheBestTrialsPhaseFileAndEndsThePhasing) {
    WriteText("co110.vek", Job("sdm 10\nscri\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_NE(out.find("Scritto il file delle fasi co110_7_PattVLD.txt per il trial   7"), std::string::npos) << out;
    EXPECT_NE(out.find(" Stop: scritto il file delle fasi"), std::string::npos);
    EXPECT_EQ(out.find(" Extending phases for Block #"), std::string::npos);
    const std::string phases = ReadText(dir_ / "co110_7_PattVLD.txt");
    EXPECT_EQ(std::count(phases.begin(), phases.end(), '\n'), static_cast<long>(ReflectionCounts.nrefl));
    EXPECT_EQ(phases.substr(0, 20), "  360    0.883606017");
    EXPECT_EQ(StatusFile(), "0 0\n");
}

// Without nnods the kept trials are refined in direct space, best first:
// one DSR iteration of the small structure each, compared with the
// reference phases, filed by EndDSR in the trial's column, the test-mode
// line of each set, and the final interpretation after the last set
// (without RELAX, which would solve the first set on its own).
TEST_F(AbInitioRun, DevelopmentRefinesTheKeptTrialInDirectSpace) {
    WriteText("co110.vek", Job("sdm 2\nunre\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_EQ(out.find(" Direct-space refinement of the phases: not available in this build"), std::string::npos);
    EXPECT_NE(out.find(" DSR_SM ITERAZIONE            1"), std::string::npos) << out;
    EXPECT_NE(out.find(" End Iteration   1 - Mean Phase Error "), std::string::npos);
    EXPECT_NE(out.find("   End of DSR  -  Final FOM ="), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    // Both kept sets, each in its own column of the trial table.
    const std::regex setLine(" SET +([0-9]+) TRIAL +([0-9]+) FFom = +([0-9.]+) MPE \\(MPEw\\) +([0-9.]+) +([0-9.]+) CC =");
    std::vector<int> trials;
    for (std::sregex_iterator it(out.begin(), out.end(), setLine), end; it != end; ++it) {
        trials.push_back(std::stoi((*it)[2]));
        EXPECT_GT(std::stof((*it)[3]), 0.5f);
        EXPECT_NE(out.find(" EndDSR" + std::string(12 - (*it)[2].length(), ' ') + std::string((*it)[2])), std::string::npos);
    }
    ASSERT_EQ(trials.size(), 2u) << out;
    EXPECT_NE(trials[0], trials[1]);
    EXPECT_NE(out.find("***   Final interpretation  ***"), std::string::npos);
    EXPECT_LT(out.find(" SET      2 TRIAL"), out.find("***   Final interpretation  ***"));
}

// Twenty trials on sucrose (P 21, a polar axis): the trial ranked first
// is the structure's phase set at the origin found along the free axis
// (python3-cctbx's phase_error.py, over the normaliser of the group, agrees
// within half a degree on such trials).
TEST_F(AbInitioRun, NoncentrosymmetricSolveRanksASolutionFirst) {
    CopySucroseFile("sucrose.hkl");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "sucrose.res");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                             "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n"
                             "%phase\nsdm 20\nnnods\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    const auto table = out.find(" Set  (Trial)   mabs  R(x,y)  eFom   cFom  nund  error  w-err");
    ASSERT_NE(table, std::string::npos) << out;
    std::istringstream first(out.substr(out.find("   1  (", table)));
    std::string set, open, mabs, rxy, efom, cfom, nund;
    int trial = 0;
    float error = 999, werr = 999;
    char paren = 0;
    first >> set >> open >> trial >> paren >> mabs >> rxy >> efom >> cfom >> nund >> error >> werr;
    EXPECT_GE(trial, 1);
    EXPECT_LE(error, 40.0f);
}

// prin 2 survives the quiet invariants run inside the solve: the stored
// invariants of the first two reflections are listed. After the trial
// stage the block's trials are ranked by eFom, best first, with their
// phase errors in the test mode.
TEST_F(AbInitioRun, PrintLevelAndTheRankedTrialTable) {
    WriteText("co110.vek", Job("sdm 10\nnnods\nprin 2\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    const std::regex code("\n    code =    [12]   ( +-?[0-9]+){2} +-?[0-9]\\.[0-9]{8}E[+-][0-9]{2} +-?[0-9]+\n");
    EXPECT_TRUE(std::regex_search(out, code)) << out;
    const auto header = out.find("       Trial   eFom      Fom    R%       Correl.      Mean Phase Errors");
    ASSERT_NE(header, std::string::npos) << out;
    EXPECT_LT(header, out.find("   Summary for Block #    1/   1"));
    // Ten rows, eFom non-increasing, the Fom column not yet filled.
    std::istringstream rows(out.substr(header));
    std::string line;
    std::getline(rows, line);
    std::getline(rows, line);
    float last = 1e9f;
    for (int k = 1; k <= 10; ++k) {
        ASSERT_TRUE(std::getline(rows, line));
        SCOPED_TRACE(line);
        EXPECT_EQ(std::stoi(line.substr(0, 5)), k);
        const float efom = std::stof(line.substr(12, 8));
        EXPECT_LE(efom, last);
        last = efom;
        EXPECT_EQ(line.substr(20, 9), "     n.a.");
        if (k == 1) EXPECT_EQ(line.substr(0, 12), "    1)     7");
    }
    // Without prin the invariants are not listed.
    WriteText("quiet.vek", Job("sdm 3\nnnods\n"));
    ASSERT_EQ(Run({"quiet.vek"}, true), 0);
    EXPECT_EQ(ReadText(dir_ / "quiet.out").find("    code ="), std::string::npos);
}

// Two blocks number their trials on; a word the section does not know
// stops the phasing with an error.
TEST_F(AbInitioRun, BlocksFollowOnAndAnUnknownWordStops) {
    WriteText("co110.vek", Job("sdm 3 3 2 2\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_NE(out.find("   Summary for Block #    1/   2 from trial     1 to trial     3"), std::string::npos);
    EXPECT_NE(out.find("   Summary for Block #    2/   2 from trial     4 to trial     5"), std::string::npos);
    EXPECT_NE(out.find(" Trial #     5 - Mean Phase Error "), std::string::npos);
    WriteText("bad.vek", Job("sdm 3\nfrobnicate\n"));
    EXPECT_NE(Run({"bad.vek"}, true), 0);
    EXPECT_NE(ReadText(dir_ / "bad.out").find("frobnicate"), std::string::npos);
    EXPECT_EQ(StatusFile(), "-1 0\n");
}

// A trial is fixed by its number: after the development of the first
// block (which reloads the reflection arrays) the second block's trials
// give the same phase errors as the same trials in one block. Without
// model cycles (nols) no kept set ends the run after its first block.
TEST_F(AbInitioRun, SecondBlockTrialsMatchTheSameTrialsInOneBlock) {
    auto trialLines = [](const std::string& out) {
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.find(" - Mean Phase Error ") != std::string::npos && line.rfind(" Trial #", 0) == 0) lines.push_back(line);
        return lines;
    };
    WriteText("two.vek", Job("sdm 10 2 10 2\nnnods\nnols\n"));
    ASSERT_EQ(Run({"two.vek"}, true), 0);
    const std::string two = ReadText(dir_ / "two.out");
    EXPECT_NE(two.find("   Summary for Block #    2/   2 from trial    11 to trial    20"), std::string::npos);
    WriteText("one.vek", Job("sdm 20\nnnods\nnols\n"));
    ASSERT_EQ(Run({"one.vek"}, true), 0) << ReadText(dir_ / "one.out");
    const auto a = trialLines(two), b = trialLines(ReadText(dir_ / "one.out"));
    ASSERT_EQ(a.size(), 20u);
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace vek::testing
