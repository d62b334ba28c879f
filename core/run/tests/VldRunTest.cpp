// A whole VLD run of the phase section after the data section: a small
// random structure in P 21 21 21 from random phases to the solution record.
#include "RunTestSupport.h"

#include "core/phasing/VldProcedure.h"

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace vek::testing {
namespace {

// The atoms (x, y, z) of a SHELX file: lines of a label, a species number
// and three coordinates, up to HKLF or END.
std::vector<std::array<double, 3>> ShelxAtoms(const fs::path& file) {
    std::vector<std::array<double, 3>> atoms;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string label, species;
        std::array<double, 3> x{};
        if (!(words >> label)) continue;
        if (label == "HKLF" || label == "END") break;
        if (label.size() > 4 || label == "ZERR" || label == "UNIT" || !(words >> species >> x[0] >> x[1] >> x[2]) ||
            species.find_first_not_of("0123456789") != std::string::npos)
            continue;
        atoms.push_back(x);
    }
    return atoms;
}

// Known atoms of a P 21 21 21 model that the candidate reproduces within
// tol Å, after the best of the origin shifts (0 or 1/2 on each axis) and
// hands the group permits.
int MatchedAtoms(const std::vector<std::array<double, 3>>& known, const std::vector<std::array<double, 3>>& found,
                 const std::array<double, 3>& cell, double tol) {
    auto images = [](const std::array<double, 3>& p) {
        const double x = p[0], y = p[1], z = p[2];
        return std::vector<std::array<double, 3>>{
            {x, y, z}, {x + 0.5, -y + 0.5, -z}, {-x, y + 0.5, -z + 0.5}, {-x + 0.5, -y, z + 0.5}};
    };
    int best = 0;
    for (int shift = 0; shift < 8; ++shift)
        for (const double hand : {1.0, -1.0}) {
            int matched = 0;
            for (const auto& k : known) {
                bool hit = false;
                for (const auto& f : found) {
                    std::array<double, 3> g{};
                    for (int a = 0; a < 3; ++a) g[a] = hand * f[a] + 0.5 * ((shift >> a) & 1);
                    for (const auto& im : images(g)) {
                        double d2 = 0;
                        for (int a = 0; a < 3; ++a) {
                            double d = im[a] - k[a];
                            d -= std::round(d);
                            d2 += d * d * cell[a] * cell[a];
                        }
                        hit = hit || d2 < tol * tol;
                    }
                }
                matched += hit;
            }
            best = std::max(best, matched);
        }
    return best;
}

class VldRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "vld_p212121.hkl", dir_ / "syn.hkl");
        fs::copy_file(fixtures / "vld_p212121.res", dir_ / "syn.res");
    }
};

// "vld" tests its candidates through RELAX between the two passes of their
// least squares: the trial that RELAX solves keeps the phases of its
// refined model, at the origin RELAX found (not its own phases, 85 degrees
// off). With "unre" no candidate goes through RELAX.
TEST_F(VldRun, RandomPhasesReachTheSolutionRecord) {
    const struct {
        const char* directives;
        std::vector<const char*> lines;
        bool relax;
    } cases[] = {
        {"vld\n", {" Start of RELAX procedure for trial     1", "Back in P 21 21 21. Translation applied:", "Relax Fom "}, true},
        // Whether a candidate goes through the EDM recycling before it is
        // accepted follows the last bits of the maps; the recycling itself is
        // checked in the procedure's own tests.
        {"vld\nunre\n", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directives);
        WriteText("syn.vek", std::string("%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
                                         "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\n") +
                                 c.directives + "%end\n");
        ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
        const std::string out = ReadText(dir_ / "syn.out");
        std::vector<const char*> lines = {"the VLD procedure starts ", " Cycle    2 Trial    1", "syn             ; soluzione ;",
                                          "  Final results  ", "1 set of phases available.", "Korvan ends OK on: syn"};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line;
        EXPECT_EQ(out.find("RELAX") != std::string::npos, c.relax);
        // The solved trial's phases against the model's.
        const std::regex solution(" Solution of trial +1  MPE +([0-9.]+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(out, m, solution)) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
        EXPECT_LT(std::stof(m[1]), 20.0f);
        // The least squares of the solution refine the peaks of its map to a
        // low R; the result record carries it.
        const std::regex refined("            Final R value is +([0-9.]+)%\n\n\n +0 matches found");
        ASSERT_TRUE(std::regex_search(out, m, refined));
        EXPECT_LT(std::stof(m[1]), 10.0f);
        const float r = std::stof(m[1]);
        const std::regex record("; soluzione ; +[0-9]+ ; +1 ; +([0-9.]+) ;");
        ASSERT_TRUE(std::regex_search(out, m, record));
        EXPECT_FLOAT_EQ(std::stof(m[1]), r);
        // The refined model of the solution is the final model file.
        const auto known = ShelxAtoms(dir_ / "syn.res");
        const auto found = ShelxAtoms(dir_ / "syn_1.res");
        ASSERT_EQ(known.size(), 20u);
        EXPECT_GE(MatchedAtoms(known, found, {8.6694, 11.2702, 14.738}, 0.5), 19);
        EXPECT_EQ(out.find("The VLD procedure is not available in this build."), std::string::npos);
        fs::remove(dir_ / "syn_1.res");
    }
}

// The directive's values: two cycles a trial, two trials from trial 3
// (trials 3 and 4; trial 3 ends after its second cycle unsolved).
TEST_F(VldRun, TheDirectiveSetsCyclesTrialsAndTheFirstTrial) {
    WriteText("syn.vek", "%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
                         "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\nvld 2 2 3\nunre\n%end\n");
    ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
    const std::string out = ReadText(dir_ / "syn.out");
    for (const char* line : {"change random model   3", " Cycle    2 Trial    3", "change random model   4"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    for (const char* line : {"change random model   1", "change random model   2", " Cycle    3 Trial    3",
                             "change random model   5"})
        EXPECT_EQ(out.find(line), std::string::npos) << line;
}

// The "mdm" directive's values on the same structure: two trials from
// trial 3, whatever the default plan of 100 (trial 3 solves it).
TEST_F(VldRun, MdmDirectiveSetsTheTrialsAndTheFirstTrial) {
    WriteText("syn.vek", "%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
                         "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\nmdm 2 3\nunre\n%end\n");
    ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
    const std::string out = ReadText(dir_ / "syn.out");
    for (const char* line : {" Total number of trials       =        2", "Number of Trials to explore:    2  (MDM  Procedure)",
                             "the MDM procedure starts ", "change random model    3", " Trial #     3 - Mean Phase Error"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    for (const char* line : {"change random model    2", "change random model    5"})
        EXPECT_EQ(out.find(line), std::string::npos) << line;
}

// The VLD values of the phase section reach the run: the EDM cycles of a
// candidate, the sigmaA restart period and cap, the statistics slot and the
// kept percentage stand in the procedure's block after it.
TEST_F(VldRun, PhaseSectionValuesReachTheVldRun) {
    WriteText("syn.vek", "%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
                         "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\nvld 2 1\nn_ed 6\nn_cb 5\n"
                         "sogs 0.9\npr_c 4 55.5\npref 90\nunre\n%end\n");
    ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
    const std::string out = ReadText(dir_ / "syn.out");
    EXPECT_EQ(out.find("Error in the directive"), std::string::npos);
    for (const char* line : {"the VLD procedure starts ", " Cycle    2 Trial    1"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(VldControl.SavedCandidateEdmCycles, 6);
    EXPECT_EQ(VldControl.RestartPeriod, 5);
    EXPECT_FLOAT_EQ(VldControl.SigmaACap, 0.9f);
    EXPECT_FLOAT_EQ(VldControl.EdmStatisticsLimit, 90.0f);
    EXPECT_FLOAT_EQ(VldControl.StatisticsSlot, 55.5f);
}

} // namespace
} // namespace vek::testing
