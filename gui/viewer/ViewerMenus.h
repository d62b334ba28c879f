// The viewer's menu bar, its horizontal and vertical tool bars and popup
// menus, built from three action tables through one UI manager, the
// species submenus rebuilt from the loaded models, and the routines that
// switch groups of actions as the viewer's state changes.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// Builds the menus and tool bars of the window: menu bar and horizontal
// tool bar into the vbox, vertical tool bar at the start of the hbox.
void BuildViewerMenus(GtkWidget* window, GtkWidget* vbox, GtkWidget* hbox);
// The six right-click popup menus (kinds 0-5).
void BuildPopupMenus(GtkWidget* window);
void ShowPopupMenu(int kind, int object);
GtkAction* ViewerAction(const char* name);

// 1 normal, 0 locked, 3 locked with Info, negative fragment mode, -99 all off.
void SetViewerActionState(int state);
void UpdateSelectionActions(bool enabled, bool refresh);
// Letters SRFMZDAT (activate the toggle, the others off) or digits 1-8.
void SetMouseModeToggles(char mode, bool activate);
void SetMenuSensitive(gpointer item, int value);
// The "Packing", "SymmOn", "Expand" and "Reduce" controls follow the
// current model's packed view and packing range.
void SyncPackingControls();
// Moves the three packing limits of the current packed model by step
// (kept within 0 to 3) and has the core pack it again.
void ChangePackingRange(float step);
// The current model's selection grows to the whole molecules of its atoms.
void ExpandSelectionToMolecules();
// The picked atom's molecule moved by the core to its symmetry position
// nearest to the rest of the structure (after a pick in Move Atoms mode).
void MoveAtomsToMinimiseDistances();
// The fragment of a structure file appended to the current model by the
// core (0 when added).
int AddFragmentFromFile(const std::string& name, int code);
// The four species submenus, the per-species label toggles and the popup
// species submenu, from the species of the loaded models.
void RebuildSpeciesMenus();
// Names of the items of one species submenu as last built (tests).
std::string SpeciesMenuItems(const char* submenu);

// Closing from the Exit action and the window manager.
void CloseViewerWindow();
int GetCurrentModelNumber();

} // namespace vek
