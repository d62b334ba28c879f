#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "LigandTestCell.h"
#include "ListingCapture.h"
#include "core/crystal/CrystalData.h"
#include "core/refine/LigandOutput.h"
#include "core/refine/LigandPlacement.h"
#include "core/refine/LigandTemplates.h"

using namespace vek;

namespace {

// A P1 cell of 60 A with carbon, nitrogen and iron and their bond windows.
void Cell() { LigandTestCell(60, {{"c   ", 6, 0.77f}, {"n   ", 7, 0.75f}, {"fe  ", 26, 1.24f}}); }

Vec3f Rotate(const Mat3f& r, const Vec3f& x) {
    Vec3f y;
    for (int i = 1; i <= 3; ++i)
        y(i) = r(i, 1) * x(1) + r(i, 2) * x(2) + r(i, 3) * x(3);
    return y;
}

float Between(const Vec3f& a, const Vec3f& b) {
    const Vec3f d = a - b;
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

} // namespace

// A host made of the peaks of two hemes at known orientations (iron first)
// and three peaks far from both: two copies are placed, the second on the
// host atom that follows the first merged heme, each atom on its peak.
TEST(LigandPlacement, TwoHemeCopiesOnTheirPeaks) {
    Cell();
    const auto& heme = HemeTemplateAtoms();
    const float k = static_cast<float>(M_PI / 180.0);
    const Vec3f at[2] = {{15, 15, 15}, {35, 30, 20}};
    const Mat3f turn[2] = {EulerRotationMatrix(40 * k, 70 * k, 200 * k),
                           EulerRotationMatrix(300 * k, 20 * k, 110 * k)};
    LigandSearchModel host;
    std::vector<Vec3f> truth;
    for (int h = 0; h < 2; ++h)
        for (std::size_t i = 0; i < heme.size(); ++i) {
            const Vec3f x = Rotate(turn[h], heme[i].X - heme[0].X) + at[h];
            truth.push_back(x);
            host.Host.push_back({x + Vec3f{0.04f, -0.03f, 0.02f}, 1, 50, 1, 10, "Q   ", "PEAK"});
        }
    for (const Vec3f& far : {Vec3f{50, 5, 5}, Vec3f{5, 50, 5}, Vec3f{5, 5, 50}})
        host.Host.push_back({far, 1, 30, 1, 10, "QF  ", "PEAK"});
    std::vector<LigandCopyAtom> group;
    for (const auto& a : heme)
        group.push_back({a.X, a.Element == "fe" ? 3 : a.Element == "n" ? 2 : 1, 0, a.Name, "HEM "});
    LigandDirectives d;
    d.Heme = true;
    d.CopyCount = 2;
    std::vector<int32_t> bonds;
    int placed = 0;
    const std::string text = ListingOf([&]() { placed = PlaceLigandCopies(host, group, d, bonds); });
    EXPECT_EQ(placed, 2);
    ASSERT_EQ(host.Host.size(), 53u);
    for (std::size_t i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.Host[i].Name, heme[i % 25].Name);
        EXPECT_EQ(host.Host[i].Residue, i < 25 ? "HEM1" : "HEM2");
        EXPECT_EQ(host.Host[i].ResidueNumber, i < 25 ? 1 : 2);
        EXPECT_LT(Between(host.Host[i].X, truth[i]), 0.4f);
    }
    EXPECT_EQ(host.Host[50].ResidueNumber, 3);
    EXPECT_EQ(host.Host[52].ResidueNumber, 5);
    // The second pivot is the first heme's successor: the second iron.
    const std::size_t second = text.find(" Pivot  : ", text.find(" Pivot  : ") + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.find(" Ligand : FE  HEM2     35.040  29.970  20.020", second), std::string::npos) << text.substr(second, 300);
}

// More copies than the host can take: the placement stops with a message.
TEST(LigandPlacement, PivotBeyondTheHostStops) {
    Cell();
    const auto& fs4 = Fs4TemplateAtoms();
    LigandSearchModel host;
    std::vector<LigandCopyAtom> group;
    for (const auto& a : fs4) {
        host.Host.push_back({a.X - fs4[0].X + Vec3f{20, 20, 20}, 1, 50, 1, 10, "Q   ", "PEAK"});
        group.push_back({a.X, 3, 0, a.Name, "FS4 "});
    }
    LigandDirectives d;
    d.Fs4 = true;
    d.CopyCount = 3;
    d.TestFlag = 1; // one rotation is enough here
    std::vector<int32_t> bonds;
    int placed = 0;
    const std::string text = ListingOf([&]() { placed = PlaceLigandCopies(host, group, d, bonds); });
    EXPECT_EQ(placed, 1);
    EXPECT_NE(text.find(" No host atom left for ligand copy  2: pivot     9 beyond     8 atoms"), std::string::npos)
        << text;
}

// The placed heme written as <stem>_vek.pdb: every atom once, the heme
// with residue number 1 and its names with only their inner underscores,
// the other atoms numbered after it. An unwritable place is reported and
// names no file.
TEST(LigandPlacement, PdbFileOfThePlacedModel) {
    Cell();
    const auto& heme = HemeTemplateAtoms();
    LigandSearchModel host;
    for (const auto& a : heme)
        host.Host.push_back({a.X - heme[0].X + Vec3f{20, 20, 20}, 1, 50, 1, 10, "Q   ", "PEAK"});
    host.Host.push_back({Vec3f{40, 40, 40}, 1, 30, 1, 10, "QF  ", "PEAK"});
    std::vector<LigandCopyAtom> group;
    for (const auto& a : heme) {
        std::string name = a.Name;
        BlanksToChar(name, 1, '_');
        group.push_back({a.X, a.Element == "fe" ? 3 : a.Element == "n" ? 2 : 1, 0, name, "HEM "});
    }
    LigandDirectives d;
    d.Heme = true;
    d.TestFlag = 1; // the orientation is known: no rotation
    std::vector<int32_t> bonds;
    ListingOf([&]() { PlaceLigandCopies(host, group, d, bonds); });
    ASSERT_EQ(host.Host.size(), 26u);

    const std::string stem = ::testing::TempDir() + "ligand_host";
    int32_t status = 0;
    std::string name;
    ListingOf([&]() { name = WriteLigandPdb(host, stem, status); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(name, stem + "_vek.pdb");
    std::ifstream in(name);
    std::vector<std::string> atoms;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0)
            atoms.push_back(line);
    ASSERT_EQ(atoms.size(), 26u);
    EXPECT_NE(atoms[5].find("N_A"), std::string::npos) << atoms[5];
    EXPECT_EQ(atoms[5].find("N_A_"), std::string::npos) << atoms[5];
    EXPECT_NE(atoms[0].find("HEM"), std::string::npos) << atoms[0];
    EXPECT_EQ(std::stoi(atoms[24].substr(22, 4)), 1);
    EXPECT_EQ(std::stoi(atoms[25].substr(22, 4)), 2);

    status = 0;
    const std::string listing = ListingOf([&]() { name = WriteLigandPdb(host, "/nonexistent/dir/x", status); });
    EXPECT_EQ(name, "");
    EXPECT_LT(status, 0);
    EXPECT_NE(listing.find(" The ligand model file /nonexistent/dir/x_vek.pdb cannot be written."), std::string::npos);
}
