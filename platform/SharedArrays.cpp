// Registry of the core arrays the GUI side reads in place.
#include "platform/SharedArrays.h"

namespace vek {

namespace {
SharedIntColumns columns;
SharedIntTable tables[2];
const SharedIntTable emptyTable;
char* textColumn = nullptr;
int32_t textCount = 0;
} // namespace

void SetGuiIntColumn(int32_t* values, int32_t code, int32_t extent) {
    columns.extent = extent;
    if (code >= 1 && code <= 4) columns.base[code - 1] = values;
}

void SetGuiIntTable(int32_t* values, int32_t slot, int32_t firstExtent, int32_t capacity) {
    if (slot != 1 && slot != 2) return;
    tables[slot - 1] = SharedIntTable{values, firstExtent, capacity};
}

void SetGuiTextColumn(char* texts, int32_t count) {
    textColumn = texts;
    textCount = texts ? count : 0;
}

const SharedIntColumns& GuiIntColumns() { return columns; }

const SharedIntTable& GuiIntTable(int slot) {
    if (slot != 1 && slot != 2) return emptyTable;
    return tables[slot - 1];
}

char* GuiTextColumn() { return textColumn; }
int32_t GuiTextColumnCount() { return textCount; }

int32_t GuiIntColumnValue(int code, int index) {
    if (code < 1 || code > 4) return 0;
    const int32_t* base = columns.base[code - 1];
    if (!base || index < 1 || index > columns.extent) return 0;
    return base[index - 1];
}

int32_t GuiIntTableValue(int slot, int row, int col) {
    const SharedIntTable& t = GuiIntTable(slot);
    if (!t.base || row < 1 || row > t.firstExtent || col < 1 || col > t.capacity) return 0;
    return t.base[static_cast<long>(col - 1) * t.firstExtent + (row - 1)];
}

void ClearSharedArrays() {
    columns = SharedIntColumns{};
    tables[0] = tables[1] = SharedIntTable{};
    textColumn = nullptr;
    textCount = 0;
}

} // namespace vek
