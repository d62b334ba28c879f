// Per-vertex normals of a coordination polyhedron: each corner's normal
// is the unit sum of the normals of the faces meeting there, outward.
#include "gui/viewer/TraceDrawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace vek {
namespace {

using P = std::array<float, 3>;

// Triangles of the faces with their face normals (either winding).
void AddFace(const P& a, const P& b, const P& c, std::vector<float>& v, std::vector<float>& n) {
    const P e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    P nrm{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    for (float& x : nrm) x /= len;
    for (const P& p : {a, b, c}) {
        v.insert(v.end(), p.begin(), p.end());
        n.insert(n.end(), nrm.begin(), nrm.end());
    }
}

TEST(PolyhedronNormals, CornersOfATetrahedronAndAnOctahedronPointAwayFromTheCentre) {
    const float s = 1.0f / std::sqrt(3.0f);
    const std::vector<P> tetra{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    // Faces wound inconsistently on purpose: the sign of a face normal
    // must not turn a corner inwards.
    std::vector<float> v, n;
    AddFace(tetra[0], tetra[1], tetra[2], v, n);
    AddFace(tetra[0], tetra[3], tetra[1], v, n);
    AddFace(tetra[0], tetra[2], tetra[3], v, n);
    AddFace(tetra[1], tetra[3], tetra[2], v, n);
    SmoothPolyhedronNormals(v, n);
    for (std::size_t k = 0; k < v.size() / 3; ++k) {
        SCOPED_TRACE(k);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(n[3 * k + c], s * v[3 * k + c], 1e-5);
    }
    // An octahedron shifted off the origin: corner normals are the axes.
    const P o{5, 5, 5};
    auto at = [&](float x, float y, float z) { return P{o[0] + x, o[1] + y, o[2] + z}; };
    v.clear();
    n.clear();
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f}) AddFace(at(sx, 0, 0), at(0, sy, 0), at(0, 0, sz), v, n);
    SmoothPolyhedronNormals(v, n);
    for (std::size_t k = 0; k < v.size() / 3; ++k) {
        SCOPED_TRACE(k);
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(n[3 * k + c], v[3 * k + c] - o[c], 1e-5);
    }
}

} // namespace
} // namespace vek
