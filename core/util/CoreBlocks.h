// Shared blocks of the core that the utility routines read and write but
// that the run driver owns: the directive line buffers, the job block's
// reindexing matrix, the mathematical constants and the path of the
// installation's space-group list. One instance each; Reset() restores
// the start values (tests call it in SetUp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// Three 256-character line buffers. The second holds the rest of a
// directive line after its keyword (SplitTrailingNumbers reads and blanks
// its trailing numbers).
struct LineBuffersBlock {
    static constexpr std::size_t kLength = 256;
    std::array<std::string, 3> Line{std::string(kLength, ' '), std::string(kLength, ' '), std::string(kLength, ' ')};
    // 1-based access: LineBuffers.line(2) is the directive's rest.
    std::string& line(int i) { return Line[static_cast<std::size_t>(i - 1)]; }
    void Reset() { *this = LineBuffersBlock{}; }
};
extern LineBuffersBlock LineBuffers;

// A 3x3 integer matrix stored by columns with a flag (1 when set), as the
// reflection input reads it.
struct ReindexMatrixWords {
    int32_t Flag = 0;
    std::array<int32_t, 9> M{}; // column-major: element (i, j) at (j - 1) * 3 + (i - 1)
    int32_t& m(int i, int j) { return M[static_cast<std::size_t>((j - 1) * 3 + (i - 1))]; }
    int32_t m(int i, int j) const { return M[static_cast<std::size_t>((j - 1) * 3 + (i - 1))]; }
};

// The job block of the shared data (the part the utility routines use).
struct JobNamesBlock {
    ReindexMatrixWords ReindexMatrix;
    void Reset() { *this = JobNamesBlock{}; }
};
extern JobNamesBlock JobNames;

// Single-precision constants set by the program defaults, in this order.
struct MathConstantsBlock {
    float Pi = 3.14159265358979f;
    float TwoPi = 6.28318530717959f;
    float DegToRad = 0.0174532925199433f; // pi / 180
    float RadToDeg = 57.2957795130823f;   // 180 / pi
    float TwoPiSquared = 19.7392088021787f;
    void Reset() { *this = MathConstantsBlock{}; }
};
extern MathConstantsBlock MathConstants;

// Full path of the installation's space-group list Vek.spg, 256
// characters blank-padded; filled by the start-up's installation check.
struct SpaceGroupListPathBlock {
    static constexpr std::size_t kLength = 256;
    std::string Path = std::string(kLength, ' ');
    void Reset() { *this = SpaceGroupListPathBlock{}; }
};
extern SpaceGroupListPathBlock SpaceGroupListPath;

} // namespace vek
