// Placing the new atom of the 2D display's Add Atom tool: in the display
// plane through the first reference atom, at a distance and bond angle
// from the direction towards the second reference atom.
#pragma once

namespace vek {

// The new atom is the last atom of the display list (item
// Display2D.DisplayAtomCount); the reference atoms are Display2D.ZRefAtom1
// and ZRefAtom2 and the bond angle Display2D.ZBondAngle (degrees). Stores
// the direction from reference atom 1 to 2 in Display2D.ZArcStart.
void PlaceNewAtom2D(float distance);

} // namespace vek
