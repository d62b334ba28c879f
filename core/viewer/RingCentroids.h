// The rings of a viewer model and their centroids, handed to the viewer
// through its centroid services.
#pragma once

#include "core/model/ModelRecords.h"

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

namespace vek {

struct RingCentroid {
    std::array<float, 3> Position{}; // fractional: the mean of the ring atoms
    std::vector<int32_t> Atoms;      // ring atoms from 1, in ring order
    bool Planar = false;
};

// The smallest set of smallest rings of the bonds and each ring's
// centroid; planarity from the ring's torsions in the run's cell.
std::vector<RingCentroid> RingCentroids(const AtomArray& atoms, const BondArray& bonds);
// The report: the rings with their atoms and planarity, then the list of
// centroids.
void WriteCentroidReport(const AtomArray& atoms, const std::vector<RingCentroid>& rings, std::ostream& out);
// Model n (1..5) of the viewer as shown (the packed copy when expanded):
// its centroids go to the viewer (cleared, one by one, ended) and the
// report to "centroids.out" in the working directory. n outside 1..5
// (no viewer window) does nothing. Returns the number of centroids.
int FindCentroids(int n);

} // namespace vek
