// The set-up quantities of the solve: the permitted origins with the
// centring translations, the solvent content by size class, the negative
// scatterers of neutron data and the strong-reflection sort of a
// derivative.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/SolveSetup.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace vek {
namespace {

using Origins = std::vector<std::array<float, 3>>;

class SolveSetupTest : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ResetSymmetryState();
        SolveSetup.Reset();
        SolvePlan.Reset();
        EdmControl.Reset();
        ReflectionCounts.Reset();
        CrystalData.nSpecies = 0;
    }
    void TearDown() override {
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
        PhasingListingTest::TearDown();
    }
    static void SetOrigins(const Origins& t) {
        auto& O = SymmetryData.originTranslations;
        O.count = static_cast<int32_t>(t.size());
        for (std::size_t k = 1; k <= t.size(); ++k) {
            O.x(k) = t[k - 1][0];
            O.y(k) = t[k - 1][1];
            O.z(k) = t[k - 1][2];
        }
    }
    static Origins GetOrigins() {
        const auto& O = SymmetryData.originTranslations;
        Origins t;
        for (int32_t k = 1; k <= O.count; ++k) {
            const auto uk = static_cast<std::size_t>(k);
            t.push_back({O.x(uk), O.y(uk), O.z(uk)});
        }
        return t;
    }
    static void Species(std::initializer_list<std::array<float, 3>> s) {  // Z, in cell, value
        auto& X = CrystalData;
        X.nSpecies = 0;
        for (const auto& e : s) {
            const auto t = static_cast<std::size_t>(++X.nSpecies);
            X.speciesZ(t) = static_cast<int32_t>(e[0]);
            X.speciesInCell(t) = static_cast<int32_t>(e[1]);
            X.speciesValue(t) = e[2];
        }
    }
};

TEST_F(SolveSetupTest, CentringTranslationsJoinThePermittedOrigins) {
    struct Case {
        const char* name;
        int32_t lattice;
        Origins before, after;
    } cases[] = {
        {"primitive", 1, {{0, 0, 0}, {0.5f, 0, 0}}, {{0, 0, 0}, {0.5f, 0, 0}}},
        {"C adds (1/2,1/2,0)", 4, {{0, 0, 0}, {0, 0, 0.5f}}, {{0, 0, 0}, {0, 0, 0.5f}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}}},
        // (1/2,1/2,0) + C = (1,1,0): not wrapped, and equal to the origin.
        {"C duplicates", 4, {{0, 0, 0}, {0.5f, 0.5f, 0}}, {{0, 0, 0}, {0.5f, 0.5f, 0}}},
        {"I keeps free components", 5, {{128, 0, 128}}, {{128, 0, 128}, {128, 0.5f, 128}}},
        {"F three vectors", 6, {{0, 0, 0}}, {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}},
        {"R thirds", 7, {{0, 0, 0}}, {{0, 0, 0}, {0.6666f, 0.3333f, 0.3333f}, {0.3333f, 0.6666f, 0.6666f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        latticeType = c.lattice;
        SetOrigins(c.before);
        ExpandOriginTable();
        const Origins got = GetOrigins();
        ASSERT_EQ(got.size(), c.after.size());
        for (std::size_t k = 0; k < got.size(); ++k)
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[k][a], c.after[k][a], 1e-6f) << k << " " << a;
    }
}

TEST_F(SolveSetupTest, OriginTableKeepsItsFirst32WithAWarning) {
    Origins t;
    for (int k = 0; k < 16; ++k) t.push_back({0.03f * static_cast<float>(k), 0, 0});
    latticeType = 6;
    SetOrigins(t);
    ExpandOriginTable();
    const Origins got = GetOrigins();
    ASSERT_EQ(got.size(), 32u);
    EXPECT_NEAR(got[31][0], 0.45f, 1e-6f);
    EXPECT_NEAR(got[31][1], 0.5f, 1e-6f);
    EXPECT_NE(Listing().find("Warning: more than 32 permitted origins"), std::string::npos);
}

TEST_F(SolveSetupTest, SolventContentBySizeClass) {
    CrystalData.volume = 5000.0f;
    SolveSetup.MatthewsConstant = 1.23f;
    Species({{6, 100, 6}, {1, 120, 1}});
    int32_t status = 0;
    SolvePlan.SizeClass = 3;
    SetSolventContent(status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(EdmControl.ProteinFraction, 1.0f);
    EXPECT_FLOAT_EQ(EdmControl.SolventContent, 0.0f);
    EXPECT_EQ(SolveSetup.SolventSwitch, 0);

    // W = 14 x 100 (hydrogen does not count): Vm = 5000 / 1400.
    SolveSetup.SolventSwitch = 1;
    SolvePlan.SizeClass = 5;
    SetSolventContent(status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(EdmControl.MatthewsVm, 5000.0f / 1400.0f, 1e-4f);
    EXPECT_NEAR(EdmControl.ProteinFraction, 1.23f * 1400.0f / 5000.0f, 1e-5f);
    EXPECT_NEAR(EdmControl.SolventContent, 1.0f - 1.23f * 1400.0f / 5000.0f, 1e-5f);
    EXPECT_EQ(SolveSetup.SolventSwitch, 1);

    // A crowded cell: the solvent fraction would be negative.
    CrystalData.volume = 1000.0f;
    SetSolventContent(status);
    EXPECT_FLOAT_EQ(EdmControl.ProteinFraction, 1.0f);
    EXPECT_FLOAT_EQ(EdmControl.SolventContent, 0.0f);
    EXPECT_EQ(SolveSetup.SolventSwitch, 0);
}

TEST_F(SolveSetupTest, SolventContentWithoutCountedAtomsEndsThePass) {
    CrystalData.volume = 5000.0f;
    Species({{1, 120, 1}, {26, 4, 26}});
    SolvePlan.SizeClass = 4;
    int32_t status = 0;
    SetSolventContent(status);
    EXPECT_EQ(status, -1);
    EXPECT_FLOAT_EQ(EdmControl.ProteinFraction, 1.0f);
    EXPECT_FLOAT_EQ(EdmControl.SolventContent, 0.0f);
    EXPECT_TRUE(std::isfinite(EdmControl.MatthewsVm));
}

TEST_F(SolveSetupTest, NegativeScatterersOfNeutronData) {
    Species({{6, 4, 6.65f}, {1, 8, -3.74f}});
    ReflectionCounts.RadiationKind = 1;
    CountNegativeScatterers();
    EXPECT_EQ(SolveSetup.NegativeScatterers, 1);
    EXPECT_FLOAT_EQ(SolveSetup.NegativeFraction, 8.0f / 12.0f);
    Species({{6, 4, 6.65f}, {8, 8, 5.8f}});
    CountNegativeScatterers();
    EXPECT_EQ(SolveSetup.NegativeScatterers, 0);
    EXPECT_FLOAT_EQ(SolveSetup.NegativeFraction, 0.0f);
    Species({{6, 4, 6.65f}, {1, 8, -3.74f}});
    ReflectionCounts.RadiationKind = 0;
    CountNegativeScatterers();
    EXPECT_EQ(SolveSetup.NegativeScatterers, 0);
}

TEST_F(SolveSetupTest, DriverDsrVariantByResolutionAndContent) {
    struct Case {
        const char* name;
        float dLim, dEff;
        int32_t low, sizeClass, heavy, lastZ;
        float protein;
        int32_t expected;
    } cases[] = {
        {"complete data", 1.0f, 1.05f, 0, 4, 1, 8, 0.5f, 0},
        {"incomplete data take 0", 1.0f, 1.2f, 0, 4, 1, 8, 0.5f, 0},
        {"crowded cell without heavy species", 1.0f, 1.0f, 0, 4, 0, 8, 0.6f, -1},
        {"crowded cell of class 6", 1.0f, 1.0f, 0, 6, 0, 8, 0.6f, 0},
        {"low resolution, light last species", 1.3f, 1.3f, 1, 4, 0, 8, 0.6f, 2},
        {"low resolution, heavy last species", 1.3f, 1.3f, 1, 4, 1, 26, 0.6f, 0},
        {"low resolution, class 7", 1.3f, 1.3f, 1, 7, 0, 8, 0.6f, -1},
        {"beyond the effective limit", 1.55f, 1.65f, 1, 4, 0, 8, 0.3f, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolvePlan.LowResolution = c.low;
        SolvePlan.SizeClass = c.sizeClass;
        EdmControl.ProteinFraction = c.protein;
        Species({{1, 10, 1}, {static_cast<float>(c.lastZ), 4, 0}});
        HeavyAtomsBlock h;
        h.HeavySpecies = c.heavy;
        EXPECT_EQ(DriverDsrVariant(h, c.dLim, c.dEff), c.expected);
    }
}

TEST_F(SolveSetupTest, InvariantDumpOfTheFirstTwoReflections) {
    // The values in single precision, as stored. Triplets: reflection 1
    // two records, 2 one, 3 one (not listed);
    // quartets: reflection 2 one record.
    const std::vector<int32_t> triplets = {5, 7, 123, 1, -8, 9, -45, 2, 4, 6, 300, 1, 2, 3, 50, 1};
    const std::vector<int32_t> quartets = {3, 4, 5, -67, 9};
    PhaseStuff.IphSize = static_cast<int32_t>(triplets.size() + quartets.size());
    AllocPhaseStuff(1);
    for (std::size_t k = 0; k < triplets.size(); ++k) PhaseStuff.iph(k + 1) = triplets[k];
    for (std::size_t k = 0; k < quartets.size(); ++k) PhaseStuff.iph(triplets.size() + k + 1) = quartets[k];
    auto& R = PhasingRelations;
    R.Offsets = {};
    R.IphQuartetStart = static_cast<int32_t>(triplets.size());
    const int32_t t[] = {0, 2, 3, 4, 4}, q[] = {0, 0, 1, 1, 1};
    for (int r = 0; r < 5; ++r) {
        R.RelationOffsets(r, 1) = t[r];
        R.RelationOffsets(r, 2) = q[r];
    }
    ReflectionCounts.nrefl = 4;
    DumpInvariantCodes();
    AllocPhaseStuff(2);
    EXPECT_EQ(Listing(),
              "    code =    1       5    7 0.12300000E+01    1\n"
              "    code =    1      -8    9-0.44999999E+00    2\n"
              "    code =    2       4    6 0.30000000E+01    1\n"
              "    code =    2       3    4    5-0.66999996E+00    9\n");
}

class SortMirTest : public SolveSetupTest {
protected:
    struct Row {
        int h, k, l;
        float f, e, s2;
    };
    static void Load(const std::vector<Row>& rows) {
        const auto n = static_cast<int32_t>(rows.size());
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        for (int32_t i = 1; i <= n; ++i) {
            const auto ui = static_cast<std::size_t>(i);
            const Row& r = rows[ui - 1];
            Riflessi.hkl(1, ui) = r.h;
            Riflessi.hkl(2, ui) = r.k;
            Riflessi.hkl(3, ui) = r.l;
            Riflessi.fObs(ui) = r.f;
            Riflessi.sigmaF(ui) = 0.1f * r.f;
            Riflessi.eObs(ui) = r.e;
            Riflessi.sinTheta2(ui) = r.s2;
            Riflessi.phaseCode(ui) = i == 2 ? 3 : 1;
        }
        ReflectionCounts.nrefl = n;
    }
};

TEST_F(SortMirTest, StrongestFirstWithoutNonPositiveE) {
    Load({{1, 0, 0, 10.0f, 2.1f, 0.02f}, {0, 2, 0, 5.0f, 0.0f, 0.30f}, {0, 0, 3, 8.0f, 1.5f, 0.10f}});
    int32_t status = 0;
    SortMir(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReflectionCounts.nrefl, 2);
    EXPECT_EQ(ReflectionCounts.NPhasing, 1);
    EXPECT_FLOAT_EQ(Riflessi.eObs(1), 2.1f);
    EXPECT_FLOAT_EQ(Riflessi.eObs(2), 1.5f);
    EXPECT_EQ(Riflessi.hkl(3, 2), 3);
    EXPECT_FLOAT_EQ(Riflessi.fObs(2), 8.0f);
    EXPECT_EQ(Riflessi.phaseCode(2), 1);
    // The dropped reflection's s² does not count.
    EXPECT_FLOAT_EQ(ReflLimits.MaxS2, 0.10f);
    EXPECT_NEAR(ReflectionCounts.ResolutionLimit, 0.5f / std::sqrt(0.10f), 1e-5f);
}

TEST_F(SortMirTest, TenKeptGiveSevenToPhase) {
    std::vector<Row> rows;
    for (int i = 1; i <= 10; ++i) rows.push_back({i, 0, 0, 1.0f, 0.1f * static_cast<float>(i), 0.01f * i});
    Load(rows);
    int32_t status = 0;
    SortMir(status);
    EXPECT_EQ(ReflectionCounts.nrefl, 10);
    EXPECT_EQ(ReflectionCounts.NPhasing, 7);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Riflessi.hkl(1, static_cast<std::size_t>(i)), 11 - i);
}

TEST_F(SortMirTest, NoPositiveEIsAnErrorNotAnInfiniteResolution) {
    Load({{1, 0, 0, 1.0f, 0.0f, 0.02f}, {0, 1, 0, 1.0f, -0.5f, 0.03f}});
    ReflectionCounts.ResolutionLimit = 0.9f;
    int32_t status = 0;
    SortMir(status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ReflectionCounts.nrefl, 0);
    EXPECT_EQ(ReflectionCounts.NPhasing, 0);
    EXPECT_TRUE(std::isfinite(ReflectionCounts.ResolutionLimit));
}

} // namespace
} // namespace vek
