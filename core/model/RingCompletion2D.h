// The "Complete" tool of the 2D display: the missing atoms of a planar
// six-membered ring of which three, four or five atoms were picked, for the
// arrangement of the picked atoms that the user chose:
//
//   case  picks  added  picked atoms
//    1      3      3    a chain of three E1 - M - E2
//    2      3      3    no bond among them (every other ring place)
//    3      3      3    one bonded pair and a third atom bonded to neither
//    4      4      2    a chain of four E1 - A - B - E2
//    5      4      2    a chain of three A - M - B and a fourth atom alone
//    6      5      1    a chain of five E1 - A - C - B - E2
//
// The bonds among the picks are those the display draws (regular rows of
// kind 1 or more, the cell frame left out; a pair listed twice counts
// twice). The new atoms are built on the Cartesian positions of the picked
// model atoms as the vertices of a planar hexagon, with the scale factors
// from the display positions; they take the species code, height, site
// factor and B of the first pick, the next labels of its species, and are
// appended to the model and to its record with the ring bonds (order 1):
//
//   1: E1-N1 E2-N2 N1-N3 N2-N3        4: E1-N2 N1-N2 E2-N1
//   2: S1-N1 S2-N1 S2-N2 S3-N2 S3-N3 S1-N3
//   3: F-N1 N1-N3 S-N3 S-N2 C-N2      5: A-N1 S-N1 S-N2 B-N2
//   6: E1-N1 E2-N1
//
// (case 3: F is the atom of the pair farther from S, the earlier picked on
// a tie). The display is rebuilt from the model afterwards.
#pragma once

#include <cstdint>

namespace vek {

// The first 6 - m picks of Display2D.SelectionList; length in Å (cases 2,
// 4 and 6 do not use it). 0 when the ring was completed; 1 (the model and
// the display unchanged but for the cleared selection marks) when the
// picks are not model atoms of the display (items of the asymmetric unit)
// in the chosen arrangement, when two of the positions a scale factor
// divides by coincide, or when the model has no room for the new atoms and
// bonds.
int32_t CompleteRing2D(int32_t ringCase, float length);

} // namespace vek
