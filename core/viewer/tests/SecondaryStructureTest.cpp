// The secondary-structure analysis: placed amide hydrogens, the energy of
// a backbone hydrogen bond, torsion bins, helices and turns, the code
// vocabulary and segment counts, and a real protein against the helices
// its authors recorded and an independent hydrogen-bond energy.
#include "core/viewer/SecondaryStructure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vek {
namespace {

const std::string k4hg7 = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/4hg7.pdb";

std::string Field(const std::string& line, std::size_t from, std::size_t count) {
    std::string s = line.size() > from ? line.substr(from, count) : std::string();
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

const std::map<std::string, int> kTypes = {{"ALA", 1}, {"ARG", 2}, {"ASN", 3}, {"ASP", 4}, {"CYS", 5}, {"GLN", 6},
                                           {"GLU", 7}, {"GLY", 8}, {"HIS", 9}, {"ILE", 10}, {"LEU", 11}, {"LYS", 12},
                                           {"MET", 13}, {"PHE", 14}, {"PRO", 15}, {"SER", 16}, {"THR", 17}, {"TRP", 18},
                                           {"TYR", 19}, {"VAL", 20}, {"MSE", 21}};

// The amino-acid residues of the file's ATOM records (first alternate
// location), in file order, with their backbone atoms (Cartesian Å).
SecondaryStructureWork ReadBackbone(const std::string& path) {
    SecondaryStructureWork w;
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM  ", 0) != 0) continue;
        const char alt = line[16];
        if (alt != ' ' && alt != 'A') continue;
        const std::string name = Field(line, 12, 4), residue = Field(line, 17, 3), chain = Field(line, 21, 1),
                          number = Field(line, 22, 5);
        const auto type = kTypes.find(residue);
        if (type == kTypes.end()) continue;
        const std::string key = chain + "/" + number;
        if (key != last) {
            SsResidue r;
            r.ChainName = chain;
            r.Chain = w.Residues.empty() ? 0 : w.Residues.back().Chain + (w.Residues.back().ChainName != chain ? 1 : 0);
            r.Name = residue;
            r.NumberText = number;
            r.Type = type->second;
            w.Residues.push_back(r);
            last = key;
        }
        SsResidue& r = w.Residues.back();
        const SsPoint p{std::stod(Field(line, 30, 8)), std::stod(Field(line, 38, 8)), std::stod(Field(line, 46, 8))};
        if (name == "N") r.HasN = true, r.N = p;
        if (name == "CA") r.HasCA = true, r.CA = p;
        if (name == "C") r.HasC = true, r.C = p;
        if (name == "O") r.HasO = true, r.O = p;
        if (name == "H") r.HasH = true, r.H = p;
    }
    return w;
}

// 4HG7 (chain A, residues 18-108): the analysis finds the helices and the
// strands of the two small sheets its authors recorded in the HELIX and
// SHEET records; every bond it accepts by energy
// is also a hydrogen bond by an independent electrostatic energy of the
// N-H and C=O groups (below -0.5 kcal/mol, the usual dipole model).
TEST(SecondaryStructure, HelicesOfARealProtein) {
    SecondaryStructureWork w = ReadBackbone(k4hg7);
    ASSERT_EQ(w.Residues.size(), 91u);
    ASSERT_TRUE(AssignSecondaryStructure(w)) << w.Message;
    std::set<int> helix;
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{20, 25}, {31, 41}, {50, 64}, {80, 87}, {95, 105}})
        for (int k = a; k <= b; ++k) helix.insert(k);
    int agree = 0, assignedHelix = 0;
    std::string line;
    for (const SsResidue& r : w.Residues) {
        const bool h = r.Code == 'H' || r.Code == 'G' || r.Code == 'I';
        assignedHelix += h ? 1 : 0;
        agree += h == (helix.count(std::stoi(r.NumberText)) > 0) ? 1 : 0;
        line += r.Code;
    }
    SCOPED_TRACE(line);
    EXPECT_GE(agree, 82) << "of 91";
    // The two two-stranded sheets of the SHEET records.
    int strands = 0, strandAgree = 0;
    for (const SsResidue& r : w.Residues) {
        const int k = std::stoi(r.NumberText);
        const bool recorded = k == 27 || k == 28 || k == 48 || k == 49 || (k >= 74 && k <= 76) || (k >= 90 && k <= 92);
        strands += r.Code == 'E' ? 1 : 0;
        strandAgree += recorded && r.Code == 'E' ? 1 : 0;
    }
    EXPECT_GE(strandAgree, 8) << "of 10";
    EXPECT_LE(strands - strandAgree, 1);
    EXPECT_GE(assignedHelix, 40);
    // Independent check of the energies: every strong bond (below -1000)
    // is a bond by the electrostatic model, and every bond of that model
    // from residue i + 4 to residue i inside a recorded helix is found.
    auto dist = [](const SsPoint& p, const SsPoint& q) {
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    };
    auto dipole = [&](const SsResidue& d, const SsResidue& a) {
        return 0.084 * 332 * (1 / dist(a.O, d.N) + 1 / dist(a.C, d.H) - 1 / dist(a.O, d.H) - 1 / dist(a.C, d.N));
    };
    int checked = 0;
    for (const BackboneHBond& b : w.Bonds) {
        if (!b.EnergyOk || b.Energy > -1000) continue;
        const SsResidue& d = w.Residues[static_cast<std::size_t>(b.Donor)];
        const SsResidue& a = w.Residues[static_cast<std::size_t>(b.Acceptor)];
        EXPECT_LT(dipole(d, a), -0.5) << d.NumberText << " -> " << a.NumberText;
        ++checked;
    }
    int helixBonds = 0, found = 0;
    for (std::size_t i = 0; i + 4 < w.Residues.size(); ++i) {
        const SsResidue& a = w.Residues[i];
        const SsResidue& d = w.Residues[i + 4];
        if (!helix.count(std::stoi(a.NumberText)) || !helix.count(std::stoi(d.NumberText)) || !d.HasH) continue;
        if (dipole(d, a) > -0.5) continue;
        ++helixBonds;
        found += EnergyHBondBetween(w, static_cast<int>(i + 4), static_cast<int>(i)) >= 0 ? 1 : 0;
    }
    EXPECT_GE(helixBonds, 30);
    EXPECT_GE(found, helixBonds - 2);
    EXPECT_GE(checked, 30);
}

// A placed hydrogen lies 1 Å from N on the outer bisector of C-N-CA; a
// proline and a chain's first residue get none; without any amide
// hydrogen the analysis stops with its message.
TEST(SecondaryStructure, AmideHydrogens) {
    SecondaryStructureWork w;
    for (int k = 0; k < 3; ++k) {
        SsResidue r;
        r.Type = 1;
        r.Name = k == 2 ? "PRO" : "ALA";
        r.HasN = r.HasCA = r.HasC = r.HasO = true;
        r.N = {3.8 * k, 0, 0};
        r.CA = {3.8 * k + 1.0, 1.0, 0};
        r.C = {3.8 * k + 2.4, 1.2, 0};
        w.Residues.push_back(r);
    }
    EXPECT_EQ(PlaceAmideHydrogens(w), 1);
    EXPECT_FALSE(w.Residues[0].HasH);
    ASSERT_TRUE(w.Residues[1].HasH);
    EXPECT_FALSE(w.Residues[2].HasH);
    const SsResidue& r = w.Residues[1];
    const double l = std::hypot(r.H[0] - r.N[0], r.H[1] - r.N[1], r.H[2] - r.N[2]);
    EXPECT_NEAR(l, 1.0, 1e-9);
    // Outer bisector: H is on the side away from both CA and C(prev).
    const SsPoint& c = w.Residues[0].C;
    EXPECT_LT((r.H[0] - r.N[0]) * (r.CA[0] - r.N[0] + c[0] - r.N[0]) + (r.H[1] - r.N[1]) * (r.CA[1] - r.N[1] + c[1] - r.N[1]), 0);

    SecondaryStructureWork none;
    SsResidue one;
    one.Type = 1;
    none.Residues = {one, one};
    EXPECT_FALSE(AssignSecondaryStructure(none));
    EXPECT_EQ(none.Message, "No hydrogen placed \n");
}

// The energy of an ideal bond: N...O 2.9 Å counts as 3.0 Å (-2.8 kcal/mol
// for the distance term); C=O along the line of H...O and N-H pointing
// straight at O give the full angular terms.
TEST(SecondaryStructure, HydrogenBondEnergy) {
    BackboneHBond b;
    const SsPoint n{0, 0, 0}, h{1.0, 0, 0}, o{2.9, 0, 0}, c{4.13, 0, 0}, ca{4.8, 1.3, 0};
    b.DistanceNO = 2.9;
    HBondEnergy(b, ca, c, o, h, n);
    EXPECT_DOUBLE_EQ(b.DistanceNO, 3.0);
    EXPECT_NEAR(b.DistanceTerm, -2.8, 1e-6);
    EXPECT_NEAR(b.InPlaneAngle, 0, 1e-4);
    EXPECT_NEAR(b.PlaneTerm, 0.9, 1e-6);
    EXPECT_NEAR(b.AngleTerm, 1.0, 1e-6);
    EXPECT_NEAR(b.Energy, -2800 * 0.9, 0.5);
    // In-plane angle of 110 degrees or more: no energy.
    const SsPoint cSide{2.9 + 1.23 * std::cos(110 / 57.2958), 1.23 * std::sin(110 / 57.2958), 0};
    BackboneHBond side;
    side.DistanceNO = 2.9;
    HBondEnergy(side, SsPoint{cSide[0] + 1, cSide[1] + 1, 0}, cSide, o, h, n);
    EXPECT_NEAR(side.InPlaneAngle, 110, 1e-3);
    EXPECT_NEAR(side.Energy, 0, 1e-3);
}

TEST(SecondaryStructure, CodesAndSegments) {
    const struct {
        char code;
        const char* name;
        int category;
    } cases[] = {{'C', "Coil", 0}, {' ', "Coil", 0}, {'H', "AlphaHelix", 1}, {'G', "310Helix", 1}, {'I', "PiHelix", 1},
                 {'E', "Strand", 2}, {'S', "Strand", 2}, {'b', "Bridge", 0}, {'T', "Turn", 3}, {'2', "TurnI'", 3},
                 {'&', "GammaInv", 3}, {'D', "Nucleic Acid", 4}, {'L', " ", 0}, {'x', "Unknown", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(StructureCodeName(c.code), c.name);
        EXPECT_EQ(StructureCodeCategory(c.code), c.category);
    }
    // Helix, coil, helix: two helix segments and one coil; nucleic-acid
    // segments are not counted.
    const std::array<int32_t, 4> counts = CountStructureSegments({'H', 'H', 'C', 'C', 'G', 'D', 'D', 'E', 'T'});
    EXPECT_EQ(counts, (std::array<int32_t, 4>{1, 2, 1, 1}));

    std::vector<SsResidue> residues(3);
    for (int k = 0; k < 3; ++k) {
        residues[static_cast<std::size_t>(k)].ChainName = "A";
        residues[static_cast<std::size_t>(k)].Name = "ALA";
        residues[static_cast<std::size_t>(k)].NumberText = std::to_string(k + 1);
        residues[static_cast<std::size_t>(k)].Code = "CHL"[k];
    }
    std::ostringstream out;
    WriteSecondaryStructureSummary(residues, out);
    EXPECT_EQ(out.str(), "---------------- Secondary structure summary ---------------\n"
                         " HL\n\n"
                         "----------- Detailed Secondary structure summary -----------\n"
                         "\n|--- Residue ---| |---- Structure ----|\n"
                         "     A ALA 1\t      C Coil\n"
                         "     A ALA 2\t      H AlphaHelix\n"
                         "     A ALA 3\t      L  \n\n");
}

// Bins of 20 degrees (above -180 + 20k up to -180 + 20(k + 1)); gaps are
// filled from the neighbours: phi from the right, psi from the left.
TEST(SecondaryStructure, TorsionBins) {
    SecondaryStructureWork w;
    w.Residues.resize(4);
    w.Conformation.assign(4, ResidueConformation{});
    w.Conformation[1].Phi = -60;  // bin 5
    w.Conformation[1].Psi = -40;  // bin 6
    w.Conformation[2].Phi = 180;  // bin 17
    w.Conformation[3].Phi = -179; // bin 0
    BinTorsionAngles(w);
    EXPECT_EQ(w.Conformation[0].PhiBin, 5); // from residue 1
    EXPECT_EQ(w.Conformation[1].PhiBin, 5);
    EXPECT_EQ(w.Conformation[1].PsiBin, 6);
    EXPECT_EQ(w.Conformation[2].PhiBin, 17);
    EXPECT_EQ(w.Conformation[2].PsiBin, 6); // from residue 1
    EXPECT_EQ(w.Conformation[3].PhiBin, 0);
    EXPECT_EQ(w.Conformation[3].PsiBin, 6); // the last residue has no psi
    ResidueConformation peak;
    peak.PhiBin = peak.PsiBin = 6;
    EXPECT_FLOAT_EQ(HelixProbability(peak), 0.634f);
    peak.PhiBin = 12;
    EXPECT_FLOAT_EQ(HelixProbability(peak), 0.0f);
    peak.PhiBin = -1;
    EXPECT_FLOAT_EQ(HelixProbability(peak), -1.0f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Two antiparallel patterns continue one ladder across a bulge of 2 on
// one strand and 5 on the other, not across 3 and 3; the chains of Y and B
// must agree.
TEST(SecondaryStructure, LadderGaps) {
    auto res = [](int pos) { return SheetResidue{pos, 'A'}; };
    // A = C = 10 (a narrow pattern), X = Z = A - gap1; B = D = 40,
    // Y = W = B + gap2.
    const struct {
        int gap1, gap2;
        bool pass;
    } cases[] = {{2, 5, true}, {5, 2, true}, {1, 1, true}, {3, 3, false}, {6, 0, false}, {0, 6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gap1) + " " + std::to_string(c.gap2));
        const SheetGap g = AntiparallelGap(res(10), res(10 - c.gap1), res(40 + c.gap2), res(40), res(10 - c.gap1),
                                           res(40 + c.gap2), res(10), res(40));
        EXPECT_EQ(g.pass, c.pass);
        if (c.pass) {
            EXPECT_EQ(g.minGap, std::min(c.gap1, c.gap2));
            EXPECT_EQ(g.maxSpan, std::max(c.gap1, c.gap2));
        }
    }
    EXPECT_FALSE(AntiparallelGap(res(10), res(8), SheetResidue{45, 'B'}, res(40), res(8), res(45), res(10), res(40)).pass);
    // Parallel: both strands run the same way.
    const SheetGap p = ParallelGap(res(10), res(8), res(37), res(40), res(8), res(37), res(10), res(40));
    EXPECT_TRUE(p.pass);
    EXPECT_EQ(p.minGap, 2);
    EXPECT_EQ(p.maxSpan, 3);
}

} // namespace
} // namespace vek
