// The antialiasing frame of the viewer preferences: multisampling on or
// off and the sample count among those the screen offers, stored at once
// in the configuration and used when the viewer window is next made.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// The frame; the check button is stored on the parent as "msaa", the combo
// box as "nsamples".
GtkWidget* NewAntialiasingFrame(GtkWidget* parent);
void OnMultisampleToggled(GtkToggleButton* check, gpointer combo);
void OnSampleCountChanged(int index);
// Position of the stored sample count among the probed ones; -1 when it is
// not there.
int CurrentSampleIndex();

} // namespace vek
