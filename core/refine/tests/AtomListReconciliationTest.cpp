// Matching the peaks of a new list against the kept model.
#include "core/refine/AtomListReconciliation.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace vek {
namespace {

using Z = std::size_t;

// P-1 in a cubic 10 A cell; the kept model holds C1, O1 and O2.
class Reconcile : public ::testing::Test {
protected:
    void SetUp() override {
        SymmetryData.Reset();
        SymmetryData.opCount = 1;
        SymmetryData.generalPositionCount = 2;
        SymmetryData.centro = 1;
        SymmetryData.rot(1) = Mat3i{};
        SymmetryData.rot(2) = Mat3i{};
        for (int i = 1; i <= 3; ++i) {
            SymmetryData.rot(1)(i, i) = 1;
            SymmetryData.rot(2)(i, i) = -1;
        }
        for (int k = 1; k <= 3; ++k) SymmetryData.metric(k) = 100.0f;
        CrystalData.nSpecies = 2;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesSymbol(2) = "O   ";
        AtomCounts.AtomCount = 5;
        AllocAtomi(-1);
        const struct {
            const char* label;
            int32_t code;
            float x, y, z, fifth, b;
        } kept[] = {{"C1", 10001, 0.1f, 0.1f, 0.1f, 7, 2.5f}, {"O1", 20001, 0.3f, 0.3f, 0.3f, 8, 4.0f},
                    {"O2", 20002, 0.6f, 0.6f, 0.6f, 9, 3.0f}};
        AtomCounts.KeptAtomCount = 3;
        for (Z i = 1; i <= 3; ++i) {
            const auto& k = kept[i - 1];
            Atomi.AtKeptLabel.Set(i, k.label);
            Atomi.AtKeptColumn34(i) = Word4::FromInt(k.code);
            Atomi.AtKeptColumn36(i) = Word4::FromReal(k.b);
            const float row[5] = {k.x, k.y, k.z, 0, k.fifth};
            for (Z r = 1; r <= 5; ++r) Atomi.AtKeptPosition(r, i) = row[r - 1];
        }
        // n1 0.59 A from the inverted image of C1; n2 0.601 A from O1; n3 on
        // O1 without species; n4 a carbon 0.1 A from O2; n5 0.3 A from O2.
        const struct {
            const char* label;
            int32_t code;
            float x;
            float y, z;
        } peaks[] = {{"Q1", 10005, -0.041f, -0.1f, -0.1f}, {"Q2", 10006, 0.3601f, 0.3f, 0.3f}, {"Q3", 0, 0.3f, 0.3f, 0.3f},
                     {"Q4", 10007, 0.61f, 0.6f, 0.6f}, {"Q5", 10008, 0.63f, 0.6f, 0.6f}};
        for (Z i = 1; i <= 5; ++i) {
            const auto& p = peaks[i - 1];
            Atomi.AtLabel.Set(i, p.label);
            Atomi.AtCode(i) = p.code;
            Atomi.AtBiso(i) = 1.0f;
            const float row[5] = {p.x, p.y, p.z, 50, 1};
            for (Z r = 1; r <= 5; ++r) Atomi.AtPosition(r, i) = row[r - 1];
        }
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        SymmetryData.Reset();
        CrystalData.nSpecies = 0;
        DataStatusFlags.Reset();
    }
};

TEST_F(Reconcile, FoundAtomsKeepTheirPlaceNumberAndB) {
    const std::string path = ::testing::TempDir() + "reconcile_listing.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    ReconcileAtomLists(1, 5.0f, 3);
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    const std::string out((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    for (const char* line : {" vecchia lista \n", "      1  C1        1     0.0     0.100     0.100     0.100\n", " nuova lista \n",
                             "        3    50.0     0.300     0.300     0.300\n",
                             " Era    3  O2      20002  e sara   4  Q4          1\n",
                             "  C    1    -0.041    -0.100    -0.100     2.500          C    1     0.100     0.100     0.100"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    // n1: C1 found again through the centre: its place, code, B and fifth value.
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.1f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(2, 1), 0.1f);
    EXPECT_EQ(Atomi.AtCode(1), 10001);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(1), 2.5f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(5, 1), 7.0f);
    // n2 and n3 stay peaks and lose their species; n3 never matches.
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.3601f);
    EXPECT_EQ(Atomi.AtCode(2), 0);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 5.0f);
    EXPECT_EQ(Atomi.AtCode(3), 0);
    // n4 is O2 found as a carbon: O2's place and code, the new atoms' B; the
    // farther n5 stays unmatched.
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 4), 0.6f);
    EXPECT_EQ(Atomi.AtCode(4), 20002);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(4), 5.0f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 5), 0.63f);
    EXPECT_EQ(Atomi.AtCode(5), 0);
}

// Other modes leave the species codes alone; a substructure keeps the new
// fifth values; without the centre C1 is not found through its image.
TEST_F(Reconcile, CodesKeptInOtherModesAndNoInversionWithoutCentre) {
    SetStatusFlag(FlagSubstructure);
    ReconcileAtomLists(0, 5.0f, 0);
    EXPECT_EQ(Atomi.AtCode(1), 10005);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.1f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(5, 1), 1.0f);
    EXPECT_EQ(Atomi.AtCode(2), 10006);
    TearDown();
    SetUp();
    SymmetryData.centro = 0;
    SymmetryData.generalPositionCount = 1;
    ReconcileAtomLists(1, 5.0f, 0);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), -0.041f);
    EXPECT_EQ(Atomi.AtCode(1), 0);
}

} // namespace
} // namespace vek
