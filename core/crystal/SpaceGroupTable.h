// The installation space-group table file Vek.spg: space-group numbers and
// the asymmetric-unit limits of the Patterson and Fourier maps.
//
// Record layout (fixed columns): symbol (1-12), line count (13-15), number
// (16-20), six limits as denominators (21-50, F5.1 each; 0 stands for 0),
// a blank, six plane counts (52-63, I2 each), a blank, then per extra
// boundary plane three integer coefficients (F3.0) and two reals (F5.1).
// A record whose symbol is "$$$$" ends the list. An entry spans its line
// count: the Patterson line, then the Fourier line.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vek {

// Path of Vek.spg: the override set by SetSpaceGroupTablePath, else
// InstallationDataDir()/Vek.spg.
std::string SpaceGroupTablePath();
void SetSpaceGroupTablePath(std::string path); // empty restores the default

struct SpaceGroupTableResult {
    int number = 0;     // 0: not found or file missing
    int lineCount = 0;
    int used = 0;       // entries of table used
    std::array<float, 120> table{}; // 9.9 marks an empty entry
};

// Looks a symbol up (leading blanks dropped, runs of blanks reduced to one).
SpaceGroupTableResult FillSpaceGroupTable(std::string_view symbol);

// Default limits when the group is not in the table: minimum 0; maximum x
// 1/2, y 1 for triclinic else 1/2, z 1 for triclinic and monoclinic else
// 1/2 (the Patterson box).
void DefaultPattersonLimits(int crystalSystem, float lim[6]);

} // namespace vek
