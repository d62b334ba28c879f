// The peak list dialog of the Fourier procedure: the new peaks with their
// heights and nearest old atoms, the user's marks and the closing button.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fourier/FourierProcedure.h"

namespace vek {

// The dialog with the five-column list "scelte" (Number, Label, Intensity,
// Minimum distance, From) and the buttons OK (1), All (2) and Cancel (3).
GtkWidget* BuildPeakListDialog(bool multiple, const char* frameTitle);
// Rows of the list.
void FillPeakList(GtkWidget* dialog, const std::vector<PeakChoiceRow>& rows);
// Selecting rows selects the same atoms (the rows' Numbers, 0-based atom
// indices) in the 3D viewer's current model through the service the
// program installs; without one the selection stays in the list.
using PeakSelectionService = void (*)(const std::vector<int>& atoms);
void SetPeakSelectionService(PeakSelectionService service);
void OnPeakListSelection(GtkTreeSelection* selection, gpointer data);
// Shows the dialog modally; marks receive 1 for every selected row;
// returns 1 OK, 2 All or 3 Cancel (also when the window is closed).
int32_t RunPeakListDialog(const std::string& title, const std::string& message, const std::vector<PeakChoiceRow>& rows,
                          std::vector<int32_t>& marks);

} // namespace vek
