// Two small windows of the viewer: the crystal information labels of a
// viewer dialog, and the help window of keyboard and mouse bindings read
// from a ".kbd" file.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace vek {

// The markup of the dialog's "cellp" and "symp" labels from the viewer
// window's cell, space group and operator count; headings only without
// data.
void BuildCrystalInfoText(GtkWidget* dialog, bool haveData);
// a b c sqrt(max(0, 1 - cos²α - cos²β - cos²γ + 2 cosα cosβ cosγ)) of the
// cell (Å, degrees), in double precision.
double ViewerCellVolume(const std::array<float, 6>& cell);
// The markup texts themselves (cell parameters and volume; space group and
// operator count).
std::string CrystalCellMarkup(bool haveData);
std::string CrystalSymmetryMarkup(bool haveData);

// The help dialog: built from the file on first use (nothing when the file
// cannot be read), afterwards only shown again.
void ShowKeyboardHelp(const std::string& file, GtkWidget* parent);
// A new dialog of the file's lines ("Category, Command, Keys, Description
// [, Icon]"), or nullptr (after the message) when it cannot be opened.
GtkWidget* KeyboardHelpWindow(const std::string& file, GtkWidget* parent);
// The dialog kept by ShowKeyboardHelp (nullptr before it was built).
GtkWidget* KeyboardHelpDialog();

} // namespace vek
