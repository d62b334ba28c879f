// The reading step of a data section: the reflections are read into the
// work file, repeated representatives found, the sigmas checked, and the
// equivalents merged with their agreement (Rint) overall and by shells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Reads and merges. count grows by the accepted reflections; independent
// is the number of distinct representatives; status -1 after a reported
// error of the reader.
void ReadAndMergeReflections(std::string& format, int& count, int& status, int& independent);

// Finds the unique reflections within s2x that the data lack (presence by
// representative), counts them by shell, and with the extrapolation on
// appends those with d >= dx to the work file as generated entries
// (F 0, sigma -1); numbgen and nrefl grow by their number.
void CheckUnobservedReflections(float s2x, float dx);

// Averages the repeated measurements of the work file. entryMap(i) (0-based
// vector, entry i+1) is the number of the first entry of the same
// representative for a repeated entry, else 0. Rint in % is returned.
void MergeEquivalents(float& rint, const std::vector<int32_t>& entryMap, int count);

} // namespace vek
