#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/BravaisLattice.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {
namespace {

class Bravais : public ::testing::Test {
protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        savedLattice_ = latticeType;
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        latticeType = savedLattice_;
        CrystalData.Reset();
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::FILE* listing_ = nullptr;
    int32_t savedLattice_ = 1;
};

// Niggli cells of centred and primitive inputs against the reference
// reduction.
TEST_F(Bravais, NiggliCellsOfTheReferenceTable) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/niggli_cells.txt");
    ASSERT_TRUE(in.good());
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        char lattice = 0;
        std::array<float, 6> cell{}, niggli{};
        std::string bravais;
        s >> lattice;
        for (float& v : cell) s >> v;
        for (float& v : niggli) s >> v;
        s >> bravais;
        SCOPED_TRACE(line);
        const std::string letters = " PABCIFR";
        latticeType = static_cast<int32_t>(letters.find(lattice));
        for (int k = 0; k < 6; ++k) {
            CrystalData.cell(static_cast<std::size_t>(k + 1)) = cell[static_cast<std::size_t>(k)];
            CrystalData.cellEsd(static_cast<std::size_t>(k + 1)) = 0.0f;
        }
        std::rewind(listing_);
        ASSERT_TRUE(BravaisLattice());
        const auto& B = BravaisState;
        // The lattice symmetry found: the conventional cell's Bravais type.
        static const char* const kTypes[] = {"", "cF", "hR", "cP", "cI", "tI", "oI", "mC", "tP", "hP", "oC", "oF", "aP", "oP", "mP"};
        EXPECT_EQ(B.latticeId == 0 ? std::string("aP") : std::string(kTypes[B.latticeId]), bravais);
        if (bravais == "aP") {
            EXPECT_NE(Listing().find(" No possible Higher Symmetry Cells "), std::string::npos);
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(B.reducedCell[static_cast<std::size_t>(k)], niggli[static_cast<std::size_t>(k)], 0.01f) << k;
        for (int k = 3; k < 6; ++k) EXPECT_NEAR(B.reducedCell[static_cast<std::size_t>(k)], niggli[static_cast<std::size_t>(k)], 0.05f) << k;
        // P takes the input metric to the current (reduced or conventional) one.
        const Mat3f G = B.P * (B.G0 * B.P.Transposed());
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(G(i, j), B.G(i, j), 0.05f) << i << j;
        ++cases;
    }
    EXPECT_EQ(cases, 15);
}

TEST_F(Bravais, UncertaintiesAndDegenerateCells) {
    latticeType = 1;
    const float cell[6] = {5, 6, 7, 90, 90, 90};
    for (int k = 0; k < 6; ++k) CrystalData.cell(static_cast<std::size_t>(k + 1)) = cell[k];
    ASSERT_TRUE(BravaisLattice());
    EXPECT_EQ(BravaisState.sigmasGiven, 0);
    EXPECT_EQ(BravaisState.G(1, 2), 0.0f);
    EXPECT_EQ(BravaisState.G(2, 3), 0.0f);
    EXPECT_EQ(BravaisState.P, Mat3f::Identity());
    // A cell without volume is refused with a message, no numbers made up.
    CrystalData.cell(3) = 0.0f;
    EXPECT_FALSE(BravaisLattice());
    EXPECT_NE(Listing().find("The cell has no volume"), std::string::npos);
    CrystalData.cell(3) = 7.0f;
    // Angles no cell can have.
    CrystalData.cell(4) = 30.0f;
    CrystalData.cell(5) = 30.0f;
    CrystalData.cell(6) = 100.0f;
    EXPECT_FALSE(BravaisLattice());
}

} // namespace
} // namespace vek
