// The phase weights of a Free Lunch cycle from the calculated amplitudes of
// the inverted map.
#pragma once

#include <cstdint>

namespace vek {

// Over Riflessi 1..nLast (n = nrefl measured, the rest generated): the
// calculated amplitudes below a tenth of their mean are cut and the others
// matched to the Wilson distribution of the last shell set-up; the
// measured weights become I1/I0(chope E Fc) (0 below 0.001) and, with
// generated reflections, those are damped (ExtendSigmaA) and weighted by
// I1/I0(chope Fc^2) (1.5 times, at most 1, for the external ones past
// nInternal in the second pass, cycle > nFirstPass), their sigma(Fo)
// receiving chope Fc^2 / D. TargetHistogram.sumInt and sumExt receive the
// weighted mean amplitudes of the measured and the last generated group
// (0 for a group without weight).
void FreeLunchWeights(int32_t nLast, float chope, int32_t nFirstPass, int32_t cycle, int32_t nInternal);

} // namespace vek
