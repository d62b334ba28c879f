// Commands of the main window's menus and tool bars that hand their work on:
// the hard copy of the graphics area, Refine > Thermal Factor, the viewer
// buttons, the terminal, the contour routine's credits box, the "Alien
// Programs" settings dialog, and the entries of the procedure dialogs
// (model building, plot style, trial re-computation, new trials, simulated
// annealing, Fourier synthesis).
#pragma once

#include <gtk/gtk.h>

namespace vek {

void HardCopyCommand(GtkAction* action, gpointer data);
void ThermalFactorCommand(GtkAction* action, gpointer data);
// View > Ovix, the main tool bar's "View" and the run tool bar's viewer
// button: the current structure in the 3D viewer (the core's answer).
int ViewStructureCommand(GtkAction* action, gpointer data);
// The main tool bar's "terminal": the window is hidden while the console
// session runs, then shown and raised again.
void TerminalCommand(GtkAction* action, gpointer data);
// The file name of a path without its folders into a 256-character buffer
// (a name that does not fit is not stored, with a warning).
void CopyBaseName(const char* path, char* buffer);
// The contour tool bar's "Info": one box, built at the first call.
void ShowContourCredits(GtkWidget* parent);
void ContourCreditsCommand(GtkAction* action, gpointer data);

// "Alien Programs": the paths of the POV-Ray program and of the browser,
// kept in the configuration (lines 4 and 3 of its file). The dialog is
// built once and kept on the main window as "alien_dlg".
void ShowAlienProgramsDialog(GtkAction* action, gpointer data);
void OnAlienProgramsOk(GtkButton* button, gpointer dialog);

// The procedure dialogs the main window opens. Each is installed by the
// dialog's own code; until then the command says "<name>: not available
// in this build.".
struct ProcedureDialogServices {
    void (*AutomaticBuild)() = nullptr;
    void (*AidedBuild)() = nullptr;
    void (*PlotStyle)() = nullptr;
    void (*SolveTool)(int code) = nullptr;
    void (*DevelopNewTrials)() = nullptr;
    void (*SimulatedAnnealing)(int origin) = nullptr;
    void (*FourierDialog)() = nullptr;
};
extern ProcedureDialogServices ProcedureDialogs;

void OnAutomaticBuild(GtkAction* action, gpointer data);
void OnAidedBuild(GtkAction* action, gpointer data);
void OnPlotStyleDialog(GtkAction* action, gpointer data);
// Solve > Re-compute trial (code 5).
void OnSolveTool(GtkAction* action, gpointer code);
void OnDevelopNewTrials(GtkAction* action, gpointer data);
// Solve > Simulated Annealing: the dialog with origin 1 (the menu's; origin
// 0 reads the settings of the run's annealing directives).
void OnSimulatedAnnealing(GtkAction* action, gpointer data);
// When the annealing driver asked for its dialog during the run: the
// request is cleared and the dialog opened with origin 0.
void OpenRequestedAnnealingDialog();
void OnFourierDialog(GtkAction* action, gpointer data);

} // namespace vek
