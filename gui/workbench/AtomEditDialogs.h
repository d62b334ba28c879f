// Small modal questions of the 2D display's editing tools: the species
// that gives the picked atoms their new labels ("ReLabel") and the label
// prefix and first number of a renumbering ("ReNumber"), the ring case
// and bond length of the ring tools. The species are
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
// The ring case (2 or 3: chosen among the pictures of the case dialog; 1:
// case 6; -1: case 0; other codes keep the last case) and the bond length
// of "Set Bond length": case + 10 x trunc(1000 x length in Å); 0 when
// cancelled, and at once for code 0.
int AskRingCaseAndBondLength(int code);

} // namespace vek
