// The viewer's bond and angle editors ("Bond Properties", "Angle
// Properties"): a typed length or angle is applied at once by the core,
// which moves atoms and returns the new values of every row; OK keeps the
// result, Cancel (or closing the window) brings the model back.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// "Atom Properties": the model's own atoms as an editable table (label,
// species, coordinates, B, occupancy) with Add and Delete.
void OnAtomProperties(GtkAction* action, gpointer data);
GtkWidget* AtomEditorWindow();
// The atom editor's "   Add" and "Delete" (the picked row).
void AddAtomRow(GtkWidget* dialog);
void DeletePickedAtomRow(GtkWidget* dialog);
void OnBondProperties(GtkAction* action, gpointer data);
void OnAngleProperties(GtkAction* action, gpointer data);
// The open editors (null when closed).
GtkWidget* BondEditorWindow();
GtkWidget* AngleEditorWindow();
// "Torsion Properties": the torsion angles, one typed turning the group
// beyond the central bond.
void OnTorsionProperties(GtkAction* action, gpointer data);
GtkWidget* TorsionEditorWindow();
// A value column's edit: the typed text (0 when it is no number) into the
// cell, then the owner's apply button.
void OnListCellEdited(GtkCellRendererText* renderer, gchar* path, gchar* text, gpointer store);

} // namespace vek
