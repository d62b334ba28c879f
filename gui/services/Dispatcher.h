// The GTK side of the core's drawing gateway: decodes an opcode and draws
// into the offscreen surface of the graphics area, opens and closes the
// main window, measures fonts and runs the nested wait for a command.
#pragma once

#include "core/util/Gateway.h"

#include <cstdint>

namespace vek {

// x and y are the shared pixel arrays (x0 = x[0]); the result is in: S,
// out: -1 on failure or the command code of opcode 999. Returns 0 or -1.
int DispatchDrawCommand(int32_t* x, int32_t* y, int32_t* result, const int32_t* opcode, const int32_t* colour,
                        const int32_t* aux, const char* text, int textSize);
// The same on the gateway's argument record.
int DispatchGuiCall(GuiCallArgs& args);

// Stores a command code from a menu or toolbar action and ends the nested
// wait of opcode 999 when one runs.
void StoreGuiCommand(int code);

} // namespace vek
