// Electron data: Laue systems tested on amplitudes, candidate rows ranked
// together, the pseudo-translation corrected pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "SgDetTestSupport.h"
#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

class SgDetElectron : public refltest::SgDetFixture {
protected:
    static bool Load(const std::string& name) { return refltest::LoadSgDetFixture(refltest::Fixture(name)); }
};

TEST_F(SgDetElectron, PseudoClassFactors) {
    auto& pf = ClassStats.PseudoFactor;
    for (int k = 1; k <= 13; ++k) pf(k).fill(1);
    ApplyPseudoClass(2, 0.5f);
    EXPECT_EQ(SgDet.iappl, 1);
    int lowered = 0;
    for (int k = 1; k <= 13; ++k)
        for (int j = 1; j <= 8; ++j) lowered += pf(k)(j) < 1 ? 1 : 0;
    EXPECT_EQ(lowered, 6);
    EXPECT_EQ(pf(3)(1), 0.5f);
    ApplyPseudoClass(3, 0.25f); // shares h h 0 and h h h with type 2
    EXPECT_EQ(pf(8)(1), 0.125f);
    EXPECT_EQ(pf(11)(1), 0.125f);
    for (int type : {1, 74, 99}) {
        SCOPED_TRACE(type);
        ApplyPseudoClass(type, 0.1f);
        EXPECT_EQ(SgDet.iappl, 0);
    }
    EXPECT_EQ(pf(8)(1), 0.125f);
}

TEST_F(SgDetElectron, OrthorhombicDataRankTheTrueSymbolAcrossSystems) {
    ASSERT_TRUE(Load("sgdet_p212121.hkl"));
    SgDet.RadiationKind = 2;
    SpaceGroupDetermination();
    EXPECT_FALSE(SgDet.NoStatistics) << Listing();
    const std::string listing = Listing();
    EXPECT_NE(listing.find("*** Laue Class Determination ***"), std::string::npos);
    // five Laue systems of an orthorhombic cell are listed
    EXPECT_NE(listing.find("m m m"), std::string::npos);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), "P 21 21 21") << listing;
    EXPECT_EQ(ranked[0].group, 50);
}

TEST_F(SgDetElectron, PseudoTranslationClassesGiveACorrectedPass) {
    ASSERT_TRUE(Load("sgdet_p21c.hkl"));
    SgDet.RadiationKind = 2;
    // three accepted classes: only the two best change the factors
    PseudoClasses.count = 3;
    PseudoClasses.type[0] = 35, PseudoClasses.fom[0] = 0.5f, PseudoClasses.meanE2[0] = 1.5f, PseudoClasses.fraction[0] = 0.5f;
    PseudoClasses.type[1] = 38, PseudoClasses.fom[1] = 0.9f, PseudoClasses.meanE2[1] = 1.5f, PseudoClasses.fraction[1] = 0.9f;
    PseudoClasses.type[2] = 37, PseudoClasses.fom[2] = 0.7f, PseudoClasses.meanE2[2] = 1.5f, PseudoClasses.fraction[2] = 0.7f;
    SpaceGroupDetermination();
    EXPECT_EQ(SgDet.iappl, 1);
    const auto& pf = ClassStats.PseudoFactor;
    EXPECT_NEAR(pf(3)(1), 0.01f, 1e-6f);   // type 38, w = 0.1^2
    EXPECT_NEAR(pf(1)(1), 0.09f, 1e-6f);   // type 37, w = 0.3^2
    EXPECT_EQ(pf(2)(1), 1.0f);             // type 35 not used
    const auto pass1 = RankedExtinctionGroups(1);
    ASSERT_FALSE(pass1.empty());
    EXPECT_FALSE(refltest::Collapsed(pass1[0].symbol).empty());
}

TEST_F(SgDetElectron, TriclinicCellWithElectronDataExaminesNothing) {
    ASSERT_TRUE(Load("sgdet_p1bar.hkl"));
    SgDet.RadiationKind = 2;
    SpaceGroupDetermination();
    EXPECT_TRUE(SgDet.NoStatistics);
    EXPECT_NE(Listing().find("no space-group determination was possible"), std::string::npos);
}

} // namespace

namespace {

TEST_F(SgDetElectron, CubicCellTestsNineLaueSystems) {
    ASSERT_TRUE(Load("sgdet_fd3m.hkl"));
    SgDet.RadiationKind = 2;
    SpaceGroupDetermination();
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" 4/m     (along a)"), std::string::npos);
    EXPECT_NE(listing.find(" 4/m m m (along b)"), std::string::npos);
    EXPECT_NE(listing.find(" 4/m     (along c)"), std::string::npos);
    EXPECT_LE(SgDet.numsysEle, 9);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), "F d _ _") << listing;
}

TEST_F(SgDetElectron, TheUsersChoiceOfLaueClassStands) {
    ASSERT_TRUE(Load("sgdet_p212121.hkl"));
    SgDet.RadiationKind = 2;
    int offered = 0;
    SetLaueChooser([&](int numsys, const int* codes, int& system, int& candidate) {
        offered = numsys;
        EXPECT_EQ(codes[numsys - 1], 4);
        system = 2; // monoclinic, unique axis a
        candidate = 1;
    });
    SpaceGroupDetermination();
    EXPECT_EQ(offered, 5);
    EXPECT_EQ(SgDet.numsysEle, 1);
    EXPECT_EQ(static_cast<int>(SgDet.ProbSys(1)(6)), 1);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(ranked[0].laue, 13); // 2/m 1 1
}

} // namespace

namespace {

TEST_F(SgDetElectron, TetragonalRowsListTheRankedGroupsWithTheirLaueClasses) {
    ASSERT_TRUE(Load("sgdet_p43212.hkl"));
    SgDet.RadiationKind = 2;
    SpaceGroupDetermination();
    const std::string listing = Listing();
    EXPECT_NE(listing.find("p4211,p4111,p4z "), std::string::npos);
    // the last row examined is tetragonal: the list is printed, first unranked and then ranked
    const size_t first = listing.find("    1    ");
    ASSERT_NE(first, std::string::npos) << listing;
    EXPECT_NE(listing.find("    1    ", first + 1), std::string::npos);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), "P 41 21 _");
}

} // namespace
