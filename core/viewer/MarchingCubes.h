// Iso-surface polygoniser of a regular grid of values: a triangle mesh with
// one vertex per crossed grid edge, shared by every triangle on that edge,
// and vertex normals along the interpolated gradient (towards higher values).
#pragma once

#include <vector>

namespace vek {

struct MeshVertex {
    double x = 0, y = 0, z = 0;    // grid units: point (i, j, k) is at (i, j, k)
    double nx = 0, ny = 0, nz = 0; // unit length unless the gradient is zero
};

struct MeshTriangle {
    int v[3] = {0, 0, 0}; // vertex indices from 0
};

class MarchingCubes {
public:
    int pointsX = -1, pointsY = -1, pointsZ = -1;
    std::vector<double> gridValues; // index x + pointsX * (y + pointsY * z)
    std::vector<int> xEdgeVertex, yEdgeVertex, zEdgeVertex;
    int vertexCount = 0, vertexCapacity = 0;
    int triangleCount = 0, triangleCapacity = 0;
    std::vector<MeshVertex> vertices;
    std::vector<MeshTriangle> triangles;

    void SetSizes(int nx, int ny, int nz) { pointsX = nx, pointsY = ny, pointsZ = nz; }
    // Work grids and empty mesh buffers of 65,536 entries each.
    void AllocateAll();
    void AllocateWork();
    void ReleaseWork();
    void ReleaseAll();
    double& Value(int x, int y, int z) { return gridValues[Index(x, y, z)]; }
    double Value(int x, int y, int z) const { return gridValues[Index(x, y, z)]; }
    // Builds the mesh of gridValues at the level into the emptied buffers.
    // A value exactly at the level counts as above it.
    void Polygonise(double level);

private:
    std::size_t Index(int x, int y, int z) const {
        return static_cast<std::size_t>(x) + static_cast<std::size_t>(pointsX) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(pointsY) * static_cast<std::size_t>(z));
    }
    double Shifted(int x, int y, int z, double level) const;
    void Gradient(int x, int y, int z, double g[3]) const;
    int AddEdgeVertex(int axis, int x, int y, int z, double t);
    void AddTriangle(int a, int b, int c);
    void TileCube(int i, int j, int k, const double c[8]);
    void EmitTriangle(int a, int b, int d, const double c[8]);
    int AddCentreVertex(const int* loop, int n);
};

} // namespace vek
