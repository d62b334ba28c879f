// Whole runs with a data section on measured data (sucrose, P 1 21 1,
// 13643 SHELX intensities that merge to 1978 independent reflections):
// the core's main program in this process, and the korvan program as the
// launcher starts it.
#include "RunTestSupport.h"

#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "platform/Process.h"

#include <regex>

namespace vek::testing {
namespace {

constexpr const char* kSucroseJob =
    "%job Sucrose C12 H22 O11\n"
    "%structure sucrose\n"
    "%data\n"
    "cell 7.773 8.722 10.86 90 103 90\n"
    "%SPAC%"
    "cont C 24 H 44 O 22\n"
    "refl sucrose.hkl\n"
    "fosq\n"
    "%end\n";

std::string SucroseJob(bool withSymbol) {
    std::string job = kSucroseJob;
    job.replace(job.find("%SPAC%"), 6, withSymbol ? "spac P 1 21 1\n" : "");
    return job;
}

// The value after "Overall temperature factor B =" in a listing, or -1.
float WilsonB(const std::string& listing) {
    std::smatch m;
    static const std::regex re("Overall temperature factor B = *([-0-9.]+)");
    return std::regex_search(listing, m, re) ? std::stof(m[1].str()) : -1.0f;
}

// A listing with its message boxes undone: frames and line breaks become
// blanks, runs of blanks one.
std::string Flat(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '*' || ch == '\n') ch = ' ';
        if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
        out += ch;
    }
    return out;
}

class DataRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        CopySucroseFile("sucrose.hkl");
    }
};

TEST_F(DataRun, SucroseDataSectionRunsToItsEnd) {
    WriteText("sucrose.vek", SucroseJob(true));
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find(" ===== Data ====="), std::string::npos);
    EXPECT_NE(out.find("          13643  input Fobs**2 reflections"), std::string::npos);
    EXPECT_NE(out.find("           1978  independent input reflections"), std::string::npos);
    // An independent Wilson fit of the same data (fixtures/sucrose_wilson.py,
    // cctbx): 1978 unique reflections, B = 2.157 A^2, K = 0.07579.
    const float b = WilsonB(out);
    EXPECT_NEAR(b, 2.157f, 0.5f);
    EXPECT_NEAR(ReflectionCounts.WilsonK / 0.07579f, 1.0f, 0.10f);
    EXPECT_NEAR(ReflectionCounts.WilsonB, b, 0.001f);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
    // The start-up read the installation's element data.
    EXPECT_GE(ElementTable.count, 112);
    EXPECT_EQ(out.find("element data of"), std::string::npos);
}

TEST_F(DataRun, WithoutSymbolTheDeterminationChoosesAndTheRunGoesOn) {
    WriteText("sucrose.vek", SucroseJob(false));
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find("Percentage of the semisphere"), std::string::npos);
    const auto at = out.find("Automatic Space Group Determination");
    ASSERT_NE(at, std::string::npos) << out;
    // The summary line: Laue class, extinction symbol P 1 21 1, figure of
    // merit, and the group the run goes on in.
    const auto line = out.find("\n 1 2/m 1 ", at);
    ASSERT_NE(line, std::string::npos);
    const std::string summary = out.substr(line + 1, out.find('\n', line + 1) - line - 1);
    ASSERT_GT(summary.size(), 60u) << summary;
    EXPECT_EQ(std::string(Trimmed(summary.substr(20, 25))), "P 1 21 1") << summary;
    const std::string chosen(Trimmed(SpaceGroupChoice.SpareSymbol));
    EXPECT_EQ(summary.substr(60), chosen);
    EXPECT_TRUE(chosen == "P 1 21 1" || chosen == "P 1 21/m 1") << chosen;
    EXPECT_EQ(LowerCaseCopy(Trimmed(SymmetryData.symbol)), LowerCaseCopy(chosen));
    // Same Laue class and absences: the same reduction as with the symbol.
    EXPECT_NE(out.find("           1978  independent input reflections", at), std::string::npos);
    EXPECT_GT(WilsonB(out), 1.0f);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
}

// "spac scan": the directives are repeated once per space group of the best
// extinction group, and the data section runs in each.
TEST_F(DataRun, ScanRunsTheDataSectionInEverySpaceGroupOfTheBestGroup) {
    std::string job = SucroseJob(false);
    job.replace(job.find("cont"), 0, "spac scan\n");
    WriteText("sucrose.vek", job);
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    const auto scan = out.find(" Scanning the most probable space group(s)");
    ASSERT_NE(scan, std::string::npos) << out;
    const auto first = out.find("Space group (centrosymmetric)              :  P 1 21/m 1", scan);
    const auto second = out.find("Space group (noncentrosymmetric)           :  P 1 21 1", scan);
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_NE(out.find("           1978  independent input reflections", first), std::string::npos);
    EXPECT_NE(out.find("           1978  independent input reflections", second), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos);
}

TEST_F(DataRun, DataSectionErrorsEndTheRunInError) {
    const struct {
        const char* job;
        const char* message;
    } cases[] = {
        {"%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\nrefl sucrose.hkl\n%end\n",
         "Unit cell content is mandatory if Space Group Symbol has not been supplied."},
        {"%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24\nrefl missing.hkl\n%end\n",
         "missing.hkl"},
        // A malformed directive is named with the directives file and its line.
        {"%structure sucrose\n> a comment\n%data\ncell 7.773 8.722 abc 90 103 90\nspac P 1 21 1\n%end\n",
         "job.vek, line 4: numbers expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        WriteText("job.vek", c.job);
        EXPECT_NE(Run({"job.vek"}, true), 0);
        const std::string out = ReadText(dir_ / "job.out");
        EXPECT_NE(Flat(out).find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("Korvan ends in error"), std::string::npos);
        EXPECT_EQ(StatusFile(), "-1 0\n");
    }
}

// The bundled example through the korvan program, standard input from
// /dev/null, as the example script runs it.
TEST_F(DataRun, ExampleJobRunsInTheKorvanProgram) {
    if (!fs::exists(KorvanProgram())) GTEST_SKIP() << "korvan is not built in " << VEK_BINARY_DIR;
    CopySucroseFile("sucrose.vek");
    WriteText(cfg_ / "Vek.gru", "x\n");
    EXPECT_EQ(RunKorvanProgram(data_, {"--sub", "--nocfg", "sucrose.vek", "sucrose.out"}), 0) << console_;
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find("           1978  independent input reflections"), std::string::npos) << out;
    EXPECT_NEAR(WilsonB(out), 2.157f, 0.5f);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
}

} // namespace
} // namespace vek::testing
