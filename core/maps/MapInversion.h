// The way back from a map to structure factors: one real-to-complex
// transform into the Mappa box and, per stored reflection, the average of
// its symmetry equivalents; with the density cut-off pass that density
// modification applies first.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"
#include "core/maps/FftBox.h"
#include "core/util/Array.h"

namespace vek {

// Transforms map (MapGrid nx x ny x nz, V times the density) into the box
// and writes for reflections 1..n of Riflessi the amplitude and the phase
// (whole degrees 0..359; centric phases moved to their allowed values),
// and each reflection's weight (Riflessi.phaseWeight: 1 for final
// refinement, difference data or the Patterson route, else 0). The plan
// pair is made when it does not hold plans for this map.
void MapToStructureFactors(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n, int32_t nx, int32_t ny,
                           int32_t nz, FftPlanPair& plans, Grid3& map);

// The density cut-off pass of rule jflagM on map, with the envelope
// (percentages per grid point: 100 inside, 50 second class) when
// envelopeSwitch >= 1; level > 0 truncates the map at that level.
void MarkEnvelopePoints(Grid3& map, const Grid3& envelope, float level, int32_t jflagM, int32_t envelopeSwitch);

// Cut-off pass (level cutoff * MapSigma + MapMean when cutoff > 0, none
// otherwise), then the inversion of the modified map for every reflection
// of the working set into Riflessi.fCalc and Riflessi.phaseCurrent with the
// main plan pair.
void InvertMapWithEnvelope(Grid3& map, const Grid3& envelope, int32_t jflagM, float cutoff, int32_t envelopeSwitch);

} // namespace vek
