// Plot Style: the "Define Plot Style" dialog, which gives one of the eight
// drawing styles of the 2D display to all atoms, the atoms of chosen
// species or the atoms picked with the mouse or a polygon, with the
// ellipsoids' probability and what the spheres' radius follows.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// The dialog's radius mode (1 covalent radius, 2 peak height, 3 thermal
// factor) and ellipsoid probability between openings.
struct PlotStyleSettingsBlock {
    int radiusMode = 1;
    float probability = 0.5f;
    void Reset() { *this = PlotStyleSettingsBlock{}; }
};
extern PlotStyleSettingsBlock PlotStyleSettings;

void ShowPlotStyleDialog();
GtkWidget* PlotStyleDialogWindow();
// 1 OK, 11 Accept (applies and keeps the dialog), 0 Cancel.
void PlotStyleResponse(int code);
void InstallPlotStyleDialog();

} // namespace vek
