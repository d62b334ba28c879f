// Atom tables in the listing.
#include "core/model/AtomTables.h"

#include "core/crystal/CrystalData.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vek {
namespace {

template <class F>
std::vector<std::string> Captured(F f) {
    std::FILE* out = std::tmpfile();
    AttachUnit(6, out);
    f();
    AttachUnit(6, nullptr);
    std::rewind(out);
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string l(buffer);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    std::fclose(out);
    return lines;
}

AtomRecord Atom(const char* label, float x, float y, float z, float b, int32_t species = 0) {
    AtomRecord a;
    a.Label = std::string(label) + std::string(16 - std::string(label).size(), ' ');
    a.X = x;
    a.Y = y;
    a.Z = z;
    a.Biso = b;
    a.SpeciesCode = species;
    return a;
}

TEST(AtomTables, FixedLayoutTables) {
    AtomArray atoms{Atom("C12AB1XY9876", 0.1234f, -0.5f, 0.75f, 3.25f), Atom("O1", 0.2f, 0.3f, 0.4f, 12345678.f)};
    atoms[0].Occupancy = 0.5f;
    atoms[0].SiteFactor = 0.25f;
    atoms[0].ZCode = 12.3f;
    atoms[1].ZCode = 1234.f;
    auto lines = Captured([&] { PrintAtomTable(atoms); });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "                     X           Y           Z           B       Site");
    EXPECT_EQ(lines[2], "   1)  C12AB      0.1234     -0.5000      0.7500       3.250     0.500");
    EXPECT_EQ(lines[3], "   2)  O1         0.2000      0.3000      0.4000  **********     1.000");
    EXPECT_EQ(lines[4], "");

    const std::string title = "Fourier peaks";
    AtomTableOptions peaks;
    peaks.Peaks = true;
    peaks.Occupancy = true; // ignored with peaks
    peaks.Title = &title;
    lines = Captured([&] { PrintAtomTable(atoms, peaks); });
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[1].find("Fourier peaks"), 33u);
    EXPECT_EQ(lines[2], "                  Height         X           Y         Z             B       Site");
    EXPECT_EQ(lines[3], "   1)  C12AB     12.          0.1234     -0.5000      0.7500       3.250     0.500");
    EXPECT_EQ(lines[4].substr(0, 24), "   2)  O1       0.12E+04");

    AtomTableOptions occ;
    occ.Occupancy = true;
    const std::string longTitle(90, 'T');
    occ.Title = &longTitle;
    lines = Captured([&] { PrintAtomTable(AtomArray(1000, Atom("N1", 0, 0, 0, 1)), occ); });
    ASSERT_EQ(lines.size(), 1004u);
    EXPECT_EQ(lines[1], std::string(80, 'T'));
    EXPECT_EQ(lines[2], "                     X           Y           Z           B       Site     Occ");
    EXPECT_EQ(lines[3], "   1)  N1         0.0000      0.0000      0.0000       1.000     1.000     1.000");
    EXPECT_EQ(lines[1002].substr(0, 5), " ***)");
}

TEST(AtomTables, ColumnTable) {
    const auto saved = CrystalData.speciesSymbol;
    CrystalData.speciesSymbol(2) = "Cl  ";
    AtomArray atoms{Atom("C12AB1XY9876", 0.1f, 0.2f, 0.3f, 7.8957f, -20000), Atom("Q1", 0.5f, 0.25f, 0.125f, 2.f, 0)};
    atoms[0].Occupancy = 0.5f;
    atoms[0].SiteFactor = 0.5f;
    atoms[0].ZCode = 3.456f;
    AtomImageArray images{AtomImage{1, 2, 2555}, AtomImage{2, 1, 1555}};
    SpaceGroupRecord group;
    group.numOps = 2;
    group.opText(1) = SpaceGroupRecord::Padded40("x, y, z");
    group.opText(2) = SpaceGroupRecord::Padded40("-x, y+1/2, -z");

    AtomColumnTableOptions o;
    o.BOrU = 2;
    o.Images = &images;
    o.SpaceGroup = &group;
    auto lines = Captured([&] { PrintAtomColumnTable(atoms, o); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "  Number    Label      Type   Intensity   Xfrac     Yfrac     Zfrac       U       s.o.f.   Symm.Op. ");
    EXPECT_EQ(lines[2], "1         C12AB1XY98    Cl    3.46      0.10000   0.20000   0.30000   0.100     0.250     -x, y+1/2,");
    EXPECT_EQ(lines[3], "2             Q1        Q     0.00      0.50000   0.25000   0.12500   0.025     1.000      x, y, z  ");

    // Without images the operator column is the identity; six shown columns make 60 characters.
    const std::array<int, 10> flags{1, 1, 1, 0, 1, 1, 1, 0, 0, 1};
    AtomColumnTableOptions some;
    some.ColumnShowFlags = &flags;
    lines = Captured([&] { PrintAtomColumnTable(atoms, some); });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].size(), 70u);
    EXPECT_EQ(lines[2].substr(60), " x, y, z  ");
    lines = Captured([&] { PrintAtomColumnTable(AtomArray{}, some); });
    EXPECT_EQ(lines.size(), 2u);
    CrystalData.speciesSymbol = saved;
}

} // namespace
} // namespace vek
