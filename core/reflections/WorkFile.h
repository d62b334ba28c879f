// The reflection work file of a data section: every accepted reflection as
// one entry (the packed key of its representative, the phase-restriction
// code, s^2, F, sigma(F), phase, I, sigma(I)), in the order read, later
// marked and rewritten by the merging. Kept in memory in records of
// 512 four-byte words (m = 512 / 8 entries a record) so the record count
// stays what the summary reports.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

struct WorkEntry {
    int32_t key = 0;
    int32_t code = 0;
    float s2 = 0.0f;
    float f = 0.0f;     // negative: a later equivalent, not to be used
    float sigF = 0.0f;  // generated entries: -1
    int32_t phase = 0;
    float i = 0.0f;
    float sigI = 0.0f;
};

struct ReflectionWorkFileState {
    static constexpr int WordsPerEntry = 8;
    static constexpr int EntriesPerRecord = 512 / WordsPerEntry;
    std::vector<WorkEntry> entries;
    int32_t Records() const { return static_cast<int32_t>((entries.size() + EntriesPerRecord - 1) / EntriesPerRecord); }
    void Clear() { entries.clear(); }
};
extern ReflectionWorkFileState ReflectionWorkFile;

} // namespace vek
