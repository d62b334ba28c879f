// The determination normalised by the Wilson plot of the cell content:
// rankings on the synthetic structures, the pseudo-translation classes it
// leaves for the absence analysis, and the reflection data of the run
// left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SgDetTestSupport.h"
#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/PseudoTranslation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/Wilson.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

class SgDetWilson : public refltest::ListingCapture {
protected:
    void SetUp() override {
        ResetState();
        ListingCapture::SetUp();
    }
    void TearDown() override {
        ListingCapture::TearDown();
        AllocRiflessi(2);
    }
    static void ResetState() {
        refltest::ResetSgDetState();
        ReflLimits.Reset();
        AllocRiflessi(2);
    }
    // Cell and reflections of a fixture, and the cell content (atoms in the
    // unit cell) for the radiation.
    static bool Load(const std::string& name, const std::vector<std::pair<std::string, int>>& content, int radiation = 0) {
        if (!refltest::LoadSgDetFixture(refltest::Fixture(name))) return false;
        CrystalData.radiationKind = radiation;
        SgDet.RadiationKind = radiation;
        if (!InstallCellContent(content).empty()) return false;
        return !SgDetInput.refl.empty();
    }
    // The pseudo-translation fixture (intensities): P 1 with a cell of
    // monoclinic shape.
    static bool LoadPseudo(int radiation) {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/pseudo_p1.hkl");
        if (!in) return false;
        SgDetInput.Reset();
        float p[13] = {17.0f, 9.5f, 10.5f, 90.0f, 100.0f, 90.0f};
        SetCell(p);
        SgDetReflection r;
        float I = 0, sigI = 0;
        while (in >> r.h >> r.k >> r.l >> I >> sigI) {
            r.F = std::sqrt(std::max(I, 0.0f));
            r.sigF = r.F > 0 ? sigI / (2 * r.F) : std::sqrt(sigI);
            SgDetInput.refl.push_back(r);
        }
        SgDetUpdateLimits();
        CrystalData.radiationKind = radiation;
        SgDet.RadiationKind = radiation;
        return InstallCellContent({{"C", 46}}).empty() && !SgDetInput.refl.empty();
    }
};

TEST_F(SgDetWilson, TrueExtinctionSymbolRanksFirstOnWilsonNormalisedData) {
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, int>> content; // atoms in the unit cell
        const char* symbol;                                // blanks collapsed
        int group;
    };
    const Case cases[] = {
        {"sgdet_p1bar.hkl", {{"S", 2}, {"C", 16}, {"O", 6}}, "P 1", 217},
        {"sgdet_p21c.hkl", {{"S", 4}, {"C", 24}, {"O", 8}}, "P 1 21/c 1", 20},
        {"sgdet_c2c.hkl", {{"S", 8}, {"C", 32}, {"O", 16}}, "C 1 c 1", 24},
        {"sgdet_p212121.hkl", {{"S", 4}, {"C", 24}, {"O", 8}}, "P 21 21 21", 50},
        {"sgdet_pbca.hkl", {{"S", 8}, {"C", 32}, {"N", 8}}, "P b c a", 75},
        {"sgdet_pnma.hkl", {{"S", 8}, {"C", 40}, {"O", 8}}, "P n _ a", 99},
        {"sgdet_p43212.hkl", {{"S", 8}, {"C", 32}, {"O", 8}}, "P 41 21 _", 159},
        {"sgdet_p6122.hkl", {{"S", 12}, {"C", 36}, {"O", 12}}, "P 61 _ _", 197},
        {"sgdet_r3bar.hkl", {{"S", 18}, {"C", 72}, {"O", 18}}, "R (obv) _ _", 189},
        {"sgdet_fd3m.hkl", {{"S", 192}, {"C", 192}}, "F d _ _", 215},
        {"sgdet_ia3d.hkl", {{"S", 96}, {"C", 96}}, "I a _ d", 211},
        {"sgdet_r3barc_rh.hkl", {{"S", 12}, {"C", 24}, {"O", 12}}, "R _ c", 194},
        {"sgdet_fddd.hkl", {{"S", 32}, {"C", 32}, {"O", 32}}, "F d d d", 153},
        {"sgdet_p4332.hkl", {{"S", 24}, {"C", 24}, {"O", 24}}, "P 41 _ _", 202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResetState();
        ASSERT_TRUE(Load(c.file, c.content));
        const long before = std::ftell(listing_);
        SpaceGroupDetermination();
        const std::string listing = Listing().substr(static_cast<size_t>(before));
        // the Wilson plot ran under the candidate symmetry and ended in the
        // E computation with its pseudo-translation section (which data on
        // rhombohedral axes skip); it writes no result line of its own
        const bool section = listing.find("***   PSEUDO-TRANSLATION SECTION  ***") != std::string::npos;
        EXPECT_EQ(section, std::string(c.file) != "sgdet_r3barc_rh.hkl");
        EXPECT_EQ(listing.find(" Overall temperature factor B ="), std::string::npos);
        const auto ranked = RankedExtinctionGroups(0);
        ASSERT_FALSE(ranked.empty());
        EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), c.symbol);
        EXPECT_EQ(ranked[0].group, c.group);
        for (const auto& r : ranked) {
            if (refltest::Collapsed(r.symbol) == c.symbol) continue;
            EXPECT_GT(ranked[0].fom, r.fom) << refltest::Collapsed(r.symbol);
            break;
        }
    }
}

TEST_F(SgDetWilson, NormalisedIntensitiesAverageOneAndTheRunsDataStay) {
    ASSERT_TRUE(Load("sgdet_p212121.hkl", {{"S", 4}, {"C", 24}, {"O", 8}}));
    // the run's own working set and counts before the determination
    ReflectionCounts.nrefl = 3;
    ReflectionCounts.NStored = 3;
    ReflectionCounts.WilsonB = 7.5f;
    ReflectionCounts.WilsonK = 2.5f;
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessi(1);
    for (size_t i = 1; i <= 3; ++i) {
        Riflessi.hkl(1, i) = static_cast<int>(i);
        Riflessi.fObs(i) = 10.0f * static_cast<float>(i);
        Riflessi.eObs(i) = 0.5f;
    }
    ReflLimits.MaxS2 = 0.123f;
    PseudoTranslationInfo.found = 1;
    PseudoTranslationInfo.bestFraction = 0.3f;

    SgDet.msys = 4;
    SetLaueCandidates(1, 1);
    ASSERT_TRUE(SgDetUseLaueCandidate(1));
    ASSERT_TRUE(NormaliseByWilsonPlot());
    // <E^2> over the multiplicity-weighted reflections is one (the Wilson
    // plot's last scaling), and every E is finite and not negative
    double se2 = 0, sm = 0;
    for (const auto& r : SgDetInput.refl) {
        ASSERT_TRUE(std::isfinite(r.E));
        ASSERT_GE(r.E, 0.0f);
        se2 += static_cast<double>(r.multiplicity) * r.E * r.E;
        sm += r.multiplicity;
    }
    EXPECT_NEAR(se2 / sm, 1.0, 0.02);
    // axial reflections of mmm have multiplicity 2 in the hemisphere-free count
    // and the general ones 4: the plot's epsilon and multiplicity came back
    for (const auto& r : SgDetInput.refl) {
        if (r.h != 0 && r.k != 0 && r.l != 0) {
            EXPECT_EQ(r.multiplicity, 4);
            break;
        }
    }

    EXPECT_EQ(ReflectionCounts.nrefl, 3);
    EXPECT_EQ(ReflectionCounts.NStored, 3);
    EXPECT_EQ(ReflectionCounts.WilsonB, 7.5f);
    EXPECT_EQ(ReflectionCounts.WilsonK, 2.5f);
    EXPECT_EQ(ReflectionStoreSize.nreflDim, 3);
    EXPECT_EQ(Riflessi.Capacity(), 3);
    EXPECT_EQ(Riflessi.fObs(2), 20.0f);
    EXPECT_EQ(Riflessi.eObs(3), 0.5f);
    EXPECT_EQ(ReflLimits.MaxS2, 0.123f);
    EXPECT_EQ(PseudoTranslationInfo.found, 1);
    EXPECT_EQ(PseudoTranslationInfo.bestFraction, 0.3f);
}

TEST_F(SgDetWilson, TooFewReflectionsForAFitStillGiveFiniteE) {
    float p[13] = {10, 11, 12, 90, 90, 90};
    SetCell(p);
    CrystalData.radiationKind = 0;
    ASSERT_EQ(InstallCellContent({{"C", 8}}), "");
    struct Case {
        const char* name;
        std::vector<SgDetReflection> refl;
    };
    const Case cases[] = {
        {"one reflection", {{1, 0, 0, 50.0f, 1.0f}}},
        {"two at one resolution", {{1, 2, 3, 40.0f, 1.0f}, {-1, 2, 3, 20.0f, 1.0f}}},
        {"a zero amplitude", {{1, 0, 0, 0.0f, 1.0f}, {0, 3, 0, 30.0f, 1.0f}, {2, 2, 2, 10.0f, 1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SgDetInput.Reset();
        SgDetInput.refl = c.refl;
        SgDetUpdateLimits();
        ASSERT_EQ(refltest::UseSpaceGroup("p -1"), 0);
        NormaliseByWilsonPlot();
        double se2 = 0;
        for (const auto& r : SgDetInput.refl) {
            ASSERT_TRUE(std::isfinite(r.E));
            ASSERT_GE(r.E, 0.0f);
            se2 += static_cast<double>(r.E) * r.E;
        }
        EXPECT_GT(se2, 0.0);
    }
}

TEST_F(SgDetWilson, WithoutCellContentTheShellsNormalise) {
    ASSERT_TRUE(Load("sgdet_p21c.hkl", {}));
    EXPECT_FALSE(SgDetWilsonPlotPossible());
    SpaceGroupDetermination();
    EXPECT_EQ(Listing().find("PSEUDO-TRANSLATION SECTION"), std::string::npos);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), "P 1 21/c 1");
}

TEST_F(SgDetWilson, ExactPseudoTranslationFillsThePseudoClasses) {
    // 40 of 46 carbon atoms repeat by a/2: reflections with h even are strong
    ASSERT_TRUE(LoadPseudo(0));
    SpaceGroupDetermination();
    const std::string listing = Listing();
    const auto& pc = PseudoClasses;
    ASSERT_GE(pc.count, 1) << listing;
    EXPECT_EQ(pc.type[0], 2); // h = 2n
    EXPECT_NEAR(pc.fraction[0], 40.0f / 46.0f, 0.08f);
    EXPECT_GT(pc.meanE2[0], 1.2f);
    // the figure of merit compares the mean inside the class with the mean
    // outside it: far above 1 for an exact pseudo-translation
    EXPECT_GT(pc.fom[0], 4.0f);
    for (int i = 0; i < pc.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(pc.type[static_cast<size_t>(i)], 2);
        EXPECT_LE(pc.type[static_cast<size_t>(i)], 73);
        EXPECT_GT(pc.fraction[static_cast<size_t>(i)], 0.12f);
        EXPECT_LE(pc.fraction[static_cast<size_t>(i)], 1.0f);
    }
    // every class is a row of the section's table, best figure of merit first
    for (int i = 0; i < pc.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(listing.find(PseudoClassLabel(pc.type[static_cast<size_t>(i)])), std::string::npos);
        if (i > 0) {
            EXPECT_GE(pc.fom[static_cast<size_t>(i - 1)], pc.fom[static_cast<size_t>(i)]);
        }
    }
    // X-ray data: no corrected pass whatever the classes
    EXPECT_EQ(SgDet.iappl, 0);
}

TEST_F(SgDetWilson, ElectronDataWithPseudoTranslationGetTheCorrectedPass) {
    ASSERT_TRUE(LoadPseudo(2));
    SpaceGroupDetermination();
    const std::string listing = Listing();
    ASSERT_GE(PseudoClasses.count, 1) << listing;
    EXPECT_EQ(SgDet.iappl, 1) << listing;
    // the class h = 2n imitates h = 2n in h 0 0 and h 0 l: those factors fall
    const float xi = PseudoClasses.fraction[0];
    const float w = (1 - xi) * (1 - xi);
    EXPECT_LT(ClassStats.PseudoFactor(3)(1), 0.1f);
    EXPECT_NEAR(ClassStats.PseudoFactor(3)(1), w, 1e-4f);
    for (int k = 1; k <= 13; ++k)
        for (int j = 1; j <= 8; ++j) {
            EXPECT_GE(ClassStats.PseudoFactor(k)(j), 0.0f);
            EXPECT_LE(ClassStats.PseudoFactor(k)(j), 1.0f);
        }
    // the weak reflections with h odd look like an a glide in the plain
    // pass; the corrected pass trusts that condition less and ranks the
    // symbol without glide first
    const auto plain = RankedExtinctionGroups(0), corrected = RankedExtinctionGroups(1);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(corrected.empty());
    EXPECT_EQ(refltest::Collapsed(plain[0].symbol), "P 1 a 1");
    EXPECT_EQ(refltest::Collapsed(corrected[0].symbol), "P 1 _ 1");
    for (const auto& r : corrected) {
        if (refltest::Collapsed(r.symbol) != "P 1 a 1") continue;
        EXPECT_LT(r.fom, plain[0].fom);
        EXPECT_LT(r.fom, corrected[0].fom);
    }
}

} // namespace
