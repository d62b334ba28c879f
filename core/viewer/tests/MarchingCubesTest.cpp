#include "core/viewer/MarchingCubes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <utility>

using namespace vek;

namespace {

void Fill(MarchingCubes& mc, int nx, int ny, int nz, const auto& f) {
    mc.ReleaseAll();
    mc.SetSizes(nx, ny, nz);
    mc.AllocateAll();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) mc.Value(x, y, z) = f(x, y, z);
}

// Every undirected edge lies in exactly two triangles, once in each
// direction: a closed, consistently oriented mesh.
void ExpectClosedAndOriented(const MarchingCubes& mc) {
    std::map<std::pair<int, int>, int> directed;
    for (int t = 0; t < mc.triangleCount; ++t)
        for (int e = 0; e < 3; ++e) ++directed[{mc.triangles[t].v[e], mc.triangles[t].v[(e + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << "-" << edge.second << " has no partner";
    }
}

} // namespace

TEST(MarchingCubes, SphereVerticesLieOnTheIsoRadiusAndTheMeshIsClosed) {
    MarchingCubes mc;
    const double c = 8.0, level = 4.3; // density 10 - r: iso-surface at r = 5.7
    Fill(mc, 17, 17, 17, [&](int x, int y, int z) { return 10.0 - std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)); });
    mc.Polygonise(level);
    mc.ReleaseWork();
    ASSERT_GT(mc.triangleCount, 100);
    ASSERT_GT(mc.vertexCount, 50);
    for (int v = 0; v < mc.vertexCount; ++v) {
        const MeshVertex& p = mc.vertices[v];
        const double r = std::sqrt((p.x - c) * (p.x - c) + (p.y - c) * (p.y - c) + (p.z - c) * (p.z - c));
        EXPECT_NEAR(r, 5.7, 0.1) << "vertex " << v; // well within a grid step
        // The normal points towards higher values: the centre.
        EXPECT_LT(((p.x - c) * p.nx + (p.y - c) * p.ny + (p.z - c) * p.nz) / r, -0.95);
        EXPECT_NEAR(std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz), 1.0, 1e-12);
    }
    ExpectClosedAndOriented(mc);
    // The triangles face the higher values, as their vertex normals do.
    for (int t = 0; t < mc.triangleCount; ++t) {
        const MeshVertex& a = mc.vertices[mc.triangles[t].v[0]];
        const MeshVertex& b = mc.vertices[mc.triangles[t].v[1]];
        const MeshVertex& d = mc.vertices[mc.triangles[t].v[2]];
        const double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        EXPECT_GT(n[0] * a.nx + n[1] * a.ny + n[2] * a.nz, 0.0) << "triangle " << t;
    }
}

TEST(MarchingCubes, GridsWithoutACrossingGiveNoTriangles) {
    struct Case {
        const char* name;
        int nx, ny, nz;
        double value, level;
        bool vertices;
    } cases[] = {
        {"all above", 4, 4, 4, 2.0, 1.0, false},
        {"all below", 4, 4, 4, 0.0, 1.0, false},
        {"constant at the level counts as above", 4, 4, 4, 1.0, 1.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MarchingCubes mc;
        Fill(mc, k.nx, k.ny, k.nz, [&](int, int, int) { return k.value; });
        mc.Polygonise(k.level);
        EXPECT_EQ(mc.vertexCount, 0);
        EXPECT_EQ(mc.triangleCount, 0);
    }
    // One size of 1: edge vertices, but no cube and so no triangle.
    MarchingCubes flat;
    Fill(flat, 4, 4, 1, [](int x, int, int) { return x < 2 ? 0.0 : 2.0; });
    flat.Polygonise(1.0);
    EXPECT_EQ(flat.vertexCount, 4);
    EXPECT_EQ(flat.triangleCount, 0);
}

TEST(MarchingCubes, RandomValuesInsideALowShellGiveAClosedMesh) {
    // Many faces with all four edges crossed: the cubes on both sides of a
    // face must join them alike, or the mesh opens.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        MarchingCubes mc;
        Fill(mc, 9, 8, 7, [&](int x, int y, int z) {
            const bool shell = x == 0 || y == 0 || z == 0 || x == 8 || y == 7 || z == 6;
            return shell ? -1.0 : u(rng);
        });
        mc.Polygonise(0.0);
        ASSERT_GT(mc.triangleCount, 0);
        ExpectClosedAndOriented(mc);
    }
}

TEST(MarchingCubes, BuffersGrowWithoutLosingEntries) {
    MarchingCubes mc;
    // A plane between x = 0 and 1 across a 2 x 200 x 200 grid: 40,000
    // vertices, 79,202 triangles.
    Fill(mc, 2, 200, 200, [](int x, int, int) { return x == 0 ? 1.0 : -1.0; });
    mc.Polygonise(0.0);
    EXPECT_EQ(mc.vertexCount, 200 * 200);
    EXPECT_EQ(mc.triangleCount, 2 * 199 * 199);
    EXPECT_GE(mc.triangleCapacity, 131072);
    for (int t = 0; t < mc.triangleCount; ++t)
        for (int v : mc.triangles[t].v) ASSERT_TRUE(v >= 0 && v < mc.vertexCount);
    EXPECT_NEAR(mc.vertices[0].x, 0.5, 1e-12);
    EXPECT_NEAR(mc.vertices[mc.vertexCount - 1].x, 0.5, 1e-12);
}
