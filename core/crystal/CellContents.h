// Cell contents: lists of species with their number in the cell, the
// chemical-formula parser and writer, the copy into and out of the crystal
// data, and the printed report of the contents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/ElementTable.h"
#include "core/util/ErrorRecord.h"

namespace vek {

// A cell-content list (positions 1..n in the names below, 0-based storage).
using ContentList = std::vector<ElementRecord>;
extern ContentList CellContent;

int FindContentEntry(const ContentList& list, int z);
void AddContentEntry(ContentList& list, int z, const float* count = nullptr, const float* factor = nullptr, bool* added = nullptr);
void AssignElementList(ContentList& target, const ContentList& source);
void MergeElementLists(ContentList& target, const ContentList& source);
void ContentFromAtomElements(ContentList& list, const std::vector<int>& positions);
int ElementHistogram(const std::vector<int>& positions, std::vector<int>* counts = nullptr, std::vector<int>* which = nullptr);

// Counts per table entry (index 1..n of counts, counts[0] unused).
void FormulaCounts(std::string_view text, std::vector<float>& counts, int& status);
// status 0 on success, else the position (from 1) of the rejected character.
void ParseFormula(std::string_view text, int& status, ContentList* list = nullptr, std::string* formula = nullptr);
// style 1 "C 6 H 12 O 6", other "C6 H12 O6"; ordering: C, H, then by
// electronegativity (or by atomic number without C and H).
void FormulaText(const std::vector<std::string>& symbols, const std::vector<float>& counts, std::string& text,
                 int style = 1, bool ordering = true, bool omitOne = false, std::size_t length = 256);
void FormulaTextOfList(const ContentList& list, std::string& text, int style = 1, bool ordering = true, bool omitOne = false);
void FormulaTextOfSymbols(const std::vector<std::string>& symbols, std::string& text, int style = 1, bool ordering = true,
                          bool omitOne = false);
bool ElementsOfSymbolsPresent(const std::vector<int>& numbers, const std::vector<std::string>& symbols);

void CellContentToCommon(const ContentList& list);
void CellContentFromCommon(ContentList& list);
void PrintCellContents(const ContentList& list, int unit, bool neutron);
float ScatteringPowerSkew(const ContentList& list, bool neutron);

// Binary form of a content list (count, then the records) for the project file.
std::vector<uint8_t> WriteElementList(const ContentList& list);
void ReadElementList(ERROR_TYPE& error, const std::vector<uint8_t>& bytes, ContentList& list);

} // namespace vek
