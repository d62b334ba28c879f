// The restraint list of the refinement and its directive lines: the
// numeric records the restraint terms read, the lines written from them
// (kept in RefinementLists.RestraintLines) and the parse of those lines
// back into records. Atoms are those of the current model (the shared
// atom arrays), named by label, species symbol, "first", "last" and
// "until" ranges.
//
// Record layout (w = first word of a record; every number a real):
//   1 dist, 2 angl, 3 tors: kind, n = kind + 1, sigma, target, n atoms
//   4 plan: 4, n, sigma, 0, n atoms
//   5 sum:  5, n, sigma, m, m parameter columns, n atoms
//   6 limi: 6, n, a, b, c, n atoms
//   7 site: 7, n, 0, 0, n atoms
//   8 diso: 8, N, N atoms
#pragma once

#include "core/model/AtomListSelection.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct RestraintListBlock {
    static constexpr std::size_t MaxWords = 6000;
    int32_t RecordCount = 0;
    std::vector<float> Words = std::vector<float>(MaxWords, 0.0f); // word p at Words[p - 1]
    std::array<int32_t, 19> GlobalSel{};  // parameter columns selected without a line
    int32_t ParamCount = 11;              // columns in use in a row of the refinement map
    void Reset() { *this = RestraintListBlock{}; }
    // Word p (from 1).
    float& W(std::size_t p) { return Words[p - 1]; }
    float W(std::size_t p) const { return Words[p - 1]; }
};
extern RestraintListBlock RestraintList;

// The code of a restraint line's keyword: 1 dist, 2 angl, 3 tors, 4 plan,
// 5 sum, 6 cont, 7 limi, 8 site, 9 diso, 10 end; 0 none.
int32_t RestraintKeywordCode(const std::string& line);

// Words taken by the record that starts at word p.
std::size_t RestraintRecordWords(const RestraintListBlock& list, std::size_t p);

// Lower-cased word against the current atoms: "first" 1, "last" the atom
// count, "until" -1, a species symbol -2, an atom whose whole label
// matches its number, else 0.
int32_t LookupAtomWord(const std::string& word);

// Marks the columns of parameter-name entry index in GlobalSel (line <= 0).
// With rigid groups in use, entries 17..24 become 12..19 (index changed).
void SelectParameterByName(int32_t line, int32_t& index);

// Entry (1..32) of the parameter-name table a word names; 0 none.
int32_t ParameterNameIndex(const std::string& word);

// The restraint lines (RefinementLists.RestraintLines and codes, "end"
// last) written from the restraint list; nothing when it holds no record.
// status 0, or 1 when a record could not be written whole (the listing
// says which).
void WriteRestraintDirectives(int32_t& status);

// The restraint lines (RefinementLists.RestraintLines) and their keyword
// codes set to the given lines.
void StoreRestraintLines(const std::vector<std::string>& lines);

// Rebuilds the restraint list from the restraint lines. status 0, or 1 at
// the first line that cannot be parsed (the records made so far stay).
void RestraintListFromLines(int32_t& status);

} // namespace vek
