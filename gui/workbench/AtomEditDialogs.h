// Small modal questions of the 2D display's editing tools: the species
// that gives the picked atoms their new labels ("ReLabel") and the label
// prefix and first number of a renumbering ("ReNumber"). The species are
// those of the cell content the core keeps for the GUI (GuiTable).
#pragma once

#include <gtk/gtk.h>

namespace vek {

// 1-based species, or -1 for Cancel (OK without a species does nothing).
int ShowReLabelDialog();
// The first sequence number, or -1 for Cancel; the buffer receives the
// user-defined prefix (at most 69 characters), or an empty text when
// "Atomic species" was chosen.
int ShowReNumberDialog(char* prefix, int length);

} // namespace vek
