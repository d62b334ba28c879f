// The actions on a trial of the stored-trials list: the map of the viewer,
// the 2D contour of the trial's weighted map, the re-computation of a trial
// and the phases and map made ready for writing. Installed as the core's
// ComputeTrialMap (TrialEntries.h) by InstallTrialMapActions.
#pragma once

#include "core/gui_bridge/TrialEntries.h"

#include <cstdint>

namespace vek {

// Mode 3 the observed map in the viewer, 4 the 2D contour of entry e,
// 5 trial e re-computed, 6 the phases and coefficients of entry e in
// Riflessi for a phase or map export; values as TrialMapValues (value 5 =
// 100 e + c). Answers 0, or negative when nothing could be done (the
// reason was said). Mode 1, the automatic model builder, says it is not
// available in this build.
int RunStoredTrialAction(int32_t mode, const TrialMapValues& values, const TrialBlockPairs& blocks);

// Makes RunStoredTrialAction the core's ComputeTrialMap (and the observed
// or difference map of the current data the core's MapForViewer) and the contour
// map the redraw of the 2D display while its view is on; the contour tool
// bar (ContourEntries, where unset) steps through the sections of the
// trial's map, draws its grid and slots and leaves the contour view.
void InstallTrialMapActions();

// The trial's entry e of the list (1-based) to its kept slot; 0 when the
// list has no such entry.
int32_t KeptSlotOfEntry(int32_t e);

} // namespace vek
