// The "Missing data" dialog: the space group (typed or picked, confirmed
// with Accept) and the six cell parameters the core needs.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// status 0 OK, -1 cancelled; values: 13 reals (a, b, c, alpha, beta, gamma,
// their errors and the volume's), a negative first value meaning no cell
// yet; only the first six are written back.
void RunMissingDataDialog(int& status, float values[13], const std::string& listFile);

// The "Symmetry" and "Cell parameters " frames into a dialog's content
// area, or, for another container (a wizard page), into a new box "vbox"
// added to it with the wizard's form: a symbol typed or picked
// ("radio_space") or a search ("radio_search": from the crystal-family list
// "crystfam" or a scan of all groups). The widgets are kept on the
// container under their keys; Accept calls the handler with it. Returns the
// box holding the frames.
GtkWidget* BuildSpaceGroupCellPanel(GtkWidget* container, GCallback acceptHandler, const std::string& listFile);

// Accept of the dialog: loads the typed space group, hands it to the core
// and sets the cell entries for its family (0), or leaves the cell frame
// insensitive (-1).
int OnAcceptSpaceGroup(GtkWidget* dialog);

} // namespace vek
