// Phase weights of the measured and generated reflections from the
// arguments X = scale Eo Ec of the Bessel-function ratio, once the Expand
// procedure has extended the reflection set: the calculated amplitudes
// matched to the Wilson distribution, only the reflections of largest X
// weighted, and the strongest generated reflections given the extrapolated
// amplitude as observed one.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// The columns the weighting works on (positions 1..ntot): the observed and
// calculated normalised amplitudes, the weights, and the two real work
// columns (X1, X2; in the generated block indexed from 1 by i - nobs).
struct ExtendedSetColumns {
    Array1<float>& eo;
    Array1<float>& ec;
    Array1<float>& w;
    Array1<float>& x1;
    Array1<float>& x2;
};

// What the direct-space refinement and the phasing set-up tell the weighting.
struct ExtendedWeightInputs {
    int32_t iterations = 1;        // iterations of the refinement
    int32_t iteration = 1;         // the current one, from 1
    int32_t increment = 0;         // weighted reflections added per iteration
    int32_t heavySpecies = 0;      // species the strategy counts as heavy
    int32_t lastSpeciesZ = 0;      // atomic number of the last species of the content
    int32_t lowResolution = 0;     // 1: the data do not reach atomic resolution
    int32_t extendedSet = 0;       // 1 while generated reflections take part
    int32_t verbose = 0;           // > 0: the "occhio" lines
};

// startCount: reflections weighted in the first iteration; n: reflections
// 1..n; allWeights != 0 weights every one of them and ends there. nobs and
// ntot and the phasing-set size come from ReflectionCounts. The generated
// reflections are chosen by q / D (q = scale Ec^2, D the weight denominator
// of ExtendSigmaA) and weighted by I1/I0(q); X2 keeps q / D unsorted.
void WeightsForExtendedSet(int32_t startCount, int32_t n, float scale, int32_t allWeights, const ExtendedWeightInputs& in,
                           ExtendedSetColumns& c);

} // namespace vek
