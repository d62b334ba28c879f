// Local geometry of a peak model: the atoms whose near neighbours lie in a
// plane, the rings of planar atoms around a common seed, and the spread of
// the shortest distances from a point to the current model.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// Results of the last DetectPlanarRings, one entry per atom slot of Atomi
// (slot i at index i - 1).
struct PlanarRingsBlock {
    std::vector<float> PlanarFlag; // 1.0 planar, 0.0 not
    std::vector<float> RingLabel;  // ring number, 0 for none
    std::vector<Vec3f> PlaneNormal; // normal of the neighbours' plane (Cartesian)
    int32_t RingCount = 0;
    void Reset() { *this = PlanarRingsBlock{}; }
};
extern PlanarRingsBlock PlanarRings;

// Shortest distance (Å) from p to the images of q over the centring
// vectors, the inversion (centrosymmetric groups) and the operators, from
// 999.0; diff receives the fractional vector of the first image that
// reached it.
float SymmetricDistance(const Vec3f& p, const Vec3f& q, Vec3f& diff);

// The planarity of every atom of the current peak model (Atomi, AtomCount
// atoms): an atom with four or more neighbours within 3.0 Å whose neighbour
// scatter matrix has 100 l1/l2 < 10 is planar, its site factor becomes
// l2/l1 and its plane normal the eigenvector of l1; planar atoms within
// 3.0 Å of an unlabelled planar seed form a ring when there are at least
// two of them. The rings are listed, and every atom that is not planar is
// zeroed in the atom list (the atom count stays). The model map of the
// planar atoms ("planarsel.map") waits for the synthesis of a map from
// atoms. Returns the number of rings; -1 without an atom list.
int32_t DetectPlanarRings();

// Spread s (Å) of the shortest distances from the fractional (x, y, z) to
// the atoms of the current model record closer than t: the standard
// deviation over those atoms, 0 when fewer than two are closer.
void DistanceSpreadToModel(float x, float y, float z, float t, float& s);

} // namespace vek
