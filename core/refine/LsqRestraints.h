// Distance and angle restraints of a peak model from its bond list, for a
// least-squares run that holds the B values: "dist" for every bond shorter
// than the distance limit, "angl" for every angle between two bonds at an
// atom, sigma 0.01, the targets drawn from the model's own geometry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct ModelRestraintLines {
    std::vector<std::string> Lines;  // restraint lines, "end" last (none without restraints)
    int32_t Distances = 0, Angles = 0;
};

// The restraints of atoms 1..AtomCount of Atomi from its bond list (bonds
// whose first atom has a species and whose second has a positive species
// code; a bond type 0 counts as 1). Distance limit: twice the covalent
// radius of the last species of the cell content plus 1.0 Å (a longer
// bond gives neither a distance nor an angle). A distance
// target is the sum of the two covalent radii, moved halfway towards the
// measured distance when they differ by more than 0.15 Å. With mode 2 the
// angle target is 115 degrees: the measured angle when an atom of the
// angle has an atomic number above 9 or the angle is at most 75 or at
// least 160 degrees, 115 within 15 degrees of it, else halfway between 115
// and the measured angle; any other mode takes the measured angle.
ModelRestraintLines BuildModelRestraints(int32_t mode);

} // namespace vek
