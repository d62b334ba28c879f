// Core-side entries through which array sets hand the base address and
// extents of an array to the GUI side, which then reads and writes it in
// place. By default they register in the shared-array registry of the
// platform layer, which the GUI side reads; tests may install observers.
// A release hands a null address with extent 0, so the GUI side never
// reads freed storage.
#pragma once

#include <cstdint>

namespace vek {

struct GuiShareHooksBlock {
    // One-dimensional integer array: base, code 1..4, length (one length
    // word common to the four codes).
    void (*IntColumn)(int32_t* values, int32_t code, int32_t length);
    // Two-dimensional integer array: base, slot 1 or 2, first extent, columns.
    void (*IntTable)(int32_t* values, int32_t slot, int32_t firstExtent, int32_t columns);
    // Column of 60-character texts and their count.
    void (*TextColumn)(char* base, int32_t count);
    GuiShareHooksBlock() { Reset(); }
    // Back to the platform registry.
    void Reset();
};
extern GuiShareHooksBlock GuiShareHooks;

void ShareIntColumn(int32_t* values, int32_t code, int32_t length);
void ShareIntTable(int32_t* values, int32_t slot, int32_t firstExtent, int32_t columns);
void ShareTextColumn(char* base, int32_t count);

} // namespace vek
