// Sign combinations of the strongest reflections from a 0/1 code: the
// codewords of a 12-row generator matrix combined modulo 2 in every way.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

inline constexpr int32_t CodeRows = 12;
inline constexpr int32_t CodeCombinations = 4096;

// CodewordTable(j, c): bit j (1..24) of codeword c (0..4095) at [c][j - 1].
struct SignCodesBlock {
    std::vector<std::array<int32_t, 24>> CodewordTable = std::vector<std::array<int32_t, 24>>(CodeCombinations);
    void Reset() { *this = SignCodesBlock{}; }
};
extern SignCodesBlock SignCodes;

// The generator matrix for codeword length n (23 or 24): rows = 12 and g
// (12 x n, row-major) filled from the built-in table; false (with the
// message) for another length.
bool FillCodeGenerator(int32_t& rows, int32_t n, std::vector<int32_t>& g);

// All combinations of the generator rows for codeword length n: count
// receives 2^12; the codewords go to CodewordTable and the listing. A
// length below 1 writes "no reflections found"; one without a generator
// is refused (status -1).
void EnumerateCodewords(int32_t& count, int32_t n, int32_t& rows, int32_t& status);

} // namespace vek
