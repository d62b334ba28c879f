// The dedm section after a data section on sucrose (P 1 21 1): the banner,
// the directive errors and the refusal when no phase set is at hand.
#include "RunTestSupport.h"

#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"

namespace vek::testing {
namespace {

std::string SucroseDedmJob(const std::string& dedmLines) {
    return "%job Sucrose C12 H22 O11\n"
           "%structure sucrose\n"
           "%data\n"
           "cell 7.773 8.722 10.86 90 103 90\n"
           "spac P 1 21 1\n"
           "cont C 24 H 44 O 22\n"
           "refl sucrose.hkl\n"
           "fosq\n"
           "%dedm\n" +
           dedmLines + "%end\n";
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

class DedmRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        CopySucroseFile("sucrose.hkl");
        FinalPhases.Reset();
    }
};

TEST_F(DedmRun, WithoutKeptPhasesTheRunEndsWithNoPhasesStored) {
    WriteText("sucrose.vek", SucroseDedmJob("part\n"));
    EXPECT_NE(Run({"sucrose.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find("EDM / DEDM"), std::string::npos) << out;
    EXPECT_NE(Flat(out).find("No phases stored, sorry."), std::string::npos) << out;
    EXPECT_EQ(out.find("not available in this build"), std::string::npos) << out;
}

// Bad directives end the run with the line named; an MTZ file is refused
// plainly.
TEST_F(DedmRun, DirectiveErrorsAndTheMtzRouteEndTheRun) {
    const struct {
        const char* lines;
        const char* message;
    } cases[] = {
        {"lab H K L F\n", " Error in directive : lab H K L F"},
        {"nmol 1 2\n", " Error in directive : nmol 1 2"},
        {"dm one\n", " Wrong directive in DATA modulus: dm one"},
        {"mtz phases.mtz\n", "Phases from the MTZ file phases.mtz: not available in this build."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteText("sucrose.vek", SucroseDedmJob(c.lines));
        EXPECT_NE(Run({"sucrose.vek"}, true), 0);
        const std::string out = ReadText(dir_ / "sucrose.out");
        EXPECT_NE(out.find("EDM / DEDM"), std::string::npos);
        EXPECT_NE(Flat(out).find(Flat(c.message)), std::string::npos) << out;
        EXPECT_EQ(out.find("No phases stored, sorry."), std::string::npos);
    }
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

// After an ab-initio solve of the centrosymmetric co110 set, the kept
// phase sets go through the final EDM recycling or the EDM cycles.
using DedmAfterSolve = Co110Run;

TEST_F(DedmAfterSolve, KeptPhasesGoThroughTheCycles) {
    for (const char* dedm : {"", "part\n"}) {
        SCOPED_TRACE(dedm);
        WriteText("co110.vek", Job(std::string("sdm 10\nnnods\n%dedm\n") + dedm));
        EXPECT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
        const std::string out = ReadText(dir_ / "co110.out");
        EXPECT_NE(out.find("EDM / DEDM"), std::string::npos);
        EXPECT_EQ(out.find("No phases stored, sorry."), std::string::npos);
        EXPECT_EQ(StatusFile(), "0 0\n");
        // The EDM cycles write one line per cycle.
        if (*dedm != 0) EXPECT_NE(out.find("cycle DEDM    1"), std::string::npos) << out;
    }
}

} // namespace
} // namespace vek::testing
