// The core side of the viewer's property dialogs ("Atom Properties",
// "Bond Properties", "Angle Properties", "Torsion Properties"): each edit
// is applied to the model slot at once and shown; the edits since the
// dialog opened become one undo step "edit structure" on acceptance, and
// cancelling puts the model back as it was at opening.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/BondAngles.h"
#include "core/model/ModelRecords.h"
#include "core/model/Torsions.h"

namespace vek {

// Operations of the four back-ends.
enum PropertyEditOperation : int { EditOpen = 0, EditAccept = 1, EditCancel = 2, EditApply = 3 };

// 0 open: rows become copies of the model's atoms, each with the element
// number of its species in Element; 1 apply and accept, 3 apply: values
// that differ from the rows by 1e-5 or more are taken and rows beyond the
// model's atoms are appended; 2 cancel; -k deletes atom k of the model.
void EditAtomProperties(int operation, AtomArray& rows, int model);
// Number of values of the atoms that the rows changed (appended rows count
// one each); the atoms take the rows' values.
int ApplyAtomRows(AtomArray& atoms, const AtomArray& rows);
// 0 open: the rows become the model's bonds; 3 bond `bond` (from 1) takes
// the length of its row, and every row the current length of its bond.
void EditBondProperties(int operation, BondArray& rows, int model, int bond);
// 0 open; 3 angle `angle` (from 1) of the model's bond-angle list takes
// the value of its row, the rows become the list.
void EditAngleProperties(int operation, AngleArray& rows, int model, int angle);
// 0 open; 3 torsion `torsion` (from 1) of the rows takes its row's value.
void EditTorsionProperties(int operation, TorsionArray& rows, int torsion, int model);

} // namespace vek
