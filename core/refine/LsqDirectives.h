// The least-squares directive lines kept for the project file: the lines of
// the last least-squares section with its settings words, and the switch
// that says whether a project holds them.
#pragma once

#include "core/model/RecordIo.h"
#include "core/util/Array.h"

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct LsqSectionStoreBlock {
    static constexpr std::size_t SettingWords = 100;
    static constexpr std::size_t LineLength = 80;
    static constexpr int ScratchUnit = 57; // the least-squares scratch file
    int32_t LsqSwitch = 0;                  // above 0: the project keeps the lines below
    Array1<std::string> Lines;              // 80 characters each
    std::array<uint32_t, SettingWords> Settings{}; // kept bit for bit
    LsqSectionStoreBlock() { Reset(); }
    void Reset();
};
extern LsqSectionStoreBlock LsqSectionStore;

// Mode 1 writes the group to the sink: the line count and the switch, the
// 100 settings words, one record per line. Other modes read it from the
// source and write the lines to the scratch file (" error in open scratch
// file " in the listing when it cannot be opened; the lines are kept all
// the same). status: 0, -1 when a record is missing or short (nothing of
// the store is changed then).
void SaveLsqDirectives(int32_t mode, RecordSink* out, RecordSource* in, int32_t& status);

} // namespace vek
