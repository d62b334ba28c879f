// The 2D contour map view of the graphics area: entering it, the view and
// section commands of the contour tool bar, the caption of the sections on
// show, the way back, and the dialogs of levels, limits and sections.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

int EnterContourMap();
void ContourViewCommand(GtkAction* action, gpointer code);
void ChangeSection(GtkAction* action, gpointer step);
// Writes the caption into the status bar and returns it.
std::string SectionCaption();
void OnContourBack(GtkWidget* button, gpointer data);

int ContourDialogCommand(GtkAction* action, gpointer kind);
GtkWidget* ContourDialog(int kind); // the dialog once built (null before)
void OnLevelsBackgroundClicked(GtkToggleButton* toggle, gpointer dialog);
void OnLevelsResponse(GtkWidget* button, gpointer response);
void OnBoxCentreFromAtom(GtkWidget* button, gpointer dialog);
void ApplyMapLimits(GtkWidget* button, gpointer ok);
void OnSectionsRadioToggled(GtkToggleButton* radio, gpointer more);
void OnSectionsResponse(GtkWidget* button, gpointer ok);

} // namespace vek
