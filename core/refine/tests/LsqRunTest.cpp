// The weighting schemes and the refinement map of the directive lines.
#include "core/refine/LsqRun.h"
#include "core/refine/tests/ListingCapture.h"
#include "core/refine/LsqDialog.h"
#include "core/refine/UserFixes.h"
#include "core/data/CurrentModel.h"
#include "core/refine/RefineState.h"
#include "core/refine/SiteSharing.h"
#include "core/refine/Restraints.h"
#include "core/util/Text.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/util/Listing.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace vek {
namespace {

class LsqWeighting : public ::testing::Test {
protected:
    void SetUp() override { Weighting.Reset(); }
    void TearDown() override { Weighting.Reset(); }
    static void Scheme(int n, std::vector<float> p, float sc = 1) {
        Weighting.nWeight = n;
        Weighting.WeightParCount = static_cast<int32_t>(p.size());
        Weighting.WeightPar.assign(WeightingBlock::ParameterSlots, 0.0f);
        for (std::size_t i = 0; i < p.size(); ++i) Weighting.WeightPar(i + 1) = p[i];
        Weighting.WeightPar(p.size() + 1) = sc;
    }
};

// sqrt(w) = sqrt(Sc / c) for a few schemes, with F = 10, G = 12, sigma = 0.5, s = 0.4.
TEST_F(LsqWeighting, SchemesGiveTheSquareRootOfTheirWeight) {
    const struct {
        int scheme;
        std::vector<float> p;
        float sc;
        double c; // the denominator
    } cases[] = {
        {6, {}, 1, 1},
        {6, {}, 4, 0.25},
        {5, {}, 1, 0.25},
        {10, {}, 1, 0.5},
        {1, {20}, 1, 2},            // F <= P1: P1 / F
        {1, {4}, 1, 2.5},           // F > P1: F / P1
        {2, {1, 0.5, 0.01}, 1, 7},  // 1 + 5 + 1
        {3, {2}, 1, 1 / 0.16},
        {12, {1, 0.1, 0.01}, 1, 0.25 + 0.1 * (34.0 / 3) + 0.01 * (34.0 / 3) * (34.0 / 3)},
        {17, {1, 0.01, 1}, 1, (0.25 + 1.0) / 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        Scheme(c.scheme, c.p, c.sc);
        int bad = 0;
        EXPECT_NEAR(ComputeWeight(10, 12, 0.5f, 0.4f, bad), std::sqrt(1 / c.c), 1e-5);
        EXPECT_EQ(bad, 0);
    }
    // A non-positive variance is counted and replaced.
    Scheme(2, {-100, 0, 0});
    int bad = 0;
    EXPECT_NEAR(ComputeWeight(10, 12, 0.5f, 0.4f, bad), std::sqrt(1 / 100.0), 1e-6);
    Scheme(5, {});
    EXPECT_NEAR(ComputeWeight(10, 12, 0.0f, 0.4f, bad), std::sqrt(1 / 0.01), 1e-4);
    EXPECT_EQ(bad, 2);
}

// The first preparation makes "W=Sc" on Fo current; a request outside
// 1..18 is refused with the scheme kept.
TEST_F(LsqWeighting, SelectionStartsWithUnitWeightsAndRefusesUnknownSchemes) {
    ASSERT_TRUE(SelectWeightingScheme(0));
    EXPECT_EQ(Weighting.nWeight, 6);
    EXPECT_EQ(WeightingSchemeText(Weighting.nWeight), "W=Sc");
    EXPECT_FLOAT_EQ(Weighting.WeightPar(1), 1.0f);
    ASSERT_TRUE(SelectWeightingScheme(5));
    EXPECT_EQ(Weighting.nWeight, 5);
    EXPECT_FALSE(SelectWeightingScheme(19));
    EXPECT_FALSE(SelectWeightingScheme(-1));
    EXPECT_EQ(Weighting.nWeight, 5);
    ASSERT_TRUE(SelectWeightingScheme(0));
    EXPECT_EQ(Weighting.nWeight, 5);
}

LsqMapInput FourAtoms() {
    LsqMapInput in;
    in.orth = {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    const struct {
        const char* label;
        const char* species;
        double x, y, z;
        int thermal;
    } atoms[] = {{"C1", "c", 0.1, 0.1, 0.1, 1}, {"O1", "o", 0.3, 0.1, 0.1, 2}, {"H1", "h", 0.1, 0.2, 0.1, 2},
                 {"H2", "h", 0.35, 0.18, 0.1, 2}};
    for (const auto& a : atoms) {
        SfAtom s;
        s.x = {a.x, a.y, a.z};
        s.thermal = a.thermal;
        in.atoms.push_back(s);
        in.labels.push_back(a.label);
        in.species.push_back(a.species);
    }
    // C1-O1, C1-H1, and H2-O1 with the rider first.
    in.bonds = {{0, 1}, {0, 2}, {3, 1}};
    return in;
}

std::vector<std::string> Lines(std::initializer_list<const char*> l) { return std::vector<std::string>(l.begin(), l.end()); }

TEST(LsqParamMap, DefaultsRidersTiesAndFixes) {
    const LsqMapInput in = FourAtoms();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    // Scale, C1 x y z + 6 b, O1 x y z B, H1 and H2 B.
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "end"}), in, map, sums, rider, error)) << error;
    EXPECT_EQ(map.count, 1 + 9 + 4 + 4 + 4);
    EXPECT_TRUE(map.SingleBlock());

    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "ride c h", "ride o h", "fix h b[iso]", "sum 0.0001 y", "end"}), in, map,
                                 sums, rider, error))
        << error;
    EXPECT_EQ(map.count, 1 + 9 + 4);
    EXPECT_EQ(rider, (std::vector<int>{-1, -1, 0, 1}));
    // Riding follows the bonds: without a bond H2 rides on nothing, and
    // with no bond at all the line is refused.
    LsqMapInput loose = in;
    loose.bonds = {{0, 2}};
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "ride c h", "ride o h", "end"}), loose, map, sums, rider, error)) << error;
    EXPECT_EQ(rider, (std::vector<int>{-1, -1, 0, -1}));
    loose.bonds.clear();
    EXPECT_FALSE(BuildLsqParamMap(Lines({"full", "ride c h", "end"}), loose, map, sums, rider, error));
    EXPECT_EQ(error, " ERROR! no connectivity!");
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "ride c h", "ride o h", "fix h b[iso]", "sum 0.0001 y", "end"}), in, map,
                                 sums, rider, error))
        << error;
    EXPECT_EQ(map.index[2][SfX], map.index[0][SfX]);
    EXPECT_EQ(map.index[3][SfZ], map.index[1][SfZ]);
    EXPECT_EQ(map.index[2][SfB], -1);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].axis, 1);
    EXPECT_DOUBLE_EQ(sums[0].sigma, 0.0001);

    // b22 follows b11, b33 follows b11 with twice its value.
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "equi c1 11 22", "equi c1 11 33", "fact c1 33 2", "fix c1 12 13 23",
                                        "equi c1 x y", "fix h xyz b[iso]", "diag"}),
                                 in, map, sums, rider, error))
        << error;
    EXPECT_EQ(map.index[0][SfB22], map.index[0][SfB11]);
    EXPECT_EQ(map.index[0][SfB33], map.index[0][SfB11]);
    EXPECT_FLOAT_EQ(map.factor[0][SfB22], 1.0f);
    EXPECT_FLOAT_EQ(map.factor[0][SfB33], 2.0f);
    EXPECT_EQ(map.index[0][SfY], map.index[0][SfX]);
    EXPECT_EQ(map.index[0][SfB12], -1);
    EXPECT_EQ(map.count, 1 + 3 + 4); // scale, C1 x z b11, O1 x y z B
    EXPECT_FALSE(map.SingleBlock());
    {
        // A factor holds whatever the order of the lines, and an untied
        // column takes its own.
        SfParamMap other;
        ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "fact c1 33 2", "equi c1 11 33", "fact o1 x 0.5", "end"}), in, other, sums,
                                     rider, error))
            << error;
        EXPECT_EQ(other.index[0][SfB33], other.index[0][SfB11]);
        EXPECT_FLOAT_EQ(other.factor[0][SfB33], 2.0f);
        EXPECT_FLOAT_EQ(other.factor[1][SfX], 0.5f);
        EXPECT_NE(other.index[1][SfX], other.index[1][SfY]);
    }
    for (int p = 0; p < map.count; ++p) EXPECT_GE(map.block[static_cast<std::size_t>(p)], 0);

    // Overall parameters named on a matrix or fix line are refined; the
    // scale and the overall B only on lines after the last matrix line.
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full exti", "fix scal bove", "fix h xyz b[iso]", "end"}), in, map, sums, rider, error))
        << error;
    EXPECT_EQ(map.count, 3 + 9 + 4);
    EXPECT_GE(map.overallB, 0);
    EXPECT_GE(map.extinction, 0);
    EXPECT_NE(map.overallB, map.extinction);
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "end"}), in, map, sums, rider, error)) << error;
    EXPECT_EQ(map.overallB, -1);
    EXPECT_EQ(map.extinction, -1);
}

// One line for an atom under the standard conditions; a table for a rider,
// with its parent right-aligned under the linked columns.
TEST(LsqParamMap, RefinementConditionsListTheDepartures) {
    const LsqMapInput in = FourAtoms();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full exti", "ride c h", "fix h b[iso]", "end"}), in, map, sums, rider, error)) << error;
    const std::string path = ::testing::TempDir() + "conditions_listing.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    PrintRefinementConditions(map, in);
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    const std::string out((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
    EXPECT_NE(out.find("\n   Ref   Fix   Ref   Fix   Fix\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    1) C1       Standard conditions : x,y,z,b(ij)   (Anisotropic)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    2) O1       Standard conditions : x,y,z,B[iso]  (Isotropic)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    3) H1       (Isotropic)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Atom  Equiv    C1    C1    C1      "), std::string::npos) << out;
    EXPECT_NE(out.find("Parameters    Ref   Ref   Ref   Fix"), std::string::npos) << out;
    // H2 rides on nothing (no carbon near it) and keeps its own coordinates.
    EXPECT_NE(out.find("    4) H2       (Isotropic)\n"), std::string::npos) << out;
}

TEST(LsqParamMap, LinesThatCannotBeAppliedAreNamed) {
    const LsqMapInput in = FourAtoms();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {{"grou c1 o1", "grou is not available in this build"},
                 {"fix n5 x", "no atom or species n5"},
                 {"fix c1 speed", "unknown parameter speed"},
                 {"fix", "fix without parameters"},
                 {"sum y", "sum needs a sigma and an axis"},
                 {"equi c1 x", "needs an atom and two values"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_FALSE(BuildLsqParamMap(Lines({"full", c.line, "end"}), in, map, sums, rider, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}


// Matrix lines with atom selections: bloc opens a block, plus joins it,
// diag gives each atom its own; an atom no matrix line names is not
// refined. "fixed" lines fix like "fix", ranges run with "until", "rota"
// is ignored.
TEST(LsqParamMap, BlocksSelectionsAndFixedLines) {
    const LsqMapInput in = FourAtoms();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    auto blockOf = [&](std::size_t a) { return map.block[static_cast<std::size_t>(map.index[a][SfX])]; };
    ASSERT_TRUE(BuildLsqParamMap(Lines({"bloc c1 o1", "plus h1", "end"}), in, map, sums, rider, error)) << error;
    EXPECT_GT(blockOf(0), 0);
    EXPECT_EQ(blockOf(1), blockOf(0));
    EXPECT_EQ(blockOf(2), blockOf(0));
    for (int c = 0; c < SfColumns; ++c) EXPECT_EQ(map.index[3][static_cast<std::size_t>(c)], -1);
    EXPECT_FALSE(map.SingleBlock());

    ASSERT_TRUE(BuildLsqParamMap(Lines({"diag c1 until h1", "end"}), in, map, sums, rider, error)) << error;
    EXPECT_NE(blockOf(0), blockOf(1));
    EXPECT_NE(blockOf(1), blockOf(2));
    EXPECT_EQ(map.index[3][SfX], -1);

    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "rota 1 2 3", "fixed first until o1 x", "fix last b[iso]", "end"}), in, map,
                                 sums, rider, error))
        << error;
    EXPECT_EQ(map.index[0][SfX], -1);
    EXPECT_EQ(map.index[1][SfX], -1);
    EXPECT_GE(map.index[2][SfX], 0);
    EXPECT_EQ(map.index[3][SfB], -1);
    EXPECT_GE(map.index[2][SfB], 0);
    EXPECT_TRUE(map.SingleBlock());

    EXPECT_FALSE(BuildLsqParamMap(Lines({"full c1 speed", "end"}), in, map, sums, rider, error));
    EXPECT_NE(error.find("unknown parameter speed"), std::string::npos) << error;
    EXPECT_FALSE(BuildLsqParamMap(Lines({"bloc c1 until", "fix n7 until o1 x", "end"}), in, map, sums, rider, error));
    EXPECT_NE(error.find("no atom or species n7"), std::string::npos) << error;
}

// Parameter names on a matrix line: only the named columns of the named
// atoms take the line's block; a column named by no matrix line is not
// refined, one named again moves to the later block; the occupancy stays
// fixed and the angle names of rigid groups select nothing.
TEST(LsqParamMap, ParameterNamesOnMatrixLines) {
    const LsqMapInput in = FourAtoms(); // C1 anisotropic, O1 H1 H2 isotropic
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    const struct {
        std::vector<std::string> lines;
        std::vector<std::pair<std::size_t, int>> refined; // atom, column
        int count;                                        // with the scale
    } cases[] = {
        {{"full c1 x", "end"}, {{0, SfX}}, 2},
        {{"full c1 ii", "end"}, {{0, SfB11}, {0, SfB22}, {0, SfB33}}, 4},
        {{"full c1 ij", "plus o1 b[iso] occ", "end"}, {{0, SfB11}, {0, SfB12}, {0, SfB13}, {0, SfB22}, {0, SfB23}, {0, SfB33}, {1, SfB}}, 8},
        {{"full c1 thet", "end"}, {}, 1},
        {{"full h1 until h2 xs", "end"}, {{2, SfX}, {2, SfY}, {2, SfZ}, {3, SfX}, {3, SfY}, {3, SfZ}}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        std::string error;
        ASSERT_TRUE(BuildLsqParamMap(c.lines, in, map, sums, rider, error)) << error;
        EXPECT_EQ(map.count, c.count);
        for (std::size_t a = 0; a < 4; ++a)
            for (int col = 0; col < SfColumns; ++col) {
                const bool want = std::find(c.refined.begin(), c.refined.end(), std::make_pair(a, col)) != c.refined.end();
                EXPECT_EQ(map.index[a][static_cast<std::size_t>(col)] >= 0, want) << "atom " << a << " column " << col;
            }
    }
    // The coordinates of O1 move to a block of their own; its B stays with
    // the first line's block.
    std::string error;
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full", "bloc o1 xs", "end"}), in, map, sums, rider, error)) << error;
    const auto blockAt = [&](std::size_t a, int col) { return map.block[static_cast<std::size_t>(map.index[a][static_cast<std::size_t>(col)])]; };
    EXPECT_EQ(map.count, 1 + 9 + 4 + 4 + 4);
    EXPECT_NE(blockAt(1, SfX), blockAt(1, SfB));
    EXPECT_EQ(blockAt(1, SfX), blockAt(1, SfZ));
    EXPECT_EQ(blockAt(1, SfB), blockAt(0, SfX));
    // The polarity and the twin fraction take places of their own.
    ASSERT_TRUE(BuildLsqParamMap(Lines({"full pola", "fix twin", "end"}), in, map, sums, rider, error)) << error;
    EXPECT_EQ(map.count, 3 + 9 + 4 + 4 + 4);
    EXPECT_GE(map.polarity, 0);
    EXPECT_GE(map.twinFraction, 0);
    EXPECT_NE(map.polarity, map.twinFraction);
    EXPECT_EQ(map.extinction, -1);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// A P1 cell with two carbon atoms and n reflections computed from them
// with other displacement parameters.
class LsqDriver : public ::testing::Test {
protected:
    void SetUp() override {
        SymmetryData.Reset();
        SymmetryData.generalPositionCount = 1;
        SymmetryData.opCount = 1;
        SymmetryData.centro = 0;
        SymmetryData.rot(1) = Mat3i{};
        for (int i = 1; i <= 3; ++i) SymmetryData.rot(1)(i, i) = 1;
        SymmetryData.trans(1) = Vec3f{};
        CrystalData.nSpecies = 1;
        CrystalData.radiationKind = 0;
        CrystalData.speciesA(1) = {2.31f, 1.02f, 1.5886f, 0.865f};
        CrystalData.speciesB(1) = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
        CrystalData.speciesC(1) = 0.2156f;
        CrystalData.speciesSymbol(1) = "C   ";
        AtomCounts.AtomCount = 2;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 2;
        const float xyz[2][3] = {{0.1f, 0.2f, 0.3f}, {0.25f, 0.15f, 0.4f}};
        for (std::size_t i = 1; i <= 2; ++i) {
            for (std::size_t j = 1; j <= 3; ++j) Atomi.AtPosition(j, i) = xyz[i - 1][j - 1];
            Atomi.AtCode(i) = 10000 + static_cast<int32_t>(i);
            Atomi.AtThermalKind(i) = 2;
            Atomi.AtBiso(i) = 3.0f;
            // Two equal atoms would leave d|F|/dB the same for both.
            Atomi.AtOccupancy(i) = i == 1 ? 1.0f : 0.5f;
            Atomi.AtLabel.Set(i, i == 1 ? "C1" : "C2");
        }
        RefinementLists.Reset();
        for (const char* l : {"full", "fix c1 xyz", "end"})
            RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, l);
        RefinementLists.DirectiveCount = 3;
        Weighting.Reset();
        LsqRun.Reset();
        ASSERT_TRUE(SelectWeightingScheme(0));
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        AllocRiflessiNew(2);
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        CrystalData.nSpecies = 0;
        SymmetryData.Reset();
        RefinementLists.Reset();
        Weighting.Reset();
        LsqRun.Reset();
        LsqDialog.Reset();
        UserFixes.Reset();
        DataLimits.Reset();
        ReflectionCountsBackup.Reset();
    }
    static void Reflections(int n) {
        ReflectionStoreSize.nreflDim = n;
        ReflectionCounts.NStored = n;
        AllocRiflessiNew(1);
        SfCrystal c;
        c.operators.resize(1);
        for (int i = 0; i < 3; ++i) c.operators[0].r[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1;
        c.species.resize(1);
        c.species[0].a = CrystalData.speciesA(1);
        c.species[0].b = CrystalData.speciesB(1);
        c.species[0].c = CrystalData.speciesC(1);
        std::vector<SfAtom> atoms(2);
        for (std::size_t a = 0; a < 2; ++a) {
            for (std::size_t j = 0; j < 3; ++j) atoms[a].x[j] = Atomi.AtPosition(j + 1, a + 1);
            atoms[a].occupancy = Atomi.AtOccupancy(a + 1);
            atoms[a].b = 3.5;
        }
        const int hkl[12][3] = {{1, 0, 0}, {0, 2, 1}, {3, 1, 0}, {1, 4, 2}, {5, 0, 1}, {2, 3, 4},
                                {0, 0, 6}, {4, 4, 1}, {6, 2, 3}, {1, 6, 5}, {7, 1, 2}, {3, 5, 6}};
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const int* h = hkl[i - 1];
            for (std::size_t j = 1; j <= 3; ++j) RiflessiNew.RnIndices(j, ii) = h[j - 1];
            const float s2 = static_cast<float>(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 400.0f; // a = 10 A
            RiflessiNew.RnS2(ii) = s2;
            RiflessiNew.RnFObs(ii) = static_cast<float>(2 * std::abs(StructureFactor(c, atoms, h[0], h[1], h[2], s2)));
            RiflessiNew.RnSigmaF(ii) = 0.1f;
            RiflessiNew.RnReflTag(ii) = 0;
        }
    }
};

// The scale, B of the first atom (which fixes the origin) and x y z B of
// the second: 6 parameters. Fewer reflections than that, or exactly as
// many (no degree of freedom), refuse the run with the model unchanged;
// one more runs.
TEST_F(LsqDriver, ARunNeedsMoreObservationsThanParameters) {
    for (int n : {5, 6, 7}) {
        SCOPED_TRACE(n);
        Reflections(n);
        Atomi.AtBiso(1) = 3.0f;
        MessageText.clear();
        LsqRun.ScaleFactor = -1;
        int status = 1;
        SflsCycleDriver(status, 2, 0);
        if (n <= 6) {
            EXPECT_EQ(status, -1);
            EXPECT_NE(MessageText.find("Number of rflcts   " + std::to_string(n) +
                                       " plus   0 restraint(s) less than the number of parameters   6"),
                      std::string::npos)
                << MessageText;
            EXPECT_FLOAT_EQ(Atomi.AtBiso(1), 3.0f);
        } else {
            EXPECT_EQ(status, 0) << MessageText;
            EXPECT_NEAR(Atomi.AtBiso(1), 3.5f, 0.05f);
            EXPECT_NEAR(LsqRun.ScaleFactor, 2.0f, 0.01f);
            EXPECT_TRUE(std::isfinite(LsqRun.GoodnessOfFit));
        }
        AllocRiflessiNew(2);
    }
}


// A distance restraint in a run: its row counts as an observation, the
// summaries before and after the refinement are listed, and the refined
// distance comes to its target. A line naming no atom refuses the run with
// the model unchanged; a run on restraints alone without any is refused.
TEST_F(LsqDriver, DistanceRestraintsTakePartInTheRun) {
    const Mat3f keptOrth = CrystalData.orthMatrix;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) CrystalData.orthMatrix(i, j) = i == j ? 10.0f : 0.0f;
    Reflections(12);
    auto lines = [](std::initializer_list<const char*> l) {
        RefinementLists.DirectiveLines = {};
        RefinementLists.DirectiveCodes = {};
        for (const char* x : l) RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
        RefinementLists.DirectiveCount = static_cast<int32_t>(l.size());
    };
    lines({"full", "fix c1 xyz", "dist 1.6 0.0001 c1 c2", "end"});
    int status = 1;
    const std::string out = ListingOf([&] { SflsCycleDriver(status, 2, 0); });
    EXPECT_EQ(status, 0) << MessageText;
    EXPECT_EQ(LsqRun.RestraintRecords, 1);
    EXPECT_NE(out.find(" No. di restraint(s)              1"), std::string::npos) << out;
    EXPECT_NE(out.find(" on Distance  ESD    Distance   Atoms"), std::string::npos) << out;
    EXPECT_NE(out.find(" Summary of restraint(s) before refinement"), std::string::npos) << out;
    EXPECT_NE(out.find(" Summary of restraint(s) after  refinement"), std::string::npos) << out;
    EXPECT_NE(out.find("    1.8708    1.6000   -0.2708    0.0001  dist 1.6 0.0001 c1 c2"), std::string::npos) << out;
    double d2 = 0;
    for (std::size_t j = 1; j <= 3; ++j) d2 += std::pow(10.0 * (Atomi.AtPosition(j, 2) - Atomi.AtPosition(j, 1)), 2);
    EXPECT_NEAR(std::sqrt(d2), 1.6, 2e-3);
    ASSERT_EQ(RefinementLists.RestraintLines.size(), 2u);
    EXPECT_EQ(RefinementLists.RestraintCodes(1), 1);

    const float x2 = Atomi.AtPosition(1, 2);
    lines({"full", "dist 1.6 0.001 c1 n9", "end"});
    status = 0;
    SflsCycleDriver(status, 2, 0);
    EXPECT_EQ(status, -1);
    EXPECT_NE(MessageText.find("a restraint line cannot be read"), std::string::npos) << MessageText;
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), x2);
    // The restraints of the last good run stay stored.
    ASSERT_EQ(RefinementLists.RestraintLines.size(), 2u);
    EXPECT_EQ(std::string(Trimmed(RefinementLists.RestraintLines(1))), "dist 1.6 0.0001 c1 c2");
    EXPECT_EQ(RestraintList.RecordCount, 1);

    lines({"full", "end"});
    RefinementLists.RestraintLines = {};
    RefinementLists.RestraintCodes = {};
    status = 0;
    SflsCycleDriver(status, 2, 1);
    EXPECT_EQ(status, -1);
    EXPECT_NE(MessageText.find("Error : no restraints are present"), std::string::npos) << MessageText;
    CrystalData.orthMatrix = keptOrth;
    AllocRiflessiNew(2);
}

// A run on restraints alone moves only what the restraints touch, a tenth
// of the diagonal solution a cycle, three cycles for the twenty asked: the
// free atom goes part of the way to the target distance, the displacement
// parameters and the scale stay, and the listing has the restraints'
// heading and summaries without the reflections' statistics. It needs no
// reflection at all.
TEST_F(LsqDriver, RestraintsAloneRegulariseTheGeometry) {
    const Mat3f keptOrth = CrystalData.orthMatrix;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) CrystalData.orthMatrix(i, j) = i == j ? 10.0f : 0.0f;
    auto distance = [] {
        double d2 = 0;
        for (std::size_t j = 1; j <= 3; ++j) d2 += std::pow(10.0 * (Atomi.AtPosition(j, 2) - Atomi.AtPosition(j, 1)), 2);
        return std::sqrt(d2);
    };
    for (int n : {0, 12}) {
        SCOPED_TRACE(n);
        if (n > 0) Reflections(n);
        for (std::size_t j = 1; j <= 3; ++j) Atomi.AtPosition(j, 2) = std::array<float, 3>{0.25f, 0.15f, 0.4f}[j - 1];
        RefinementLists.DirectiveLines = {};
        RefinementLists.DirectiveCodes = {};
        for (const char* x : {"full", "fix c1 xyz", "dist 1.7 0.01 c1 c2", "end"})
            RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
        RefinementLists.DirectiveCount = 4;
        LsqRun.CyclesRequested = 20;
        LsqRun.ScaleFactor = 1.5f;
        const std::array<float, 3> c1{Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1)};
        int status = 1;
        const std::string out = ListingOf([&] { SflsCycleDriver(status, 2, 1); });
        EXPECT_EQ(status, 0) << MessageText;
        // Three coordinates each take the whole residual: 0.3 of it a cycle.
        const double expected = 1.7 + (1.8708 - 1.7) * std::pow(0.7, 3);
        EXPECT_NEAR(distance(), expected, 0.01);
        for (std::size_t j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(Atomi.AtPosition(j, 1), c1[j - 1]);
        EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 3.0f);
        EXPECT_FLOAT_EQ(LsqRun.ScaleFactor, 1.5f);
        EXPECT_FLOAT_EQ(LsqRun.Dampi, 0.1f);
        EXPECT_NE(out.find(" Restraint(s) least squares refinement     (Vers. 3102)"), std::string::npos) << out;
        EXPECT_NE(out.find(" Cycle(s) requested    3"), std::string::npos) << out;
        EXPECT_NE(out.find(" Summary of restraint(s) after  refinement"), std::string::npos) << out;
        EXPECT_EQ(out.find("least squares calculation on"), std::string::npos) << out;
        EXPECT_EQ(out.find("Atomic parameters"), std::string::npos) << out;
        EXPECT_EQ(out.find(" R(F)%  ( wR(F**2)% )") != std::string::npos, n > 0) << out;
        AllocRiflessiNew(2);
    }
    CrystalData.orthMatrix = keptOrth;
}

// The polarity: refined on an acentric structure with dispersion (its line
// and its e.s.d. in the listing), taken out of the run with a warning on a
// centrosymmetric one or next to the twin fraction; the twin fraction
// without a twin law refuses the run.
TEST_F(LsqDriver, PolarityAndTwinFraction) {
    Reflections(12);
    CrystalData.speciesFpp(1) = 3.0f;
    auto run = [](std::initializer_list<const char*> l, std::string& out) {
        RefinementLists.DirectiveLines = {};
        RefinementLists.DirectiveCodes = {};
        for (const char* x : l) RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
        RefinementLists.DirectiveCount = static_cast<int32_t>(l.size());
        LsqRun.ScaleFactor = -1;
        LsqRun.Polarity = 0.1f;
        MessageText.clear();
        int status = 1;
        out = ListingOf([&] { SflsCycleDriver(status, 2, 0); });
        return status;
    };
    std::string out;
    EXPECT_EQ(run({"full pola", "fix c1 xyz", "end"}, out), 0) << MessageText;
    EXPECT_NE(out.find(" Absolute-structure parameter (Flack parameter)=  0.100  e.s.u.=  0.000"), std::string::npos) << out;
    EXPECT_NE(out.find(" Polarity   :"), std::string::npos);
    EXPECT_EQ(out.find(" Polarity   :   0.10000   0.00000"), std::string::npos) << out;
    EXPECT_NE(LsqRun.Polarity, 0.1f);
    EXPECT_GT(LsqRun.PolarityEsd, 0.0f);

    EXPECT_EQ(run({"full pola twin", "fix c1 xyz", "end"}, out), -1);
    EXPECT_NE(out.find(" Refinement of polarity factor and Twinning is not allowed"), std::string::npos) << out;
    EXPECT_NE(MessageText.find("cannot be refined without a twin law"), std::string::npos) << MessageText;

    // P-1: the centre halves the operators.
    SymmetryData.generalPositionCount = 2;
    SymmetryData.centro = 1;
    SymmetryData.rot(2) = Mat3i{};
    for (int i = 1; i <= 3; ++i) SymmetryData.rot(2)(i, i) = -1;
    SymmetryData.trans(2) = Vec3f{};
    EXPECT_EQ(run({"full pola", "fix c1 xyz", "end"}, out), 0) << MessageText;
    EXPECT_NE(out.find(" Refinement of polarity factor not allowed for c.s. structure"), std::string::npos) << out;
    EXPECT_EQ(out.find("Flack parameter"), std::string::npos) << out;
    EXPECT_FLOAT_EQ(LsqRun.Polarity, 0.1f);
    CrystalData.speciesFpp(1) = 0.0f;
    AllocRiflessiNew(2);
}

// An occupancy named on a matrix line is refined once the user's fix
// lines free it: from 0.7 the second atom's occupancy comes back to the
// 0.5 the data were made with; left fixed, it stays where it was and
// the fit stays poor. The run lists the user's line with the others.
TEST_F(LsqDriver, AnOccupancyTheUserFreesIsRefined) {
    Reflections(12);
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed);
        RefinementLists.DirectiveLines = {};
        RefinementLists.DirectiveCodes = {};
        for (const char* x : {"full", "fix c1 xyz", "plus c2 occ", "end"})
            RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
        RefinementLists.DirectiveCount = 4;
        RefinementLists.UserFixLines = {};
        RefinementLists.UserFixCodes = {};
        if (freed)
            for (const char* x : {"plus   C2  occ", "end"})
                RefinementListsBlock::Append(RefinementLists.UserFixCodes, RefinementLists.UserFixLines, 4, x);
        Atomi.AtOccupancy(2) = 0.7f;
        Atomi.AtBiso(1) = Atomi.AtBiso(2) = 3.0f;
        LsqRun.ScaleFactor = -1;
        LsqRun.CyclesRequested = 6;
        int status = 1;
        const std::string out = ListingOf([&] { SflsCycleDriver(status, 2, 0); });
        ASSERT_EQ(status, 0) << MessageText;
        if (freed) {
            EXPECT_NEAR(Atomi.AtOccupancy(2), 0.5f, 1e-3f);
            EXPECT_NEAR(Atomi.AtBiso(2), 3.5f, 1e-2f);
            EXPECT_LT(LsqRun.RFactor, 0.1f);
            EXPECT_NE(out.find("   4) plus   C2  occ"), std::string::npos) << out;
        } else {
            EXPECT_FLOAT_EQ(Atomi.AtOccupancy(2), 0.7f);
            EXPECT_GT(LsqRun.RFactor, 1.0f);
        }
    }
    AllocRiflessiNew(2);
}

// A site shared by carbon and oxygen: the site line fixes the B of C2,
// refines the carbon occupancy (freed by the user) and the oxygen amount
// and keeps their sum; from 0.7 and 0.3 they come back to the 0.5 and 0.5
// the data were made with, and the listing shows the component.
TEST_F(LsqDriver, ASharedSiteRefinesItsSpeciesAmounts) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesA(2) = {3.0485f, 2.2868f, 1.5463f, 0.867f};
    CrystalData.speciesB(2) = {13.2771f, 5.7011f, 0.3239f, 32.9089f};
    CrystalData.speciesC(2) = 0.2508f;
    CrystalData.speciesSymbol(2) = "O   ";
    const int n = 12;
    ReflectionStoreSize.nreflDim = n;
    ReflectionCounts.NStored = n;
    AllocRiflessiNew(1);
    SfCrystal c;
    c.operators.resize(1);
    for (std::size_t i = 0; i < 3; ++i) c.operators[0].r[i][i] = 1;
    for (std::size_t t = 1; t <= 2; ++t) {
        SfSpecies sp;
        sp.a = CrystalData.speciesA(t);
        sp.b = CrystalData.speciesB(t);
        sp.c = CrystalData.speciesC(t);
        c.species.push_back(sp);
    }
    auto setSite = [](float carbon, float oxygen) {
        Atomi.AtOccupancy(2) = carbon;
        SfAtom a;
        a.parts = 1;
        a.partSpecies[0] = 1;
        a.partAmount[0] = oxygen;
        StoreSiteParts(2, a);
    };
    setSite(0.5f, 0.5f);
    Atomi.AtBiso(1) = 3.5f;
    const std::vector<SfAtom> truth = {ModelAtom(1), ModelAtom(2)};
    const int hkl[12][3] = {{1, 0, 0}, {0, 2, 1}, {3, 1, 0}, {1, 4, 2}, {5, 0, 1}, {2, 3, 4},
                            {0, 0, 6}, {4, 4, 1}, {6, 2, 3}, {1, 6, 5}, {7, 1, 2}, {3, 5, 6}};
    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
        const int* h = hkl[i - 1];
        for (std::size_t j = 1; j <= 3; ++j) RiflessiNew.RnIndices(j, i) = h[j - 1];
        const float s2 = static_cast<float>(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 400.0f;
        RiflessiNew.RnS2(i) = s2;
        RiflessiNew.RnFObs(i) = static_cast<float>(2 * std::abs(StructureFactor(c, truth, h[0], h[1], h[2], s2)));
        RiflessiNew.RnSigmaF(i) = 0.1f;
        RiflessiNew.RnReflTag(i) = 0;
    }
    setSite(0.7f, 0.3f);
    Atomi.AtBiso(1) = 3.0f;
    RefinementLists.DirectiveLines = {};
    RefinementLists.DirectiveCodes = {};
    for (const char* x : {"full", "fix c1 xyz", "site c2", "end"})
        RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
    RefinementLists.DirectiveCount = 4;
    for (const char* x : {"plus   C2  occ", "end"})
        RefinementListsBlock::Append(RefinementLists.UserFixCodes, RefinementLists.UserFixLines, 4, x);
    LsqRun.ScaleFactor = -1;
    LsqRun.CyclesRequested = 8;
    int status = 1;
    const std::string out = ListingOf([&] { SflsCycleDriver(status, 2, 0); });
    ASSERT_EQ(status, 0) << MessageText;
    EXPECT_NEAR(Atomi.AtOccupancy(2), 0.5f, 2e-3f);
    EXPECT_NEAR(SitePartAmount(2, 1), 0.5f, 2e-3f);
    EXPECT_EQ(SitePartSpecies(2, 1), 2);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 3.0f);
    EXPECT_NEAR(Atomi.AtBiso(1), 3.5f, 1e-2f);
    EXPECT_NE(out.find("   4) fix  C2  b[iso]"), std::string::npos) << out;
    EXPECT_NE(out.find("   6) sum  C2 occ occ1"), std::string::npos) << out;
    EXPECT_NE(out.find("Occ(n)"), std::string::npos);
    EXPECT_NE(out.find("          O        "), std::string::npos);
    AllocRiflessiNew(2);
    CrystalData.nSpecies = 1;
}

// The preparation for the dialog: the sigma histogram (a sigma below
// 0.001 counts in every bin, a negative Fo in none), the cut-off of the
// reflection set truncated, the observed count and percentage, the
// record's settings and, per atom, its type, its label cut to eight
// characters with a NUL, and its fixes (the occupancy fixed). A direct
// preparation leaves the record alone and the damping at 1.
TEST_F(LsqDriver, PreparationFillsTheDialogRecord) {
    Reflections(12);
    RiflessiNew.RnSigmaF(1) = 0.0005f;
    RiflessiNew.RnFObs(2) = -1.0f;
    for (std::size_t i = 3; i <= 12; ++i) RiflessiNew.RnSigmaF(i) = RiflessiNew.RnFObs(i) / static_cast<float>(i - 2) * 0.999f;
    ReflectionCounts.ObservationThreshold = 3.7f;
    SaveReflectionCounts();
    Atomi.AtLabel.Set(2, "C2_disordered");
    LsqDialog.Reset();
    LsqRun.Dampi = 0.3f;
    int32_t error = 5;
    PrepareLsqRun(0, 0, 0, error);
    EXPECT_EQ(error, 0);
    EXPECT_FLOAT_EQ(LsqRun.Dampi, 1.0f);
    EXPECT_TRUE(LsqDialog.LsqInterface.empty());
    // Ratios: reflection 1 every bin, 2 none, 3..12 ratios 1.001 .. 10.01.
    PrepareLsqRun(1, 0, 0, error);
    EXPECT_EQ(error, 0);
    const std::array<int32_t, 12> histogram{11, 11, 10, 9, 8, 7, 6, 5, 4, 3, 0, 0};
    EXPECT_EQ(LsqDialog.SigmaHistogram, histogram);
    EXPECT_EQ(LsqDialog.CutOff, 3);
    EXPECT_EQ(LsqDialog.NRefLsq, 9); // ratio 3 or more: reflections 1, 5..12
    const auto& I = LsqDialog.LsqInterface;
    ASSERT_EQ(I.size(), 22u);
    EXPECT_EQ(I(1), 2);
    EXPECT_EQ(I(3), 1000);
    EXPECT_EQ(I(4), 3);
    EXPECT_EQ(I(5), 6);
    EXPECT_EQ(I(6), 9);
    EXPECT_EQ(I(7), 82); // 100 x 9 / 11
    EXPECT_EQ(I(10), 11);
    EXPECT_EQ(I(11), 3);
    EXPECT_EQ(I(16), 1);
    EXPECT_EQ(I(21), 2);
    EXPECT_EQ(LsqDialog.LsqInterfacePrevious[4], 6);
    EXPECT_EQ(LsqDialog.GuiTextLines[1], Padded(std::string("C2_disor") + '\0', 60));
    for (std::size_t c = 1; c <= 11; ++c) EXPECT_EQ(LsqDialog.kFixGTK(c, 2), c == 11 ? 1 : 0) << c;
    AllocRiflessiNew(2);
}

// A reflection count given to the preparation: the cycles refine against
// the first that many observed reflections in store order; a count of 0
// or less leaves every reflection that is not excluded. Reflection 2 lies
// below the cut-off and reflection 12 is grossly wrong: a run kept to the
// first 10 observed ones (1, 3..11) finds B and the scale exactly, one that
// reaches reflection 12 does not; a count below the parameters refuses the
// run. The final agreement covers every reflection, and the count is used
// once.
TEST_F(LsqDriver, AReflectionCountKeepsTheCyclesToTheFirstObserved) {
    struct Case {
        int32_t count;
        int prepared, cycles;
        bool exact;
    };
    const Case cases[] = {{0, 11, 12, false}, {-5, 11, 12, false}, {10, 10, 10, true},
                          {11, 11, 11, false}, {20, 11, 11, false}, {3, 3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Reflections(12);
        RiflessiNew.RnSigmaF(2) = RiflessiNew.RnFObs(2);
        RiflessiNew.RnFObs(12) *= 3.0f;
        ReflectionCounts.ObservationThreshold = 3.0f;
        SaveReflectionCounts();
        Atomi.AtBiso(1) = 3.0f;
        Atomi.AtBiso(2) = 3.0f;
        LsqDialog.Reset();
        LsqRun.ScaleFactor = -1;
        int32_t error = 0;
        PrepareLsqRun(0, c.count, 0, error);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(LsqDialog.NRefLsq, c.prepared);
        EXPECT_EQ(RiflessiNew.RnReflTag(2), 1);
        RefinementLists.Reset();
        for (const char* l : {"full", "fix c1 xyz", "end"})
            RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, l);
        RefinementLists.DirectiveCount = 3;
        MessageText.clear();
        int status = 1;
        const std::string out = ListingOf([&] { SflsCycleDriver(status, 2, 0); });
        EXPECT_EQ(LsqDialog.ReflectionCapInForce, 0);
        if (c.cycles <= 6) {
            EXPECT_EQ(status, -1);
            EXPECT_NE(MessageText.find("Number of rflcts   3 plus"), std::string::npos) << MessageText;
            EXPECT_FLOAT_EQ(Atomi.AtBiso(1), 3.0f);
            AllocRiflessiNew(2);
            continue;
        }
        ASSERT_EQ(status, 0) << MessageText;
        EXPECT_NE(out.find(" No. reflections " + FormatI(c.cycles, 7)), std::string::npos) << out;
        EXPECT_NE(out.find(" for    12 all Fo"), std::string::npos) << out;
        EXPECT_NE(out.find(" for    11 Fo>3    *sig(fo)"), std::string::npos) << out;
        for (std::size_t i = 1; i <= 12; ++i) EXPECT_GT(RiflessiNew.RnFCalc(i), 0.0f) << i;
        EXPECT_EQ(LsqDialog.NRefLsq, 12);
        if (c.exact) {
            EXPECT_NEAR(Atomi.AtBiso(1), 3.5f, 2e-3f);
            EXPECT_NEAR(Atomi.AtBiso(2), 3.5f, 2e-3f);
            EXPECT_NEAR(LsqRun.ScaleFactor, 2.0f, 1e-3f);
        } else {
            EXPECT_GT(std::fabs(LsqRun.ScaleFactor - 2.0f) + std::fabs(Atomi.AtBiso(2) - 3.5f), 0.01f);
        }
        AllocRiflessiNew(2);
    }
}

// finishlsq takes the edited record back: the cycle count (0 gives 3, at
// most 11), the cut-off (at most 8), "S.F.C. only" (no cycles, structure
// factors only, a full-matrix default set), a hydrogen kept isotropic, an
// atom switched to anisotropic and back, a scheme outside the table
// refused, a freed occupancy refined; the model's R is a fraction.
TEST_F(LsqDriver, FinishTakesTheDialogSettingsBack) {
    Reflections(12);
    SaveReflectionCounts();
    CrystalData.s2CoefficientsRowOrder = {};
    CrystalData.betaEqFactors = {};
    for (std::size_t k : {1u, 4u, 6u}) {
        CrystalData.s2CoefficientsRowOrder(k) = 1.0f / 400.0f;
        CrystalData.betaEqFactors(k) = 400.0f / 3.0f;
    }
    CrystalData.speciesZ(1) = 6;
    // One bond, so that the riding hydrogens of the default lines find it.
    ASSERT_GE(Atomi.AtBondList.size(), 4u);
    Atomi.AtBondList(1) = 1;
    Atomi.AtBondList(2) = 1;
    Atomi.AtBondList(3) = 2;
    int32_t error = 0;
    auto prepare = [&] {
        LsqDialog.Reset();
        PrepareLsqRun(1, 0, 0, error);
        ASSERT_EQ(error, 0);
    };
    int32_t status = 5;
    // Settings alone (mode 0).
    prepare();
    LsqDialog.LsqInterface(4) = 12;
    LsqDialog.LsqInterface(11) = 25;
    LsqDialog.LsqInterface(22) = 1; // C2 anisotropic
    finishlsq(0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LsqDialog.CutOff, 8);
    EXPECT_EQ(LsqRun.CyclesRequested, 11);
    EXPECT_EQ(LsqRun.LsqRunKind, 2);
    EXPECT_EQ(Atomi.AtThermalKind(2), 1);
    EXPECT_FLOAT_EQ(Atomi.AtAniso(1, 2), 3.0f / 400.0f);
    EXPECT_FLOAT_EQ(Atomi.AtAniso(2, 2), 0.0f);
    prepare();
    LsqDialog.LsqInterface(1) = 3;
    LsqDialog.LsqInterface(11) = 0;
    LsqDialog.LsqInterface(22) = 2;
    finishlsq(0, status);
    EXPECT_EQ(Atomi.AtThermalKind(2), 2);
    EXPECT_NEAR(Atomi.AtBiso(2), 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Atomi.AtAniso(1, 2), 0.0f);
    EXPECT_EQ(LsqRun.CyclesRequested, 0);
    EXPECT_EQ(LsqRun.LsqRunKind, 1);
    EXPECT_EQ(Trimmed(RefinementLists.DirectiveLines(1)), "full");
    // A hydrogen stays isotropic.
    CrystalData.speciesZ(1) = 1;
    prepare();
    LsqDialog.LsqInterface(21) = 1;
    finishlsq(0, status);
    EXPECT_EQ(Atomi.AtThermalKind(1), 2);
    EXPECT_EQ(LsqDialog.LsqInterface(21), 2);
    CrystalData.speciesZ(1) = 6;
    RefinementLists.Reset(); // the default lines of a model of hydrogens
    // A scheme outside the table changes nothing.
    prepare();
    LsqDialog.LsqInterface(5) = 19;
    LsqDialog.LsqInterface(11) = 7;
    finishlsq(1, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(MessageText.find("Weighting scheme not allowed: 19"), std::string::npos) << MessageText;
    EXPECT_EQ(Weighting.nWeight, 6);
    EXPECT_NE(LsqRun.CyclesRequested, 7);
    // The dialog frees the occupancy of C2 and refines: from 0.7 it comes
    // back to 0.5, and the user's lines say so.
    Atomi.AtOccupancy(2) = 0.7f;
    prepare();
    LsqDialog.kFixGTK(11, 2) = 0;
    LsqDialog.kFixGTK(1, 1) = LsqDialog.kFixGTK(2, 1) = LsqDialog.kFixGTK(3, 1) = 1; // the origin
    LsqDialog.LsqInterface(11) = 6;
    std::string statusLine;
    LsqDialogServices.ShowStatusLine = [&](std::string_view t) { statusLine = std::string(t); };
    LsqRun.ScaleFactor = -1;
    const std::string out = ListingOf([&] { finishlsq(1, status); });
    LsqDialogServices = {};
    EXPECT_EQ(status, 0) << MessageText;
    EXPECT_NEAR(Atomi.AtOccupancy(2), 0.5f, 2e-3f);
    EXPECT_NE(statusLine.find(" R(F)% ( wR(F**2)% ) =  0.00 (  0.00) Goodness of Fit (S) ="), std::string::npos) << statusLine;
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, LsqRun.RFactor / 100.0f);
    ASSERT_GE(RefinementLists.UserFixLines.size(), 3u);
    EXPECT_EQ(Trimmed(RefinementLists.UserFixLines(1)).substr(0, 9), "fixed  C1");
    EXPECT_NE(out.find("plus   C2"), std::string::npos);
    AllocRiflessiNew(2);
}

// The dialog preparations: the histogram alone (sigma 0 in every bin,
// Fo/sigma 2.5 in bins 1 to 3, a negative ratio nowhere), the restraint
// and agreement dialogs refused without reflections, then the labels cut
// to eight characters and the user limits, set once.
TEST_F(LsqDriver, DialogPreparationsForHistogramRestraintsAndAgreement) {
    int32_t status = 0;
    MessageText.clear();
    PrepareRestraintDialog(status);
    EXPECT_EQ(status, -1);
    EXPECT_STREQ(MessageText.c_str(), "No restraints can be set, no reflections supplied.");
    AgreementLimitsForGui(status);
    EXPECT_EQ(status, -1);
    EXPECT_STREQ(MessageText.c_str(), "Agreement info not available, no reflections supplied.");
    Reflections(3);
    RiflessiNew.RnSigmaF(1) = 0.0f;
    RiflessiNew.RnSigmaF(2) = RiflessiNew.RnFObs(2) / 2.5f;
    RiflessiNew.RnFObs(3) = -1.0f;
    BuildSigmaHistogram();
    const std::array<int32_t, 12> histogram{2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    EXPECT_EQ(LsqDialog.SigmaHistogram, histogram);
    Atomi.AtLabel.Set(1, "C1_disordered_a");
    RestraintList.RecordCount = 1;
    PrepareRestraintDialog(status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(LsqDialog.GuiAtomLabels.size(), 3u);
    EXPECT_EQ(LsqDialog.GuiAtomLabels[0], "C1_disor");
    EXPECT_EQ(LsqDialog.GuiAtomLabels[1], "C2      ");
    EXPECT_EQ(LsqDialog.GuiAtomLabels[2], "        ");
    EXPECT_EQ(LsqDialog.GuiRestraintList.RecordCount, 1);
    EXPECT_EQ(LsqDialog.RestraintListSaved.RecordCount, 1);
    RestraintList.Reset();
    AgreementLimitsForGui(status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(LsqDialog.AgreementLimits[0], DataLimits.User.Min(1));
    EXPECT_FLOAT_EQ(LsqDialog.AgreementLimits[15], DataLimits.User.Max(8));
    DataLimits.User.Max(1) = 0.123f;
    AgreementLimitsForGui(status);
    EXPECT_FLOAT_EQ(LsqDialog.AgreementLimits[1], 0.123f);
    AllocRiflessiNew(2);
}

// The atomic parameters from the model and the stored e.s.d.s: overall
// lines, an atom's four lines, the species statistics and the bond list
// with a marked first atom and a bond shown without its atoms.
TEST_F(LsqDriver, AtomicParametersListTheModelWithItsEsds) {
    LsqRun.ScaleFactor = 1.25f;
    LsqRun.Polarity = 0.2f;
    LsqRun.OverallEsds = {0.01f, 0, 0, 0.03f, 0};
    LsqRun.AtomEsds.assign(2, {});
    LsqRun.AtomEsds[1][SfX] = 0.00012f;
    LsqRun.AtomEsds[1][SfB] = 0.25f;
    Atomi.AtBondList(1) = 2;
    Atomi.AtBondList(2) = -1;
    Atomi.AtBondList(3) = 2;
    Atomi.AtBondList(4) = 0;
    Atomi.AtBondList(5) = 1;
    Atomi.AtBondList(6) = 2;
    Atomi.AtBondList(7) = -1;
    const std::string out = ListingOf([] { ListAtomicParameters(); });
    for (const char* line : {"\n Atomic parameters\n", "\n Scale      :   1.25000   0.01000\n", "\n Polarity   :   0.20000   0.03000\n",
                             "\n Number of atom(s) :     2\n",
                             "\n C2       C       2   0.25000   0.15000   0.40000     3.000     0.500\n",
                             "\n                      0.00012   0.00000   0.00000     0.250     0.000\n",
                             "\n   1) species C    - no. of atom(s)     2\n", "\n number of bonds:   2\n",
                             "\n *C1      -  C2          \n", "\n  !      -   !           \n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
}

// The refinement set-up without a run: the map of the stored lines on the
// listing with the restraints, the lists put back with keepLists 0 and
// kept otherwise, a line that cannot be applied raising the error flag,
// and nothing at all for a structure-factor run outside the dialog.
TEST_F(LsqDriver, RefinementSetUpListsTheMapAndPutsTheListsBack) {
    const Mat3f keptOrth = CrystalData.orthMatrix;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) CrystalData.orthMatrix(i, j) = i == j ? 10.0f : 0.0f;
    auto lines = [](std::initializer_list<const char*> l) {
        RefinementLists.DirectiveLines = {};
        RefinementLists.DirectiveCodes = {};
        for (const char* x : l) RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 0, x);
        RefinementLists.DirectiveCount = static_cast<int32_t>(l.size());
        RefinementLists.ConditionsStored = 1;
    };
    auto info = [](int32_t print, int32_t keep, int32_t& flag) {
        return ListingOf([&] { MnqdGetAllInfo(0, flag, print, keep); });
    };
    lines({"full", "fix c1 xyz", "equi c2 x y", "dist 1.6 0.01 c1 c2", "end"});
    int32_t flag = -1;
    std::string out = info(2, 0, flag);
    EXPECT_EQ(flag, 0);
    for (const char* line : {"\n Scale\n    1\n BOver\n    0\n",
                             "\n         " "    X     Y     Z B[iso]    11    12    13    22    23    33   Occ\n",
                             "\nC1      I  1000  1000  1000  1000  1000",
                             "\nnParBl        0     0     0     1     0     0     0     0     0     0     0\n",
                             "\niEquiv(A)     0     2     0     0", "\niEquiv(P)     0     1     0     0",
                             "\n Equivalence : C2           X  = C2           Y  *    1.000\n",
                             " on Distance  ESD    Distance   Atoms"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_EQ(out.find(" Atomic parameters"), std::string::npos);
    EXPECT_EQ(RestraintList.RecordCount, 0);
    EXPECT_EQ(RefinementLists.RestraintLineCount, 0);
    out = info(0, 1, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(RestraintList.RecordCount, 1);

    lines({"full", "fix n7 x", "end"});
    out = info(1, 0, flag);
    EXPECT_EQ(flag, 1);
    EXPECT_NE(out.find(" Atomic parameters"), std::string::npos);
    EXPECT_NE(out.find("no atom or species n7"), std::string::npos) << out;
    EXPECT_EQ(out.find("nParBl"), std::string::npos);

    LsqRun.LsqRunKind = 1;
    out = info(1, 0, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(out.empty()) << out;
    CrystalData.orthMatrix = keptOrth;
}

} // namespace
} // namespace vek
