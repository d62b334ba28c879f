// The 2D display's Add Atom tool: the new atom inserted into the display
// list after the model's atoms (the other atoms hidden, its label made),
// placed in the display plane through the first reference atom at a
// distance and bond angle from the direction towards the second reference
// atom, and taken out again when the dialog is cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vek {

// What the tool hands to the GUI side: the add-atom dialog flow (the three
// reference display items, the species index and the label of the new
// atom), the end of the polygon-selection mode and the check of atoms
// without species. Unset entries are skipped; without the dialog flow the
// new atom is taken out again at once, as on a cancellation.
struct AddAtomServicesBlock {
    std::function<void(const std::array<int32_t, 3>& references, int32_t species, const std::string& label)> DialogFlow;
    std::function<void()> ClearSelectionMode;
    std::function<void()> CheckGhostAtoms;
    void Reset() { *this = AddAtomServicesBlock{}; }
};
extern AddAtomServicesBlock AddAtomServices;

// After the third click (Display2D.SelectionList entries 1..3: the new atom
// bonds to the first): every other shown display atom hidden, the per-
// species label counters set to the next free serials, the items after the
// atoms moved up one place (their bonds with them), and the new atom
// appended to the atoms with the label of reference atom 1's species
// symbol and next number, its species and, from reference atom 1, its
// marker, colour and model atom; then the dialog flow. Nothing happens with
// fewer than three picks or a full display list.
void StartAddAtom();

// The new atom is the last atom of the display list (item
// Display2D.DisplayAtomCount); the reference atoms are Display2D.ZRefAtom1
// and ZRefAtom2 and the bond angle Display2D.ZBondAngle (degrees). Stores
// the direction from reference atom 1 to 2 in Display2D.ZArcStart.
void PlaceNewAtom2D(float distance);

// Takes the last atom out of the display list: the items after it move
// down one place with their bonds.
void DropLastAtom2D();

} // namespace vek
