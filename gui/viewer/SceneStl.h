// The viewer's scene as closed triangle meshes for 3D printing: spheres
// for atoms, closed cylinders for bonds, polyhedron faces; written as a
// binary STL file and an ASCII one beside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct ViewerModel;
struct GlWindow;

struct MeshTriangle {
    std::array<std::array<double, 3>, 3> v{};
    int32_t centre = -1; // -1 absolute vertices; k offsets from sphere centre k
};

struct SceneMesh {
    std::vector<MeshTriangle> triangles;
    std::vector<std::array<double, 3>> centres;
};

// 20 x 4^depth triangles around centre index `centre`, depth = detail / 50
// + 2, at most 4.
void AddIcosphere(SceneMesh& mesh, int32_t centre, int detail, double radius);
// 128 triangles: two caps and the side of a 32-sided cylinder.
void AddCylinderMesh(SceneMesh& mesh, const std::array<double, 3>& from, const std::array<double, 3>& to, double radius);
struct RibbonFrame;
// The band between two ribbon frames: its four side faces as two
// triangles each, no end faces.
void AddBandBox(SceneMesh& mesh, const RibbonFrame& a, const RibbonFrame& b);
// The bands and tubes of a model in a trace style (9 to 11).
void CollectRibbonMesh(SceneMesh& mesh, const ViewerModel& m, const GlWindow& w);
// One model's atoms, bonds and polyhedra as its display settings show them.
void CollectModelMesh(SceneMesh& mesh, const ViewerModel& m, const GlWindow& w);

// The ASCII file's name: the chosen path without the extension of its file
// name, followed by "_ascii.stl".
std::string AsciiStlPath(const std::string& path);

struct StlResult {
    bool ok = true;
    int32_t degenerate = 0; // facets of zero area, written with a zero normal
    std::string message;    // why a file could not be written
};
// Both files, coordinates shifted by 2.0; a file that cannot be opened is
// reported, never written through.
StlResult WriteStlFiles(const std::string& path, const SceneMesh& mesh);

} // namespace vek
