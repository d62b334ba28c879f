// Core-side entries through which array sets hand the base address and
// extents of an array to the GUI side, which then reads and writes it in
// place. The GUI side installs its receivers at start-up; without them
// (batch runs, core tests) the calls do nothing. A release hands a null
// address with extent 0, so the GUI side never reads freed storage.
#pragma once

#include <cstdint>

namespace vek {

struct GuiShareHooksBlock {
    // One-dimensional integer array: base, code 1..4, length (one length
    // word common to the four codes).
    void (*IntColumn)(int32_t* values, int32_t code, int32_t length) = nullptr;
    // Two-dimensional integer array: base, slot 1 or 2, first extent, columns.
    void (*IntTable)(int32_t* values, int32_t slot, int32_t firstExtent, int32_t columns) = nullptr;
    // Column of 60-character texts.
    void (*TextColumn)(char* base) = nullptr;
    void Reset() { *this = GuiShareHooksBlock{}; }
};
extern GuiShareHooksBlock GuiShareHooks;

void ShareIntColumn(int32_t* values, int32_t code, int32_t length);
void ShareIntTable(int32_t* values, int32_t slot, int32_t firstExtent, int32_t columns);
void ShareTextColumn(char* base);

} // namespace vek
