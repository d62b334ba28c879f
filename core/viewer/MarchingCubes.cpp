// The polygoniser walks the cubes of the grid. On each face of a cube the
// crossed edges are joined in pairs; a face with all four edges crossed is
// resolved by the sign of its bilinear saddle, computed from the face's
// four values alone, so the two cubes sharing a face join it alike and the
// mesh closes across cubes. Each cube's joined edges form closed loops on
// its surface, oriented so that the higher values lie on the side of the
// triangles' front face, and each loop is cut into a fan of triangles.
#include "core/viewer/MarchingCubes.h"

#include <cmath>
#include <cstdio>

namespace vek {

namespace {

constexpr double kTiny = 2.220446049250313e-16; // 2^-52
constexpr int kInitialBuffer = 65536;

double Nudged(double d) { return std::fabs(d) < kTiny ? kTiny : d; }

// Corner p of a cube at (i + dx, j + dy, k + dz).
int CornerDx(int p) { return ((p ^ (p >> 1)) & 1); }
int CornerDy(int p) { return (p >> 1) & 1; }
int CornerDz(int p) { return (p >> 2) & 1; }

// Edge codes 0-11 by their two corners.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6},
                                     {7, 6}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Axis (0 x, 1 y, 2 z) and start offset of each edge code.
constexpr int kEdgeAxis[12] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2};

// Faces, corners counter-clockwise seen from outside the cube.
constexpr int kFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                              {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

int EdgeBetween(int a, int b) {
    for (int e = 0; e < 12; ++e)
        if ((kEdgeCorners[e][0] == a && kEdgeCorners[e][1] == b) || (kEdgeCorners[e][0] == b && kEdgeCorners[e][1] == a))
            return e;
    return -1;
}

} // namespace

void MarchingCubes::AllocateWork() {
    const std::size_t n = pointsX > 0 && pointsY > 0 && pointsZ > 0
                              ? static_cast<std::size_t>(pointsX) * static_cast<std::size_t>(pointsY) * static_cast<std::size_t>(pointsZ)
                              : 0;
    gridValues.assign(n, 0.0);
    xEdgeVertex.assign(n, -1);
    yEdgeVertex.assign(n, -1);
    zEdgeVertex.assign(n, -1);
}

void MarchingCubes::AllocateAll() {
    AllocateWork();
    vertices.assign(kInitialBuffer, MeshVertex{});
    triangles.assign(kInitialBuffer, MeshTriangle{});
    vertexCapacity = triangleCapacity = kInitialBuffer;
    vertexCount = triangleCount = 0;
}

void MarchingCubes::ReleaseWork() {
    std::vector<double>().swap(gridValues);
    std::vector<int>().swap(xEdgeVertex);
    std::vector<int>().swap(yEdgeVertex);
    std::vector<int>().swap(zEdgeVertex);
}

void MarchingCubes::ReleaseAll() {
    ReleaseWork();
    std::vector<MeshVertex>().swap(vertices);
    std::vector<MeshTriangle>().swap(triangles);
    vertexCount = vertexCapacity = triangleCount = triangleCapacity = 0;
    pointsX = pointsY = pointsZ = -1;
}

double MarchingCubes::Shifted(int x, int y, int z, double level) const { return Nudged(Value(x, y, z) - level); }

void MarchingCubes::Gradient(int x, int y, int z, double g[3]) const {
    const int p[3] = {x, y, z};
    const int n[3] = {pointsX, pointsY, pointsZ};
    for (int a = 0; a < 3; ++a) {
        int lo[3] = {x, y, z}, hi[3] = {x, y, z};
        double scale = 1.0;
        if (n[a] < 2) {
            g[a] = 0.0;
            continue;
        }
        if (p[a] == 0) {
            hi[a] = 1;
        } else if (p[a] == n[a] - 1) {
            lo[a] = p[a] - 1;
        } else {
            lo[a] = p[a] - 1, hi[a] = p[a] + 1;
            scale = 0.5;
        }
        g[a] = (Value(hi[0], hi[1], hi[2]) - Value(lo[0], lo[1], lo[2])) * scale;
    }
}

int MarchingCubes::AddEdgeVertex(int axis, int x, int y, int z, double t) {
    if (vertexCount >= vertexCapacity) {
        vertexCapacity = vertexCapacity > 0 ? 2 * vertexCapacity : kInitialBuffer;
        vertices.resize(static_cast<std::size_t>(vertexCapacity));
    }
    MeshVertex& v = vertices[static_cast<std::size_t>(vertexCount)];
    double g0[3], g1[3];
    Gradient(x, y, z, g0);
    Gradient(x + (axis == 0), y + (axis == 1), z + (axis == 2), g1);
    v.x = x + (axis == 0 ? t : 0.0);
    v.y = y + (axis == 1 ? t : 0.0);
    v.z = z + (axis == 2 ? t : 0.0);
    double nrm[3];
    for (int a = 0; a < 3; ++a) nrm[a] = (1.0 - t) * g0[a] + t * g1[a];
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (len > 0)
        for (double& c : nrm) c /= len;
    v.nx = nrm[0], v.ny = nrm[1], v.nz = nrm[2];
    return vertexCount++;
}

void MarchingCubes::AddTriangle(int a, int b, int c) {
    if (triangleCount >= triangleCapacity) {
        triangleCapacity = triangleCapacity > 0 ? 2 * triangleCapacity : kInitialBuffer;
        triangles.resize(static_cast<std::size_t>(triangleCapacity));
    }
    MeshTriangle& t = triangles[static_cast<std::size_t>(triangleCount++)];
    t.v[0] = a, t.v[1] = b, t.v[2] = c;
}

void MarchingCubes::Polygonise(double level) {
    vertexCount = triangleCount = 0;
    if (pointsX < 1 || pointsY < 1 || pointsZ < 1 || gridValues.empty()) return;
    // Edge vertices: one per grid edge whose ends lie on both sides.
    for (int z = 0; z < pointsZ; ++z)
        for (int y = 0; y < pointsY; ++y)
            for (int x = 0; x < pointsX; ++x) {
                const double d0 = Shifted(x, y, z, level);
                const double d[3] = {x + 1 < pointsX ? Shifted(x + 1, y, z, level) : d0,
                                     y + 1 < pointsY ? Shifted(x, y + 1, z, level) : d0,
                                     z + 1 < pointsZ ? Shifted(x, y, z + 1, level) : d0};
                std::vector<int>* grids[3] = {&xEdgeVertex, &yEdgeVertex, &zEdgeVertex};
                for (int a = 0; a < 3; ++a)
                    if ((d0 < 0) != (d[a] < 0)) (*grids[a])[Index(x, y, z)] = AddEdgeVertex(a, x, y, z, d0 / (d0 - d[a]));
            }
    for (int k = 0; k + 1 < pointsZ; ++k)
        for (int j = 0; j + 1 < pointsY; ++j)
            for (int i = 0; i + 1 < pointsX; ++i) {
                double c[8];
                for (int p = 0; p < 8; ++p) c[p] = Shifted(i + CornerDx(p), j + CornerDy(p), k + CornerDz(p), level);
                TileCube(i, j, k, c);
            }
}

void MarchingCubes::TileCube(int i, int j, int k, const double c[8]) {
    int index = 0;
    for (int p = 0; p < 8; ++p)
        if (c[p] > 0) index |= 1 << p;
    if (index == 0 || index == 255) return;
    // next[e]: the crossed edge that follows edge e along its loop.
    int next[12];
    for (int& n : next) n = -1;
    for (const auto& f : kFaces) {
        bool s[4];
        for (int m = 0; m < 4; ++m) s[m] = c[f[m]] > 0;
        int edge[4];
        for (int m = 0; m < 4; ++m) edge[m] = EdgeBetween(f[m], f[(m + 1) % 4]);
        int crossings = 0;
        for (int m = 0; m < 4; ++m) crossings += s[m] != s[(m + 1) % 4];
        if (crossings == 2) {
            int in = -1, out = -1;
            for (int m = 0; m < 4; ++m) {
                if (!s[m] && s[(m + 1) % 4]) in = edge[m];
                if (s[m] && !s[(m + 1) % 4]) out = edge[m];
            }
            next[out] = in;
        } else if (crossings == 4) {
            const double a = c[f[0]], b = c[f[1]], cc = c[f[2]], d = c[f[3]];
            const double det = a * cc - b * d;
            const bool positiveJoined = std::fabs(det) < kTiny || a * det >= 0;
            // Cut off each corner of the separated sign.
            for (int m = 0; m < 4; ++m) {
                if (s[m] == positiveJoined) continue;
                const int before = edge[(m + 3) % 4], after = edge[m];
                if (positiveJoined) next[before] = after; // a negative corner
                else next[after] = before;                // a positive corner
            }
        }
    }
    auto vertexOf = [&](int e) {
        const int p = kEdgeCorners[e][0];
        const std::size_t at = Index(i + CornerDx(p), j + CornerDy(p), k + CornerDz(p));
        const std::vector<int>& g = kEdgeAxis[e] == 0 ? xEdgeVertex : kEdgeAxis[e] == 1 ? yEdgeVertex : zEdgeVertex;
        return g[at];
    };
    // Two crossed edges on one face: a chord between them would lie in
    // that face, where the neighbouring cube may draw it too.
    auto shareFace = [](int e1, int e2) {
        for (const auto& f : kFaces) {
            int hits = 0;
            for (int m = 0; m < 4; ++m) {
                const int e = EdgeBetween(f[m], f[(m + 1) % 4]);
                hits += (e == e1) + (e == e2);
            }
            if (hits == 2) return true;
        }
        return false;
    };
    bool used[12] = {};
    for (int e0 = 0; e0 < 12; ++e0) {
        if (next[e0] < 0 || used[e0]) continue;
        int edges[12], n = 0;
        for (int e = e0; e >= 0 && !used[e] && n < 12; e = next[e]) used[e] = true, edges[n++] = e;
        // A fan from a corner of the loop whose chords cross no face; when
        // none has, a fan around a vertex at the loop's centre.
        int apex = -1;
        for (int a = 0; a < n && apex < 0; ++a) {
            bool clear = true;
            for (int t = 2; t + 1 < n && clear; ++t) clear = !shareFace(edges[a], edges[(a + t) % n]);
            if (clear) apex = a;
        }
        int loop[13];
        for (int t = 0; t < n; ++t) loop[t] = vertexOf(edges[t]);
        if (apex < 0) {
            const int centre = AddCentreVertex(loop, n);
            for (int t = 0; t < n; ++t) EmitTriangle(centre, loop[t], loop[(t + 1) % n], c);
            continue;
        }
        for (int t = 1; t + 1 < n; ++t) EmitTriangle(loop[apex], loop[(apex + t) % n], loop[(apex + t + 1) % n], c);
    }
}

void MarchingCubes::EmitTriangle(int a, int b, int d, const double c[8]) {
    if (a < 0 || b < 0 || d < 0) {
        std::printf("Marching Cubes: invalid triangle %d\n", triangleCount + 1);
        std::printf("\t%f %f %f %f %f %f %f %f\n", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    AddTriangle(a, b, d);
}

int MarchingCubes::AddCentreVertex(const int* loop, int n) {
    MeshVertex m;
    int used = 0;
    for (int t = 0; t < n; ++t) {
        if (loop[t] < 0) continue;
        const MeshVertex& v = vertices[static_cast<std::size_t>(loop[t])];
        m.x += v.x, m.y += v.y, m.z += v.z, m.nx += v.nx, m.ny += v.ny, m.nz += v.nz;
        ++used;
    }
    if (used > 0) m.x /= used, m.y /= used, m.z /= used;
    const double len = std::sqrt(m.nx * m.nx + m.ny * m.ny + m.nz * m.nz);
    if (len > 0) m.nx /= len, m.ny /= len, m.nz /= len;
    if (vertexCount >= vertexCapacity) {
        vertexCapacity = vertexCapacity > 0 ? 2 * vertexCapacity : kInitialBuffer;
        vertices.resize(static_cast<std::size_t>(vertexCapacity));
    }
    vertices[static_cast<std::size_t>(vertexCount)] = m;
    return vertexCount++;
}

} // namespace vek
