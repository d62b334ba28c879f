// Ready-made groups added to a viewer model (tetrahedron, octahedron,
// square plane, isolated atoms) and the back-end of their dialog.
#pragma once

#include "core/model/ModelRecords.h"

namespace vek {

enum CoordinationKind : int { GroupTetrahedron = 1, GroupOctahedron = 2, GroupSquarePlane = 3, GroupIsolatedAtoms = 4 };

// Builds the group in the current cell and appends it to the set (append
// 1) or replaces the set by it. centre: an existing atom (from 1) or 0 for
// a new one at a random position. Species: a positive value is a position
// in the cell content, -Z the element Z (added to the content when
// absent). Kind 4: ligandSpecies new atoms of centreSpecies at random
// positions, no bonds.
void AddCoordinationGroup(AtomArray& atoms, BondArray& bonds, int kind, int centre, int centreSpecies, int ligandSpecies,
                          int append, float distance);
// The nominal bond distance of the two species' elements, 1.4 Å without one.
float NominalBondLength(int species1, int species2);

// The dialog's back-end: 0 open (the preset species come back), 3 add one
// group (kind 4 is one undo step at once), 1 accept, 2 cancel. Undo code
// 21 ("import").
void EditCoordinationGroups(int operation, int model, int kind, int& centreSpecies, int& ligandSpecies, int centre,
                            float distance, int append);

} // namespace vek
