// The numerical core's main program. The program's entry fills
// ArgumentTable, RunPaths and ProgramInfo (ProgramBlocks.h) and calls it
// once; the result is the process exit status: 0 when the run ended well,
// 1 when it ended in error.
#pragma once

#include "core/run/ProgramBlocks.h"

namespace vek {

int CoreMainProgram();

} // namespace vek
