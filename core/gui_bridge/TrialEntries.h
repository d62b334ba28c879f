// The core side of the trial dialogs (Solve > Re-compute trial, the trial
// maps and the phase exports): the list of the phase sets the phasing run
// kept, with the parameters the dialogs start from, and the map or model
// made from the trial the user chose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The ten values exchanged with the trial dialogs (value i at [i - 1]):
// 5 stored sets (out) or the chosen trial (in: 100 x trial, + 1 from the
// map and export dialogs); 6 the procedure of a re-computation (out: 1 MDM,
// 2 SDM, 3 VLD, 4 Patterson; in 5 the same as value 8); 7 the refinement
// choice (out: non-zero offers it; in: 1 peak search, 2 Fourier
// refinement, 3 diagonal least squares); 9 and 10 the first and last trial
// numbers offered.
using TrialMapValues = std::array<float, 10>;
// The block plan of the run: (trials generated, trials kept) per block.
using TrialBlockPairs = std::vector<std::array<int32_t, 2>>;

// The rows of the trial list: 24 lines of 60 characters, a row per kept
// set (number in 5 columns, method in 10, the two figures of merit as F9.2)
// ended by a NUL, and the row after the last set starting with a NUL.
inline constexpr int TrialListRows = 24;
inline constexpr int TrialListWidth = 60;
struct TrialListBlock {
    std::array<std::string, TrialListRows> Lines;
    TrialListBlock() { Reset(); }
    void Reset() { Lines.fill(std::string(TrialListWidth, ' ')); }
};
extern TrialListBlock TrialListLines;

// The rows of the last list (row r at [r - 1]): the kept slot of the set
// and its trial number, so the trial actions find what the user chose.
struct StoredTrialListBlock {
    std::vector<int32_t> KeptTrialSlots;
    std::vector<float> StoredTrialNumbers;
    void Reset() { *this = StoredTrialListBlock{}; }
};
extern StoredTrialListBlock StoredTrialList;

// Fills the list, the values and the block pairs for the trial action of
// the code (3 map viewer, 4 contour, 5 re-compute, 6 and 7 exports): 0, or
// -1 with "No phases stored, sorry." when the run kept no phase set. The
// list holds the first 24 kept sets.
int ListStoredPhaseSets(TrialMapValues& values, TrialBlockPairs& blocks, int code);

// The map or model of the chosen trial: 3 the map in the 3D viewer, 4 the
// 2D contouring, 5 the trial's model re-computed, 6 map and phases for an
// export. Answers 0 or negative.
int ComputeTrialMap(int code, const TrialMapValues& values, const TrialBlockPairs& blocks);
// Installed by the subsystem that makes the trial maps; until then the
// routine says "ComputeTrialMap: not available in this build." and answers
// -1.
struct TrialMapServices {
    int (*ComputeTrialMap)(int code, const TrialMapValues& values, const TrialBlockPairs& blocks) = nullptr;
};
extern TrialMapServices TrialMapHooks;

} // namespace vek
