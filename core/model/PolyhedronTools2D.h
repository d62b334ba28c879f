// The polyhedron tools of the 2D display: the missing vertices of a
// tetrahedron or an octahedron around the clicked central atom
// (Display2D.PendingCentralAtom) from the clicked vertices (the 2D
// selection list), added to the model as atoms bonded to the central atom.
//
// The places come from CompletePolyhedron in the Cartesian frame of the
// cell; a place within 0.6 Å of a shown atom or of one of its symmetry
// images is dropped. A new atom takes the species, occupancy and B of the
// vertex whose candidate made its place, the next label of that species,
// a bond (central atom, new atom, 1), and the site factor 1/m of its
// position (tetrahedron) or 1 (octahedron); it is appended to the current
// model record with the structure's overall B. The given vertices take the
// mean of the candidates that fell on them (the octahedron writes them to
// the model record). The display is rebuilt from the model afterwards.
// Listing: the opening lines, "Distanza di:" per place, "eliminato per:"
// per dropped place, the octahedron's "Os"/"O " lines and the closing
// "Tetrahedron Fine, aggiunti " / "Octahedron Fine, aggiunti ".
#pragma once

#include <cstdint>

namespace vek {

// status 0, or -1 after a warning (no central atom, fewer than two
// vertices, two octahedron vertices that are not adjacent); the model is
// then unchanged.
void CompleteTetrahedron(int32_t& status);
void CompleteOctahedron(int32_t& status);

} // namespace vek
