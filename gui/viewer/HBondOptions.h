// "H-bonds Options": the criteria of the hydrogen-bond search (donor and
// acceptor elements, the distance range around the sum of the van der
// Waals radii, the hydrogen, inter- and intramolecular switches).
#pragma once

#include <gtk/gtk.h>

#include "core/viewer/ViewerFileServices.h"

namespace vek {

// The "Edit H-Bonds" action: raises the open dialog, or builds it with the
// core's criteria (kept to be restored by Cancel).
void OnEditHBonds(GtkAction* action, gpointer data);
// The dialog's controls from criteria, and criteria from its controls
// (atomic numbers and the seventh word kept from base).
void ShowHBondCriteria(GtkWidget* dialog, const ContactSettingsValues& v);
ContactSettingsValues ReadHBondCriteria(GtkWidget* dialog, const ContactSettingsValues& base);
// The starting criteria: N, O, S donors (C off); N, O, S, Cl, Br, I
// acceptors (F off); tolerances -5 and 0 Å; inter- and intramolecular,
// three bonds apart; no hydrogen required.
ContactSettingsValues DefaultHBondCriteria();

} // namespace vek
