// The directives of a ligand section (ReadLigandDirectives), one directive
// a line; a section that is accepted then gives the atoms of its group
// (LigandGroupAtoms) as the ligand procedure takes them.
#include "FuzzSupport.h"
#include "core/refine/LigandDirectives.h"
#include "core/refine/LigandMerge.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::vector<std::string> lines = fuzz::InputLines(data, size);
    fuzz::Guarded([&] {
        LigandDirectives d;
        if (ReadLigandDirectives(lines, d) == 0)
            LigandGroupAtoms(!d.Fs4, d.CopyCount, 20.0f);
    });
    return 0;
}
