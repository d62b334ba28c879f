// SHELX instruction file turned into a directives file.
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"

#include <string>

namespace vek {

void ConvertShelxInput(std::string_view input, std::string_view stem, int& status) {
    (void)stem;
    ShowRunMessage("ERROR", "Error processing Shelx file " + std::string(input), 8);
    status = -1;
}

} // namespace vek
