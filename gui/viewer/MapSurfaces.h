// Maps in the 3D viewer: the core's hand-over of its current map, the
// meshes drawn in the scene, and the map rows of the preferences' Maps page.
#pragma once

#include "gui/viewer/GlWindow.h"

#include <gtk/gtk.h>

namespace vek {

// Makes the viewer the receiver of the core's ShowMapInViewer.
void InstallViewerMaps();
// The viewer opened on the current data; mode 1 also loads the core's
// current map as map 1 (difference 1: two parts). Answers -1 when no map
// could be shown.
int ShowMapInViewerWindow(int mode, int difference);
// The viewer's "Sigma" scale (in its box "box_Sigma", insensitive until a
// map arrives) at the end of the toolbar: the active map's level in sigma.
void AddSigmaScale(GtkWidget* window, GtkWidget* toolbar);
// Boxes and meshes of the window's maps after its view was refitted.
void RefreshMapSurfaces(GlWindow& w);
void DrawMapSurfaces(GlWindow& w);

// The Maps page of the preferences (settings window).
void BuildMapsFrame(GtkWidget* settings, GtkWidget* box, bool block);
void AddMapToSettings(GtkWidget* settings);
void RebuildMapRows(GtkWidget* settings);
void FillMapRowWidgets(GtkWidget* settings, int i);
// Kept when the preferences open, put back by their Cancel.
void SaveMapSettings();
void RestoreMapSettings();

} // namespace vek
