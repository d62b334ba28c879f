// MTZ files: the header and the reflection rows as the data section reads
// them.
#include <vector>

#include "FuzzSupport.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzReading.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::string file = fuzz::InputFile(data, size, "input.mtz");
    DataSettings.Reset();
    fuzz::Guarded([&] {
        MtzHeader header;
        int status = 0;
        ReadMtzHeader(file, header, status);
        std::vector<MtzRow> rows;
        status = 0;
        ReadMtzReflections(file, rows, status);
    });
    return 0;
}
