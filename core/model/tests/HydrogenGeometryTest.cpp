// Hydrogen types, X-H distances and the hydrogen constructions, on small
// made-up parents and on the riding hydrogens of published models.
#include "core/model/HydrogenGeometry.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"

#include <cmath>
#include <map>
#include <vector>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";
constexpr float kDeg = 57.295776f;

// Species 1 C, 2 N, 3 O, 4 H, 5 Cl, 6 B, 7 S for the length of a test.
class Species : public SpeciesList {
  public:
    Species() : SpeciesList({6, 7, 8, 1, 17, 5, 16}) {}
};

AtomRecord Of(int species, const Vec3f& x = Vec3f(0, 0, 0)) {
    AtomRecord a;
    a.SpeciesCode = species * 10000;
    SetPosition(a, x);
    return a;
}

float AngleAt(const Vec3f& a, const Vec3f& x, const Vec3f& b) {
    return CartesianAngle(a, x, b) * kDeg;
}

NeighbourListArray ListsOf(int n, const BondArray& bonds) {
    NeighbourListArray lists;
    ConnectivityFromBonds(n, bonds, lists);
    return lists;
}

TEST(HydrogenTypeCodeTest, ParentsByElementBondsAndOrders) {
    const Species species;
    // Atom 1 is the parent; its partners follow. Each case: partner species,
    // bond flags from the parent, extra bonds among the partners (i, j, flag).
    struct Case {
        const char* name;
        int parent;
        std::vector<int> partners;
        std::vector<int> flags;
        std::vector<std::array<int, 3>> extra;
        int code;
    };
    const std::vector<Case> cases = {
        {"C one single", 1, {1}, {1}, {}, 1},
        {"C two single", 1, {1, 1}, {1, 1}, {}, 2},
        {"C three single", 1, {1, 1, 1}, {1, 1, 1}, {}, 3},
        {"C four single", 1, {1, 1, 1, 1}, {1, 1, 1, 1}, {}, 0},
        {"C triple", 1, {1}, {3}, {}, 4},
        {"C double", 1, {1}, {2}, {}, 6},
        {"C single and double", 1, {1, 1}, {1, 2}, {}, 5},
        {"C two aromatic", 1, {1, 1}, {4, 4}, {}, 5},
        {"C one aromatic one single", 1, {1, 1}, {4, 1}, {}, 2},
        {"C three with one aromatic", 1, {1, 1, 1}, {4, 1, 1}, {}, 0},
        {"C two double", 1, {1, 1}, {2, 2}, {}, 0},
        {"C no bonds", 1, {}, {}, {}, 0},
        {"O single to C", 3, {1}, {1}, {}, 7},
        {"O single to N", 3, {2}, {1}, {}, 0},
        {"O double to C", 3, {1}, {2}, {}, 0},
        {"O two bonds", 3, {1, 1}, {1, 1}, {}, 0},
        {"N single to amide C", 2, {1, 3}, {1, 0}, {{2, 3, 2}}, 6},
        {"N single to C without O", 2, {1, 1}, {1, 0}, {{2, 3, 1}}, 0},
        {"N two single, amide", 2, {1, 1, 3}, {1, 1, 0}, {{2, 4, 2}}, 5},
        {"N two aromatic", 2, {1, 1}, {4, 4}, {}, 5},
        {"N no bonds", 2, {}, {}, {}, 0},
        {"Cl one single", 5, {1}, {1}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomArray atoms{Of(c.parent)};
        BondArray bonds;
        for (std::size_t k = 0; k < c.partners.size(); ++k) {
            atoms.push_back(Of(c.partners[k]));
            if (c.flags[k] > 0)
                bonds.push_back(MakeBond(1, static_cast<int32_t>(k + 2), 0, c.flags[k]));
        }
        for (const auto& e : c.extra)
            bonds.push_back(MakeBond(e[0], e[1], 0, e[2]));
        EXPECT_EQ(HydrogenTypeCode(atoms, bonds, 1), c.code);
    }
    EXPECT_EQ(HydrogenTypeCode(AtomArray{}, BondArray{}, 1), 0);
    EXPECT_EQ(HydrogenTypeCode(AtomArray{AtomRecord{}}, BondArray{MakeBond(1, 1, 0, 1)}, 1),
              0); // no species
}

TEST(XHDistanceTest, EntriesByElementAndCode) {
    const Species species;
    ResetXHNormalisedDistances();
    struct Case {
        int species, code;
        bool given;
        float placement, normalised;
    };
    const Case cases[] = {
        {1, 0, false, 0.969f, 1.10f}, {1, 2, true, 0.98f, 1.10f},   {1, 3, true, 0.98f, 1.10f},
        {1, 4, true, 0.93f, 1.08f},   {1, 5, true, 0.93f, 1.08f},   {1, 6, true, 0.93f, 1.08f},
        {1, 7, true, 0.98f, 1.10f},   {1, 0, true, 0.98f, 1.10f},   {3, 7, true, 0.82f, 0.95f},
        {3, 0, false, 0.82f, 0.95f},  {2, 0, false, 0.865f, 1.01f}, {2, 2, true, 0.898f, 1.01f},
        {2, 6, true, 0.898f, 1.01f},  {2, 5, true, 0.88f, 1.01f},   {7, 1, true, 1.20f, 1.31f},
        {6, 11, true, 1.10f, 1.10f},  {4, 0, false, 0.98f, 1.10f},  {5, 0, false, 0.98f, 1.10f},
        {0, 0, false, 0.98f, 1.10f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "species " << c.species << " code " << c.code);
        const AtomRecord a = Of(c.species);
        if (c.given) {
            EXPECT_EQ(XHDistance(a, c.code), c.placement);
            EXPECT_EQ(XHDistance(a, c.code, false), c.normalised);
        } else {
            EXPECT_EQ(XHDistance(a), c.placement);
            EXPECT_EQ(XHDistance(a, 1, false), c.normalised);
        }
    }
    XHNormalisedDistances()[6] = 0.97f; // the normalisation dialog's change to O-H
    EXPECT_EQ(XHDistance(Of(3), 7, false), 0.97f);
    EXPECT_EQ(XHDistance(Of(3), 7, true), 0.82f);
    ResetXHNormalisedDistances();
    EXPECT_EQ(XHDistance(Of(3), 7, false), 0.95f);
}

TEST(HydrogenConstructionTest, LinearPlanarAndTertiary) {
    const CellRecord cell;
    AtomRecord h;
    BondRecord b;
    int failed = -1;
    {
        const AtomArray atoms = AtomsAt({{0, 0, 0}, {1, 0, 0}});
        PlaceLinearHydrogen(1, h, b, atoms, ListsOf(2, Bonds({{1, 2}})), 0.93f, cell, false,
                            failed);
        EXPECT_EQ(failed, 0);
        EXPECT_NEAR(h.X, -0.93f, 1e-6f);
        EXPECT_EQ(h.Y, 0.0f);
        EXPECT_EQ(b, MakeBond(1, 3, 0.93f));
    }
    for (const float alpha : {120.0f, 100.0f, 109.47f}) {
        SCOPED_TRACE(alpha);
        const float r = alpha / kDeg;
        const Vec3f x(0.3f, -0.2f, 0.5f), n1 = x + Vec3f(1.4f, 0, 0),
                                          n2 = x + Vec3f(1.4f * std::cos(r), 0, 1.4f * std::sin(r));
        const AtomArray atoms = AtomsAt({x, n1, n2});
        PlacePlanarHydrogen(1, h, b, atoms, ListsOf(3, Bonds({{1, 2}, {1, 3}})), 0.93f, cell, true,
                            failed);
        ASSERT_EQ(failed, 0);
        const Vec3f ph = PositionOf(h);
        EXPECT_NEAR(CartesianDistance(ph, x), 0.93f, 1e-4f);
        EXPECT_NEAR(AngleAt(n1, x, ph), (360 - alpha) / 2, 0.02f);
        EXPECT_NEAR(AngleAt(n2, x, ph), (360 - alpha) / 2, 0.02f);
        EXPECT_NEAR(ph(2), x(2), 5e-4f); // in the plane of N1, X, N2
        EXPECT_EQ(b, MakeBond(1, 4, 0.93f));
    }
    // Tertiary: neighbours in the plane z = 0 around the origin, X above it.
    const Vec3f n1(1.0f, 0, 0), n2(-0.5f, 0.866f, 0), n3(-0.5f, -0.866f, 0);
    for (const float height : {0.05f, -0.1f, 0.2f, -0.45f}) {
        SCOPED_TRACE(height);
        const Vec3f x(0.02f, 0.01f, height);
        const AtomArray atoms = AtomsAt({n1, n2, x, n3});
        PlaceTertiaryHydrogen(3, h, b, atoms, ListsOf(4, Bonds({{3, 1}, {3, 2}, {3, 4}})), 0.98f,
                              cell, true, failed);
        if (std::fabs(height) <= 0.1f) {
            EXPECT_EQ(failed, 1);
            EXPECT_EQ(h, AtomRecord{});
            EXPECT_EQ(b, BondRecord{});
            continue;
        }
        ASSERT_EQ(failed, 0);
        const Vec3f ph = PositionOf(h), c = (n1 + n2 + n3) * (1.0f / 3.0f);
        EXPECT_NEAR(CartesianDistance(ph, x), 0.98f, 1e-5f);
        EXPECT_NEAR(AngleAt(c, x, ph), 180.0f, 0.05f);
        EXPECT_GT(std::fabs(ph(3)), std::fabs(height)); // the far side from the centroid
        EXPECT_EQ(b, MakeBond(3, 5, 0.98f));
    }
}

TEST(HydrogenConstructionTest, MethyleneAndMethyl) {
    const CellRecord cell;
    AtomArray hs;
    BondArray hb;
    int failed = -1;
    // Methylene: X with two neighbours at 112 degrees.
    const float r = 112.0f / kDeg;
    const Vec3f x(1, 2, 3), n1 = x + Vec3f(1.53f, 0, 0),
                            n2 = x + Vec3f(1.53f * std::cos(r), 1.53f * std::sin(r), 0);
    PlaceMethyleneHydrogens(1, hs, hb, AtomsAt({x, n1, n2}), ListsOf(3, Bonds({{1, 2}, {1, 3}})),
                            0.98f, cell, false, failed);
    ASSERT_EQ(failed, 0);
    ASSERT_EQ(hs.size(), 3u);
    const Vec3f h1 = PositionOf(hs[0]), h2 = PositionOf(hs[1]);
    EXPECT_NEAR(AngleAt(h1, x, h2), 109.47f, 0.02f);
    EXPECT_NEAR(CartesianDistance(h1, x), 0.98f, 1e-5f);
    EXPECT_NEAR(h1(3) - x(3), -(h2(3) - x(3)), 1e-5f); // mirror images through the plane z = 3
    EXPECT_NEAR(h1(1), h2(1), 1e-5f);
    EXPECT_NEAR(h1(2), h2(2), 1e-5f);
    EXPECT_GT(std::fabs(h1(3) - x(3)), 0.5f);
    EXPECT_NEAR(AngleAt(n1, x, h1), AngleAt(n2, x, h1), 0.02f);
    EXPECT_EQ(hs[2], AtomRecord{});
    EXPECT_EQ(hb[0], MakeBond(1, 4, 0.98f));
    EXPECT_EQ(hb[1], MakeBond(1, 5, 0.98f));
    EXPECT_EQ(hb[2], BondRecord{});

    // Methyl on X-Y where Y carries Z1 and Z2 tetrahedrally.
    const Vec3f y(0, 0, 0), px(0, 0, 1.53f);
    auto tetra = [](float phi) {
        const float t = 109.47f / kDeg, p = phi / kDeg;
        return Vec3f(1.53f * std::sin(t) * std::cos(p), 1.53f * std::sin(t) * std::sin(p),
                     1.53f * std::cos(t));
    };
    struct Case {
        const char* name;
        std::vector<Vec3f> beyond;
    };
    const Case cases[] = {{"two substituents at 120", {tetra(0), tetra(120)}},
                          {"two substituents at -120", {tetra(0), tetra(-120)}},
                          {"three substituents", {tetra(0), tetra(120), tetra(240)}},
                          {"one substituent", {tetra(30)}},
                          {"anti within two degrees", {tetra(0), tetra(179)}},
                          {"no substituent", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3f> xyz{px, y};
        BondArray bonds = Bonds({{1, 2}});
        for (std::size_t k = 0; k < c.beyond.size(); ++k) {
            xyz.push_back(c.beyond[k]);
            bonds.push_back(MakeBond(2, static_cast<int32_t>(k + 3)));
        }
        const AtomArray atoms = AtomsAt(xyz);
        PlaceMethylHydrogens(1, hs, hb, atoms, ListsOf(CountAtoms(atoms), bonds), 0.969f, cell,
                             false, failed);
        ASSERT_EQ(failed, 0);
        std::vector<float> torsions;
        for (int k = 0; k < 3; ++k) {
            const Vec3f h = PositionOf(hs[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(CartesianDistance(h, px), 0.969f, 1e-5f);
            EXPECT_NEAR(AngleAt(y, px, h), 109.47f, 0.03f);
            for (int m = 0; m < k; ++m)
                EXPECT_NEAR(AngleAt(PositionOf(hs[static_cast<std::size_t>(m)]), px, h), 109.47f,
                            0.05f);
            if (!c.beyond.empty()) {
                torsions.push_back(TorsionAngle(c.beyond[0], y, px, h));
            }
            EXPECT_EQ(hb[static_cast<std::size_t>(k)],
                      MakeBond(1, CountAtoms(atoms) + k + 1, 0.969f));
        }
        if (c.beyond.size() >= 2 && std::string(c.name) != "anti within two degrees") {
            // Staggered: every H 60 degrees from the nearest substituent.
            for (float t : torsions)
                EXPECT_NEAR(std::fabs(std::remainder(t - 60.0f, 120.0f)), 0.0f, 0.05f);
        }
        if (std::string(c.name) == "anti within two degrees") {
            // Not halved: H1 anti to Z1, eclipsing Z2 within the two degrees.
            EXPECT_NEAR(std::fabs(torsions[0]), 179.0f, 0.05f);
        }
        if (c.beyond.size() == 1) {
            EXPECT_NEAR(std::fabs(torsions[0]), 180.0f, 0.05f);
        }
    }
}

TEST(HydrogenConstructionTest, FailuresLeaveDefaults) {
    const CellRecord cell;
    AtomRecord h;
    BondRecord b;
    AtomArray hs;
    BondArray hb;
    int failed = 0;
    // Wrong neighbour counts.
    const AtomArray atoms =
        AtomsAt({{0, 0, 0}, {1.5f, 0, 0}, {0, 1.5f, 0}, {0, 0, 1.5f}, {-1, -1, -1}});
    const NeighbourListArray lists = ListsOf(5, Bonds({{1, 2}, {1, 3}, {1, 4}, {1, 5}}));
    PlaceLinearHydrogen(1, h, b, atoms, lists, 0.93f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    failed = 0;
    PlacePlanarHydrogen(2, h, b, atoms, lists, 0.93f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    failed = 0;
    PlaceMethylHydrogens(1, hs, hb, atoms, lists, 0.96f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    ASSERT_EQ(hs.size(), 3u);
    for (const auto& a : hs)
        EXPECT_EQ(a, AtomRecord{});
    for (const auto& x : hb)
        EXPECT_EQ(x, BondRecord{});
    EXPECT_EQ(h, AtomRecord{});
    EXPECT_EQ(b, BondRecord{});
    failed = 0;
    PlaceTertiaryHydrogen(9, h, b, atoms, lists, 0.98f, cell, true, failed); // no such atom
    EXPECT_EQ(failed, 1);

    // Undefined directions: coincident neighbour, straight N1-X-N2, a
    // methyl reference on the X-Y line.
    const NeighbourListArray chain = ListsOf(3, Bonds({{1, 2}, {1, 3}}));
    failed = 0;
    PlaceLinearHydrogen(2, h, b, AtomsAt({{0, 0, 0}, {0, 0, 0}}), ListsOf(2, Bonds({{1, 2}})),
                        0.93f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    const AtomArray straight = AtomsAt({{0, 0, 0}, {1.2f, 0, 0}, {-1.2f, 0, 0}});
    failed = 0;
    PlacePlanarHydrogen(1, h, b, straight, chain, 0.93f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    failed = 0;
    PlaceMethyleneHydrogens(1, hs, hb, straight, chain, 0.98f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    const AtomArray onLine = AtomsAt({{0.5f, 0.5f, 2.0f}, {0.5f, 0.5f, 1.0f}});
    failed = 0;
    PlaceMethylHydrogens(1, hs, hb, onLine, ListsOf(2, Bonds({{1, 2}})), 0.96f, cell, true, failed);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(hs[0], AtomRecord{});
}

TEST(HydrogenConstructionTest, CellVariantsOrthogonaliseAndFillWhatTheyAreGiven) {
    const CellRecord cell = NewCellRecord({6, 8, 10, 90, 100, 90});
    const Mat3f frac = cell.FracMatrixOfCell();
    const Vec3f y(0, 0, 0), px(0, 0, 1.53f), z1(1.44f, 0, -0.51f);
    const AtomArray cart = AtomsAt({px, y, z1});
    const AtomArray fractional = AtomsAt({frac * px, frac * y, frac * z1});
    const NeighbourListArray lists = ListsOf(3, Bonds({{1, 2}, {2, 3}}));
    AtomArray plain;
    BondArray plainBonds;
    int failed = 1;
    PlaceMethylHydrogens(1, plain, plainBonds, cart, lists, 0.96f, cell, true, failed);
    ASSERT_EQ(failed, 0);
    for (const std::size_t n :
         {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4)}) {
        SCOPED_TRACE(n);
        AtomArray hs(n, Of(3));
        BondArray hb(n, MakeBond(7, 7));
        failed = 1;
        PlaceMethylHydrogensCell(1, hs, hb, fractional, lists, 0.96f, cell, false, failed);
        ASSERT_EQ(failed, 0);
        ASSERT_EQ(hs.size(), std::max<std::size_t>(n, 1));
        for (std::size_t k = 0; k < hs.size(); ++k) {
            if (k < 3) {
                EXPECT_NEAR(CartesianDistance(PositionOf(hs[k]), PositionOf(plain[k])), 0.0f,
                            1e-4f);
                EXPECT_EQ(hb[k], plainBonds[k]);
            } else {
                EXPECT_EQ(hs[k], AtomRecord{});
                EXPECT_EQ(hb[k], BondRecord{});
            }
        }
    }
    // With cartesian true the cell variant reads the atoms as they stand.
    AtomRecord h;
    BondRecord b;
    PlaceLinearHydrogenCell(1, h, b, cart, lists, 0.96f, cell, true, failed);
    ASSERT_EQ(failed, 0);
    EXPECT_NEAR(CartesianDistance(PositionOf(h), Vec3f(0, 0, 2.49f)), 0.0f, 1e-5f);
    PlaceLinearHydrogenCell(1, h, b, fractional, lists, 0.96f, cell, false, failed);
    ASSERT_EQ(failed, 0);
    EXPECT_NEAR(CartesianDistance(PositionOf(h), Vec3f(0, 0, 2.49f)), 0.0f, 1e-4f);
}

TEST(HydrogenConstructionTest, TerminalMethyleneHydroxylAndBoronCage) {
    Vec3f h1, h2, h;
    // C1=C2-C3 bent at C2; C1 is the parent.
    const Vec3f c1(1.33f, 0, 0), c2(0, 0, 0), c3(-0.75f, 1.3f, 0.1f);
    const AtomArray ethene = AtomsAt({c1, c2, c3});
    ASSERT_TRUE(PlaceTerminalMethyleneHydrogens(1, ethene, ListsOf(3, Bonds({{1, 2}, {2, 3}})),
                                                0.93f, h1, h2));
    for (const Vec3f& x : {h1, h2}) {
        EXPECT_NEAR(CartesianDistance(x, c1), 0.93f, 1e-5f);
        EXPECT_NEAR(AngleAt(c2, c1, x), 120.0f, 0.03f);
    }
    EXPECT_NEAR(TorsionAngle(h1, c1, c2, c3), 0.0f, 0.05f);
    EXPECT_NEAR(std::fabs(TorsionAngle(h2, c1, c2, c3)), 180.0f, 0.05f);
    // Without an atom beyond the neighbour the fixed point is the reference.
    ASSERT_TRUE(PlaceTerminalMethyleneHydrogens(1, AtomsAt({{2, 0, 0}, {2, 0, 1.3f}}),
                                                ListsOf(2, Bonds({{1, 2}})), 0.93f, h1, h2));
    EXPECT_NEAR(TorsionAngle(h1, Vec3f(2, 0, 0), Vec3f(2, 0, 1.3f), Vec3f(0.5f, 0.5f, 0.5f)), 0.0f,
                0.05f);
    EXPECT_FALSE(PlaceTerminalMethyleneHydrogens(2, ethene, ListsOf(3, Bonds({{1, 2}, {2, 3}})),
                                                 0.93f, h1, h2));

    // Hydroxyl on a tetrahedral carbon with three substituents: without an
    // acceptor, where the methyl construction puts its first hydrogen.
    auto tetra = [](float phi) {
        const float t = 109.47f / kDeg, p = phi / kDeg;
        return Vec3f(1.53f * std::sin(t) * std::cos(p), 1.53f * std::sin(t) * std::sin(p),
                     1.53f * std::cos(t));
    };
    const Vec3f o(0, 0, 1.43f), c(0, 0, 0);
    const AtomArray alcohol = AtomsAt({o, c, tetra(0), tetra(120), tetra(240)});
    const NeighbourListArray alcoholLists = ListsOf(5, Bonds({{1, 2}, {2, 3}, {2, 4}, {2, 5}}));
    ASSERT_TRUE(PlaceHydroxylHydrogen(1, alcohol, alcoholLists, 0.82f, nullptr, h));
    AtomArray hs;
    BondArray hb;
    int failed = 1;
    PlaceMethylHydrogens(1, hs, hb, alcohol, alcoholLists, 0.82f, CellRecord{}, true, failed);
    ASSERT_EQ(failed, 0);
    EXPECT_NEAR(CartesianDistance(h, PositionOf(hs[0])), 0.0f, 1e-5f);
    // With an acceptor: the torsion of the acceptor about O-C, from the
    // last substituent of the carbon.
    const Vec3f acceptor(2.2f, 1.1f, 2.4f);
    ASSERT_TRUE(PlaceHydroxylHydrogen(1, alcohol, alcoholLists, 0.82f, &acceptor, h));
    EXPECT_NEAR(CartesianDistance(h, o), 0.82f, 1e-5f);
    EXPECT_NEAR(AngleAt(c, o, h), 109.47f, 0.03f);
    EXPECT_NEAR(TorsionAngle(h, o, c, tetra(240)), TorsionAngle(acceptor, o, c, tetra(240)), 0.05f);
    // The same when the carbon has nothing else: eclipsing the acceptor.
    const AtomArray bare = AtomsAt({o, c});
    ASSERT_TRUE(PlaceHydroxylHydrogen(1, bare, ListsOf(2, Bonds({{1, 2}})), 0.82f, &acceptor, h));
    EXPECT_NEAR(TorsionAngle(h, o, c, acceptor), 0.0f, 0.05f);
    // A phenol: the ring neighbours project anti, the hydrogen lies in the
    // ring plane anti to the first of them.
    const Vec3f r1(-0.7f, 1.21f, -0.0f), r2(-0.7f, -1.21f, 0.0f), po(1.36f, 0, 0);
    const AtomArray phenol = AtomsAt({po, Vec3f(0, 0, 0), r1, r2});
    ASSERT_TRUE(PlaceHydroxylHydrogen(1, phenol, ListsOf(4, Bonds({{1, 2}, {2, 3}, {2, 4}})), 0.82f,
                                      nullptr, h));
    EXPECT_NEAR(h(3), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(TorsionAngle(r1, Vec3f(0, 0, 0), po, h)), 180.0f, 0.05f);

    // Boron with a pentagon of cage neighbours below it.
    std::vector<Vec3f> cage{{0.3f, -0.2f, 0.8f}};
    for (int k = 0; k < 5; ++k) {
        const float p = 72.0f * static_cast<float>(k) / kDeg;
        cage.push_back(Vec3f(0.3f + 1.5f * std::cos(p), -0.2f + 1.5f * std::sin(p), 0.0f));
    }
    const NeighbourListArray cageLists =
        ListsOf(6, Bonds({{1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}));
    ASSERT_TRUE(PlaceBoronCageHydrogen(1, AtomsAt(cage), cageLists, 1.10f, h));
    EXPECT_NEAR(CartesianDistance(h, Vec3f(0.3f, -0.2f, 1.9f)), 0.0f, 1e-5f);
    cage[0] = Vec3f(0.3f, -0.2f, 0.0f); // at the centroid: no direction
    EXPECT_FALSE(PlaceBoronCageHydrogen(1, AtomsAt(cage), cageLists, 1.10f, h));
    EXPECT_FALSE(PlaceBoronCageHydrogen(2, AtomsAt(cage), cageLists, 1.10f, h));
}

// A published model split into its non-hydrogen atoms (with their bonds)
// and the riding hydrogens of each parent.
struct PublishedModel {
    AtomArray heavy;                             // Cartesian
    BondArray bonds;                             // among the heavy atoms, flag 1
    std::map<int, std::vector<Vec3f>> hydrogens; // heavy atom -> its published H
};

PublishedModel LoadPublished(const std::string& name) {
    PublishedModel m;
    InitBondDistanceTable();
    AtomArray atoms;
    BondArray importBonds;
    int status = 1;
    ImportStructureFile(kFixtures + name + ".res", 0, atoms, importBonds, false, status);
    EXPECT_EQ(status, 0) << MessageText;
    const AtomArray cart = CartesianCopy(atoms);
    std::vector<Vec3f> hs;
    for (const AtomRecord& a : cart) {
        if (AtomicNumberOf(a) == 1)
            hs.push_back(PositionOf(a));
        else
            m.heavy.push_back(a);
    }
    BondsFromDistanceTable(m.heavy, m.bonds);
    for (auto& b : m.bonds)
        b.Flag = 1;
    for (const Vec3f& h : hs) {
        float best = 1e9f;
        int parent = 0;
        for (int i = 1; i <= CountAtoms(m.heavy); ++i) {
            const float d = CartesianDistance(h, PositionOf(m.heavy, i));
            if (d < best)
                best = d, parent = i;
        }
        EXPECT_LT(best, 1.1f);
        m.hydrogens[parent].push_back(h);
    }
    return m;
}

float NearestPublished(const Vec3f& h, const std::vector<Vec3f>& published) {
    float best = 1e9f;
    for (const Vec3f& p : published)
        best = std::min(best, CartesianDistance(h, p));
    return best;
}

class PublishedHydrogens : public ImportFixture {};

TEST_F(PublishedHydrogens, SucroseParentsGetTheirHydrogensWhereTheModelHasThem) {
    if (!haveElements_)
        GTEST_SKIP() << "no element table";
    const PublishedModel m = LoadPublished("sucrose");
    const int n = CountAtoms(m.heavy);
    ASSERT_EQ(n, 23);
    const NeighbourListArray lists = ListsOf(n, m.bonds);
    const CellRecord cell;
    const int hydrogensOfCode[8] = {0, 3, 2, 1, 1, 1, 2, 1};
    int placed = 0, hydroxyls = 0;
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(Trimmed(m.heavy[static_cast<std::size_t>(i - 1)].Label));
        const int code = HydrogenTypeCode(m.heavy, m.bonds, i);
        const auto found = m.hydrogens.find(i);
        const std::vector<Vec3f> published =
            found == m.hydrogens.end() ? std::vector<Vec3f>{} : found->second;
        EXPECT_EQ(hydrogensOfCode[code], static_cast<int>(published.size()));
        const float d = XHDistance(m.heavy[static_cast<std::size_t>(i - 1)], code);
        int failed = 1;
        std::vector<Vec3f> mine;
        if (code == 3) {
            AtomRecord h;
            BondRecord b;
            PlaceTertiaryHydrogen(i, h, b, m.heavy, lists, d, cell, true, failed);
            mine.push_back(PositionOf(h));
            EXPECT_EQ(b, MakeBond(i, n + 1, 0.98f));
        } else if (code == 2) {
            AtomArray hs;
            BondArray hb;
            PlaceMethyleneHydrogens(i, hs, hb, m.heavy, lists, d, cell, true, failed);
            mine = {PositionOf(hs[0]), PositionOf(hs[1])};
        } else if (code == 7) {
            // Without an acceptor search the torsion may differ from the
            // published one: the length and the angle at O are checked.
            ++hydroxyls;
            EXPECT_EQ(d, 0.82f);
            EXPECT_NEAR(CartesianDistance(published[0], PositionOf(m.heavy, i)), 0.82f, 0.03f);
            Vec3f h;
            ASSERT_TRUE(PlaceHydroxylHydrogen(i, m.heavy, lists, d, nullptr, h));
            const Vec3f o = PositionOf(m.heavy, i),
                        y = PositionOf(m.heavy,
                                       lists[static_cast<std::size_t>(i - 1)].Neighbours[0]);
            EXPECT_NEAR(CartesianDistance(h, o), 0.82f, 1e-4f);
            EXPECT_NEAR(AngleAt(y, o, h), 109.47f, 0.05f);
            EXPECT_NEAR(AngleAt(y, o, published[0]), 109.47f, 1.0f);
            continue;
        } else {
            continue;
        }
        ASSERT_EQ(failed, 0);
        for (const Vec3f& h : mine) {
            EXPECT_NEAR(CartesianDistance(h, PositionOf(m.heavy, i)), 0.98f, 1e-4f);
            // The published riding hydrogens of C23 and C24 lie 14 and 9
            // degrees off the line from their neighbours' centroid (and 9
            // and 6 off the equal-angle direction); the rest within 5.
            const std::string label(Trimmed(m.heavy[static_cast<std::size_t>(i - 1)].Label));
            const float tolerance = label == "C23" ? 0.25f : label == "C24" ? 0.16f : 0.1f;
            EXPECT_LT(NearestPublished(h, published), tolerance);
            ++placed;
        }
        if (mine.size() == 2) {
            EXPECT_GT(CartesianDistance(mine[0], mine[1]), 1.4f);
        }
    }
    EXPECT_EQ(placed, 14); // eight CH and three CH2
    EXPECT_EQ(hydroxyls, 8);
}

TEST_F(PublishedHydrogens, Co110AromaticHydrogensLieOnTheExternalBisector) {
    if (!haveElements_)
        GTEST_SKIP() << "no element table";
    const PublishedModel m = LoadPublished("co110");
    const int n = CountAtoms(m.heavy);
    const NeighbourListArray lists = ListsOf(n, m.bonds);
    const CellRecord cell;
    int aromatic = 0;
    for (const auto& [i, published] : m.hydrogens) {
        const AtomRecord& parent = m.heavy[static_cast<std::size_t>(i - 1)];
        if (published.size() != 1 || AtomicNumberOf(parent) != 6 ||
            lists[static_cast<std::size_t>(i - 1)].Count != 2)
            continue;
        SCOPED_TRACE(Trimmed(parent.Label));
        ++aromatic;
        AtomRecord h;
        BondRecord b;
        int failed = 1;
        PlacePlanarHydrogen(i, h, b, m.heavy, lists, XHDistance(parent, 5), cell, true, failed);
        ASSERT_EQ(failed, 0);
        EXPECT_NEAR(CartesianDistance(PositionOf(h), PositionOf(m.heavy, i)), 0.93f, 1e-4f);
        EXPECT_LT(CartesianDistance(PositionOf(h), published[0]), 0.1f);
    }
    EXPECT_EQ(aromatic, 6);
}

TEST_F(PublishedHydrogens, ThppMethylGroupsHaveTetrahedralHydrogens) {
    if (!haveElements_)
        GTEST_SKIP() << "no element table";
    const PublishedModel m = LoadPublished("thpp");
    const int n = CountAtoms(m.heavy);
    const NeighbourListArray lists = ListsOf(n, m.bonds);
    const CellRecord cell;
    int methyls = 0;
    for (const auto& [i, published] : m.hydrogens) {
        if (published.size() != 3 || lists[static_cast<std::size_t>(i - 1)].Count != 1)
            continue; // not a disordered CH2
        SCOPED_TRACE(Trimmed(m.heavy[static_cast<std::size_t>(i - 1)].Label));
        ++methyls;
        EXPECT_EQ(HydrogenTypeCode(m.heavy, m.bonds, i), 1);
        AtomArray hs;
        BondArray hb;
        int failed = 1;
        PlaceMethylHydrogens(i, hs, hb, m.heavy, lists,
                             XHDistance(m.heavy[static_cast<std::size_t>(i - 1)], 1), cell, true,
                             failed);
        ASSERT_EQ(failed, 0);
        const Vec3f x = PositionOf(m.heavy, i);
        const Vec3f y = PositionOf(m.heavy, lists[static_cast<std::size_t>(i - 1)].Neighbours[0]);
        for (int k = 0; k < 3; ++k) {
            const Vec3f h = PositionOf(hs[static_cast<std::size_t>(k)]);
            EXPECT_NEAR(CartesianDistance(h, x), 0.969f, 1e-4f);
            // The published riding methyl hydrogens share the angles.
            EXPECT_NEAR(AngleAt(y, x, h), AngleAt(y, x, published[static_cast<std::size_t>(k)]),
                        1.0f);
        }
    }
    EXPECT_EQ(methyls, 2);
}

} // namespace
} // namespace vek
