// The contact report of "short", "any" and "long": every symmetry and
// lattice image of sucrose's atoms (P 1 21 1) within the limits against a
// brute-force search over the images (fixtures/geometry_reference.py), the
// species-pair limits of "short", and the hydrogen bonds of "long".
#include "core/geometry/GeometryContacts.h"
#include "core/geometry/GeometryTables.h"
#include "core/geometry/tests/GeometryTestModel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/crystal/SymmetryData.h"

using namespace vek;
using namespace vek::testing_geometry;

namespace {

class GeometryContacts : public GeometryModelTest {
  protected:
    void TearDown() override {
        SymmetryData.Reset();
        CrystalData.Reset();
        GeometryModelTest::TearDown();
    }
    // Sucrose in P 1 21 1 with the species C, H, O (the peaks without a
    // species).
    void Sucrose() {
        std::array<float, 6> cell{};
        Model(cell, ReadRes("sucrose.res", cell), 0.0003f);
        SymmetryData.generalPositionCount = 2;
        SymmetryData.rot(1) = Mat3i::Identity();
        SymmetryData.trans(1) = {0, 0, 0};
        SymmetryData.rot(2) = Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        SymmetryData.trans(2) = {0, 0.5f, 0};
        SymmetryData.opText(1) = "x,y,z";
        SymmetryData.opText(2) = "-x,y+1/2,-z";
        CrystalData.nSpecies = 3;
        const char* symbols[3] = {"C", "H", "O"};
        const int z[3] = {6, 1, 8};
        for (int s = 1; s <= 3; ++s) {
            CrystalData.speciesSymbol(s) = std::string(symbols[s - 1]) + "   ";
            CrystalData.speciesZ(s) = z[s - 1];
            CrystalData.speciesContactRadius(s) = s == 2 ? 1.2f : s == 1 ? 1.7f : 1.52f;
        }
        for (std::size_t i = 1; i <= static_cast<std::size_t>(AtomCounts.AtomCount); ++i) {
            const char c = Atomi.AtLabel.Get(i)[0];
            const int s = c == 'C' ? 1 : c == 'H' ? 2 : c == 'O' ? 3 : 0;
            Atomi.AtCode(i) = s * 10000 + static_cast<int>(i);
        }
    }
    void BondRange(int a, int b, float lo, float hi) {
        for (auto [i, j] : {std::pair{a, b}, std::pair{b, a}}) {
            const auto k = static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2);
            CrystalData.bondLimits[k] = lo;
            CrystalData.bondLimits[k + 1] = hi;
        }
    }
    std::string Run(const std::vector<std::string>& lines) {
        const auto before = Listing().size();
        int32_t status = 0;
        RunGeometryLines(lines, status);
        EXPECT_EQ(status, 0);
        return Listing().substr(before);
    }
};

using Contact = std::tuple<std::string, std::string, int, int>; // central, partner, code, distance in 1e-3 A

// The distance lines of a report: "central - partner[.N_lmn]", the image
// and the distance.
std::multiset<Contact> DistanceLines(const std::string& out) {
    std::multiset<Contact> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 60 || line[0] != ' ' || line.compare(1, 4, "    ") == 0)
            continue;
        std::istringstream head(line.substr(1, 31));
        std::string central, dash, partner;
        if (!(head >> central >> dash >> partner) || dash != "-")
            continue;
        float d = 0;
        std::istringstream tail(line.substr(56));
        if (!(tail >> d))
            continue;
        int code = 1555;
        if (const auto dot = partner.find('.'); dot != std::string::npos) {
            const std::string c = partner.substr(dot + 1);
            code = 1000 * std::stoi(c.substr(0, c.find('_'))) + std::stoi(c.substr(c.find('_') + 1));
            partner = partner.substr(0, dot);
        }
        found.insert({central, partner, code, static_cast<int>(std::lround(d * 1000))});
    }
    return found;
}

// "any 2.6 2.9": every image within the limits, each contact under both of
// its atoms, with the operator and translation of the image in its code.
TEST_F(GeometryContacts, AnyListsEveryImageWithinTheLimits) {
    Sucrose();
    std::multiset<Contact> reference;
    {
        std::ifstream in(kFixtures + "sucrose_contacts_reference.txt");
        std::string kind, a, b;
        int code = 0;
        float d = 0;
        while (in >> kind >> a >> b >> code >> d)
            reference.insert({a, b, code, static_cast<int>(std::lround(d * 1000))});
    }
    ASSERT_GT(reference.size(), 150u);
    const std::string out = Run({"atom", "any 2.6 2.9", "end"});
    EXPECT_NE(out.find(" Bond distances and angles within the user range"), std::string::npos) << out;
    EXPECT_NE(out.find("   2.600   2.900   0.000   0.000"), std::string::npos) << out;
    const std::multiset<Contact> found = DistanceLines(out);
    // Distances to 0.001 A (a rounding of the last digit either way).
    auto loose = [](const std::multiset<Contact>& s) {
        std::multiset<std::tuple<std::string, std::string, int>> r;
        for (const auto& [a, b, c, d] : s)
            r.insert({a, b, c});
        return r;
    };
    EXPECT_EQ(loose(found), loose(reference)) << out;
    for (const auto& [a, b, c, d] : found) {
        auto it = reference.lower_bound({a, b, c, d - 1});
        EXPECT_TRUE(it != reference.end() && std::get<0>(*it) == a && std::get<1>(*it) == b && std::get<2>(*it) == c &&
                    std::abs(std::get<3>(*it) - d) <= 1)
            << a << " " << b << " " << c << " " << d;
    }
    // Angles between the contacts of an atom, and the operator table.
    EXPECT_NE(out.find("  - O10  - "), std::string::npos) << out;
    EXPECT_NE(out.find(" Symmetry Operations \n     1)   x,y,z\n     2)   -x,y+1/2,-z\n"), std::string::npos) << out;
}

// "short": the bond range of each species pair is the limit; a pair whose
// range is 0 lists nothing.
TEST_F(GeometryContacts, ShortTakesTheSpeciesPairLimits) {
    Sucrose();
    BondRange(1, 1, 1.2f, 1.7f);
    BondRange(1, 3, 1.2f, 1.6f);
    const std::string out = Run({"atom", "short", "end"});
    const std::multiset<Contact> found = DistanceLines(out);
    int cc = 0, co = 0;
    for (const auto& [a, b, code, d] : found) {
        EXPECT_TRUE(a[0] != 'H' && b[0] != 'H') << a << " " << b;
        EXPECT_EQ(code, 1555);
        (a[0] == 'C' && b[0] == 'C' ? cc : co) += 1;
        EXPECT_LE(d, a[0] == b[0] ? 1700 : 1600);
    }
    // Sucrose: 10 C-C bonds, 14 C-O bonds, each listed under both atoms.
    EXPECT_EQ(cc, 2 * 10) << out;
    EXPECT_EQ(co, 2 * 14) << out;
    EXPECT_NE(out.find("within the sum of covalent radii"), std::string::npos);
}

// "long": hydrogen bonds D-H...A to the symmetry images, with the
// D...A distance and the angle at H, none below 80 degrees.
TEST_F(GeometryContacts, LongListsTheHydrogenBonds) {
    Sucrose();
    BondRange(1, 1, 1.2f, 1.7f);
    BondRange(1, 3, 1.2f, 1.6f);
    BondRange(2, 3, 0.7f, 1.1f);
    BondRange(1, 2, 0.8f, 1.15f);
    BondRange(3, 3, 0.0f, 1.6f);
    // The O-H bonds of the connectivity: each hydroxyl hydrogen after its
    // oxygen.
    auto& list = Atomi.AtBondList;
    int bonds = 0;
    for (int i = 1; i + 1 <= AtomCounts.AtomCount; ++i) {
        const std::string a(Atomi.AtLabel.Get(static_cast<std::size_t>(i))), h(Atomi.AtLabel.Get(static_cast<std::size_t>(i + 1)));
        if (a[0] == 'O' && h[0] == 'H' && a.substr(1, 2) == h.substr(1, 2)) {
            ++bonds;
            list(static_cast<std::size_t>(3 * bonds - 1)) = i;
            list(static_cast<std::size_t>(3 * bonds)) = i + 1;
            list(static_cast<std::size_t>(3 * bonds + 1)) = 1;
        }
    }
    list(1) = bonds;
    ASSERT_GE(bonds, 7);
    const std::string out = Run({"long 0.0 0.1", "end"});
    EXPECT_NE(out.find(" Hydrogen Bonds and Contacts (*) within the sum of van der Waals radii plus  0.10"),
              std::string::npos)
        << out;
    const auto table = out.find(" H-Bond(s) Geometry ");
    ASSERT_NE(table, std::string::npos) << out;
    std::istringstream in(out.substr(table));
    int rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" -- ") == std::string::npos)
            continue;
        ++rows;
        const float angle = std::stof(line.substr(line.find_last_of(' ') + 1));
        EXPECT_GE(angle, 80.0f) << line;
    }
    EXPECT_GE(rows, 7) << out;
    // The strongest: O24-H24...O21 of the next cell along -a.
    EXPECT_NE(out.find("O24  -- H24  .. O21.1_455         0.820(3)  1.914(3)  2.725(3)  169.8(4)"), std::string::npos)
        << out;
}

} // namespace
