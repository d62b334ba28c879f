// Coordination polyhedron lists.
#include "core/model/Polyhedra.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace vek {
namespace {

CoordinationPolyhedron Tetrahedron(int32_t centre, int32_t a, int32_t b, int32_t c, int32_t d) {
    CoordinationPolyhedron q;
    q.VertexCount = 4;
    q.Centre = centre;
    q.Faces[0] = {a, b, c};
    q.Faces[1] = {a, b, d};
    q.Faces[2] = {a, c, d};
    q.Faces[3] = {b, c, d};
    return q;
}

TEST(Polyhedra, ListsRemapAndPrint) {
    PolyhedronArray p{Tetrahedron(1, 2, 3, 4, 5), Tetrahedron(6, 7, 8, 9, 10), Tetrahedron(11, 2, 12, 13, 14)};
    EXPECT_EQ(PolyhedraOfAtom(p, 2), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(PolyhedraOfAtom(p, 3), (std::vector<int32_t>{1})); // once, though on three faces
    EXPECT_TRUE(AtomInPolyhedra(p, 13));
    EXPECT_FALSE(AtomInPolyhedra(p, 15));
    // Atom 6 (the centre of polyhedron 2) deleted; the rest move down by one
    // from atom 7 on.
    std::vector<int32_t> map(15);
    for (int32_t t = 1; t <= 14; ++t) map[static_cast<std::size_t>(t)] = t < 6 ? t : t == 6 ? 0 : t - 1;
    PolyhedronArray r = p;
    RemapPolyhedra(r, map);
    ASSERT_EQ(CountPolyhedra(r), 2);
    EXPECT_EQ(r[1].Centre, 10);
    EXPECT_EQ(r[1].Faces[0], (std::array<int32_t, 3>{2, 11, 12}));
    EXPECT_EQ(r[0].Faces[4], (std::array<int32_t, 3>{0, 0, 0})); // unused faces stay
    const PolyhedronArray before = p;
    ResizePolyhedronArray(p, 3, false);
    EXPECT_EQ(p, before);
    DeletePolyhedra(p, {1, 3});
    ASSERT_EQ(CountPolyhedra(p), 1);
    EXPECT_EQ(p[0].Centre, 6);
    PolyhedronArray copy;
    AssignPolyhedronArray(copy, before);
    EXPECT_EQ(copy, before);
    FreePolyhedra(copy);
    EXPECT_FALSE(copy.Allocated());

    AtomArray atoms(14);
    atoms[0].Label = "CO1             ";
    atoms[10].Label = "CO1B            ";
    AtomImageArray images(14);
    images[0] = {1, 1, 1555};
    images[10] = {1, 2, 2555};
    std::FILE* out = std::tmpfile();
    AttachUnit(40, out);
    PrintPolyhedra(40, PolyhedronArray{before[0], before[2]}, atoms, images);
    AttachUnit(40, nullptr);
    std::rewind(out);
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) lines.emplace_back(buffer);
    std::fclose(out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Tutti i poliedri\n");
    EXPECT_EQ(lines[1], "nvert=    4 cent=    1 at=CO1 asym=    1\n");
    EXPECT_EQ(lines[3], "Poliedri distinti\n");
    EXPECT_EQ(lines[4], "nvert=    4 cent=    1 at=CO1\n");
}

TEST(Polyhedra, SearchOfTetrahedraAndOctahedra) {
    const auto t6 = AllTriples(6);
    ASSERT_EQ(t6.size(), 20u);
    EXPECT_EQ(t6[3], (std::array<int, 3>{1, 2, 6}));
    EXPECT_EQ(t6.back(), (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(AllTriples(4).size(), 4u);

    const CrystalDataBlock saved = CrystalData;
    CrystalData.nSpecies = 3;
    CrystalData.speciesZ(1) = 26; // Fe
    CrystalData.speciesZ(2) = 8;  // O
    CrystalData.speciesZ(3) = 1;  // H
    const CellRecord cell = NewCellRecord({10, 10, 10, 90, 90, 90});
    auto atomAt = [](int32_t species, float x, float y, float z) {
        AtomRecord a;
        a.SpeciesCode = species * 10000;
        SetPosition(a, Vec3f(x, y, z) * 0.1f);
        return a;
    };
    // An iron octahedron (atoms 1-7) and an oxygen tetrahedron of three
    // irons and a hydrogen (atoms 8-12), and an oxygen among four irons
    // (atoms 13-17).
    const float c = 2.0f, t = 1.2f;
    AtomArray atoms{atomAt(1, 5, 5, 5), atomAt(2, 5 + c, 5, 5), atomAt(2, 5 - c, 5, 5), atomAt(2, 5, 5 + c, 5),
                    atomAt(2, 5, 5 - c, 5), atomAt(2, 5, 5, 5 + c), atomAt(2, 5, 5, 5 - c),
                    atomAt(2, 1, 1, 1), atomAt(1, 1 + t, 1 + t, 1 + t), atomAt(1, 1 + t, 1 - t, 1 - t),
                    atomAt(1, 1 - t, 1 + t, 1 - t), atomAt(3, 1 - t, 1 - t, 1 + t),
                    atomAt(2, 8, 8, 8), atomAt(1, 8 + t, 8 + t, 8 + t), atomAt(1, 8 + t, 8 - t, 8 - t),
                    atomAt(1, 8 - t, 8 + t, 8 - t), atomAt(1, 8 - t, 8 - t, 8 + t)};
    BondArray bonds;
    for (int32_t v = 2; v <= 7; ++v) bonds.push_back(MakeBond(1, v));
    for (int32_t v = 9; v <= 12; ++v) bonds.push_back(MakeBond(8, v));
    for (int32_t v = 14; v <= 17; ++v) bonds.push_back(MakeBond(13, v));
    PolyhedronArray poly;
    FindCoordinationPolyhedra(atoms, bonds, cell, poly);
    ASSERT_EQ(CountPolyhedra(poly), 2);
    EXPECT_EQ(poly[0].Centre, 1);
    EXPECT_EQ(poly[0].VertexCount, 6);
    // The eight faces hold no opposite pair (2-3, 4-5, 6-7).
    for (const auto& f : poly[0].Faces) {
        std::set<int32_t> v(f.begin(), f.end());
        EXPECT_EQ(v.size(), 3u);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{{2, 3}, {4, 5}, {6, 7}}) EXPECT_FALSE(v.count(x) && v.count(y));
    }
    EXPECT_EQ(poly[1].Centre, 8);
    EXPECT_EQ(poly[1].Faces[0], (std::array<int32_t, 3>{9, 10, 11}));
    EXPECT_EQ(poly[1].Faces[3], (std::array<int32_t, 3>{10, 11, 12}));
    FindCoordinationPolyhedra(atoms, BondArray{}, cell, poly);
    EXPECT_FALSE(poly.Allocated());
    CrystalData = saved;
}

TEST(Polyhedra, CompletionKeepsOnlyAddedVerticesAndCentres) {
    const CrystalDataBlock saved = CrystalData;
    const float p[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(p);
    SymmetryData.SetSymbol("P 1");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0);
    InitBondDistanceTable();
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 26;
    CrystalData.speciesZ(2) = 8;
    const CellRecord cell = NewCellRecord({10, 10, 10, 90, 90, 90});
    auto atomAt = [](int32_t species, float x, float y, float z) {
        AtomRecord a;
        a.SpeciesCode = species * 10000;
        SetPosition(a, Vec3f(x, y, z));
        return a;
    };
    // An iron near the cell edge: five oxygens bonded as stored, the sixth
    // (x = 0.85) only through its image at x = -0.15.
    const AtomArray stored{atomAt(1, 0.05f, 0.5f, 0.5f), atomAt(2, 0.25f, 0.5f, 0.5f), atomAt(2, 0.85f, 0.5f, 0.5f),
                           atomAt(2, 0.05f, 0.7f, 0.5f), atomAt(2, 0.05f, 0.3f, 0.5f), atomAt(2, 0.05f, 0.5f, 0.7f),
                           atomAt(2, 0.05f, 0.5f, 0.3f)};
    const BondArray storedBonds{MakeBond(1, 2), MakeBond(1, 4), MakeBond(1, 5), MakeBond(1, 6), MakeBond(1, 7)};
    AtomArray atoms;
    BondArray bonds;
    AtomImageArray images;
    PolyhedronArray poly;
    CompleteCoordinationPolyhedra(stored, storedBonds, cell, atoms, bonds, images, poly, false);
    ASSERT_EQ(CountPolyhedra(poly), 1);
    ASSERT_EQ(atoms.size(), 8u); // the stored atoms and the one oxygen image
    ASSERT_EQ(images.size(), 8u);
    EXPECT_EQ(images[7], (AtomImage{3, 1, 1455}));
    EXPECT_NEAR(atoms[7].X, -0.15f, 1e-6f);
    EXPECT_EQ(poly[0].Centre, 1);
    EXPECT_TRUE(AtomInPolyhedra(poly, 8));
    EXPECT_EQ(bonds.size(), 6u);
    // Without a polyhedron the growth is undone.
    AtomArray lonely{atomAt(1, 0.05f, 0.5f, 0.5f), atomAt(2, 0.85f, 0.5f, 0.5f)};
    CompleteCoordinationPolyhedra(lonely, BondArray{}, cell, atoms, bonds, images, poly, false);
    EXPECT_EQ(atoms, lonely);
    EXPECT_EQ(images.size(), 2u);
    EXPECT_TRUE(bonds.empty());
    CrystalData = saved;
}

} // namespace
} // namespace vek
