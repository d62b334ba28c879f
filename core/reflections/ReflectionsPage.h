// The reflections page of electron data: the reciprocal-lattice planes
// 0kl, h0l and hk0 with one disc per reflection sized by its amplitude,
// and the list of the drawn points.
#pragma once

namespace vek {

// Draws the planes from ReadingStatistics.PlotPoints and sets
// ReadingStatistics.ProjectionAxis from the three index-seen flags.
void DrawReflectionPlanes(int hSeen, int kSeen, int lSeen);

} // namespace vek
