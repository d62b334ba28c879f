// The directives of a %phase section: the solve words (dm, patt, mdm, vld,
// size, iter ...) and then the Patterson words read from the same lines.
#include <sstream>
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
    std::vector<std::string> lines;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(in, line) && lines.size() < 200;) lines.push_back(line);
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
