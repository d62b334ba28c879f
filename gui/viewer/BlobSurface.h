// Smooth surface of a model made of one Gaussian blob per residue (per
// atom for a model without residues): the density on a grid and its
// iso-surface, kept in the model slot's surface object.
#pragma once

#include "gui/viewer/ViewerMath.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct ViewerModel;
struct GlWindow;

// A triangle mesh with one normal and one colour row per vertex;
// triangles wind counter-clockwise seen from the low-value side, so the
// geometric normals point out of the enclosed high values.
struct SurfaceMesh {
    std::vector<std::array<float, 3>> vertices, normals;
    std::vector<int32_t> colours;
    std::vector<std::array<int32_t, 3>> triangles;
};

// The iso-surface at `level` of a grid of values, index
// x + nx * (y + ny * z), positions in grid units. The grid is cut into
// tetrahedra along the main diagonal of each cube (the same split in
// every cube, so neighbouring cubes share their faces' triangulation);
// vertices on one grid edge are shared, so a surface that does not reach
// the grid's border is closed. Colours come from the grid point nearer
// the vertex; none: 0.
SurfaceMesh PolygoniseGrid(int nx, int ny, int nz, const std::vector<float>& values,
                           const std::vector<int32_t>* colours, float level);

struct BlobGrid {
    std::array<int, 3> points{};         // along a, b, c
    std::array<double, 3> fracMin{}, fracMax{};
    std::vector<float> values;           // index a + na * (b + nb * c)
    std::vector<int32_t> colours;        // colour-table row of the highest blob
};

// The blob density of a model: value 2 x scale at each blob centre,
// half of it at the species' second radius, cut off at the model's
// largest atom size; indices wrap into the grid.
BlobGrid ComputeBlobGrid(const ViewerModel& m, const std::array<float, 6>& cell, const Matrix3& frac, float scale,
                         float step);

struct SurfaceObject {
    bool visible = true, built = false;
    std::string name;
    float level = 1.0f;
    std::array<float, 4> colour{0.8f, 0.8f, 1.0f, 1.0f};
    int32_t transparency = 50;
    std::array<float, 3> fracMin{}, fracMax{};
    float scale = 0, step = 0;
    // The radius factor and grid step the preferences ask for.
    float surfaceRadius = 1.2f, gridStep = 0.3f;
    SurfaceMesh mesh; // vertices in Å (Cartesian), normals unit
};
// One surface object per model slot.
extern std::array<SurfaceObject, 5> ModelSurfaces;

// Builds the surface of model number `model` (1 to 5) and marks the
// model's surface as built; a model without atoms gets an empty surface.
void BuildBlobSurface(ViewerModel& m, GlWindow& w, float scale, float step, int model);

} // namespace vek
