// The phase file of one trial, "<stem>_<trial>_PattVLD.txt": the integer
// phases and weights of the stored reflections, one line each, either in
// store order (phase, weight) or named by their indices (h k l phase
// weight).
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// "<stem>_<trial>_PattVLD.txt" (the trial without blanks).
std::string PhaseFileName(const std::string& stem, int32_t trial);

// Writes the phases and weights of reflections 1..nrefl of the store in
// store order; status -1 with a message naming the file when it cannot be
// written. The listing names the file.
void WritePhaseFile(const std::string& stem, int32_t trial, int32_t& status);

// Reads the phase file of the trial into the store's phases and weights.
// Only an existing file is read. In the indexed layout a line naming the
// Friedel opposite of a stored reflection gives it the negated phase, and
// lines that name no stored reflection are skipped and counted. A missing
// file, a short file or a line that does not fit its layout leaves the
// store as it was: status -1 with a message naming the file and line.
void ReadPhaseFile(const std::string& stem, int32_t trial, int32_t& status);

} // namespace vek
