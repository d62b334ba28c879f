// The directives of a %data section: reflection source and format, cell,
// space group, cell content, radiation, limits and the switches of the
// later statistics.
#pragma once

#include <string>
#include <vector>

namespace vek {

// Reads the section's lines (each up to 256 characters used) into
// DataSettings, the cell and the space group of the crystal data and the
// cell content. status 0 on success; -1 after an error shown with the
// line named. Returns the DataState of the section.
int ReadDataDirectives(const std::vector<std::string>& lines, int& status);

} // namespace vek
