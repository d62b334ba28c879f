// The map-correction steps of the DSR iteration with generated reflections
// (DSR_SM_EXTRA): one inner EDM cycle (map of the weighted amplitudes,
// solvent envelope, truncation and inversion, new weights), the expansion
// step that gives the generated reflections new amplitudes from a
// truncated map, and the weighting from the calculated E² both use.
//
// Reflection layout of the store: N measured reflections (Settings.nrefl),
// G added ones with an amplitude of their own (Settings.nExtrap), then the
// generated ones up to N_ext = N + G + numbgen (within the store).
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// New weights after a map inversion of an inner cycle: nstrong strongest
// reflections, n to weight, kappa the scale of the Bessel argument; mode 0
// keeps the weights at or above the (nstrong + j s)-th largest (j the inner
// cycle ctx.Cycle.IterationIndex, s ctx.Cycle.ExtensionStep; all kept when
// that rank is beyond n), mode 1 keeps all.
// Size class 1, substructure and electron data go without generated
// reflections to WeightsFromECalc_Direct, with them to the plain weighting
// of the measured and generated reflections (no threshold). Otherwise,
// with generated reflections in an iteration after the extrapolation start,
// the growing threshold over measured and generated reflections (the
// accepted generated ones take their calculated amplitude as observed);
// else the histogram-matched weights of WeightsFromECalc's matching.
void E2HistoWeights(DsrContext& ctx, int32_t nstrong, int32_t n, float kappa, int32_t mode);

// One inner cycle of DSR_SM_EXTRA (the step DsrServices.ExtraEdmStep
// replaces when set). target: the working count of the caller's cycle;
// kappa: the weight scale; stop: the user's code, polled once while 0 (1
// returns before the map is modified). Before the expansion is done the map
// takes the trial's reflections and the inversion the measured ones; after
// it both take every reflection up to N_ext.
void DsrExtraEdmStep(DsrContext& ctx, int32_t target, float kappa, int32_t& stop);

// The expansion step of an EDM cycle of DSR_SM_EXTRA (the step
// DsrServices.ExtrapolateGenerated replaces when set): the map of every
// reflection truncated to 5 % gives new phases, the weights of the measured
// reflections from Eo Ec and of the generated ones from Ec²; the same map
// truncated to 10 % gives the generated reflections their new amplitude.
// Sets ctx.ExpansionDone.
void DsrExtraExpand(DsrContext& ctx, float kappa);

// Before a matching of values 1..m onto the Wilson distribution: the
// shells of the data set up when no set-up has run (a matching without
// them would send every value to 0), the work vector at least m long.
void PrepareWilsonMatching(int32_t m);

} // namespace vek
