// The geometric core of the coordination-polyhedron completion of the 2D
// display's editing tools: the missing vertices of a tetrahedron or an
// octahedron around a central atom from given vertices, by rotations of
// 90 degrees about axes through the central atom and inversion through it.
// Positions are Cartesian (Å).
#pragma once

#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct PolyhedronCompletion {
    int Status = 0;                   // 0, or -1 when the given vertices do not allow the construction
    std::vector<Vec3f> Vertices;      // the given vertices, averaged with the candidates that fell on them
    std::vector<Vec3f> Added;         // the new vertices
    std::vector<int> AddedSource;     // for each new vertex the given vertex (from 0) whose atom it copies
    std::vector<int> DroppedNear;     // for each candidate dropped, the existing atom (from 0) it fell on
    // Every new place in turn, kept or dropped: its position, the existing
    // atom it fell on (-1 when kept) and the distance to it.
    std::vector<Vec3f> Places;
    std::vector<int> PlaceNear;
    std::vector<float> PlaceDistance;
};

// vertices: 4 for a tetrahedron, 6 for an octahedron. Candidates that land
// within 0.7 Å of each other are merged (at most 16 places of 20 each);
// the places beyond the given vertices, up to the polyhedron's count,
// become new vertices unless an existing atom lies within 0.6 Å. An
// octahedron needs adjacent vertices (within 1.75 times the first
// vertex's distance from the centre); with exactly two given vertices
// that are not adjacent nothing is built (status -1). Fewer than two given
// vertices: status -1.
PolyhedronCompletion CompletePolyhedron(int vertices, const Vec3f& centre, const std::vector<Vec3f>& given,
                                        const std::vector<Vec3f>& existing);

} // namespace vek
