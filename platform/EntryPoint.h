// The process entry shared by korvan, pelkar and ovix: a plain main that
// fixes the locale and hands argc/argv on to the program's own main.
#pragma once

namespace vek {

using ProgramMainFunction = int (*)(int argc, char** argv);

// Sets the program locale (numbers in the "C" form) and returns the result
// of the program's main. The launcher calls its main directly, without
// locale calls.
int RunProgramEntry(int argc, char** argv, ProgramMainFunction programMain);

} // namespace vek
