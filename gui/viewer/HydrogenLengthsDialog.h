// "Normalising Hydrogen Atom Positions": the table of standard X-H
// lengths by chemical environment, edited and applied to a model's
// hydrogens by the core, with a Cancel that puts them back.
#pragma once

#include <gtk/gtk.h>

#include <array>

namespace vek {

// The eleven rows shown (the defaults: kDefaultHydrogenLengths).
extern const char* const kHydrogenLengthLabels[11];

void OnNormaliseHydrogens(GtkAction* action, gpointer data);
// The list's lengths from the model's copy, and back.
void ShowHydrogenLengths(GtkWidget* dialog);
void ReadHydrogenLengths(GtkWidget* dialog);

} // namespace vek
