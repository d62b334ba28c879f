// Space-group symbol check and the look-up in the installation's
// space-group list Vek.spg (see data/generate/make_vek_spg.py for its
// layout). Symbols are lower case, 16 characters: the lattice letter, a
// blank and up to three groups separated by single blanks.
//
// Not re-entrant: the look-up uses unit 41.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// Unit on which the look-up reads the list.
inline constexpr int SpaceGroupListUnit = 41;

// What the look-up found: the group's number (1..230) and the code of its
// list entry; both 0 when nothing was found. (The symmetry data of the
// crystal library keep their own copy of the number.)
struct SpaceGroupIdBlock {
    int32_t SpaceGroupNumber = 0;
    int32_t SpaceGroupCode = 0;
    void Reset() { *this = SpaceGroupIdBlock{}; }
};
extern SpaceGroupIdBlock SpaceGroupId;

// The shared symbol as 16 words, one character each in the first byte and
// blanks in the other three.
using SymbolWords = std::array<int32_t, 16>;
SymbolWords WordsFromText(std::string_view text16);
std::string TextFromWords(const SymbolWords& words);

// n = 0 (tidy): collapses runs of blanks of the whole symbol, n = its
// trimmed length, status 0. n != 0 (check): collapses the first 16
// characters and checks characters 1..n; status -1 when the symbol is not
// well formed, else 0.
void CheckSpaceGroupSymbol(std::string& symbol, int& n, int& status);

// Turns a designation (symbol or number, in the 16-word form) into the
// list's spelling and sets SpaceGroupId. status: -1 when the list cannot
// be opened in the search by number, or when the symbol is not well formed
// after the search by symbol; a well-formed symbol that is not listed
// gives status 0 with SpaceGroupNumber 0.
void LookupSpaceGroup(SymbolWords& symbolWords, int& status);
// The same on the first 16 characters of a text; the result is written
// back (16 characters, the rest of the text blank).
void LookupSpaceGroupText(std::string& text, int& status);
// Path of the list: SpaceGroupListPath when set, else the installation
// data directory's Vek.spg.
std::string SpaceGroupListFile();

// Mode 1 starts the run clock (value 0). Any other mode: value = elapsed
// time in seconds, minutes (above 60 s) or hours (above 360 s) and text =
// "Elapsed time: <value, one decimal> s.|m.|h." with runs of blanks
// collapsed. The label is not used.
void RunElapsedTimeText(int mode, float& value, std::string_view label, std::string& text);

// Rewinds the unit, reads two lines into line; number = the second line's
// value rounded; count = 2 + the following lines beginning with '#'; the
// unit is rewound again.
void CountHeaderLines(int unit, std::string& line, int& number, int& count);

} // namespace vek
