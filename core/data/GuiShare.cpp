#include "core/data/GuiShare.h"

#include "platform/SharedArrays.h"

namespace vek {

GuiShareHooksBlock GuiShareHooks;

void GuiShareHooksBlock::Reset() {
    IntColumn = SetGuiIntColumn;
    IntTable = SetGuiIntTable;
    TextColumn = SetGuiTextColumn;
}

void ShareIntColumn(int32_t* values, int32_t code, int32_t length) {
    if (GuiShareHooks.IntColumn) GuiShareHooks.IntColumn(values, code, length);
}

void ShareIntTable(int32_t* values, int32_t slot, int32_t firstExtent, int32_t columns) {
    if (GuiShareHooks.IntTable) GuiShareHooks.IntTable(values, slot, firstExtent, columns);
}

void ShareTextColumn(char* base, int32_t count) {
    if (GuiShareHooks.TextColumn) GuiShareHooks.TextColumn(base, count);
}

} // namespace vek
