// Atom lists of the directive lines: labels, species symbols, "first",
// "last" and ranges "a until b", read against the current atom arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Marks atoms in flags (1..atom count, flags[i - 1]) from a selection text;
// items are taken off the front of the text (only the first with single
// 1). An empty text marks every atom. status 0; 1 a name matched no atom
// or "until" stood first or twice; 2 a species without atoms, or no atoms
// while the text names something. Flags are not cleared here.
void SelectAtoms(std::string& text, int32_t single, int32_t& status, std::vector<int32_t>& flags);

} // namespace vek
