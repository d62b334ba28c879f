// Look-up in the symmetry library syminfo.lib by number and setting, by
// symbol in any usual spelling, or by operator set; the reader of one
// library entry; the compiled-in table of the 530 standard settings with
// their Hall symbols and the Schoenflies symbols.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/SpaceGroupRecord.h"

namespace vek {

struct SettingRow {
    int number;
    const char* code;      // setting code: "b", "-c3", "cab", "1", "2", "1cab", "h", "r"; "" standard
    const char* shortName; // "P2:b = P121", "Pnnn:1", "R3:h"
    const char* symbol;    // "P 2", "P n n n"
    const char* hall;      // " P 2y"
};
// The 530 rows in the order of the standard Hall-symbol list.
const std::vector<SettingRow>& SpaceGroupSettings();
// Schoenflies symbol of type 1..230 ("C2h^5"); "" otherwise.
std::string SchoenfliesSymbol(int number);

// The row whose key (text after "= ", else the short name) equals the
// symbol with its blanks dropped, ignoring case; the last match wins.
bool SettingTableLookup(std::string_view symbol, SettingRow& row);

// Lower value, upper value and inclusion flags of "0<=x<1".
void ParseAsuRange(std::string_view text, float& lower, float& upper, bool& lowerIncl, bool& upperIncl);

// Reads the entry that starts at line index pos (0-based) of the library
// up to and including "end_spacegroup". status 0 after end_spacegroup,
// -1 at the end of the file.
void ReadSymInfoEntry(const std::vector<std::string>& lines, std::size_t& pos, SpaceGroupRecord& g, bool keepHall, int& status);

// The lines of the library (first 200 characters each); empty and false
// when the file cannot be read (the message has been written).
bool SymInfoLines(std::vector<std::string>& lines);
// The same without a copy; valid until the next call.
const std::vector<std::string>& SymInfoLinesRef(bool& ok);

// The three modes of the look-up. g is always reset first; found is true
// when an entry was taken (then g.standard is true).
void SymInfoLookupByNumber(SpaceGroupRecord& g, int number, int& setting, bool& found);
void SymInfoLookupBySymbol(SpaceGroupRecord& g, std::string_view symbol, bool& found);
void SymInfoLookupByOperators(SpaceGroupRecord& g, const std::vector<SymOp>& ops, bool& found);

// -number found for the Hall symbol, else the number for the
// Hermann–Mauguin symbol, else 0.
int SpaceGroupNumberOfSymbols(std::string_view hm, std::string_view hall);

} // namespace vek
