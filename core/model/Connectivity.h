// The connectivity builder: the bonds of a set of atoms from the
// bond-distance table, with the small-angle check and the regrouping of
// the fragments by symmetry, and the model operations built on it
// (assemble, move fragments next to a target atom, move atoms by an
// operator).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// The options of FindBonds; an option left alone takes the default here.
struct FindBondsArgs {
    bool AngleCheck = false;
    float TolMin = 0.0f;      // Å, added to every minimum distance of the table
    float TolMax = 0.0f;      // Å, added to every maximum distance
    float AngleLimit = 38.0f; // degrees
    bool Regroup = false;     // gather the fragments by symmetry and search again
    int Verbosity = 0;        // 1 or more: the report and the angle-check deletions on the listing
    bool Cartesian = false;   // coordinates already in Å
    // The atoms whose bonds are sought (Mode 1), or one group number per
    // atom (any other Mode); bonds found are then appended to the output.
    const std::vector<int32_t>* Selection = nullptr;
    int Mode = 1;
};

// The bonds of the atoms: (i, j, d, 0.3, 0) in the order the pairs are
// tried. bondsOut (when given) is replaced, or extended without a duplicate
// check when a selection or group array is given. Regrouping moves whole
// fragments and the whole set (centroid into the cell) in atoms.
void FindBonds(AtomArray& atoms, BondArray* bondsOut, const CellRecord& cell, const FindBondsArgs& args = {});

// The cell record of the current crystal data.
CellRecord CurrentCellRecord();

// "Assemble": the fragments of the model's bonds gathered by symmetry and
// the bonds searched again (with one fragment the bonds stay); in every
// case the whole model is translated so that its centroid lies in the cell.
void RegroupFragments(AtomArray& atoms, BondArray& bonds, const CellRecord& cell, bool angleCheck, float tolMin,
                      float tolMax, float angleLimit);

// "move atoms": every fragment of the selected atoms that does not hold
// the target goes to its symmetry image nearest the target, and gets its
// bonds searched again. result 0 when a fragment moved, 1 otherwise.
void MoveFragmentsToTarget(AtomArray& atoms, BondArray& bonds, const std::vector<int32_t>& selection, int32_t target,
                           int& result);

// x' = R x + t (R stored column by column, then t) with the lattice shift
// added to t. Without count every atom moves and the bonds stay; with it
// the first count atoms of list move and their bonds are searched again.
void MoveAtomsBySymmetry(AtomArray& atoms, const std::array<float, 12>& op, const std::array<int32_t, 3>& shift,
                         const int* count, const std::vector<int32_t>& list, BondArray& bonds);

} // namespace vek
