// Where the directive records of the section program came from: the file
// and line of every record read from a directives file, so that a section
// can name them in its errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Record i (1..100) was read from line `line` of `file`; line 0 marks a
// record the program made itself.
void NoteDirectiveOrigin(int record, std::string_view file, int line);

// "<file>, line <n>" of records first+1 .. first+count, in order; an empty
// text for a record with no file line.
std::vector<std::string> DirectiveOrigins(int first, int count);

// The same for the records of the section under the section pointer.
std::vector<std::string> CurrentSectionOrigins();

} // namespace vek
