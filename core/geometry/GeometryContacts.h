// The contact report of the geometry lines: distances to every symmetry
// and lattice image of the atoms within limits, the angles they form, and
// the hydrogen bonds and short contacts between donor and acceptor atoms.
#pragma once

#include <cstdint>

namespace vek {

// Around every atom whose CentralFlag (GeometryState) is set. mode -1:
// limits from the species pairs' bond ranges ("short"); 0: the limits of
// GeometryState.ContactLimits, defaults 0.1, 1.7, 0.1, 1.7 ("any"); 1:
// hydrogen bonds and contacts within the sums of van der Waals radii plus
// a tolerance ("long"). pairsOnce 1 takes each pair once when no angles
// are wanted; angles 1 distances and angles, 0 distances only, -1 angles
// only; printOperators 1 ends with the table of symmetry operators.
void DistanceAngleReport(int32_t mode, int32_t pairsOnce, int32_t angles, int32_t printOperators);

} // namespace vek
