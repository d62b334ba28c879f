// A peak model of the current map guided by the map's skeleton: the peaks
// on the skeleton typed by difference density under the cell content, then
// in up to ten cycles the peaks of successive difference maps near the
// skeleton, and last the planarity and ring analysis of the model.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// Thins a skeleton point list: each point of weight at least 0.01 drops
// (weight 0) every one of the ten points after it that lies closer than
// 1.0 Å (plain Cartesian distance, no symmetry). When any point was
// dropped, the points of weight above 0.01 are packed to the front and the
// list shortened. Returns the number of points dropped.
int32_t ThinSkeletonPoints(std::vector<Vec3f>& points, std::vector<float>& weights);

// Drops from atoms 1..AtomCount of Atomi every peak farther than t (Å,
// shortest symmetric distance) from all the skeleton points (Cartesian,
// the frame of the skeleton); the others keep their order. Writes "icont"
// with the number dropped and returns it.
int32_t FilterPeaksBySkeleton(const std::vector<Vec3f>& skeleton, float t);

// The whole cycle on the current map (Mappa.MapCurrent; the map found at
// entry is kept in Mappa.MapSecond as the observed map): the skeleton, the
// peaks of the map within 1.0 Å of it typed by AssignSpeciesByDifference,
// then while at least 21 places of the atom arrays are free, at most ten
// times, the peaks of the difference map within 3.0 Å of the skeleton
// (species 1, the Wilson B) put before the atoms so far; the current map
// ends as the model map of the atoms. Returns the ring count of
// DetectPlanarRings, or -1 when the map, the skeleton or the atom arrays
// are missing.
int32_t SkeletonMapControl();

} // namespace vek
