#include "core/viewer/KeyboardHelp.h"

#include <array>
#include <cstddef>

namespace vek {

namespace {

std::string Stripped(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::vector<KeyboardHelpRow> ParseKeyboardHelp(std::istream& in) {
    std::vector<KeyboardHelpRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() + 1 <= 2)
            continue; // with its line feed, 2 characters or fewer
        if (line.back() == '\r')
            line.pop_back();
        std::array<std::string, 5> fields;
        std::size_t start = 0;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const std::size_t comma = line.find(',', start);
            if (comma == std::string::npos || k == fields.size() - 1) {
                fields[k] = Stripped(line.substr(start));
                break;
            }
            fields[k] = Stripped(line.substr(start, comma - start));
            start = comma + 1;
        }
        rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return rows;
}

} // namespace vek
