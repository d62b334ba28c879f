// Completing tetrahedra and octahedra around a central atom.
#include "core/model/PolyhedronCompletion.h"

#include "core/model/CrystalGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

// Whether every expected point is matched by one of the points (0.01 Å).
bool SameSet(const std::vector<Vec3f>& points, const std::vector<Vec3f>& expected) {
    if (points.size() != expected.size()) return false;
    for (const Vec3f& e : expected) {
        bool found = false;
        for (const Vec3f& p : points) found = found || CartesianDistance(p, e) < 0.01f;
        if (!found) return false;
    }
    return true;
}

const Vec3f kC(5, 5, 5);
const float kS = 1.1547005f; // a regular tetrahedron of bond length 2 around kC
const std::vector<Vec3f> kTetra = {kC + Vec3f(kS, kS, kS), kC + Vec3f(kS, -kS, -kS), kC + Vec3f(-kS, kS, -kS),
                                   kC + Vec3f(-kS, -kS, kS)};
const std::vector<Vec3f> kOcta = {kC + Vec3f(2, 0, 0), kC + Vec3f(0, 2, 0), kC + Vec3f(-2, 0, 0),
                                  kC + Vec3f(0, -2, 0), kC + Vec3f(0, 0, 2), kC + Vec3f(0, 0, -2)};

TEST(PolyhedronCompletionTest, TheMissingVerticesOfATetrahedron) {
    // Two vertices around an empty centre: the two others, copying vertex 1 then 2.
    PolyhedronCompletion r = CompletePolyhedron(4, kC, {kTetra[0], kTetra[1]}, {kC});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(SameSet(r.Added, {kTetra[2], kTetra[3]}));
    EXPECT_EQ(r.AddedSource, (std::vector<int>{0, 1}));
    EXPECT_TRUE(SameSet(r.Vertices, {kTetra[0], kTetra[1]}));
    // The missing ones exist already: both dropped, nothing added.
    r = CompletePolyhedron(4, kC, {kTetra[0], kTetra[1]}, {kC, kTetra[2] + Vec3f(0.1f, 0, 0), kTetra[3]});
    EXPECT_TRUE(r.Added.empty());
    EXPECT_EQ(r.DroppedNear, (std::vector<int>{1, 2}));
    // Three given vertices: only the one place the tetrahedron lacks.
    r = CompletePolyhedron(4, kC, {kTetra[0], kTetra[1], kTetra[2]}, {});
    EXPECT_TRUE(SameSet(r.Added, {kTetra[3]}));
    // Four or more given: nothing to add, and nothing written past the table.
    r = CompletePolyhedron(4, kC, {kTetra[0], kTetra[1], kTetra[2], kTetra[3], kTetra[0] + Vec3f(3, 0, 0)}, {});
    EXPECT_TRUE(r.Added.empty());
    // One vertex only.
    EXPECT_EQ(CompletePolyhedron(4, kC, {kTetra[0]}, {}).Status, -1);
}

TEST(PolyhedronCompletionTest, TheMissingVerticesOfAnOctahedron) {
    // Two cis vertices: the four others.
    PolyhedronCompletion r = CompletePolyhedron(6, kC, {kOcta[0], kOcta[1]}, {kC});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(SameSet(r.Added, {kOcta[2], kOcta[3], kOcta[4], kOcta[5]}));
    // Slightly off positions are averaged with the candidates that fall on them.
    r = CompletePolyhedron(6, kC, {kOcta[0] + Vec3f(0, 0, 0.1f), kOcta[1]}, {});
    ASSERT_EQ(r.Vertices.size(), 2u);
    EXPECT_LT(r.Vertices[0](3) - kC(3), 0.1f);
    EXPECT_EQ(r.Added.size(), 4u);
    // Two trans vertices are not adjacent: nothing built.
    r = CompletePolyhedron(6, kC, {kOcta[0], kOcta[2]}, {});
    EXPECT_EQ(r.Status, -1);
    EXPECT_TRUE(r.Added.empty());
    // With three, the trans pair is skipped and the cis pairs complete it.
    r = CompletePolyhedron(6, kC, {kOcta[0], kOcta[2], kOcta[1]}, {});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(SameSet(r.Added, {kOcta[3], kOcta[4], kOcta[5]}));
    // An existing atom on a missing vertex is kept, not doubled.
    r = CompletePolyhedron(6, kC, {kOcta[0], kOcta[1]}, {kOcta[4]});
    EXPECT_TRUE(SameSet(r.Added, {kOcta[2], kOcta[3], kOcta[5]}));
    EXPECT_EQ(r.DroppedNear, (std::vector<int>{0}));
}

} // namespace
} // namespace vek
