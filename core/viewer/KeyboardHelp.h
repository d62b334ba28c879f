// The keyboard and mouse bindings of a ".kbd" help file: one binding a
// line, "Category, Command, Keys, Description [, Icon]".
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace vek {

struct KeyboardHelpRow {
    std::string Category, Command, Keys, Description, Icon;
};

// The rows of the text, in order. Fields are separated by commas and lose
// their surrounding blanks; the fifth field takes the rest of the line
// (commas included); missing fields are empty. A line of one character or
// none (with its line feed, 2 characters or fewer) gives no row; a
// carriage return before the line feed is dropped.
std::vector<KeyboardHelpRow> ParseKeyboardHelp(std::istream& in);

} // namespace vek
