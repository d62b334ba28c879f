// The directives of a %dedm section: the MTZ file and its labels, the
// content hints, the radiation and the EDM control values.
#include <vector>

#include "FuzzSupport.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/reflections/DataSettings.h"

using namespace vek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    const std::vector<std::string> lines = fuzz::InputLines(data, size);
    DataSettings.Reset();
    fuzz::Guarded([&] {
        int status = 0;
        ParseEdmDedmLines(lines, status);
        if (status != 0) (void)EdmDedmDirectiveMessage(status, EdmDedmInput.badLine);
        else ApplyEdmDedmControl(EdmDedmInput);
    });
    return 0;
}
