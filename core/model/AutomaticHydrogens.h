// The geometric core of the automatic hydrogens procedure: the
// classification of a possible parent atom (boron, carbon, nitrogen,
// oxygen) by its neighbours, bond lengths and angles, and the
// constructions that place the hydrogens of a parent by its hybridisation
// and number of free positions.
//
// Hydrogen codes: 10 x hybridisation + number of hydrogens; hybridisations
// 1 sp, 2 sp2, 3 sp3, 4 carbonylic group, 5 alcoholic group, 6 water
// molecule, 9 none (99: nothing placed). Positions are Cartesian (Å).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// One neighbour of a parent: its position, atomic number and number (a
// model atom, or the negative number of a symmetry image).
struct ParentNeighbour {
    Vec3f Position{0, 0, 0};
    int32_t AtomicNumber = 0;
    int32_t Atom = 0;
};

// The classification of one parent.
struct ParentClass {
    int32_t Proposal = -99;    // -(hydrogen code); -99 no parent
    int32_t Count = 0;         // neighbours taken into account (0 when left out before counting)
    int32_t ElementWord = 0;   // digit k: element code of neighbour k (0 H, 1 B, 2 C, 3 N, 4 O, 5 heavier)
    int32_t Tetrahedral = 0;   // 1 tetrahedral, 0 planar or linear, -1 not carbon or nitrogen
    int32_t Hybridisation = 0; // of a carbon: 1, 2 or 3
    int32_t BondClass = 0;     // carbon with one carbon neighbour: 2 up to 1.43 Å, 3 longer
    std::array<int32_t, 4> Neighbours{};
    std::array<float, 4> Lengths{};
    std::array<float, 6> Angles{}; // the pairs (1,2), (1,3), (1,4), (2,3), (2,4), (3,4) that exist, in turn
};

// Neighbour counts of the hybridisations 1..6: 2, 3, 4, 1, 2, 3.
int HybridisationCoordination(int hybridisation);

// The proposal for a parent of atomic number z at x with its neighbours
// (bonded hydrogens left out). A carbon with two neighbours within 10
// degrees of a straight line keeps the linear class (-10): no hydrogen.
ParentClass ClassifyHydrogenParent(int z, const Vec3f& x, const std::vector<ParentNeighbour>& neighbours);

// The constructions; each answers false, placing nothing, when its points
// leave a direction undefined (coincident or collinear points, a tertiary
// parent within 0.1 A of the plane of its three neighbours).
bool TertiaryHydrogen(const Vec3f& x, const Vec3f& a, const Vec3f& b, const Vec3f& c, float d, Vec3f& h);
bool TetrahedralHydrogenPair(const Vec3f& x, const Vec3f& a, const Vec3f& b, float d, Vec3f& h1, Vec3f& h2);
// Two positions at 180 - fullAngle / 2 from the bond X-A: in the plane of
// X, A and R (mode >= 0; H1 on R's side for modes 0 and -1, away from it
// otherwise) or across it (mode < 0).
bool BisectorHydrogenPair(const Vec3f& x, const Vec3f& a, const Vec3f& r, float fullAngle, int mode, float d, Vec3f& h1,
                          Vec3f& h2);
bool ReferenceIsCollinear(const Vec3f& x, const Vec3f& a, const Vec3f& r);

// The hydrogens of a parent at x with generation code `code` (hybridisation
// and free positions) and count of hydrogens to place: neighbours as the
// construction needs them (three, two or one), and for the one-neighbour
// constructions the candidates for the reference atom in search order
// (the neighbour's other neighbours). Empty when the parent cannot be
// served, also when no candidate leaves the reference off the X-A line.
std::vector<Vec3f> AutomaticParentHydrogens(int code, int count, const Vec3f& x, const std::vector<Vec3f>& neighbours,
                                            const std::vector<Vec3f>& references, float d);

} // namespace vek
