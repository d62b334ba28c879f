// The Laue-class test on the cell's metric: the reflections are read
// without symmetry and merged under each Laue class that the metric
// allows; the agreement R of each tells which symmetry the data carry.
#pragma once

#include <string>
#include <vector>

namespace vek {

struct LaueCandidateResult {
    std::string system;  // 12 characters, "Monoclinic b"
    std::string symbol;  // 16 characters, "p 1 2/m 1"
    float r = -999.0f;   // 100 sum|dev| / sum|F|; -99.99 without equivalent pairs
    int pairs = 0;
};

// cellKind: 0 triclinic (nothing is tested), 1..3 monoclinic with unique
// axis a, b, c, 4 orthorhombic, 5 tetragonal, 6 hexagonal, 7 cubic,
// 8 rhombohedral (nothing tested). Reads DataSettings.ReflectionFileName
// with the format; status -1 after the reader's message. The space group
// of SymmetryData is left as "p 1".
std::vector<LaueCandidateResult> TestLaueClasses(std::string& format, int cellKind, int& status);

} // namespace vek
