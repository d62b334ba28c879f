// The atoms within a distance of one atom, directly or over the symmetry
// images and lattice translations.
#pragma once

#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

struct NeighbourHit {
    int32_t Atom = 0;   // from 1
    float Distance = 0; // Å
    int32_t SymCode = 1555;
    bool operator==(const NeighbourHit&) const = default;
};

// Mode 1: the atoms as they stand; mode 2: every image under the general
// positions of the group with the lattice translations next to the
// nearest one; mode 3: the shortest such contact of every atom (shifts up
// to ±2). The centre itself under operator 1 without translation is left
// out. Sorted by ascending distance; other modes find nothing.
std::vector<NeighbourHit> AtomsWithinDistance(const AtomArray& atoms, int32_t centre, float dmax, int mode);

} // namespace vek
