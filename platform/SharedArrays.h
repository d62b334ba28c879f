// Core arrays that the GUI side reads in place. The core owns and frees
// the storage; after creating or growing such an array it registers the
// base address and extents here, and before freeing it registers a null
// base, so GUI code never reads a released array.
#pragma once

#include <cstdint>

namespace vek {

// Four integer column slots (codes 1-4) with one common extent.
struct SharedIntColumns {
    int32_t* base[4] = {};
    int32_t extent = 0;
};
// Two integer table slots (1 and 2), column-major, each with its first
// extent (rows) and capacity (columns).
struct SharedIntTable {
    int32_t* base = nullptr;
    int32_t firstExtent = 0;
    int32_t capacity = 0;
};
// The column of 60-character texts (blank-padded, not NUL-terminated).
inline constexpr int SharedTextWidth = 60;

// GUI-side entries. SetGuiIntColumn stores the extent (shared by all codes)
// and, for codes 1-4, the base; other codes store only the extent.
void SetGuiIntColumn(int32_t* values, int32_t code, int32_t extent);
// Slots 1 and 2 keep base and sizes; other slots do nothing.
void SetGuiIntTable(int32_t* values, int32_t slot, int32_t firstExtent, int32_t capacity);
void SetGuiTextColumn(char* texts, int32_t count);

// The core reaches these through its own entries (core/data/GuiShare.h).

// What the GUI reads. Null bases mean "not available now".
const SharedIntColumns& GuiIntColumns();
const SharedIntTable& GuiIntTable(int slot); // slot 1 or 2; an empty table otherwise
char* GuiTextColumn();
int32_t GuiTextColumnCount();
// Element (row, col), 1-based, of a column slot or a table slot; 0 when
// the slot is not registered or the index is outside the registered extents.
int32_t GuiIntColumnValue(int code, int index);
int32_t GuiIntTableValue(int slot, int row, int col);
// Forgets every registration (tests, and the core when it releases all).
void ClearSharedArrays();

} // namespace vek
