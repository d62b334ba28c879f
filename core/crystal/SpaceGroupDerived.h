// Properties that follow from the operators of a space-group record:
// polar axes, permissible and non-equivalent origins, the lattice letter;
// operator comparisons and the expansion of an operator list by a centre
// and a lattice centring.
#pragma once

#include <string>
#include <vector>

#include "core/crystal/SpaceGroupRecord.h"

namespace vek {

void FindPolarAxesAndOrigins(SpaceGroupRecord& g);
void ReduceOriginsByCentring(SpaceGroupRecord& g);
void SetOriginData(SpaceGroupRecord& g);
void LatticeLetterFromCentring(const SpaceGroupRecord& g, char& letter);
std::string BravaisSymbol(const SpaceGroupRecord& g);

bool SameOperator(const SymOp& a, const SymOp& b);
bool SameOperatorSet(const std::vector<SymOp>& a, const std::vector<SymOp>& b);

// centricCode 1 appends -R with the same translation; then the centring
// copies of the lattice letter (P A B C I R F), translations in [0, 1).
void ExpandCentring(std::vector<SymOp>& list, int centricCode, char lattice);

bool CellFitsSetting(const SpaceGroupRecord& g, const float cell[6]);

// Origins of a plain operator list (no centring, no limit of 16).
void OriginsOfOperatorList(const std::vector<SymOp>& list, std::vector<Vec3f>& origins, std::array<bool, 3>& polar);

} // namespace vek
