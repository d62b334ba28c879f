// The dedm section after a data section on sucrose (P 1 21 1): the banner,
// the directive errors and the refusal when no phase set is at hand.
#include "RunTestSupport.h"

#include <sstream>

#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCycleState.h"
#include "core/density/SigmaACycles.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"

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

// Bad directives end the run with the line named; an MTZ file that is not
// there is named.
TEST_F(DedmRun, DirectiveErrorsAndTheMtzRouteEndTheRun) {
    const struct {
        const char* lines;
        const char* message;
    } cases[] = {
        {"lab H K L F\n", " Error in directive : lab H K L F"},
        {"nmol 1 2\n", " Error in directive : nmol 1 2"},
        {"dm one\n", " Wrong directive in DATA modulus: dm one"},
        {"mtz phases.mtz\n", "Error opening MTZ file phases.mtz"},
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

// The cell content of the section: heta atoms per molecule multiplied out
// to the cell (2 Zn x 2 positions x 2 molecules), the residue content of
// nres beside them (10 residues x 2 x 2, five C each), before the run ends
// for want of phases.
TEST_F(DedmRun, ContentFromHetaAtomsAndResidues) {
    WriteText("sucrose.vek", SucroseDedmJob("heta zn 2 s 3\nnmol 2\nnres 10\n"));
    EXPECT_NE(Run({"sucrose.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "sucrose.out");
    auto count = [&](const std::string& symbol) {
        const auto at = out.rfind("\n  " + symbol + " ");
        if (at == std::string::npos) return -1;
        std::istringstream s(out.substr(at + 1, 80));
        std::string name, upper;
        int n = -1;
        s >> name >> upper >> n;
        return n;
    };
    EXPECT_EQ(count("Zn"), 8) << out;
    EXPECT_EQ(count("S"), 12 + 2) << out;
    EXPECT_EQ(count("C"), 200) << out;
    EXPECT_NE(Flat(out).find("No phases stored, sorry."), std::string::npos);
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
        if (*dedm != 0) {
            EXPECT_NE(out.find("cycle DEDM    1"), std::string::npos) << out;
        }
    }
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

// The mdm2 structure factors (P 65 2 2, to 2.6 A) with the model phases as
// reference (PUB) and a degraded set to refine (PHIB, 50 degrees r.m.s.
// random error, FOM 0.683).
class DedmFromMtz : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "mdm2_phases.mtz", dir_ / "mdm2_phases.mtz");
        FinalPhases.Reset();
        // A new process: nothing of the data or density modification of an
        // earlier run in this one.
        CrystalData.Reset();
        ResetSymmetryState();
        DataSettings.Reset();
        NormalisationSwitches.Reset();
        WilsonResults.Reset();
        CellAnalysis.Reset();
        EdmControl.Reset();
        EdmCycleState.Reset();
        DensityInputs.Reset();
        SigmaAControl.Reset();
        SigmaAInputs.Reset();
        MapGridInputs.Reset();
    }
    static std::string Job(const std::string& labels) {
        return "%job mdm2\n%structure mdm2\n%dedm\nmtz mdm2_phases.mtz\nlab " + labels + "\nnres 97\n%end\n";
    }
    // The values of a "FOMs" row: the counts, then the nine reals.
    static std::vector<float> Row(const std::string& out, const std::string& start) {
        const auto at = out.find("\n" + start);
        std::vector<float> v;
        if (at == std::string::npos) return v;
        std::istringstream s(out.substr(at + 1 + start.size(), out.find('\n', at + 1) - at - 1 - start.size()));
        float x;
        while (s >> x) v.push_back(x);
        return v;
    }
};

// The reflections come from the file, the cell and group from its header,
// the content from nres; the starting phases are measured against the
// reference phases ("CC =", the FOM table), and every cycle of the final
// EDM recycling reports its own row.
TEST_F(DedmFromMtz, ReferencePhasesMeasureTheStartAndEveryCycle) {
    WriteText("mdm2.vek", Job("H K L PUB FP SIGFP PHIB FOM FC"));
    ASSERT_EQ(Run({"mdm2.vek"}, true), 0) << ReadText(dir_ / "mdm2.out");
    const std::string out = ReadText(dir_ / "mdm2.out");
    EXPECT_NE(out.find("EDM / DEDM"), std::string::npos);
    // 5239 rows, 109 without FP.
    EXPECT_NE(out.find("\n  5130 reflections from MTZ file mdm2_phases.mtz\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n CC = "), std::string::npos) << out;
    EXPECT_NE(out.find(" MA MI FOMs  NPHASED    CC       CCM      CCE     ERR      WERR      Rt     Rfree    RRFREE    DPHI"),
              std::string::npos)
        << out;
    // Start: mean |PHIB - PUB| over the rows with FP is 32.98 degrees
    // (numpy on the file as python3-gemmi reads it).
    const std::vector<float> start = Row(out, "  0  0 FOMs ");
    ASSERT_EQ(start.size(), 10u) << out;
    EXPECT_EQ(start[0], 5130.0f);
    EXPECT_NEAR(start[4], 32.98f, 0.05f);
    EXPECT_GT(start[1], 0.6f); // map correlation with the reference map
    // The first cycle: a better map and a lower weighted error.
    const std::vector<float> first = Row(out, "  1  1 FOMs ");
    ASSERT_EQ(first.size(), 10u) << out;
    EXPECT_GT(first[1], start[1] + 0.05f);
    EXPECT_LT(first[5], start[5] - 5.0f);
    // The recycling combines the new phases with the starting ones (the
    // perturbation switches of the section's defaults) and stops when the
    // real-space residual rises: the last cycle keeps the mean phase error
    // at least 5 degrees below the start (33 -> about 26).
    std::vector<float> last = first;
    for (int k = 2; k <= 50; ++k) {
        const std::vector<float> row = Row(out, "  1" + FormatI(k, 3) + " FOMs ");
        if (row.size() != 10u) break;
        last = row;
    }
    EXPECT_LT(last[4], start[4] - 5.0f) << out;
    EXPECT_LT(last[5], start[5] - 5.0f);
}

// Without a reference column the run has no test-mode lines.
TEST_F(DedmFromMtz, WithoutReferencePhasesNoTestLines) {
    WriteText("mdm2.vek", Job("H K L FP SIGFP PHIB FOM FC"));
    ASSERT_EQ(Run({"mdm2.vek"}, true), 0) << ReadText(dir_ / "mdm2.out");
    const std::string out = ReadText(dir_ / "mdm2.out");
    EXPECT_NE(out.find("  5130 reflections from MTZ file mdm2_phases.mtz"), std::string::npos) << out;
    EXPECT_EQ(out.find("CC ="), std::string::npos);
    EXPECT_EQ(out.find(" FOMs "), std::string::npos);
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

// The rnase structure factors (P 21 21 21, to 2.8 A; fixtures/
// make_rnase_partial_mtz.py): FP from the whole model with its bulk
// solvent (cctbx), PUB its phases, PHIB and FC from a partial model of
// 70 % of the residues. The "part" directive runs the EDM/DEDM cycles with
// the installed histogram library, and the final EDM recycling they end
// with.
class DedmCyclesOnRnase : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "rnase_partial.mtz", dir_ / "rnase_partial.mtz");
        FinalPhases.Reset();
        CrystalData.Reset();
        ResetSymmetryState();
        DataSettings.Reset();
        NormalisationSwitches.Reset();
        WilsonResults.Reset();
        CellAnalysis.Reset();
        EdmControl.Reset();
        EdmCycleState.Reset();
        DensityInputs.Reset();
        SigmaAControl.Reset();
        SigmaAInputs.Reset();
        MapGridInputs.Reset();
    }
    // ERR and WERR of a "FOMs" row (the mean and weighted mean phase error
    // against PUB); empty when there is no such row.
    static std::vector<float> Errors(const std::string& out, const std::string& start) {
        const auto at = out.find("\n" + start);
        if (at == std::string::npos) return {};
        std::istringstream s(out.substr(at + 1 + start.size(), out.find('\n', at + 1) - at - 1 - start.size()));
        std::vector<float> v;
        float x;
        while (s >> x) v.push_back(x);
        if (v.size() != 10u) return {};
        return {v[4], v[5]};
    }
};

TEST_F(DedmCyclesOnRnase, CyclesFromAPartialModelLowerThePhaseError) {
    WriteText("rnase.vek", "%job rnase\n%structure rnase\n%dedm\nmtz rnase_partial.mtz\n"
                           "lab H K L PUB FP SIGFP PHIB FOM FC\nnres 194\npart\n%end\n");
    ASSERT_EQ(Run({"rnase.vek"}, true), 0) << ReadText(dir_ / "rnase.out");
    const std::string out = ReadText(dir_ / "rnase.out");
    EXPECT_EQ(out.find("hist.lib"), std::string::npos) << out; // the library read without a complaint
    for (const char* line : {" TEST Fq", "sigPsigN", " modelQuality ", " dmin", "cycle DEDM    1    1"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    // The start: mean |PHIB - PUB| 34.42 degrees (numpy over the file, as the
    // fixture's script prints it).
    const std::vector<float> start = Errors(out, "  0  0 FOMs ");
    ASSERT_EQ(start.size(), 2u) << out;
    EXPECT_NEAR(start[0], 34.42f, 0.05f);
    // The recycling after the cycles: every row below the start, the last
    // one too.
    std::vector<float> last;
    for (int k = 1; k <= 50; ++k) {
        const std::vector<float> row = Errors(out, "  1" + FormatI(k, 3) + " FOMs ");
        if (row.empty()) break;
        SCOPED_TRACE(k);
        EXPECT_LT(row[0], start[0]);
        last = row;
    }
    ASSERT_EQ(last.size(), 2u) << out;
    EXPECT_LT(last[0], start[0] - 0.5f) << out;
    EXPECT_LT(last[1], start[1] - 4.0f) << out;
}

} // namespace
} // namespace vek::testing
