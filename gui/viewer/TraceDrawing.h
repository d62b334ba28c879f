// GL drawing of the residue trace styles (bands, strand lines, tubes,
// nucleic-acid spheres, residue links) and of coordination polyhedra.
#pragma once

#include <array>
#include <vector>

namespace vek {

struct ViewerModel;
struct GlWindow;
struct RibbonFrame;
struct SurfaceObject;

// The whole trace of a model; with a slot other than -1 also its pick
// names (5, slot, residue).
void DrawResidueTrace(ViewerModel& m, GlWindow& w, bool selectionMode, int slot);
void DrawResidueLinks(ViewerModel& m, GlWindow& w);
void DrawPolyhedra(const ViewerModel& m, const GlWindow& w);
// Per-vertex normals of one polyhedron's triangles (three floats per
// corner entry, face normals in): each corner gets the sum of the normals
// of the faces that meet there, unit length, turned away from the centre.
void SmoothPolyhedronNormals(const std::vector<float>& vertices, std::vector<float>& normals);
// A model slot's blob surface, coloured by the colour rows of its vertices.
void DrawModelSurface(const SurfaceObject& surface, const ViewerModel& m, const GlWindow& w);
// The colour of a narrow band face: the residue colour with its HSV value
// replaced by the shade factor, 0.3 at least.
std::array<float, 4> NarrowFaceColour(const float* rgba, float shade);

} // namespace vek
