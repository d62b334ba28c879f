// Start-up of the workbench: the program's main takes the two workbench
// options, fills the core's argument table, run paths and program
// information from the configuration, and hands control to the core.
#pragma once

#include "gui/workbench/ProgramConfig.h"

#include <string>

namespace vek {

// Fills the core's blocks from the command line and the configuration.
// False (with the message in error) when an argument cannot be kept whole:
// the run must then stop with a non-zero status rather than lose it.
bool FillCoreBlocks(ProgramConfig& config, int argc, char** argv, std::string& error);

// The workbench's main: -1 when the configuration cannot be opened, 2 when
// an argument is refused, else the core's status.
int WorkbenchMain(int argc, char** argv);

} // namespace vek
