// Coordination polyhedron lists.
#include "core/model/Polyhedra.h"

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>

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

} // namespace
} // namespace vek
