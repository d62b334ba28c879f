// The atom-picking toolbar ("toolbar_g1") of the 2D display: entering a
// pick tool loads its icon, prompt and widgets and tells the core which
// operation the clicks are for; clicks on the graphics area pick atoms;
// "Ok" or "Close Polygon" has the core carry the operation out; "Back"
// leaves the tool.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

struct PickStateBlock {
    std::string toolName;          // the operation in progress ("tbg1lsq": least-squares selection)
    GtkWidget* toolbar = nullptr;  // "toolbar_g1"
    int clicksNeeded = 0;          // 0: no pick tool active
    int clickCount = 0;
    int markMode = 0;              // 0 wait for Ok, 1 press Ok, 2 rename, 100 grab a label
    int polygonMode = 0;           // 1 delete, 2 hide, 3 display, 5 colour, 7 move, 8 least squares
    int selectionKind = 0;         // least-squares selection (3 by polygon)
    int returnToDialog = 0;        // non-zero while opened from the least-squares dialog
    int boxCentre = 0;             // an atom is picked as centre of the contour box
    std::string renameBuffer;      // label of the atom picked for renaming (at most 19 characters)
    int selectedLabel = -1;
    gulong entryHandler = 0;       // "activate" handler of "entryG1"
    void Reset() { *this = PickStateBlock{}; }
};
extern PickStateBlock PickState;

// Toolbar items and dialogs enter a tool by name (the toolbar is pushed
// when the tool can run).
void EnterPickTool(GtkWidget* widget, const char* toolName);
// The handler form for the toolbar actions (the data is the tool name).
void PickToolCommand(GtkAction* action, gpointer toolName);
int SetUpPickTool(GtkWidget* toolbar, const char* toolName);
void ContinuePickTool(gpointer restart);
void OnPickOk(GtkWidget* button, gpointer data);
void OnClosePolygon(GtkWidget* button, gpointer data);
void OnPickBack(GtkWidget* button, gpointer data);
// "Back" of the peak toolbars: quit 0 "toolbar_four", 1 "toolbar_idro"
// (which also leaves the nested loop the hydrogen toolbar runs in).
void OnPeaksBack(GtkWidget* button, gpointer quit);
void OnPickEntryActivate(GtkEntry* entry, gpointer toolName);
void EnterSelectionTool(GtkWidget* window, int selectionKind, int returnCode);
void ResetPickState(GtkWidget* window);
gboolean OnGraphicsButtonPress(GtkWidget* area, GdkEventButton* event, gpointer data);
int ClosePolygonBusy();

// The services the 2D display's pick operations ask of the workbench: the
// "Distances" report window, the site editor of the "Site" tool and the
// colour of a polygon's atoms (their element colours: the workbench does
// not ask).
void InstallPickToolServices();
// The report window of the neighbour report (kept until the user closes it).
GtkWidget* ShowPickReportWindow(const std::string& title, const std::vector<std::string>& lines);

} // namespace vek
