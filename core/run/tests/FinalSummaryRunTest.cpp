// The close of a tangent-formula solve: the final summary takes over the
// best model, computed from the best kept trial's phases, writes it as
// "<stem>_<trial>.pdb" and names it on the files-produced page; the same
// computation asked for a trial that was not kept, or with no phases at
// all, gives its error box and no model.
#include "RunTestSupport.h"

#include "core/data/TrialPhases.h"
#include "core/gui_bridge/FinalSummary.h"
#include "core/gui_bridge/TrialModel.h"
#include "core/phasing/AbInitioReports.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <regex>

namespace vek::testing {
namespace {

using FinalSummaryRun = Co110Run;

// The fractional position of the first atom of a species in a PDB file,
// from its SCALE records (x_frac = S x_cart).
bool FractionalPosition(const std::string& pdb, const std::string& element, std::array<double, 3>& frac) {
    std::istringstream in(pdb);
    std::string line;
    double s[3][3] = {};
    while (std::getline(in, line)) {
        if (line.rfind("SCALE", 0) == 0) {
            const int r = line[5] - '1';
            std::istringstream v(line.substr(10));
            v >> s[r][0] >> s[r][1] >> s[r][2];
        } else if (line.rfind("HETATM", 0) == 0 || line.rfind("ATOM", 0) == 0) {
            std::string el = line.size() >= 78 ? line.substr(76, 2) : "";
            el.erase(0, el.find_first_not_of(' '));
            if (el != element) continue;
            const double x = std::stod(line.substr(30, 8)), y = std::stod(line.substr(38, 8)), z = std::stod(line.substr(46, 8));
            for (int r = 0; r < 3; ++r) frac[static_cast<std::size_t>(r)] = s[r][0] * x + s[r][1] * y + s[r][2] * z;
            return true;
        }
    }
    return false;
}

// The shortest difference of two positions over the lattice and the
// inversion of P -1.
double CentrosymmetricOffset(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double best = 9;
    for (const double sign : {1.0, -1.0}) {
        double d2 = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            double d = a[c] - sign * b[c];
            d -= std::round(d);
            d2 += d * d;
        }
        best = std::min(best, std::sqrt(d2));
    }
    return best;
}

TEST_F(FinalSummaryRun, TheBestTrialsModelIsComputedWrittenAndNamed) {
    WriteText("co110.vek", Job("sdm 10\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    // Trial 7 ranks first; its kept phases are the structure's.
    EXPECT_NE(out.find(" Set up model for best trial #    7. Final FOM =     6.336"), std::string::npos) << out;
    EXPECT_LT(out.find(" Set up model for best trial #"), out.find(" Ab-Initio procedure is over."));
    EXPECT_EQ(FinalSummaryInputs.BestModelShown, 1);
    EXPECT_EQ(FinalSummaryInputs.BestModelFile, ""); // the final PDB name replaces it: none
    EXPECT_EQ(TrialModelResult.LastModelFile, "co110_7.pdb");
    EXPECT_EQ(TrialModelResult.TrialNumber, 7);
    // The peaks of the map as they stand, before any refinement: about the
    // R the least squares of the run start from (42.2 %).
    EXPECT_GT(TrialModelResult.ModelR, 0.35f);
    EXPECT_LT(TrialModelResult.ModelR, 0.5f);
    EXPECT_FLOAT_EQ(TrialModelResult.ModelCentre[3], 7.0f);
    // The model: every atom of the asymmetric unit but hydrogen, the cobalt
    // where the published model has it.
    const std::string pdb = ReadText(dir_ / "co110_7.pdb");
    std::size_t atoms = 0;
    for (std::size_t p = pdb.find("\nHETATM"); p != std::string::npos; p = pdb.find("\nHETATM", p + 1)) ++atoms;
    EXPECT_EQ(atoms, 33u) << pdb;
    std::array<double, 3> co{};
    ASSERT_TRUE(FractionalPosition(pdb, "CO", co)) << pdb;
    EXPECT_LT(CentrosymmetricOffset(co, {0.098916, 0.205438, 0.244647}), 0.03);
    // The files-produced page names it.
    const std::string files = ReadText(dir_ / "co110_files.log");
    EXPECT_NE(files.find("    Best Model produced by the program in PDB format\n      co110_7.pdb"), std::string::npos)
        << files;

    // The same computation for a trial that was not kept: the error box
    // with the number, nothing computed.
    const fs::path listing = dir_ / "again.out";
    std::FILE* f = std::fopen(listing.c_str(), "w");
    AttachUnit(6, f);
    RunFlags.GraphicsWanted = 0;
    int32_t status = 0;
    ComputeTrialModel(12, status);
    EXPECT_EQ(status, -1);
    // A status that is not 0 on entry computes nothing.
    status = 3;
    ComputeTrialModel(0, status);
    EXPECT_EQ(status, 3);
    AttachUnit(6, nullptr);
    std::fclose(f);
    const std::string again = ReadText(listing);
    EXPECT_NE(again.find("No phases available for required trial 12"), std::string::npos) << again;
    EXPECT_EQ(again.find("Set up model"), std::string::npos);

    // Without kept phases there is no model to make.
    AllocFinalPhases(2, 0, 0);
    FinalPhases.Reset();
    f = std::fopen(listing.c_str(), "w");
    AttachUnit(6, f);
    status = 0;
    ComputeTrialModel(0, status);
    AttachUnit(6, nullptr);
    std::fclose(f);
    EXPECT_EQ(status, -1);
    EXPECT_NE(ReadText(listing).find("No phases available to create a structural model"), std::string::npos);
}

// Sucrose (P 21, a polar axis): the best trial's model, named after it, has
// the 23 atoms of the asymmetric unit but hydrogen, from phases within 40
// degrees of the published structure's.
using SucroseSummaryRun = InstalledDataRun;

TEST_F(SucroseSummaryRun, TheModelOfANoncentrosymmetricSolve) {
    CopySucroseFile("sucrose.hkl");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "sucrose.res");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                             "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n"
                             "%phase\nsdm 20\nnnods\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" Set up model for best trial # +([0-9]+)\\. Final FOM = +[0-9.]+\n"
                                                     " 5455\\) +[-0-9.]+ +[-0-9.]+ +[-0-9.]+ +([0-9.]+)")))
        << out;
    const int trial = std::stoi(m[1]);
    EXPECT_LE(std::stof(m[2]), 40.0f);
    const std::string name = "sucrose_" + std::to_string(trial) + ".pdb";
    EXPECT_EQ(TrialModelResult.LastModelFile, name);
    const std::string pdb = ReadText(dir_ / name);
    std::size_t atoms = 0;
    for (std::size_t p = pdb.find("\nHETATM"); p != std::string::npos; p = pdb.find("\nHETATM", p + 1)) ++atoms;
    EXPECT_EQ(atoms, 23u) << pdb;
    EXPECT_NE(pdb.find("CRYST1    7.773    8.722   10.860  90.00 103.00  90.00 P 1 21 1"), std::string::npos) << pdb;
    EXPECT_NE(ReadText(dir_ / "sucrose_files.log").find("      " + name), std::string::npos);
}

TEST(TrialModelFileName, TrialNumberWithoutBlanksAndTheFormatsExtension) {
    const struct {
        int32_t trial, format;
        const char* name;
    } cases[] = {
        {12, 0, "/work/abc_12.pdb"}, {12, 1, "/work/abc_12.res"}, {7, -1, "/work/abc_7.pdb"}, {1234, 0, "/work/abc_1234.pdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrialModelFileName("/work/abc", c.trial, c.format), c.name);
    }
}

} // namespace
} // namespace vek::testing
