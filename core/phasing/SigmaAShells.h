// The resolution shells of the working reflection set that the sigmaA
// cycles share (the split itself and the shared table are the reflection
// library's, core/reflections/SigmaAShells.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/reflections/SigmaAShells.h"

namespace vek {

// Mode 1 sets up the shells of the working set (SigmaAShells: count, shell
// of each reflection, limits); any other mode releases them. False, with
// a message and the shells released, when their arrays cannot be had.
bool SigmaAShellWeights(int32_t mode);

// The reflection subset of a molecular-replacement run, held here until
// that procedure carries it.
struct MrSubsetBlock {
    bool MrSubsetActive = false;
    std::vector<int32_t> MrReflectionList;
    void Reset() { *this = MrSubsetBlock{}; }
};
extern MrSubsetBlock MrSubset;

} // namespace vek
