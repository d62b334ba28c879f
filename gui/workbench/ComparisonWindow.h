// Refine > Compare Atoms: the dialog that chooses the second model and the
// distance limit, and the results window with the core's pair list.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

void CompareAtomsCommand(GtkAction* action, gpointer data);
void ViewModelCoordinates(GtkWidget* button, gpointer dialog);
GtkWidget* ShowComparisonResults(GtkWidget* parent, const char* fileName, const char* filter, int flags, const char* title);
GtkWidget* NewComparisonResultsWindow(const char* fileName, const char* filter, int flags, const char* title);
void FillPairsList(const char* fileName, GtkWidget* window);
void OnPairSelected(GtkTreeSelection* selection, gpointer list);
void OnDisplayModelToggled(GtkToggleButton* button, gpointer window);
int OnResultsButton(GtkWidget* widget, gpointer code);
// The whole text of the results window into the path; an existing file
// that cannot be written is refused with "The file '%s' is READ_ONLY!".
void SaveComparisonText(GtkWidget* window, const std::string& path);

} // namespace vek
