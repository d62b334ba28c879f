// The restart file of the MDM procedure opened by a later run (first trial
// 2): the count checked, every stored record read, one record added.
#include "FuzzSupport.h"
#include "core/phasing/MdmRestart.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::string name = fuzz::InputFile(data, size, "struct.rst");
    fuzz::Guarded([&] {
        MdmRestartFile file;
        std::string message;
        if (!file.Open(name, 2, message)) return;
        MdmRestartRecord r;
        for (int32_t k = 2; k <= file.Count() + 1; ++k) (void)file.Read(k, r);
        if (file.Count() < 1000000) {
            r.Trial = file.Count() + 1;
            (void)file.Write(r);
        }
        file.Close();
    });
    return 0;
}
