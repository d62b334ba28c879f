// Process entry: locale, then the program's main.
#include "platform/EntryPoint.h"
#include "platform/Locale.h"

namespace vek {

int RunProgramEntry(int argc, char** argv, ProgramMainFunction programMain) {
    SetProgramLocale();
    return programMain(argc, argv);
}

} // namespace vek
