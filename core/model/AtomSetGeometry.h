// Geometry of sets of atoms: centroids, the enclosing sphere, tests
// against the unit cell or a box, nearest atoms, atoms by distance, the
// plane through atoms and copies through a matrix. AtomCentroid (the move
// of a group into the cell) lives with the import services.
#pragma once

#include <array>
#include <vector>

#include "core/model/CrystalGeometry.h"
#include "core/model/ModelRecords.h"

namespace vek {

Vec3f ComputeCentroid(const AtomArray& atoms);
// Centre = the centroid; radius = the largest Cartesian distance to it.
float EnclosingSphere(const AtomArray& atoms, Vec3f* centre = nullptr);
bool CentroidOutsideCell(const AtomArray& atoms);
// True for no atoms or when every atom lies outside [-2^-21, 1 + 2^-21).
bool AllAtomsOutsideCell(const AtomArray& atoms);
// Mode 1 the centroid, 2 every atom (true for none), 3 some atom outside
// the box; other modes false.
bool AtomsOutsideBox(const AtomArray& atoms, const Vec3f& lo, const Vec3f& hi, int mode);
// The nearest atom (from 1; the first of equal distances), 0 for none.
int NearestAtomToPoint(const Vec3f& p, const AtomArray& atoms, float& distance);
// The atoms (from 1) not excluded, by ascending distance from p.
void AtomsByDistance(const Vec3f& p, const AtomArray& atoms, std::vector<int32_t>& order,
                     std::vector<float>* distances = nullptr, const std::vector<int32_t>* excluded = nullptr);
// A bond from atom p to its nearest atom (metric distance, no images)
// unless they are bonded already.
void BondToNearestAtom(const AtomArray& atoms, BondArray& bonds, int32_t p);
// The plane through the listed atoms (all without a list): through three
// points, or the mean plane of more; (0, 0, 0, 0) for fewer than three.
Plane4f PlaneThroughAtoms(const AtomArray& atoms, const std::vector<int32_t>* list, bool cartesian);
void TransformedAtomCopy(const AtomArray& source, AtomArray& target, const Mat3f& m);

} // namespace vek
