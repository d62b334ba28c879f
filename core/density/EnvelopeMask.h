// The envelope of the EDM cycles: the weighted map of the current phases
// (FillMapCoefficients) turned in place into a mask coded 100 (protein) or
// 50 (solvent) by EnvelopeMaskFromMap. The callers call the two back to
// back on the same map array and plan pair.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"
#include "core/maps/FftBox.h"
#include "core/util/Array.h"

namespace vek {

// Amplitudes the final EDM recycling prepares for the envelope maps while
// histogram matching is on; its set-up points this at its column.
struct EnvelopeMapInputsBlock {
    const Array1<float>* MapAmplitude = nullptr;
    void Reset() { *this = EnvelopeMapInputsBlock{}; }
};
extern EnvelopeMapInputsBlock EnvelopeMapInputs;

// Mode 0 or 2: fom * Fobs (fom * MapAmplitude while histogram matching is
// on) with the current phases; mode 1: Fobs with the reference phases
// (Riflessi.phase2); other modes draw nothing. The plans are made anew for
// this map. fraction is not read.
void FillMapCoefficients(int32_t mode, float fraction, Grid3& map, FftPlanPair& plans);

// map in: a map of MapGrid; out: the mask. limit: 1/d^2 (Å^-2) of the
// smoothing; fraction: the wanted protein fraction of the grid. Mode 1
// heads the table "=== True Phases ===".
void EnvelopeMaskFromMap(int32_t mode, float limit, float fraction, Grid3& map, FftPlanPair& plans);

// The level steps alone: the positive and negative levels of MapLevels for
// w protein points.
void EnvelopeLevelFromHistogram(const Grid3& map, int64_t w);
// The threshold step alone: 100 above level, 50 elsewhere; count returns
// the protein points.
void ThresholdEnvelopeMask(Grid3& map, float level, int64_t& count);

} // namespace vek
