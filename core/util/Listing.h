// The core's numbered output units. Unit 6 is the listing: the .out file
// once the run driver opens it, standard output before. Other units are
// attached by the file-handle and unit routines.
#pragma once

#include <cstdio>
#include <string_view>

namespace vek {

struct UnitNumbersBlock {
    int Output = 6; // current listing unit; procedures may re-point it
    void Reset() { *this = UnitNumbersBlock{}; }
};
extern UnitNumbersBlock UnitNumbers;

// Attaches a C stream to a unit number (nullptr detaches). The stream is
// not owned here.
void AttachUnit(int unit, std::FILE* stream);
std::FILE* UnitStream(int unit);

// Writes one record (the text and a line feed) on a unit; false on an I/O
// error. Unit 6 without an attached stream writes to standard output.
bool WriteRecord(int unit, std::string_view text);

// One record on the current listing unit.
inline bool WriteListing(std::string_view text) { return WriteRecord(UnitNumbers.Output, text); }

} // namespace vek
