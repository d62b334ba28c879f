// The direct-space refinement (DSR) of one phasing trial: the iteration of
// small and medium structures (DSR_SM), the one-iteration dispatcher and
// the driver Improve_DSR with its figure-of-merit stop rules, the extra
// iterations of promising macromolecular trials and the end-of-refinement
// lines; and the entry the development of a kept trial calls.
#pragma once

#include <cstdint>
#include <functional>

#include "core/phasing/DsrState.h"

namespace vek {

// One DSR iteration of a structure of size class 1..3: stages of EDM
// cycles with a growing phased set and, between stages, the model step
// (HAFR) that is undone when it lowers the map correlation. Sets FFom and
// FirstMapFom (outside P1 mode); status 1 when the user stopped.
void DSR_SM(DsrContext& ctx, float& cc, int32_t& status);
// The closing figure of a small-structure iteration (outside P1 mode): the
// kernel correlation of the current phases is FirstMapFom, FFom is it over
// the reference correlation of the figure-of-merit set-up (0, status
// NoReference, when that is 0 or undefined); "FinalFom  =" in test runs.
// DSR_SM ends with it; the dispatcher runs it after DSR_SM_EXTRA, which
// computes no figure of its own.
void SmallStructureFinalFom(DsrContext& ctx);

// One DSR iteration of a macromolecular structure at low (DSR_LOW) or high
// (DSR_HIGH) resolution: phase-generation steps (Patterson-VLD passes, the
// heavy-atom step) and batches of EDM steps between weight cuts, then the
// map figures and the stop flags. err < 0 or status 1 from a step ends it.
void DSR_LOW(DsrContext& ctx, int32_t& status, float& cc, int32_t& err);
void DSR_HIGH(DsrContext& ctx, int32_t& status, float& cc, int32_t& err);
// The heavy-atom step of the macromolecular iterations (the step that
// DsrServices.HeavyAtomStep replaces when set): maps of Eobs x weight of
// reflections 1..count, their peaks (the heavy-atom count of the settings,
// twice it without heavy species, 30 when it is 0) as a model whose
// structure factors give new phases and weights; three passes when the
// cell holds much solvent (CellVolumeRatio above 2) without heavy species
// or in P 1 mode, else one. A failed peak search leaves err < 0; status 1
// when the user stopped.
void DsrHeavyAtomStep(DsrContext& ctx, int32_t count, int32_t& status, int32_t& err);
// The Patterson-VLD pass of the macromolecular iterations (the step that
// DsrServices.PattersonVld replaces when set): on the first call of an
// iteration the VLD arrays and normalisation factors are prepared (the flag
// is cleared); the E-map of Eobs x weight of the measured reflections with
// the current phases is split by the DEDM step into a partial and a
// difference structure, whose recombination gives new phases and weights.
// err -1 when the map or the VLD arrays cannot be had.
void DsrPattersonVld(DsrContext& ctx, bool& firstCall, int32_t& err);
// The map figures of the current phases (ComputeFFom and its pair): fom
// the trial figure; false when the kernel cannot run or the figure is
// undefined.
bool DsrMapFigures(float& fom, int32_t mode = 2);

// One DSR iteration of MAD data: stages of EDM cycles with the phased set
// growing from nStartSet to nActive, the map power rule at the middle
// iteration and the plain weights from Ecalc. The substructure refinement
// between stages is not available in this build: with more than one stage
// (and a refinement limit above 0) the iteration ends there with
// IterationError -1.
void DSR_MAD(DsrContext& ctx, float& cc, int32_t& status);
// The Bessel multiplier of supercycle n (0.6 in the first, 2.0 from the
// fifteenth) and the positive share of the map of an EDM iteration.
float DsrMadWeightFactor(int32_t supercycle);
float DsrMadPercMap(int32_t stage, int32_t iteration, int32_t middle, int32_t supercycle);

// One DSR iteration, the routine chosen by the data: MAD data (DSR_MAD),
// macromolecules (DSR_HIGH, or DSR_LOW at low resolution); the
// resolution-bias correction is not available in this build (reported,
// err -1); with generated reflections DSR_SM_EXTRA (err -1 when a step of
// it is not available) and its closing figure (SmallStructureFinalFom);
// otherwise DSR_SM. After a successful iteration
// LastDsrFom := FFom. ctx.IterationOverride, when set, runs instead.
void RunDsrIteration(DsrContext& ctx, int32_t& status, float& cc, int32_t& err);

// Refines the phases and weights of the current trial in the reflection
// store under the figure-of-merit stop rules; FFom holds the final figure.
void Improve_DSR(DsrContext& ctx, int32_t& status, float& cc, int32_t& err);

// The DSR settings of the current run: counts of the store and the phasing,
// the size class, test mode and the thresholds; the default services (stop
// code, event pump, the figure-of-merit kernel, the reference comparison).
void DsrContextFromRun(DsrContext& ctx);

// The structure's settings of a DSR run: the neutron-data and triclinic
// switches, the equivalent atom count of the invariants set-up, the atomic
// numbers of the heaviest two species (by atomic number, whatever their
// order in the cell content), the heavy-atom switch (heaviest Z 20 or
// more), the heavy species and heavy atoms the phasing set-up weighs, the
// protein fraction, the atoms per asymmetric unit, and the completeness and
// effective resolution of the data statistics when they have been made.
void DsrStructureSettings(DsrSettings& S);

// The solvent-envelope and reference-map services of a DSR context: the
// envelope radius of the data, the envelope of the current phases and its
// mask on the current map (mode 1, weight 0), and in test runs the
// correlation of the map of the store's phases and weights with the
// reference map (-99.9 when not compared).
void DsrEnvelopeAndReferenceServices(DsrContext& ctx);

// The development's entry: the current trial refined by Improve_DSR with
// the run's settings; status -1 when the refinement could not run.
void ImproveDsrOfCurrentTrial(int32_t& stop, float& mapCc, int32_t& status);

// The map-correlation figure of the current phases and weights: the
// kernel's correlation of the observed and modified-map amplitudes.
bool DsrKernelCorrelation(float& correlation);

} // namespace vek
