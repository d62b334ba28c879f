// A short Free Lunch: two cycles of map modification, inversion and
// re-weighting over the measured reflections (Riflessi 1..nrefl) and the
// generated ones that follow them, on the frame of the batch extension
// (NewExpand): every generated reflection is weighted, then cut against
// the weights of its own resolution group and lifted at low resolution;
// the measured weights are raised to the power of the two groups' mean
// calculated amplitudes in both cycles. Ends with the histogram matching
// of the figures of merit.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// cnt: reflections of the current phase set (the first map correlation and
// the closing comparison); dres, dext: resolution (A) of the measured and
// of the extended set; d(i): d-spacing (A) of every reflection 1..ntot;
// result[3] receives the mean phase error of the last cycle when reference
// phases are loaded. Returns at once without measured reflections.
void FreeLunchTwoCycle(int32_t cnt, float dres, float dext, const Array1<float>& d, std::array<float, 4>& result);

// The cuts of one cycle on the generated weights w(nobs+1..ntot): those of
// d > dres below the weight of rank trunc(0.75 m + 1) among the m of them
// go to 0, those of d < dres below the weight of rank trunc(ngen frac)
// among all generated ones (kept within 1..ngen) go to 0, then those left
// with d > 3 A are raised by f = 0.93 + 0.023 min(20, dmax) (at most 1),
// dmax the d of the smallest s2 of the list.
void CutAndLiftGeneratedWeights(Array1<float>& w, const Array1<float>& d, int32_t nobs, int32_t ntot, float dres,
                                float frac, float s2Min);

} // namespace vek
