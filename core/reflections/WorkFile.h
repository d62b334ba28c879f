// The reflection work file of a data section: every accepted reflection as
// one entry (the packed key of its representative, the phase-restriction
// code, s^2, F, sigma(F), phase, I, sigma(I)), in the order read, later
// marked and rewritten by the merging. Derivative data add three words per
// derivative (value, sigma, 0). Kept in memory in records of 512 four-byte
// words (m = 512 / b entries a record, b = 8 + 3 per derivative) so the
// record count stays what the summary reports.
#pragma once

#include <array>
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
    // Derivative d (1..4): value der[3(d-1)], sigma der[3(d-1)+1], then 0.
    // A negative value: not measured in that derivative.
    std::array<float, 12> der{};
};

struct ReflectionWorkFileState {
    static constexpr int NativeWords = 8;
    // Words of one entry: 8, plus 3 per derivative (set by the reader).
    int wordsPerEntry = NativeWords;
    int derivatives = 0;
    std::vector<WorkEntry> entries;
    int32_t EntriesPerRecord() const { return 512 / wordsPerEntry; }
    int32_t Records() const {
        const auto m = static_cast<std::size_t>(EntriesPerRecord());
        return static_cast<int32_t>((entries.size() + m - 1) / m);
    }
    void Clear() {
        entries.clear();
        wordsPerEntry = NativeWords;
        derivatives = 0;
    }
};
extern ReflectionWorkFileState ReflectionWorkFile;

} // namespace vek
