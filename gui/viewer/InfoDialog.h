// The viewer's information dialog: one model read as a summary text and an
// atom table (for a macromolecule, its chains and residues beside the atoms
// of the picked residue). Picking rows selects atoms in the 3D view; the
// view's selection shows in the table.
#pragma once

#include <gtk/gtk.h>

#include <ostream>
#include <string>
#include <vector>

namespace vek {

struct GlWindow;
struct ViewerModel;
struct ViewerChain;
struct ViewerAtom;

// Opens the dialog (or raises the open one) and shows the page; a negative
// page keeps the current one. Without models: "Sorry. No models loaded.".
void OpenInfoDialog(GtkWidget* viewer, GlWindow& w, int page);
// "Structure" (page 0) and "List of Atoms" (page 1) of the Info menu.
void OnInfoStructure(GtkAction* action, gpointer data);
void OnListOfAtoms(GtkAction* action, gpointer data);
// "List of Bonds", "List of Bonds Angles", "List of Torsion Angles"
// (pages 2, 3 and 4).
void OnListOfBonds(GtkAction* action, gpointer data);
void OnListOfAngles(GtkAction* action, gpointer data);
void OnListOfTorsions(GtkAction* action, gpointer data);
// "List of Contacts" (page 6).
void OnListOfContacts(GtkAction* action, gpointer data);
// The open dialog (null when closed) and its refill from its model.
GtkWidget* InfoDialogWindow();
void RefreshAtomInfoDialog();
// The Contacts page again when the dialog shows model n (1..5).
void RefreshInfoContacts(int model);
// The model's selected atoms shown as the selected rows of the atom table
// (nothing for a model with residues).
void SyncListSelections(const ViewerModel& m);

// The chain tree's handler of the model dialogs ("whichModel" on the
// dialog): a chain row opens its branch; a residue row stores
// "whichChain" and "whichResidue" and lists the residue's atoms in
// "atoms_PDB".
void OnChainRowSelected(GtkTreeSelection* selection, gpointer dialog);

// The summary of page 0: name, cell, space group and operators, volume,
// content, volume per atom, R factor, atom count, chains and secondary
// structure; values in blue spans with markup.
void WriteStructureSummary(const ViewerModel& m, const GlWindow& w, std::ostream& out, bool markup);
// "A (129 residues)", or the chain name alone without amino acids.
void WriteChainSummary(const ViewerChain& c, std::ostream& out);
void FillStructurePage(const ViewerModel& m, GtkWidget* dialog);
// The atom table: every displayed atom (ownAtoms false), or for a
// macromolecule the chain tree; with ownAtoms the first image of each of
// the model's own atoms.
void FillAtomList(const ViewerModel& m, GtkWidget* dialog, bool ownAtoms);
// The bond table (number, species, atoms, distance and, unless short,
// the two operators); the angles and torsions of the model's own atoms
// numbered by their entries.
void FillBondList(const ViewerModel& m, GtkWidget* dialog, bool shortForm);
void FillAngleList(const ViewerModel& m, GtkWidget* dialog);
void FillTorsionList(const ViewerModel& m, GtkWidget* dialog);
// The hydrogen bonds and then the short contacts the viewer's toggles
// show, numbered on, each with a swatch of its colour.
void FillContactsList(const ViewerModel& m, GtkWidget* dialog);
// The six displacement values of an anisotropic atom as the ADP line
// shows them: the betas (2 pi² a*i a*j Uij) or, asU, the U values; " "
// for an isotropic atom (U11 0).
std::string AdpLabelMarkup(const ViewerAtom& a, bool asU);
// Selects, in every displayed image where the chain of own atoms (numbers
// from 1) is bonded throughout, its atoms and the bonds between them.
void HighlightFragment(ViewerModel& m, const std::vector<int32_t>& ownAtoms);
// The text of symmetry operator n; "Error" outside 1 to the operator count.
std::string SymmetryOperatorLabel(int n);

} // namespace vek
