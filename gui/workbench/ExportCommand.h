// File > Export: checks that there is something to export, asks the
// questions some formats need, has the core write the file and, for a
// POV-Ray scene, starts the renderer on it.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

// The ellipsoid style (2, 3 or 4) chosen last; 1 before any choice.
extern int EllipsoidStyle;

// The menu callback; the data is the export code.
void ExportCommand(GtkAction* action, gpointer code);
void RunExportCommand(int code);
// The POV-Ray program set with "Alien Programs" (empty when none).
std::string GetPovrayProgram();
// The arguments the renderer is started with for a scene file.
std::vector<std::string> PovrayArguments(const std::string& scene);

GtkWidget* NewEllipsoidStyleDialog();
int ChooseEllipsoidStyle();
void OnEllipsoidStyleClicked(GtkWidget* button, gpointer style);

} // namespace vek
