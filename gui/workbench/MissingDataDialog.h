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

// Accept of the dialog: loads the typed space group, hands it to the core
// and sets the cell entries for its family (0), or leaves the cell frame
// insensitive (-1).
int OnAcceptSpaceGroup(GtkWidget* dialog);

} // namespace vek
