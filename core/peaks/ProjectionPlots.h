// Line-printer pictures of the fragment report: the peaks of one fragment
// (or of the whole structure) projected on their least-squares plane or on
// a fixed orientation, each peak number printed at its place.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// One plot point: fractional x, y, z, serial (a peak number, or a number
// above the peak count for a marker) and fragment.
using PlotPoint = std::array<float, 5>;

// The 3 x 3 orientation of the least-squares plane of fractional points,
// applied to fractional coordinates and giving ångström: row 1 along the
// plane normal, row 3 along the direction of largest spread in the plane,
// row 2 across it. ok is false for fewer than three points.
Mat3f LeastSquaresPlaneOrientation(const std::vector<Vec3f>& points, bool& ok);

// selector: -1 no picture, 0 the overall plot, f > 0 the partial plot of
// fragment f. Draws only for models of 4 to 100 peaks (peakCount).
// orientation 0 projects on the least-squares plane of the selected
// points; 1 to 3 use the fixed matrix with their axis choices. plotted
// receives the number of selected points that are peaks; an overall plot
// whose scale exceeds 2 cm per ångström sets selector to -1 (no partial
// plots follow).
void PlotProjections(const std::vector<PlotPoint>& points, int32_t& selector, int32_t& plotted,
                     int peakCount, int32_t orientation = 0, const Mat3f& fixed = Mat3f::Identity());

} // namespace vek
