// Where an exported structure plot goes (preview, file or both), colour or
// black and white, normal or stereo: one packed answer.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// kind 1 "PostScript export", other kinds "HPGL export". -1 when
// cancelled; else 10 x output (1-3) + 2 x black-and-white + stereo.
int AskPlotExportOptions(int kind);
GtkWidget* BuildPlotExportDialog();
void OnPlotExportChoice(GtkWidget* button, gpointer ok);

} // namespace vek
