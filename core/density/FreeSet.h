// The reflection free set of a density-modification macrocycle and the
// shell-scaled R-free of the modified map's amplitudes against it.
//
// Per reflection: Riflessi.freeFlag is the free-R flag value (a small
// integer held as a real), Riflessi.freeSetFlag the work flag (1 used,
// 0 weight not positive, -1 in the current free set); FreeSetColumns
// hold the saved observed amplitudes and the calculated amplitudes of the
// free reflections (-1: none).
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/util/Array.h"

namespace vek {

struct FreeSetColumnsSet {
    AllocArray1<float> FreeFcalc;
    AllocArray1<float> FobsSaved;
};
extern FreeSetColumnsSet FreeSetColumns;
// Mode 1 allocates both columns for n reflections (cleared), any other
// mode frees them; a failed allocation takes the allocation-failure path.
void AllocFreeSetColumns(int32_t mode, int64_t n);

// Shell limits and node tables of the last R-free.
struct FreeSetShellsBlock {
    static constexpr int32_t kBins = 1000;
    static constexpr int32_t kMaxShells = 32;
    std::array<float, kBins + 1> Bins{};          // 1..1000
    int32_t ShellCount = 0;
    std::array<float, kMaxShells + 1> Limit{};     // d (Å) of limit k, 1..ShellCount
    std::array<float, kMaxShells + 1> NodeWeight{}; // nodes 0..ShellCount
    std::array<float, kMaxShells + 1> NodeFo{};     // r.m.s. Fo after the call
    std::array<float, kMaxShells + 1> NodeFc{};     // r.m.s. Fc after the call
    void Reset() { *this = FreeSetShellsBlock{}; }
};
extern FreeSetShellsBlock FreeSetShells;

// FreeFcalc := -1; work flag 1 where the weight is positive, else 0.
void InitFreeFlags();

// Free-set numbers trunc(20 r) + first of flags(1..n), r drawn by RANDU from
// the fixed seed 67543, so every call gives every reflection the same set.
void DrawFreeSetNumbers(Array1<float>& flags, int32_t n, float first);
// Marks the reflections of free set t (-1) and, in test mode, prints the
// counts. Mode 1: t = counter mod 20 + 1; mode > 1: nothing when index ==
// mode, else t = index; mode <= 0: t = index.
void CountFreeReflections(int32_t index, int32_t mode, int32_t counter);
// The shell-scaled R-free of the free reflections into rfree; true when
// the value held in rfree before was smaller. qmax: 4 (sin theta/lambda)^2
// max. Fewer than 51 reflections with a saved amplitude make one shell.
bool FreeSetShellLimits(float qmax, float& rfree);

} // namespace vek
