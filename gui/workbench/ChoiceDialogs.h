// The choice list the core asks the user to pick from: one column of texts,
// rows marked red or blue or selected at start, OK / All / Cancel.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// "<span foreground=\"colour\" font_family=\"Monospace\">text </span>", or
// the text alone without a colour.
std::string MakeColouredMarkup(const std::string& text, const char* colour);
// Rewrites row r of the list in the colour (plain text taken from its markup).
void RecolourListRow(int row, GtkWidget* list, const char* colour);

// Runs the choice dialog on the texts: codes in (-1 red, 0 blue, 1 selected
// at start) and out (1 selected, 0 not); buttons bit 1 OK, 2 All, 4 Cancel.
// The answer: 1 OK, 2 All, 3 Cancel or closed.
int RunChoiceDialogOnTexts(const char* title, const std::vector<std::string>& texts, bool multiple,
                           std::vector<int>& codes, const char* frameTitle, int buttons);
// The core's list questions answered through the choice dialog: the data
// block of a CIF file with several structures (one row, OK) and the atoms
// to discard by thermal factor (the proposed ones selected at start, OK or
// Cancel).
void InstallCoreListDialogs();
// What those hooks do, for the GUI's registration and its tests.
int ChooseCifBlock(const std::string& title, const std::string& message, const std::vector<std::string>& items);
void ChooseAtomsToDiscard(const std::string& title, const std::string& message, const std::vector<std::string>& entries,
                          std::vector<int32_t>& checks, int buttons, int style, int& button);

// The same on the first n texts of the core's shared name column.
void RunChoiceDialog(const char* title, int n, int multiple, int* codes, int& answer, const char* frameTitle,
                     int buttons);

} // namespace vek
