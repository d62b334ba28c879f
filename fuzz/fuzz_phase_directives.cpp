// The directives of a %phase section: the solve words (dm, patt, mdm, vld,
// size, iter ...) and then the Patterson words read from the same lines.
#include <vector>

#include "FuzzSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PattersonRoute.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::vector<std::string> lines = fuzz::InputLines(data, size);
    ResetSymmetryState();
    CrystalData.Reset();
    ResetReflectionBlocks();
    ReflectionCounts.nrefl = 400;
    fuzz::Guarded([&] {
        int32_t status = 0;
        CheckPhasingDirectives(lines, status);
        if (status >= 0) ReadPattersonDirectives(lines);
    });
    return 0;
}
