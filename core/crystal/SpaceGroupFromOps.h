// Space-group records from operator lists and from the constructor;
// crystal-system rules that complete a partly given cell; the check of a
// structure's symbols against its operators.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/crystal/SpaceGroupRecord.h"
#include "core/util/ErrorRecord.h"

namespace vek {

// Constructor: by symbol, else by number and setting (default 1), else P 1
// with standard false.
SpaceGroupRecord NewSpaceGroup(std::optional<std::string_view> symbol = std::nullopt, std::optional<int> number = std::nullopt,
                               std::optional<int> setting = std::nullopt);
ERROR_TYPE CheckSymbolsAgainstOperators(const SpaceGroupRecord& g, std::string_view hall, std::string_view hm);

// The full form of SetFromOperators: also a number and a crystal-system name.
void SetFromOperatorsFull(SpaceGroupRecord& g, const std::vector<SymOp>& ops, std::string_view hm, std::string_view hall,
                          int number, std::string_view system);

void CompleteCellFromSymmetry(const SpaceGroupRecord& g, std::array<float, 6>& cell);
void CompleteCellForSystem(int system, std::array<float, 6>& cell, const std::vector<SymOp>* ops = nullptr);
bool IsHexagonalCell(const std::array<float, 6>& cell, float tol);
bool IsRhombohedralCell(const std::array<float, 6>& cell, float tol);
void CellConstraintCodes(const SpaceGroupRecord& g, const std::array<float, 6>& cell, std::array<int, 6>& codes, int& status);

} // namespace vek
