// A whole run of sucrose as a user starts it: a data section with the cell,
// the content and the reflections only (no space group, no known model)
// and an empty phase section. The program chooses its route by itself and
// must end with the structure: the coordinate file of the best trial holds
// the published non-hydrogen atoms within 0.5 A after the origin shift and
// hand that P 21 permits.
#include "RunTestSupport.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>

namespace vek::testing {
namespace {

using Xyz = std::array<double, 3>;

// The sites of the atoms of a SHELX file (label, scattering-factor number,
// x, y, z on one line), hydrogens left out.
std::vector<Xyz> NonHydrogenSites(const std::string& text) {
    std::vector<Xyz> out;
    std::istringstream in(text);
    bool atoms = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == ' ') continue;
        std::istringstream words(line);
        std::string label;
        words >> label;
        std::string upper;
        for (char ch : label) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == "FVAR") atoms = true;
        if (upper == "HKLF" || upper == "END") break;
        if (!atoms || upper == "FVAR" || upper[0] == 'H' || upper[0] == 'Q') continue;
        int sfac = 0;
        Xyz x{};
        if (words >> sfac >> x[0] >> x[1] >> x[2]) out.push_back(x);
    }
    return out;
}

// How many known sites lie within 0.5 A of a candidate site, for the best
// origin of P 1 21 1 (shifts of 0 or 1/2 along a and c, any along b) and
// hand.
int MatchedSites(const std::vector<Xyz>& known, const std::vector<Xyz>& found) {
    const double a = 7.772741, b = 8.721603, c = 10.863736, cb = std::cos(102.9832 * M_PI / 180.0);
    auto distance2 = [&](const Xyz& p, const Xyz& q) {
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = p[k] - q[k] - std::round(p[k] - q[k]);
        return a * a * d[0] * d[0] + b * b * d[1] * d[1] + c * c * d[2] * d[2] + 2 * a * c * cb * d[0] * d[2];
    };
    // The candidate's sites with both symmetry operators.
    auto images = [](const Xyz& p) { return std::array<Xyz, 2>{p, Xyz{-p[0], p[1] + 0.5, -p[2]}}; };
    int best = 0;
    for (int hand : {1, -1})
        for (double sx : {0.0, 0.5})
            for (double sz : {0.0, 0.5}) {
                std::vector<Xyz> moved;
                for (const Xyz& p : found)
                    for (const Xyz& q : images(Xyz{hand * p[0] + sx, hand * p[1], hand * p[2] + sz})) moved.push_back(q);
                // The shift along b from every pair of a known and a moved site.
                for (const Xyz& k0 : known)
                    for (const Xyz& m0 : moved) {
                        const double sy = k0[1] - m0[1];
                        int matched = 0;
                        for (const Xyz& k : known) {
                            bool hit = false;
                            for (const Xyz& m : moved)
                                if (!hit && distance2(k, Xyz{m[0], m[1] + sy, m[2]}) < 0.25) hit = true;
                            matched += hit;
                        }
                        best = std::max(best, matched);
                    }
            }
    return best;
}

class DefaultRouteRun : public InstalledDataRun {};

TEST_F(DefaultRouteRun, AnEmptyPhaseSectionSolvesSucrose) {
    CopySucroseFile("sucrose.hkl");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.772741 8.721603 10.863736 90 102.9832 90\n"
                             "cont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n%phase\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find(" Space group (noncentrosymmetric)           :  P 1 21 1"), std::string::npos);
    // The best trial's coordinate file, named in the report of the trials.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("  1 +([0-9]+) +([0-9.]+) +(sucrose_[0-9]+\\.res)"))) << out;
    EXPECT_LT(std::stof(m[2].str()), 15.0f);
    const std::vector<Xyz> known =
        NonHydrogenSites(ReadText(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res"));
    const std::vector<Xyz> found = NonHydrogenSites(ReadText(dir_ / m[3].str()));
    ASSERT_EQ(known.size(), 23u);
    EXPECT_EQ(found.size(), 23u);
    EXPECT_GE(MatchedSites(known, found), 21) << ReadText(dir_ / m[3].str());
    // The solved trial's phases reach the phase-set MTZ file; an outside
    // reader finds the cell, the group, every reflection and phases with
    // figures of merit.
    const fs::path mtz = dir_ / "sucrose_vek.mtz";
    ASSERT_TRUE(fs::exists(mtz)) << out;
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-gemmi not installed";
    const std::string script = (dir_ / "read.py").string(), result = (dir_ / "mtz.txt").string();
    std::ofstream(script) << "import sys, gemmi\n"
                             "m = gemmi.read_mtz_file(sys.argv[1])\n"
                             "fom = [v for v in m.column_with_label('FOM') if v == v]\n"
                             "phi = [v for v in m.column_with_label('PHIC') if v == v]\n"
                             "with open(sys.argv[2], 'w') as f:\n"
                             "    print(round(m.cell.a, 3), round(m.cell.beta, 3), m.spacegroup.number, m.nreflections, "
                             "len(phi), sum(fom) / max(len(fom), 1), file=f)\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + mtz.string() + " " + result).c_str()), 0);
    std::ifstream in(result);
    float a = 0, beta = 0, meanFom = 0;
    int group = 0, reflections = 0, phased = 0;
    ASSERT_TRUE(in >> a >> beta >> group >> reflections >> phased >> meanFom);
    EXPECT_NEAR(a, 7.773f, 1e-3f);
    EXPECT_NEAR(beta, 102.983f, 1e-3f);
    EXPECT_EQ(group, 4);
    EXPECT_GT(reflections, 1900);
    EXPECT_EQ(phased, reflections);
    // The accepted trial keeps the phases of its refined model with the
    // model's Sim weights (mean 0.45 here; the trial's own EDM weights were
    // higher, its phases further from the published ones).
    EXPECT_GT(meanFom, 0.4f);
}

// The sites of the atoms after UNIT of a SHELX file whose atom lines carry
// a label, an integer species and x, y, z (the instruction lines of a
// result file do not).
std::vector<Xyz> SitesAfterUnit(const std::string& text) {
    std::vector<Xyz> out;
    std::istringstream in(text);
    bool atoms = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string label, species;
        if (!(words >> label)) continue;
        for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (label == "HKLF" || label == "END") break;
        if (label == "UNIT") atoms = true;
        if (!atoms || !(words >> species) || species.find_first_not_of("0123456789") != std::string::npos) continue;
        Xyz x{};
        if (words >> x[0] >> x[1] >> x[2]) out.push_back(x);
    }
    return out;
}

// A random structure of 24 atoms in P -1 (data to 1.2 A): the MDM
// candidates' least squares move the model to the centre of symmetry by
// RELAX between their passes, and the best trial's file holds the model.
void SolveRandomP1(const fs::path& dir, const std::function<int()>& run) {
    const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
    fs::copy_file(fixtures / "mdm_pbar1.hkl", dir / "syn.hkl");
    fs::copy_file(fixtures / "mdm_pbar1.res", dir / "syn.res");
    WriteText(dir / "syn.vek", "%job syn\n%structure syn\n%data\ncell 8.1204 10.5566 13.8047 83 109 129\n"
                         "cont C 36 N 4 O 8\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\n%end\n");
    ASSERT_EQ(run(), 0) << ReadText(dir / "syn.out");
    const std::string out = ReadText(dir / "syn.out");
    for (const char* line : {" Space group (centrosymmetric)              :  P -1", "the MDM procedure starts ",
                             " Start of RELAX procedure for trial", "Back in P -1. Translation applied:"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("  1 +([0-9]+) +([0-9.]+) +(syn_[0-9]+\\.res)"))) << out;
    EXPECT_LT(std::stof(m[2].str()), 10.0f);
    const std::vector<Xyz> known = SitesAfterUnit(ReadText(fixtures / "mdm_pbar1.res"));
    const std::vector<Xyz> found = SitesAfterUnit(ReadText(dir / m[3].str()));
    ASSERT_EQ(known.size(), 24u);
    // Matched within 0.5 A for the best of the eight origins of P -1 (the
    // centre maps every site on its inverse, so no hand to choose).
    const double a = 8.1204, b = 10.5566, c = 13.8047;
    const double ca = std::cos(83.0 * M_PI / 180.0), cb = std::cos(109.0 * M_PI / 180.0),
                 cg = std::cos(129.0 * M_PI / 180.0);
    auto distance2 = [&](const Xyz& p, const Xyz& q) {
        double d[3];
        for (int k = 0; k < 3; ++k) d[k] = p[k] - q[k] - std::round(p[k] - q[k]);
        return a * a * d[0] * d[0] + b * b * d[1] * d[1] + c * c * d[2] * d[2] + 2 * a * b * cg * d[0] * d[1] +
               2 * a * c * cb * d[0] * d[2] + 2 * b * c * ca * d[1] * d[2];
    };
    int best = 0;
    for (int o = 0; o < 8; ++o) {
        const Xyz shift{0.5 * (o & 1), 0.5 * ((o >> 1) & 1), 0.5 * ((o >> 2) & 1)};
        int matched = 0;
        for (const Xyz& k : known) {
            bool hit = false;
            for (const Xyz& f : found)
                for (double s : {1.0, -1.0})
                    hit = hit || distance2(k, Xyz{s * f[0] + shift[0], s * f[1] + shift[1], s * f[2] + shift[2]}) < 0.25;
            matched += hit;
        }
        best = std::max(best, matched);
    }
    EXPECT_GE(best, 22) << ReadText(dir / m[3].str());
}

TEST_F(DefaultRouteRun, AnEmptyPhaseSectionSolvesACentrosymmetricRandomStructureThroughRelax) {
    SolveRandomP1(dir_, [this] { return Run({"syn.vek"}, true); });
}

// Two solves in one process, as the workbench runs them: the P -1 solve
// after the sucrose solve starts from nothing the sucrose run left (its
// kept trials, its reference figures, its model records) and finds the
// same structure.
TEST_F(DefaultRouteRun, TheRandomStructureIsSolvedAfterSucroseInOneProcess) {
    CopySucroseFile("sucrose.hkl");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.772741 8.721603 10.863736 90 102.9832 90\n"
                             "cont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n%phase\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const fs::path second = dir_ / "second";
    fs::create_directories(second);
    fs::current_path(second);
    SolveRandomP1(second, [this] { return Run({"syn.vek"}, true); });
}

} // namespace
} // namespace vek::testing
