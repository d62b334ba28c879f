// Atom lists of the directive lines: labels, species symbols, "first",
// "last" and ranges "a until b", read against the current atom arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Keyword rule of the directive lines: the entry, without trailing
// blanks, is a prefix of the (lower-cased) word.
bool KeywordMatch(const std::string& word, const char* entry);
// The species (1..) whose symbol is the lower-cased word; 0 none.
int SpeciesOfWord(const std::string& word);
// The words from index `from` on, joined by single blanks.
std::string JoinWords(const std::vector<std::string>& w, std::size_t from);

// Marks atoms in flags (1..atom count, flags[i - 1]) from a selection text;
// items are taken off the front of the text (only the first with single
// 1). An empty text marks every atom. status 0; 1 a name matched no atom
// or "until" stood first or twice; 2 a species without atoms, or no atoms
// while the text names something. Flags are not cleared here.
void SelectAtoms(std::string& text, int32_t single, int32_t& status, std::vector<int32_t>& flags);

} // namespace vek
