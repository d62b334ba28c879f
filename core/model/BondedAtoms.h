// Adding one atom bonded to a parent where the parent's next hydrogen
// would go, and moving every hydrogen of a model to the normalised X-H
// distance. Coordinates are fractional.
#pragma once

#include <cstdint>

#include "core/crystal/CellContents.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// Appends an atom of species `species` (index in content) bonded to atom i
// at the distance the bond-distance table gives for the two elements and
// the order (1.4 Å without an entry), by the construction of i's hydrogen
// type code (methyl, methylene, tertiary, linear or planar). status 1, the
// model unchanged, for another type code or a failed construction.
void AddBondedAtom(int32_t i, AtomArray& atoms, BondArray& bonds, const CellRecord& cell, const ContentList& content,
                   int species, int order, int& status);

// Every hydrogen moves along its bond to the normalised distance of its
// parent's element and type code; the bond takes that length. status 1
// without bonds, 2 when no bond has a hydrogen end (the model unchanged).
void NormaliseXHDistances(AtomArray& atoms, BondArray& bonds, const CellRecord& cell, int& status);

} // namespace vek
