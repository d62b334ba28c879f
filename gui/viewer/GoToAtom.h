// "Go to atom": a navigator that centres the view on an atom chosen from
// a model's atom list, or for a macromolecule from its chains, residues
// and the residue's atoms, with steps residue by residue.
#pragma once

#include <gtk/gtk.h>

namespace vek {

void OnGoToAtomAction(GtkAction* action, gpointer data);
// Centres the view on the atom chosen in the dialog; false without one.
bool GoToChosenAtom(GtkWidget* dialog);
// One residue back (0) or on (1), centred on its guide atom.
void StepResidue(GtkWidget* dialog, int direction);

} // namespace vek
