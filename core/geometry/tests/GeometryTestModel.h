// The current model of the geometry tests: a cell and atoms read from a
// result file of the fixtures, with coordinate s.u.s, and the listing
// caught in a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/CrystalGeometry.h"
#include "core/geometry/GeometryState.h"
#include "core/util/Listing.h"

namespace vek::testing_geometry {

using Z = std::size_t;
inline const std::string kFixtures = std::string(VEK_TEST_DIR) + "/fixtures/";

struct Site {
    std::string label;
    float x, y, z;
};

// The cell and the atoms of a result file (continuation lines skipped).
inline std::vector<Site> ReadRes(const std::string& name, std::array<float, 6>& cell) {
    std::ifstream in(kFixtures + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<Site> sites;
    std::string line;
    bool atoms = false;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        if (!(s >> word) || line[0] == ' ')
            continue;
        if (word == "CELL") {
            float lambda = 0;
            s >> lambda >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5];
        } else if (word == "FVAR") {
            atoms = true;
        } else if (word == "HKLF" || word == "END") {
            break;
        } else if (atoms) {
            int sfac = 0;
            Site a{word, 0, 0, 0};
            if (s >> sfac >> a.x >> a.y >> a.z)
                sites.push_back(a);
        }
    }
    return sites;
}

class GeometryModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        GeometryState.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        GeometryState.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    void Model(const std::array<float, 6>& cell, const std::vector<Site>& sites, float su = 0) {
        Model(cell, sites, std::array<float, 3>{su, su, su});
    }
    void Model(const std::array<float, 6>& cell, const std::vector<Site>& sites, const std::array<float, 3>& su) {
        float p[13] = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]};
        SetCell(p);
        AtomCounts.AtomCount = static_cast<int32_t>(sites.size());
        AllocAtomi(1);
        AtomCounts.AtomCount = static_cast<int32_t>(sites.size());
        for (Z i = 1; i <= sites.size(); ++i) {
            const Site& a = sites[i - 1];
            Atomi.AtPosition(1, i) = a.x;
            Atomi.AtPosition(2, i) = a.y;
            Atomi.AtPosition(3, i) = a.z;
            Atomi.AtLabel.Set(i, a.label);
            for (Z k = 1; k <= 3; ++k)
                Atomi.AtXyzSu(k, i) = su[k - 1];
        }
    }
    // Species from the label's first letter (1 C, 2 H, 3 otherwise), codes
    // species x 10000 + atom number, every atom its own display parent, and
    // bonds by distance: X-H below 1.2 Å, others below 1.7 Å, no H-H. The
    // number of bonds.
    static int SpeciesOf(int i) {
        const char c = Atomi.AtLabel.Get(static_cast<Z>(i))[0];
        return c == 'C' ? 1 : c == 'H' ? 2 : 3;
    }
    int BondByDistance() {
        const int n = AtomCounts.AtomCount;
        auto at = [](int i) {
            const auto c = static_cast<Z>(i);
            return Vec3f{Atomi.AtPosition(1, c), Atomi.AtPosition(2, c), Atomi.AtPosition(3, c)};
        };
        for (int i = 1; i <= n; ++i) {
            Atomi.AtCode(static_cast<Z>(i)) = SpeciesOf(i) * 10000 + i;
            Molcom.McParent(static_cast<Z>(i)) = i;
        }
        int b = 0;
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) {
                const int hydrogens = (SpeciesOf(i) == 2) + (SpeciesOf(j) == 2);
                const float d = MetricDistance(at(i), at(j), CrystalData.metricG);
                if (hydrogens < 2 && d < (hydrogens ? 1.2f : 1.7f)) {
                    ++b;
                    Atomi.AtBondList(static_cast<Z>(3 * b - 1)) = i;
                    Atomi.AtBondList(static_cast<Z>(3 * b)) = j;
                }
            }
        Atomi.AtBondList(1) = b;
        return b;
    }
    // Room for n atoms: arrays sized from the atom count keep their size
    // through the model's own sizing.
    static void MakeRoom(std::size_t n) {
        AtomCounts.AtomCount = static_cast<int32_t>(n);
        AllocAtomi(-1);
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string text;
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, listing_)) > 0;)
            text.append(buffer, got);
        std::fseek(listing_, 0, SEEK_END);
        return text;
    }
    std::FILE* listing_ = nullptr;
};

} // namespace vek::testing_geometry
