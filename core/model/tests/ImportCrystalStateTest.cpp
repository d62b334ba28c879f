// The run's cell and space group as the structure import sets them.
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/ImportCrystalState.h"
#include "core/reflections/DataSettings.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class ImportCrystalState : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        ResetSymmetryState();
        CrystalData = CrystalDataBlock{};
        DataSettings.CellGiven = 0;
        DataSettings.SpaceGroupGiven = 0;
    }
};

TEST_F(ImportCrystalState, CellTests) {
    EXPECT_FALSE(CellIsValid());
    SetDefaultCell();
    EXPECT_TRUE(CellIsValid());
    EXPECT_FALSE(CellIsKnown());
    EXPECT_FLOAT_EQ(CrystalData.metricG(1, 1), 100.0f);
    MarkCellGiven();
    EXPECT_TRUE(CellIsKnown());
    SetCellFromArray({5, 6, 7, 90, 0, 90});
    EXPECT_FALSE(CellIsValid());
    EXPECT_FALSE(CellIsKnown());
}

TEST_F(ImportCrystalState, SymbolTests) {
    EXPECT_FALSE(SpaceGroupIsSet());
    SymmetryData.SetSymbol("p 21/c");
    EXPECT_EQ(SpaceGroupSymbol(), "P 21/c          ");
    EXPECT_TRUE(SpaceGroupIsSet());
    EXPECT_FALSE(SpaceGroupIsKnown());
    MarkSpaceGroupGiven();
    EXPECT_TRUE(SpaceGroupIsKnown());
}

TEST_F(ImportCrystalState, RecordsInstallTheirOperators) {
    SetCellFromArray({7.773f, 8.722f, 10.86f, 90, 103, 90});
    const struct {
        const char* symbol;
        int ops, centro, positions, lattice, system;
    } cases[] = {{"P 1 21/c 1", 2, 1, 4, 1, 2},
                 {"P 21 21 21", 4, 0, 4, 1, 3},
                 {"C 1 2/c 1", 2, 1, 8, 4, 2},
                 {"P 63/m", 6, 1, 12, 1, 5},
                 {"I -4 3 d", 24, 0, 48, 5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const SpaceGroupRecord g = NewSpaceGroup(c.symbol);
        ASSERT_NE(g.number, 0);
        SetSpaceGroupFromRecord(g);
        EXPECT_EQ(SymmetryData.opCount, c.ops);
        EXPECT_EQ(SymmetryData.centro, c.centro);
        EXPECT_EQ(SymmetryData.generalPositionCount, c.positions);
        EXPECT_EQ(latticeType, c.lattice);
        EXPECT_EQ(SymmetryData.crystalSystem, c.system);
        EXPECT_EQ(SpaceGroupSymbol().substr(0, 1), std::string(1, c.symbol[0]));
        // Every installed operator is one of the record's.
        for (int i = 1; i <= c.positions; ++i)
            for (int a = 1; a <= 3; ++a) EXPECT_FLOAT_EQ(SymmetryData.trans(i)(a), g.ops(i).t(a));
    }
    // Origin translations are classified afresh for every record: P 1 has
    // every axis polar (marker 128), P -1 none (largest component 0.5).
    SetSpaceGroupFromRecord(NewSpaceGroup("P 1"));
    EXPECT_FLOAT_EQ(SymmetryData.originTranslations.axisCode(1), 128.0f);
    SetSpaceGroupFromRecord(NewSpaceGroup("P -1"));
    EXPECT_FLOAT_EQ(SymmetryData.originTranslations.axisCode(1), 2.0f);
    // A blank Hermann-Mauguin symbol: the first alternative symbol.
    SpaceGroupRecord g = NewSpaceGroup("P -1");
    g.hm = SpaceGroupRecord::Padded40("");
    g.altHm[0] = SpaceGroupRecord::Padded40("P -1 alt");
    SetSpaceGroupFromRecord(g);
    EXPECT_EQ(std::string(SymmetryData.SymbolTrimmed()), "p -1 alt");
    EXPECT_EQ(CurrentSpaceGroupRecord().number, 2);
}

} // namespace
} // namespace vek
