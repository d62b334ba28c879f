// The rules of the space-group and cell entry: the crystal family of a
// space-group number, which cell entries the family fixes, and the check
// of the six cell texts before they reach the core.
#pragma once

#include <array>
#include <string>

namespace vek {

// "Triclinic", "Monoclinic", "Orthorombic", "Tetragonal", "Hexagonal",
// "Cubic" by the lower bounds 1, 3, 16, 75, 143, 195; empty below 1.
std::string CrystalFamilyOf(int spaceGroupNumber);

// What a family does to the six cell entries (a, b, c, alpha, beta, gamma):
// a fixed text ("90", "120", " = a") or editable (empty text). The unique
// axis of a monoclinic group ('a', 'b', 'c') follows from the diagonal of
// its second operator; 0 for other families.
struct CellEntryPlan {
    std::array<std::string, 6> fixedText; // empty: editable
    char uniqueAxis = 0;
    std::string message; // "Crystal family: ..., Spacegroup number: ..."
};
CellEntryPlan PlanCellEntries(int spaceGroupNumber, const int operatorDiagonal[3]);

// Checks the six cell texts: 0 with the values, else a negative code with
// the message. An empty text is -5 ("You must specify a value for a:");
// " = a" takes the value of a; a text that is not a whole number, a length
// not above 0 or an angle outside 0-180 degrees is refused (-6).
int ValidateCellTexts(const std::array<std::string, 6>& texts, std::array<float, 6>& values, std::string& message);

} // namespace vek
