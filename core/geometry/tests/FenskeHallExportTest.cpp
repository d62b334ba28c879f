// The Fenske-Hall Z-matrix files: rows walked along the bonds of each
// fragment, their values, and one file per molecule of the sucrose cell.
#include "core/geometry/FenskeHallExport.h"
#include "core/geometry/tests/GeometryTestModel.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

using namespace vek;
using namespace vek::testing_geometry;
namespace fs = std::filesystem;

namespace {

// Every atom gets exactly one row, and every reference of a row is an atom
// placed before it (the bond reference bonded to it).
TEST(FenskeHallRows, EveryAtomOnceAfterItsReferences) {
    struct Case {
        const char* what;
        int32_t n;
        std::vector<std::pair<int32_t, int32_t>> bonds;
    };
    const std::vector<Case> cases = {
        {"lone atom", 1, {}},
        {"pair", 2, {{1, 2}}},
        {"three in a row", 3, {{1, 2}, {2, 3}}},
        {"six-ring", 6, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}}},
        {"branched", 7, {{1, 2}, {2, 3}, {2, 4}, {4, 5}, {4, 6}, {6, 7}}},
        {"star on atom 1", 5, {{1, 2}, {1, 3}, {1, 4}, {1, 5}}},
        {"ring with a tail", 8, {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}, {3, 6}, {6, 7}, {7, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = FenskeHallRows(c.n, c.bonds);
        ASSERT_EQ(static_cast<int32_t>(rows.size()), c.n);
        std::set<int32_t> placed;
        auto bonded = [&](int32_t a, int32_t b) {
            for (const auto& [x, y] : c.bonds)
                if ((x == a && y == b) || (x == b && y == a))
                    return true;
            return false;
        };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const FenskeHallRow& row = rows[r];
            EXPECT_TRUE(placed.insert(row.Atom).second) << "atom " << row.Atom << " placed twice";
            for (int32_t ref : {row.BondRef, row.AngleRef, row.TorsionRef})
                if (ref != 0) {
                    EXPECT_TRUE(placed.count(ref)) << "row " << r + 1 << " refers to " << ref;
                }
            // References are given in order: bond, then angle, then torsion.
            EXPECT_EQ(row.BondRef != 0, r >= 1);
            EXPECT_EQ(row.AngleRef != 0, r >= 2);
            if (r >= 1) {
                EXPECT_TRUE(bonded(row.Atom, row.BondRef) || r == 2) << "row " << r + 1;
            }
        }
    }
}

// The values from Cartesian points: a right angle, a trans zigzag (never
// exactly 180 degrees), and collinear atoms staying finite.
TEST(FenskeHallRows, RowValues) {
    const std::vector<Vec3f> x = {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {3.0f, 1.5f, 0}, {3.0f, 1.5f, 0}, {4.5f, 0, 0}};
    FenskeHallRow r{1, 2, 3, 4};
    ZMatrixRow(x, r);
    EXPECT_NEAR(r.Distance, 1.5f, 1e-5f);
    EXPECT_NEAR(r.Angle, 90.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(r.Torsion), 179.919f, 2e-3f);
    // 1-2-3 collinear with 6: the limited cosines keep every value finite.
    FenskeHallRow s{6, 2, 1, 3};
    ZMatrixRow(x, s);
    EXPECT_NEAR(s.Angle, 180.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(s.Torsion));
    // No bond reference: nothing computed.
    FenskeHallRow t;
    t.Atom = 1;
    t.Distance = 7;
    ZMatrixRow(x, t);
    EXPECT_EQ(t.Distance, 7);
}

class FenskeHallFiles : public GeometryModelTest {
  protected:
    void SetUp() override {
        GeometryModelTest::SetUp();
        dir_ = fs::temp_directory_path() / ("vek_fhz_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        GeometryModelTest::TearDown();
    }
    // The rows of a written file: label -> (bond, angle, torsion labels and
    // the three values).
    struct Row {
        std::string label;
        int refs[3];
        float values[3];
    };
    static std::vector<Row> ReadRows(const fs::path& file, std::string& head, std::string& last) {
        std::ifstream in(file);
        std::getline(in, head);
        std::vector<Row> rows;
        const int count = std::stoi(head.substr(4));
        for (int i = 0; i < count; ++i) {
            std::string l;
            std::getline(in, l);
            Row r;
            r.label = std::string(Trimmed(l.substr(7, 16)));
            for (int k = 0; k < 3; ++k) {
                r.values[k] = std::stof(l.substr(33 + 10 * static_cast<std::size_t>(k), 10));
                r.refs[k] = std::stoi(l.substr(63 + 5 * static_cast<std::size_t>(k), 5));
            }
            rows.push_back(r);
        }
        std::getline(in, last);
        return rows;
    }
    fs::path dir_;
};

// Two molecules of sucrose, the second with one bond broken off into a
// water-like pair placed first: the larger fragment is written first,
// each file holds its fragment's atoms once, and every distance and
// angle of a row is the model's own (checked through the cell metric).
TEST_F(FenskeHallFiles, OneFilePerMoleculeLargestFirst) {
    std::array<float, 6> cell{};
    const std::vector<Site> one = ReadRes("sucrose.res", cell);
    std::vector<Site> sites = {{"O99", -2.5f, -2.5f, -2.5f}, {"H99", -2.5f, -2.5f, -2.41f}};
    sites.insert(sites.end(), one.begin(), one.end());
    MakeRoom(sites.size());
    Model(cell, sites);
    CrystalData.nSpecies = 3;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "H   ";
    CrystalData.speciesSymbol(3) = "O   ";
    ASSERT_EQ(BondByDistance(), 1 + 46);
    std::vector<std::string> written;
    const std::string bin = (dir_ / "struct.bin").string();
    ASSERT_EQ(ZMatrixFile(Padded(bin, 80), "SUCRSucrose and water", &written), 0);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (dir_ / "struct2.fhz").string());
    EXPECT_EQ(written[1], (dir_ / "struct1.fhz").string());
    std::map<std::string, int> index;
    for (int i = 1; i <= AtomCounts.AtomCount; ++i)
        index[std::string(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(i))))] = i;
    auto at = [](int i) {
        const auto c = static_cast<Z>(i);
        return Vec3f{Atomi.AtPosition(1, c), Atomi.AtPosition(2, c), Atomi.AtPosition(3, c)};
    };
    std::string head, last;
    const auto rows = ReadRows(written[0], head, last);
    EXPECT_EQ(head, "SUCR   45");
    EXPECT_EQ(last, "Sucrose and water");
    ASSERT_EQ(rows.size(), 45u);
    std::set<std::string> labels;
    const Mat3f& g = CrystalData.metricG;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].label);
        labels.insert(rows[r].label);
        const int a = index[rows[r].label];
        ASSERT_GE(a, 3);
        if (r == 0)
            continue;
        const int b = index[rows[static_cast<Z>(rows[r].refs[0] - 1)].label];
        EXPECT_NEAR(rows[r].values[0], MetricDistance(at(a), at(b), g), 1e-3f);
        if (rows[r].refs[1] > 0) {
            const int c = index[rows[static_cast<Z>(rows[r].refs[1] - 1)].label];
            EXPECT_NEAR(rows[r].values[1], MetricAngle(at(a), at(b), at(c), g) * 57.29578f, 2e-3f);
        }
    }
    EXPECT_EQ(labels.size(), 45u);
    const auto pair = ReadRows(written[1], head, last);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[1].refs[0], 1);
    EXPECT_NEAR(pair[1].values[0], 0.09f * cell[2], 2e-3f);
    CrystalData.Reset();
}

// No connectivity: status 1 and no file; a file that cannot be opened: the
// error code and a listing line.
TEST_F(FenskeHallFiles, RefusalsAndOpenErrors) {
    std::array<float, 6> cell{};
    MakeRoom(45);
    Model(cell, ReadRes("sucrose.res", cell));
    BondByDistance();
    const int32_t bonds = Atomi.AtBondList(1);
    Atomi.AtBondList(1) = -1;
    EXPECT_EQ(ZMatrixFile((dir_ / "none.bin").string(), "NONE"), 1);
    EXPECT_FALSE(fs::exists(dir_ / "none.fhz"));
    Atomi.AtBondList(1) = bonds;
    // One fragment: the name without a number.
    EXPECT_EQ(ZMatrixFile((dir_ / "one.bin").string(), "ONE "), 0);
    EXPECT_TRUE(fs::exists(dir_ / "one.fhz"));
    const int32_t status = ZMatrixFile((dir_ / "missing" / "x.bin").string(), "X");
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 1);
    EXPECT_NE(Listing().find(" *** error ***  open error, code ="), std::string::npos);
    EXPECT_NE(Listing().find(" file is " + (dir_ / "missing" / "x.fhz").string()), std::string::npos);
}

} // namespace
