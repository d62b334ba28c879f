// Weights of the batch extension of Free Lunch after every map inversion:
// every measured reflection weighted from its amplitudes, a batch of the
// generated reflections (a fraction of them, those of largest ratio of
// argument to weight denominator) weighted, the others not.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

struct BatchMeansBlock {
    float meanEcMeasured = 0;   // sum w Ec / sum w of the measured reflections (0 when none is weighted)
    float meanEcGenerated = 0;  // the same over the weighted generated reflections
    int32_t batchCount = 0;     // generated reflections weighted by the last call
    void Reset() { *this = BatchMeansBlock{}; }
};
extern BatchMeansBlock BatchMeans;

// The columns (positions 1..n): observed and calculated normalised
// amplitudes, weights, the work columns X1 and X2 (indexed from 1 by i -
// nobs in the generated block) and sigma(Fo), which receives q / D of the
// generated reflections.
struct BatchColumns {
    Array1<float>& eo;
    Array1<float>& ec;
    Array1<float>& w;
    Array1<float>& x1;
    Array1<float>& x2;
    Array1<float>& sigF;
};

// n: reflections 1..n (nobs from ReflectionCounts); frac: the batch
// fraction of the generated reflections, trunc(ngen frac) kept within
// 1..ngen (no batch without generated reflections); verbose > 0 writes the
// "Occhio" lines.
void WeightsForBatch(int32_t n, float scale, float frac, int32_t verbose, BatchColumns& c);

// WeightsForBatch with every generated reflection weighted, I1/I0 of its
// q, counted and summed into meanEcGenerated (no batch selection).
void WeightsForWholeBatch(int32_t n, float scale, int32_t verbose, BatchColumns& c);

// mode 1: WeightsForBatch. Other modes: the calculated E of the measured
// reflections become amplitudes on the scale of the observed ones (c.ec
// keeps them) and their weights come from the sigmaA estimation combined
// with the starting set of the EDM work arrays (allocated for the call
// when they are not); the generated reflections as in WeightsForBatch.
void WeightsForBatchSigmaA(int32_t mode, int32_t n, float scale, float frac, int32_t verbose, BatchColumns& c);

// Observed amplitudes fo of the generated reflections from their
// calculated normalised ones (as DenormaliseWithCurve); the agreement value
// returned is always 1.
float DenormaliseGenerated(const Array1<float>& ec, Array1<float>& fo);

} // namespace vek
