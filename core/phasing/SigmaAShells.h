// Resolution shells of the sigmaA computations: the split of a data set
// into shells (equal-width bins in s² joined two by two, empty windows
// dropped, or equal-count shells), and the shells of the working
// reflection set that the sigmaA cycles share.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// The shell table the sigmaA procedures share.
struct SigmaAShellsBlock {
    int32_t ShellCount = 0;
    float MeanSigmaA = 0;
    std::array<float, 100> SigmaA2{}, SigmaAL2{};
    std::array<float, 100> Eo2{}, Eo4{}, Ec2{}, Ec4{};
    std::array<float, 100> MeanEo{}, MeanEc{}, ShellNormaliser{};
    std::vector<int32_t> ShellOfRefl;  // shell of reflection i at [i - 1]
    std::vector<float> ShellLimit;     // upper sin(theta)/lambda limit of shell k at [k - 1]
    bool Held = false;
    void Reset() { *this = SigmaAShellsBlock{}; }
};
extern SigmaAShellsBlock SigmaAShells;

// Shells for n reflections: trunc(8 log10(0.05 max(n, 100) + 0.5)).
int32_t SigmaAShellCountFor(int32_t n);

// Splits n reflections of resolution s (sin(theta)/lambda, s[i - 1]) into
// shells. windowLimits(k) = (lower, upper) of window k, shellLimit(k) the
// limit of shell k, shellOf(i) the shell of reflection i; shells is the
// count asked for on entry and the count formed on return. Mode 2 gives
// equal-count shells, any other mode equal-width bins in s² with two-bin
// windows.
void SigmaAByShell(std::vector<std::array<float, 2>>& windowLimits, std::vector<float>& shellLimit,
                   std::vector<int32_t>& shellOf, const std::vector<float>& s, int32_t n, int32_t& shells, int32_t mode);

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
