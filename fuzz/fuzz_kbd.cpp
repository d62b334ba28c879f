// The viewer's keyboard-help file (ParseKeyboardHelp, ".kbd"): the file
// split into rows. Every field comes out stripped of its surrounding blanks
// and holds no line feed; any other outcome is a finding.
#include <cstdlib>
#include <sstream>

#include "FuzzSupport.h"
#include "core/viewer/KeyboardHelp.h"

using namespace vek;

namespace {

bool Clean(const std::string& field) {
    if (field.find('\n') != std::string::npos)
        return false;
    if (field.empty())
        return true;
    const std::string blanks = " \t\r\n";
    return blanks.find(field.front()) == std::string::npos && blanks.find(field.back()) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietStart();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<KeyboardHelpRow> rows = ParseKeyboardHelp(in);
    for (const KeyboardHelpRow& r : rows)
        if (!Clean(r.Category) || !Clean(r.Command) || !Clean(r.Keys) || !Clean(r.Description) || !Clean(r.Icon))
            std::abort();
    return 0;
}
