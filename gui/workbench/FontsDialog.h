// Settings > Fonts & Colors: the dialog in which the plot (proportional)
// and text (fixed-width) fonts are chosen, stored and applied at once.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// Font of a role being applied: 0 proportional (P), 1 fixed (N), 2 menus (U).
void ApplyFontRole(int role, const std::string& font);
// Checks and applies the selector's font for the active role: 0, or -1
// after the message ("You must specify a font name!", "You must specify a
// fixed width font!"), nothing stored.
int ApplySelectedFont(GtkWidget* dialog);
// Shows the dialog modally over the main window (built once, kept hidden).
void RunSettingsDialog();
// The dialog once built (null before).
GtkWidget* SettingsDialogWindow();
void OnFontsAndColours(GtkAction* action, gpointer data);

} // namespace vek
