// Directives files: sections, directives, variables, %use files.
#include "FuzzSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    fuzz::InputFile(data, size, "input.vek");
    ResetRunState();
    ResetReflectionBlocks();
    fuzz::Guarded([&] {
        int status = 0;
        ReadDirectiveSections("input.vek", status);
        CloseDirectivesStream();
    });
    return 0;
}
