// The 2D display's own pick operations behind PickOperations: the clicks
// pick atoms (or collect the vertices of a selection polygon), "Ok" runs
// the operation of the pick code, "Close Polygon" applies the polygon's
// mode. InstallPickOperations2D puts them in place at the core's start.
//
// Pick codes (SetPickOperation): 1 atom data, 2 delete, 3 change species,
// 4 renumber, 5/6 add/delete bonds, 7 move the polygon's atoms to the
// picked one, 8 complete a ring, 9 regularise a ring, 10/210 complete a
// tetrahedron/octahedron, 110 central atom of the polyhedron, 11 add an
// atom, 12 neighbours or distance, 13 angle, 14 torsion, 21 view normal to
// three atoms, 23/25/30 hand the picks to the open dialog (25: the atom to
// add hydrogens to), 24 neighbours at each click, 31 rename, 32/33 add/
// delete hydrogen bonds, 35 accept hydrogens, 40 move labels, 41 site
// occupancies, 80 centre of the contour box.
// Polygon modes (StartPolygonSelection): 1 delete, 2 hide, 3 display (keep
// only), 5 colour, 7 move, 8 least-squares selection.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vek {

// Dialogs of the workbench that pick codes hand over to; an unset one
// makes its code answer "not available in this build".
struct PickDialogServicesBlock {
    // The site editor: the atom's label and up to five species sharing its
    // site with their occupancies (row 1 the atom's own species); 1 when
    // the user accepted, the rows then hold the new values.
    std::function<int32_t(const std::string&, std::array<std::string, 5>&, std::array<float, 5>&)> EditAtomOccupancy;
    // The new species of the picked atoms (1-based in the cell content), 0
    // when the user cancelled.
    std::function<int32_t()> ChooseSpecies;
    // "ReNumber": the first number of the new labels (-1 cancelled) and the
    // user's prefix (empty: the atoms' species symbols).
    std::function<int32_t(std::string&)> AskRenumbering;
    // The ring case and bond length of a ring tool: case + 10 x trunc(1000 x
    // length in Å), 0 when cancelled (code -1: the length only).
    std::function<int32_t(int32_t)> AskRingCaseAndBondLength;
    void Reset() { *this = PickDialogServicesBlock{}; }
};
extern PickDialogServicesBlock PickDialogServices;

void InstallPickOperations2D();

// The picked atoms labelled in picking order from first on, with the
// prefix (cut to leave room for the number) or their species symbols; the
// labels reach the model and its record, the display is rebuilt.
void RelabelFromText2D(int32_t first, const std::string& prefix);

// The "Site" tool on model atom atom: its occupancy from row 1, the
// further rows with an occupancy above 0 (at most four, species of the
// cell content) as the species sharing its site; the model is stored. 5
// when the atom is not in the model, else 0.
int32_t EditSiteOfAtom(int32_t atom);

// The model atom of entry k (1-based) of the list the last pick code 23,
// 25 or 30 handed to the dialog; 0 when there is none.
int32_t PickedDialogAtom(int32_t k);

// The hydrogens dialog's placement: the automatic procedure's request for
// one parent, then the 2D display rebuilt with the new atoms. The
// procedure's status (0 placed).
int32_t PlaceHydrogensGeometric(int32_t atom, int32_t hybridisation, int32_t number, int32_t listFlag,
                                float distance);

} // namespace vek
