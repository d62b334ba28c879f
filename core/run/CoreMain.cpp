// The core's main program.
#include "core/run/CoreMain.h"

#include <cstdio>

namespace vek {

int CoreMainProgram() {
    std::fputs(" The run driver is not available in this build.\n", stderr);
    return 1;
}

} // namespace vek
