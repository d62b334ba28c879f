// The core side of Build > Automatic and the "Aided Build" dialog: the 2D
// display grown by the space-group symmetry on its own, or by a list of
// conditions (operator and cell translation) the user adds and takes back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The conditions applied to the display: codes operator x 1000 +
// (na + 5) x 100 + (nb + 5) x 10 + (nc + 5); 1555 the identity. The
// symmetry state is 1 while the display shows more than the asymmetric
// unit.
struct AidedBuildBlock {
    std::vector<int32_t> Codes;
    int32_t SymmetryState = 0;
    void Reset() { *this = AidedBuildBlock{}; }
};
extern AidedBuildBlock AidedBuild;

// Grows the displayed structure by the space group (after the ghost-atom
// check), fits the view and redraws.
void AutomaticSymmetry2D();
// The display back to the asymmetric unit with symmetry state 0; answers
// the number of operators of the space group (at least 1).
int32_t ResetAidedBuild2D();
// Empties the condition list and shows the asymmetric unit only.
void ShowAsymmetricUnitOnly();
// Appends a condition code, or with -p deletes the p-th condition (code
// becomes p), then rebuilds the display from the asymmetric unit and every
// condition: images of the atoms with a species that fall within 0.1 Å of
// an item already shown are left out.
void ApplySymmetryCode(int32_t& code);
// The k-th operator of the space group as text (at most 30 characters).
std::string AidedBuildOperatorText(int32_t k);

} // namespace vek
