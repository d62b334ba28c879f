// The directives of a %data section: cell, space group, content, limits,
// anomalous and derivative lines, user scattering factors.
#include <vector>

#include "FuzzSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSettings.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::vector<std::string> lines = fuzz::InputLines(data, size);
    ResetSymmetryState();
    CrystalData.Reset();
    ResetReflectionBlocks();
    DataSettings.Reset();
    fuzz::Guarded([&] {
        int status = 0;
        ReadDataDirectives(lines, status);
    });
    return 0;
}
