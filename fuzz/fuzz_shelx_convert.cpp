// SHELX instruction files turned into a directives file and the section
// program.
#include <filesystem>

#include "FuzzSupport.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/util/Text.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    static const bool ready = [] {
        const std::string cnv = std::string(VEK_DATA_BUILD_DIR) + "/Vek.cnv";
        InstallationFiles.Names[InstCnv] = Padded(cnv, 256);
        std::ofstream(fuzz::ScratchDir() + "/input.hkl") << "   1   0   0   10.00    1.00\n";
        return true;
    }();
    (void)ready;
    fuzz::InputFile(data, size, "input.ins");
    SetWorkFileNames("input", true);
    fuzz::Guarded([&] {
        int status = 0;
        ConvertShelxInput("input.ins", "input", status);
    });
    return 0;
}
