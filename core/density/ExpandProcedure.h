// One extrapolation cycle of the Expand procedure: the E-map of every
// reflection, measured and generated (positions nobs+1..ntot of Riflessi),
// reshaped, modified and inverted; the measured reflections weighted by
// sigmaA; the generated ones given amplitudes, weights and a scale.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// The columns of the cycle (positions 1..ntot; x from 1 by i - nobs): the
// observed (or carried) and calculated normalised amplitudes, the weights,
// the figure-of-merit arguments of the generated reflections, and the
// starting weights and phases (real degrees) of the refinement. The phases
// are Riflessi.phaseCurrent.
struct ExpandColumns {
    Array1<float>& eo;
    Array1<float>& ec;
    Array1<float>& w;
    Array1<float>& x;
    const Array1<float>& w0;
    const Array1<float>& phi0;
};

// Set by a cycle; the end of the direct-space refinement puts the measured
// set's resolution values back and clears it.
struct ExpandStateBlock {
    int32_t expandDone = 0;
    void Reset() { *this = ExpandStateBlock{}; }
};
extern ExpandStateBlock ExpandState;

// What the refinement around the cycle tells it.
struct ExpandInputs {
    float histoLevel = 1.0f;          // 1.1 or more: histogram matching of the generated amplitudes
    int32_t dsrCycle = 0;             // cycle of the direct-space refinement
    float dataResolution = 0;         // A
    float effectiveResolution = 0;    // A
    float envelopeSwitch = 0;         // above 0.5: the solvent envelope on the E-map
    int32_t edmMode = 0;              // ifDEDM: above 10 the generated reflections restart from w0, phi0
    int32_t verbose = 0;
    int32_t trace = 0;                // the DSR trace switch
};

// The plainer weighting of the generated reflections: sigmaA at most 0.4,
// E' the expected amplitude (with histogram matching the matched one, a
// tenth of it below 1.4 A), w = I1/I0(c chope F E' Ec) for every generated
// reflection (c 2 acentric, 1 centric), no sums or scale.
void WeightGeneratedReflectionsSimple(float chope, const ExpandInputs& in, ExpandColumns& c);

// The weighting of the generated reflections alone: their amplitudes
// matched or made the expected ones for sigmaA = min(meanSigmaA, 0.8),
// weights I1/I0 of chope-scaled arguments (0 for a negative one); sumW
// receives the sum of the weights, scale numerator sumW / sum(w Ec).
void WeightGeneratedReflections(float& sumW, float numerator, float chope, float& scale, const ExpandInputs& in,
                                ExpandColumns& c);

// One cycle; scale receives the scale of the generated amplitudes. The
// sigmaA weighting of the measured reflections goes through
// ComputeSigmaAWeights (mode -2) and takes meanSigmaA of SigmaALine; the
// damping of step cycles below 2 is 0.
void Expand2006(float chope, float& scale, const ExpandInputs& in, ExpandColumns& c);

// The map reshaping of the cycle: rho <- (rho + |min|)^0.8 scaled to the
// same total, then brought to zero mean. min is the map minimum.
void ReshapeExpandMap(float* map, int64_t points, float minimum);

} // namespace vek
