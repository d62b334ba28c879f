// Close-atom rejection and the carry-over of kept atoms.
#include "core/refine/CloseAtoms.h"

#include <gtest/gtest.h>

#include "TrialLsqFixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

using Z = std::size_t;

struct Atom {
    int code;
    float x, y, z, occupancy, b;
};

class CloseAtoms : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetLsqCoreBlocks();
        ImportState.AtomsPerAsu = 10;
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        CrystalData.nSpecies = 2;
        CrystalData.speciesCovRadius(1) = 0.77f;
        CrystalData.speciesCovRadius(2) = 0.77f;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesSymbol(2) = "O   ";
    }
    void TearDown() override {
        AllocAtomi(2);
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }
    static void Group(const char* symbol) {
        SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
        float p[13] = {10, 10, 10, 90, 90, 90};
        SetCell(p);
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
    }
    static void Current(const std::vector<Atom>& atoms) {
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const Atom& a = atoms[i];
            Atomi.AtCode(i + 1) = a.code;
            Atomi.AtPosition(1, i + 1) = a.x, Atomi.AtPosition(2, i + 1) = a.y,
                                    Atomi.AtPosition(3, i + 1) = a.z;
            Atomi.AtPosition(4, i + 1) = 10.0f;
            Atomi.AtPosition(5, i + 1) = a.occupancy;
            Atomi.AtBiso(i + 1) = a.b;
        }
    }
    static void Kept(const std::vector<Atom>& atoms) {
        KeptModel.Kept.Count = static_cast<int32_t>(atoms.size());
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const Atom& a = atoms[i];
            Atomi.AtKeptColumn34(i + 1) = Word4::FromInt(a.code);
            Atomi.AtKeptColumn36(i + 1) = Word4::FromReal(a.b);
            Atomi.AtKeptPosition(1, i + 1) = a.x, Atomi.AtKeptPosition(2, i + 1) = a.y,
                                        Atomi.AtKeptPosition(3, i + 1) = a.z;
            Atomi.AtKeptPosition(5, i + 1) = a.occupancy;
        }
    }
    std::FILE* quiet_ = nullptr;
};

TEST_F(CloseAtoms, LaterNeighbourCloserThanTheRadiiAllowIsRejected) {
    struct Case {
        const char* group;
        float dx;      // second atom's x offset (fractions of 10 Å)
        bool inverted; // second atom near the inversion image of the first
        bool rejected;
    };
    for (const Case c : {Case{"p 1", 0.09f, false, true}, Case{"p 1", 0.11f, false, false},
                         Case{"p -1", 0.09f, true, true}, Case{"p 1", 0.09f, true, false}}) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.dx) +
                     (c.inverted ? " inverted" : ""));
        Group(c.group);
        const float x2 = c.inverted ? -0.2f - c.dx : 0.2f + c.dx;
        Current({{10001, 0.2f, 0.3f, 0.4f, 1, 3},
                 {10002, x2, c.inverted ? -0.3f : 0.3f, c.inverted ? -0.4f : 0.4f, 1, 3},
                 {20003, 0.5f, 0.0f, 0.0f, 1, 3}});
        RejectCloseAtoms();
        EXPECT_EQ(Atomi.AtCode(1), 10001);
        EXPECT_EQ(Atomi.AtCode(2), c.rejected ? 0 : 10002);
        EXPECT_EQ(Atomi.AtCode(3), 20003);
    }
}

TEST_F(CloseAtoms, KeptAtomsCarryTheirRefinedValuesToPeaksFoundAgain) {
    Group("p 1");
    LsqCycleState.ModelMeanB = 4.0f;
    Kept({{10001, 0.2f, 0.2f, 0.2f, 0.9f, 2.5f},   // 0.5 Å from peak 1, 0.6 from peak 2
          {10002, 0.21f, 0.2f, 0.2f, 0.8f, 2.6f},  // nearer peak 1, which is taken: peak 2
          {20003, 0.5f, 0.5f, 0.5f, 0.7f, 2.7f},   // other species than peak 3
          {10004, 0.8f, 0.8f, 0.8f, 0.6f, 2.8f},   // 0.59 Å from peak 4
          {10005, 0.4f, 0.4f, 0.4f, 0.5f, 2.9f}}); // 0.61 Å from peak 5
    const std::vector<Atom> peaks = {
        {10001, 0.25f, 0.2f, 0.2f, 1, 9},  {10002, 0.26f, 0.2f, 0.2f, 1, 9},
        {10003, 0.52f, 0.5f, 0.5f, 1, 9},  {10004, 0.859f, 0.8f, 0.8f, 1, 9},
        {10005, 0.461f, 0.4f, 0.4f, 1, 9}, {0, 0.2f, 0.2f, 0.2f, 1, 9}};
    for (int substructure : {0, 1}) {
        SCOPED_TRACE(substructure);
        LsqCycleState.SubstructurePhasing = substructure;
        Current(peaks);
        MatchKeptAtoms(0);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.2f);
        EXPECT_EQ(Atomi.AtBiso(1), 2.5f);
        EXPECT_EQ(Atomi.AtPosition(5, 1), substructure ? 1.0f : 0.9f);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.21f);
        EXPECT_EQ(Atomi.AtBiso(2), 2.6f);
        // Another species: the kept position, the mean B.
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 3), 0.5f);
        EXPECT_EQ(Atomi.AtBiso(3), 4.0f);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 4), 0.8f);
        EXPECT_EQ(Atomi.AtBiso(4), 2.8f);
        // Too far: its own position, the mean B.
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 5), 0.461f);
        EXPECT_EQ(Atomi.AtBiso(5), 4.0f);
        EXPECT_EQ(Atomi.AtPosition(5, 5), 1.0f);
        // A peak without code is never matched.
        EXPECT_EQ(Atomi.AtBiso(6), 4.0f);
    }
    {
        SCOPED_TRACE("empty kept list");
        KeptModel.Kept.Count = 0;
        Current(peaks);
        MatchKeptAtoms(0);
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(Atomi.AtBiso(static_cast<Z>(i)), 4.0f);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.25f);
    }
}

} // namespace
