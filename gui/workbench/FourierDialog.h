// Refine > Fourier: the "Fourier Synthesis" dialog (kind of map, peaks to
// add, density level, whole cell or a cube placed in the 2D display) and
// the cube dragged with the pointer while it is open.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// The menu action: asks the core first (no reflections: its message and no
// dialog), then shows the dialog, built on first use and kept.
void OpenFourierDialog();
// The dialog once built (null before).
GtkWidget* FourierDialogWindow();
// True while the cube is shown in the 2D display (the pointer then drags
// the cube, not the view).
bool FourierCubeShown();
// The cube's frame on the graphics area (pixels): the cube edge at the
// display's scale, centred where the pointer moved it from the centre of
// the display; false while no cube is shown.
bool FourierCubeFrame(int& x, int& y, int& width, int& height);
// Keeps the 2D display's overlay cube in step with the dialog (shown while
// the dialog shows the cube); the display's redraws draw it.
void DrawFourierCube();
// The frames "Fourier type" (radio buttons "obs", "2fobs", "fobs" setting
// the request's type) and "Fourier conditions" (labelled spins "add" and
// "level"), their widgets stored on the owner under those names; the
// hydrogens dialog builds them too.
GtkWidget* NewFourierTypeFrame(GtkWidget* owner);
GtkWidget* NewFourierConditionsFrame(GtkWidget* owner);
// Installs the dialog as the main window's Fourier command.
void InstallFourierDialog();

} // namespace vek
