// The ligand section after an ab-initio solve of a synthetic heme crystal
// (P -1): the host model from the kept phase set, the heme core placed on
// the iron peak, refined and written as heme_vek.pdb; the section without
// a kept phase set.
#include "RunTestSupport.h"

#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "core/data/TrialPhases.h"
#include "core/phasing/KeptPhaseSets.h"

namespace vek::testing {
namespace {

struct FracAtom {
    std::string name, element;
    std::array<double, 3> x{};
};

// Cell of the fixture and its metric tensor.
constexpr double kCell[6] = {13.2, 14.1, 8.9, 96.0, 103.0, 99.0};

double Distance(const std::array<double, 3>& d) {
    const double r = M_PI / 180.0;
    const double ca = std::cos(kCell[3] * r), cb = std::cos(kCell[4] * r), cg = std::cos(kCell[5] * r);
    const double a = kCell[0], b = kCell[1], c = kCell[2];
    const double q = a * a * d[0] * d[0] + b * b * d[1] * d[1] + c * c * d[2] * d[2] + 2 * a * b * cg * d[0] * d[1] +
                     2 * a * c * cb * d[0] * d[2] + 2 * b * c * ca * d[1] * d[2];
    return std::sqrt(std::max(q, 0.0));
}

// The shortest distance between x and any lattice image of y.
double LatticeDistance(const std::array<double, 3>& x, const std::array<double, 3>& y) {
    std::array<double, 3> d{};
    for (int i = 0; i < 3; ++i) d[i] = x[i] - y[i] - std::round(x[i] - y[i]);
    double best = 1e9;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) best = std::min(best, Distance({d[0] + i, d[1] + j, d[2] + k}));
    return best;
}

// The atoms of the SHELX model (element from the SFAC order C N O FE).
std::vector<FracAtom> ReadModel(const std::string& text) {
    const char* sfac[] = {"", "C", "N", "O", "FE"};
    std::vector<FracAtom> atoms;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        FracAtom a;
        int type = 0;
        double occupancy = 0;
        if (!(s >> a.name >> type >> a.x[0] >> a.x[1] >> a.x[2] >> occupancy) || type < 1 || type > 4 ||
            occupancy != 11.0)
            continue;
        a.element = sfac[type];
        atoms.push_back(a);
    }
    return atoms;
}

std::string Strip(const std::string& t) {
    const auto b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
}

struct PdbAtom {
    FracAtom atom;
    std::string residue;
    int number = 0;
};

// Atom lines of the PDB file, made fractional with its SCALE records.
std::vector<PdbAtom> ReadPdb(const std::string& text) {
    std::array<std::array<double, 4>, 3> scale{};
    std::vector<PdbAtom> atoms;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SCALE", 0) == 0 && line.size() > 6) {
            const int row = line[5] - '1';
            std::istringstream s(line.substr(6));
            if (row >= 0 && row < 3) s >> scale[row][0] >> scale[row][1] >> scale[row][2] >> scale[row][3];
            continue;
        }
        if ((line.rfind("ATOM", 0) != 0 && line.rfind("HETATM", 0) != 0) || line.size() < 78) continue;
        PdbAtom a;
        a.atom.name = Strip(line.substr(12, 4));
        a.residue = Strip(line.substr(17, 3));
        a.number = std::stoi(line.substr(22, 4));
        a.atom.element = Strip(line.substr(76, 2));
        const double c[3] = {std::stod(line.substr(30, 8)), std::stod(line.substr(38, 8)), std::stod(line.substr(46, 8))};
        for (int i = 0; i < 3; ++i)
            a.atom.x[i] = scale[i][0] * c[0] + scale[i][1] * c[1] + scale[i][2] * c[2] + scale[i][3];
        atoms.push_back(a);
    }
    return atoms;
}

// The most atoms of `placed` within `tolerance` of a known atom of the
// same element, over the origins of P -1 (the centre of symmetry makes
// both hands the same structure).
int MatchedAtoms(const std::vector<FracAtom>& placed, const std::vector<FracAtom>& known, double tolerance) {
    int best = 0;
    for (int o = 0; o < 8; ++o) {
        const std::array<double, 3> shift{0.5 * (o & 1), 0.5 * ((o >> 1) & 1), 0.5 * ((o >> 2) & 1)};
        int matched = 0;
        for (const FracAtom& p : placed) {
            double d = 1e9;
            for (const FracAtom& k : known) {
                if (k.element != p.element) continue;
                for (int sign : {1, -1}) {
                    const std::array<double, 3> y{sign * k.x[0] + shift[0], sign * k.x[1] + shift[1], sign * k.x[2] + shift[2]};
                    d = std::min(d, LatticeDistance(p.x, y));
                }
            }
            matched += d < tolerance;
        }
        best = std::max(best, matched);
    }
    return best;
}

class LigandRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        for (const char* f : {"heme.hkl", "heme.res"}) fs::copy_file(fixtures / f, dir_ / f);
        // A new process: no phase set kept by an earlier solve.
        FinalPhases.Reset();
        KeptSets.Reset();
    }
    static std::string Job(const std::string& phase, const std::string& ligand) {
        return "%job heme\n%structure heme\n%data\ncell 13.2 14.1 8.9 96 103 99\nspac P -1\n"
               "cont C 40 N 8 O 4 Fe 2\nrefl heme.hkl\nfosq\n" +
               phase + "%ligand\n" + ligand + "%end\n";
    }
    // The number after the text on its line.
    static double After(const std::string& out, const std::string& text) {
        const auto at = out.find(text);
        if (at == std::string::npos) return -1;
        std::istringstream s(out.substr(at + text.size(), 40));
        double v = -1;
        s >> v;
        return v;
    }
};

TEST_F(LigandRun, HemeIsPlacedOnTheIronPeakAndWritten) {
    WriteText("heme.vek", Job("%phase\nsdm 10\n", "heme\nrefi diag\n"));
    ASSERT_EQ(Run({"heme.vek"}, true), 0) << ReadText(dir_ / "heme.out");
    const std::string out = ReadText(dir_ / "heme.out");
    EXPECT_NE(out.find("Ligand routine"), std::string::npos);
    // The pivot is the iron peak, and the iron of the group lies on it.
    const auto pivot = out.find(" Pivot  : Fe");
    ASSERT_NE(pivot, std::string::npos) << out;
    const auto ligand = out.find(" Ligand : FE__HEM", pivot);
    ASSERT_NE(ligand, std::string::npos);
    EXPECT_EQ(out.substr(pivot + 21, 24), out.substr(ligand + 21, 24));
    // Every atom of the group falls on a host peak.
    EXPECT_EQ(After(out, " Best fom         ="), 25.0) << out;
    EXPECT_NE(out.find(" atomi sostituiti"), std::string::npos);
    // The R of the merged model, then of the refined one.
    const auto merged = out.find(" R =", out.find(" atomi aggiunti"));
    ASSERT_NE(merged, std::string::npos);
    const double rMerged = After(out.substr(merged), " R =");
    const double rRefined = After(out.substr(merged + 4), " R =");
    EXPECT_GT(rMerged, 0.0);
    EXPECT_LT(rRefined, rMerged) << out;

    const std::string pdb = ReadText(dir_ / "heme_vek.pdb");
    ASSERT_FALSE(pdb.empty());
    const std::vector<PdbAtom> atoms = ReadPdb(pdb);
    std::vector<FracAtom> heme;
    for (const PdbAtom& a : atoms) {
        if (a.residue != "HEM") {
            EXPECT_GT(a.number, 1) << a.atom.name;
            continue;
        }
        EXPECT_EQ(a.number, 1) << a.atom.name;
        heme.push_back(a.atom);
    }
    ASSERT_EQ(heme.size(), 25u) << pdb;
    EXPECT_EQ(heme[0].name, "FE");
    // Names keep their inner underscore only.
    EXPECT_EQ(heme[5].name, "N_A");
    // The placed heme against the known model: every atom within 0.35 A of
    // the model atom of its element.
    const std::vector<FracAtom> known = ReadModel(ReadText(dir_ / "heme.res"));
    ASSERT_EQ(known.size(), 27u);
    EXPECT_EQ(MatchedAtoms(heme, known, 0.35), 25) << pdb;
}

// The restraint mode writes one distance per bond of the porphyrin core
// (4 Fe-N, 20 in the rings, 8 to the bridges) and the angles at atoms
// with two or more bonds, refines the whole model by full-matrix least
// squares on the first twenty observed reflections per parameter and
// writes it: the heme then lies within 0.15 A of the model.
TEST_F(LigandRun, RestraintModeRefinesTheHemeOntoTheModel) {
    WriteText("heme.vek", Job("%phase\nsdm 10\n", "heme\nrefi rest\n"));
    ASSERT_EQ(Run({"heme.vek"}, true), 0) << ReadText(dir_ / "heme.out");
    const std::string out = ReadText(dir_ / "heme.out");
    const auto distances = out.find(" DISTANZE");
    ASSERT_NE(distances, std::string::npos) << out;
    std::istringstream d(out.substr(out.rfind('\n', distances) + 1, 20));
    int nd = 0;
    d >> nd;
    EXPECT_EQ(nd, 32);
    EXPECT_NE(out.find(" ANGOLI"), std::string::npos);
    EXPECT_EQ(After(out, " Number of parameters  ="), 27 + 3 * 25 + 2);
    // The cycles take twenty reflections per parameter, not all 4514.
    EXPECT_EQ(After(out.substr(distances), " No. reflections "), 20 * (27 + 3 * 25 + 2));
    EXPECT_EQ(out.find("ended without a result"), std::string::npos) << out;
    std::vector<FracAtom> heme;
    for (const PdbAtom& a : ReadPdb(ReadText(dir_ / "heme_vek.pdb")))
        if (a.residue == "HEM") heme.push_back(a.atom);
    ASSERT_EQ(heme.size(), 25u);
    EXPECT_EQ(MatchedAtoms(heme, ReadModel(ReadText(dir_ / "heme.res")), 0.15), 25);
}

// Without a phasing run there is no host model: the section ends the run
// in error, with the reason.
TEST_F(LigandRun, WithoutKeptPhasesTheSectionStops) {
    WriteText("heme.vek", Job("", "heme\n"));
    EXPECT_NE(Run({"heme.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "heme.out");
    EXPECT_NE(out.find("Ligand routine"), std::string::npos);
    EXPECT_NE(out.find("No phase set of an earlier phasing run is kept"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "heme_vek.pdb"));
}

} // namespace
} // namespace vek::testing
