// Structure import: the first byte of the input chooses the format (by the
// file's extension), the rest is the file.
#include "FuzzSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/StructureFiles.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    if (size == 0) return 0;
    static const char* const kNames[] = {"input.cif", "input.pdb", "input.res", "input.ins", "input.fra", "input.xyz",
                                         "input.zmt", "input.mol", "input.mol2", "input.mop"};
    constexpr std::size_t kKinds = sizeof kNames / sizeof kNames[0];
    const std::string file = fuzz::InputFile(data + 1, size - 1, kNames[data[0] % kKinds]);
    ResetSymmetryState();
    CrystalData.Reset();
    fuzz::Guarded([&] {
        AtomArray atoms;
        BondArray bonds;
        int status = 0;
        ImportStructureFile(file, 0, atoms, bonds, false, status);
    });
    return 0;
}
