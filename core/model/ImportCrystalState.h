// The run's cell and space group as a structure import sees them: whether
// they are usable or fixed by the user, setting them from a file, and
// installing a space-group record into the run's symmetry tables.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/crystal/SpaceGroupRecord.h"

namespace vek {

// All six cell parameters are above 0.
bool CellIsValid();
// Valid and fixed by the user or a directive (DataSettings.CellGiven).
bool CellIsKnown();
// The cubic cell of 10 Å.
void SetDefaultCell();
void SetCellFromArray(const std::array<float, 6>& cell);
// The stored symbol (16 characters) with its first character upper case.
std::string SpaceGroupSymbol();
// The symbol, non-printable characters blanked, is not blank.
bool SpaceGroupIsSet();
// Set and fixed by the user or a directive (DataSettings.SpaceGroupGiven).
bool SpaceGroupIsKnown();
void MarkCellGiven();
void MarkSpaceGroupGiven();

// Installs the record as the run's space group: symbol, counts, lattice
// and crystal-system codes, the general positions, the compact rotations,
// the polar axes and the classified origin translations, then the
// rhombohedral-axes check and the cell metric.
void SetSpaceGroupFromRecord(const SpaceGroupRecord& record);
// The record installed last.
const SpaceGroupRecord& CurrentSpaceGroupRecord();

// The run's cell and space group as a whole (crystal data, symmetry tables,
// lattice type and the record installed last), to put back after a failed
// import.
struct CrystalStateSnapshot;
std::shared_ptr<CrystalStateSnapshot> SaveCrystalState();
void RestoreCrystalState(const CrystalStateSnapshot& saved);

} // namespace vek
