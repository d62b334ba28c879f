// The trial progress panel beside the graphics area: a heading, the run's
// sections with the current one marked, and during phasing the block and
// trial counters with a progress bar.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace vek {

// Modes: 0 show the panel with the caption as heading and the section list
// refilled; n >= 1 mark step n (the caption replaces its line); -1 take the
// panel out of the window (it is kept); -2 show the counters and the bar;
// -3 hide them. The kind flag picks the counter words: 0 "Block" and
// "Phasing", otherwise "Trial" and "Cycle". Nothing while the GUI is down.
void ShowTrialProgress(int32_t mode, int32_t trial, int32_t trialCount, int32_t block, int32_t blockCount,
                   int32_t kindFlag, const char* caption);

// Builds the panel and packs it at the start of the main window's "box_scr".
GtkWidget* NewTrialProgressPanel(const char* heading, int32_t kindFlag);
// Rewrites the section list from the run's section program (the graphics
// section left out).
void FillSectionList(GtkWidget* view);

// The counter text for the counts and the kind flag.
const char* TrialCounterText(int32_t trial, int32_t trialCount, int32_t block, int32_t blockCount,
                             int32_t kindFlag, char* buffer, int size);

// The panel (null before the first mode 0 and after its window is gone) and
// its two icons: a step not current, the step just left.
GtkWidget* TrialProgressPanelWidget();
GdkPixbuf* TrialPanelIcon(bool current);

// The core's hook: step, four counts and the caption; the kind flag follows
// the VLD switch of the phasing options.
void UpdateTrialProgressHook(int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d, const char* caption);

} // namespace vek
