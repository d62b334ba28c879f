// Project files (.bin, and .sav copies, which are the same layout): the
// check of the whole file, then the read when the check passes.
#include "FuzzSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunState.h"
#include "core/util/Text.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::string file = fuzz::InputFile(data, size, "input.bin");
    ResetRunState();
    ResetReflectionBlocks();
    fuzz::Guarded([&] {
        std::string error;
        if (!CheckProjectFile(file, error)) return;
        WorkFileNames.Slot(1) = Padded(file, WorkFileNamesBlock::NameLength);
        int status = 0;
        SaveLoadProject(2, 1, status);
    });
    return 0;
}
