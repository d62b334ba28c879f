// Model files read for known phases: the same bytes as a SHELX result file
// and as a PDB file.
#include <vector>

#include "FuzzSupport.h"
#include "core/reflections/KnownPhases.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::string res = fuzz::InputFile(data, size, "input.res");
    const std::string pdb = fuzz::InputFile(data, size, "input.pdb");
    fuzz::Guarded([&] {
        std::vector<ModelFileAtom> atoms;
        ModelFileCrystal crystal;
        ReadShelxModel(res, atoms, crystal);
        atoms.clear();
        ReadPdbModel(pdb, atoms, crystal);
    });
    return 0;
}
