// The viewer's preferences window: a tree of pages beside a tab-less
// notebook. Every control applies its change to the view at once; OK keeps
// the changes, Defaults applies the factory settings, Cancel (or closing
// the window) brings back the settings of the opening.
#pragma once

#include <gtk/gtk.h>

namespace vek {

struct GlWindow;
struct DisplaySettings;

// "Preferences": opens the window (or raises the open one).
void OnPreferences(GtkAction* action, gpointer data);
// "Polyhedra Properties": the same, on the Polyhedra page.
void OnPolyhedraProperties(GtkAction* action, gpointer data);
// The open window; null when none.
GtkWidget* PreferencesWindow();
// Sets every control of the open window from the viewer, its handlers
// kept quiet meanwhile.
void SyncPreferencesWindow();
// The factory display settings of the window's scene and drawing, the
// rest as the window holds it now.
DisplaySettings BuildDefaultSettings(const GlWindow& w);
// Depth clipping on or off, the slab from the window's "Clip" control.
void SetClipping(bool on, bool redraw);

} // namespace vek
