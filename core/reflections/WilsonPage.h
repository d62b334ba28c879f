// The Wilson plot drawn in the listing: ln<I> against (sin theta/lambda)^2
// as a smooth curve through the points ("w"), the fitted line ("*"), and
// the panel of the fitted values.
#pragma once

namespace vek {

// Coefficients of the cubic p(t) = ((c1 t + c2) t + c3) t + c4 through four
// points with distinct abscissae; c[0] on entry is the fallback cubic
// coefficient for nearly degenerate points.
void CubicThrough4Points(const float x[4], const float y[4], float c[4]);

// Writes the picture and the panel from WilsonResults and WilsonB.
void WilsonPlotPage();

} // namespace vek
