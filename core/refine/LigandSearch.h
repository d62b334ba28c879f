// Orientation search of a ligand copy placed with its first atom on a host
// atom (the pivot): the host atoms that can stand for ligand atoms are
// those in the shell of the ligand's own distances from its first atom;
// the copy is turned about the pivot through a pseudo-orthogonal grid of
// z-x-z Euler angles (3 degree steps) and the rotation that lays the most
// ligand atoms within 0.6 A of host atoms wins (ties: the smaller sum of
// matched distances, then the earlier rotation).
//
// Positions are Cartesian (A). Atom numbers are 1-based.
#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct LigandHostAtom {
    Vec3f X;
    // Positive: a normal host atom; negative: outside the distance shell,
    // never matched; 0: deleted.
    int32_t Species = 0;
    float Height = 0, Occupancy = 1, B = 0;
    std::string Name, Residue; // 4 characters each
    int32_t ResidueNumber = 0;
};

struct LigandSearchModel {
    std::vector<LigandHostAtom> Host;
    std::vector<Vec3f> Position;  // the copy being placed
    std::vector<Vec3f> Reference; // its reference set
    std::string FirstName, FirstResidue;
};

struct LigandSearchResult {
    int64_t Rotations = 0;  // rotations applied
    int32_t Score = 0;      // matched ligand atoms of the best rotation
    int64_t BestTrial = 0;  // its number (1-based in grid order)
    float DistanceSum = 0;  // sum of its matched distances (A)
    Vec3f Angles;           // its Euler angles (radians)
    Vec3f Pivot;            // the position the copy was turned about
};

// R (z-x-z) of the angles in radians, R(i, j) 1-based.
Mat3f EulerRotationMatrix(float t1, float t2, float t3);

// The Euler angles of the search grid in its order (theta1, theta2, theta3).
std::vector<Vec3f> LigandRotationGrid();

// The host atoms outside the shell 0.9 d_min .. 1.1 d_max around the pivot
// atom are left out of matching (negative species), those inside 0.9 d_min
// are deleted and the host list compacted; targets and counts are listed.
void SelectShellPeaks(LigandSearchModel& m, int pivot);

// The search: the reference set is made relative to the pivot (the first
// position), every grid rotation (or the single test orientation, angles
// in degrees) is scored over the threads available, and the best one is
// applied to Position, left relative to the pivot. The report goes to the
// listing. Identical results at any thread count. progress, when given,
// is called on the calling thread with (k, 100) each time another hundredth
// of the grid count (integer division) has been scored, k = 1, 2, ...
LigandSearchResult LigandRotationSearch(LigandSearchModel& m, bool test, const Vec3f& testDegrees,
                                        int threads = 0,
                                        const std::function<void(int current, int total)>& progress = {});

} // namespace vek
