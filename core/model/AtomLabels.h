// Small texts on atom labels (16 characters, blank-padded): a label split
// into element part, number and suffix, and the short lists that name
// atoms in listings and messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// C12 -> C, 12; C12A -> C, 12, suffix A. error 1 for a label without a
// number at its end (at most one character after it); the element part is
// then the whole trimmed label.
void SplitAtomLabel(const std::string& label, std::string* element, int& number, int& error, char* suffix = nullptr);
// The trimmed text, "(", the number, ")", blank-padded to its trimmed length + 12.
std::string TextWithNumber(const std::string& text, int number);
// The trimmed labels of the listed atoms (from 1) joined by ","; with a
// maximum length the list ends with " ..." where the next label would reach
// it. One blank for an empty list.
std::string FormatAtomLabelList(const std::vector<int32_t>& list, const std::vector<std::string>& labels,
                                bool withNumbers = false, int maxLength = -1);

} // namespace vek
