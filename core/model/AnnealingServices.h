// What the structure model core needs of the simulated-annealing driver:
// uniform random numbers from the program's generator, the unpacking of
// packed anisotropic terms, and the occupancy-correction selection.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// The program's random-number generator (the RANDU step on a seed).
struct RandomGeneratorBlock {
    int32_t Seed = 1234567;
    void Reset() { *this = RandomGeneratorBlock{}; }
};
extern RandomGeneratorBlock RandomGenerator;

// n numbers uniform in [lower, upper).
void RandomNumbersInRange(std::vector<float>& values, int n, float lower, float upper);

// (t1, t2, t3, t4, t5, t6) with doubled cross products -> the record's
// order (t1, t4, t6, t2 / 2, t3 / 2, t5 / 2).
std::array<float, 6> UnpackAnisoTerms(const std::array<float, 6>& in);

// The occupancy-correction selection of annealing: mode 1 all atoms, else
// the listed atoms (from 1); mode 0 and no list when no atom is marked.
struct DOC_TYPE {
    int32_t Mode = 0;
    std::vector<int32_t> Atoms;
};
// The selection of the atoms whose AnnealFlag is 1.
DOC_TYPE OccupancySelection(const AtomArray& atoms);

} // namespace vek
