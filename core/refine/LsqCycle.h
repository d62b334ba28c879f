// The least-squares stage of a phasing trial: Fourier recycling with
// refinement steps (LsqCycle), and the passes of one trial with the choice
// of the best trial of the run (DiagonalLsqCycles).
#pragma once

#include <functional>

#include <cstdint>

namespace vek {

// status: negative on entry returns at once; a failed peak search before
// the first step leaves it negative, inside the steps it is reset to 0.
// stop: 1 (the user's skip) ends the cycle at once. pass: the pass number.
void LsqCycle(int32_t& status, int32_t& stop, int32_t pass);

// End-of-cycle report and stop decision: the completion of the trial
// (CompleteLsqTrial with the pass as caller, n reflections and shortRun as
// its prepare switch).
void EndLsqCycle(int32_t pass, int32_t n, int32_t shortRun);

// RELAX between the first and the second pass: the trial's phase set kept
// before the first pass (its first n reflections), then the procedure with
// (status, figure, ok, stop); ok 0 or a stop ends the stage. Unset: the
// second pass runs on the model as it stands.
struct LsqRelaxServicesBlock {
    std::function<void(int32_t n)> KeepTrialPhases;
    std::function<void(int32_t& status, float& figure, int32_t& ok, int32_t& stop)> Relax;
    void Reset() { *this = LsqRelaxServicesBlock{}; }
};
extern LsqRelaxServicesBlock LsqRelaxServices;

// Substructure run after a pass: E into the map coefficients of the
// trial's reflections, the trial's figures (SubstructureFigures), R from
// the figure of the last step, the best R%/fFOM of the run, and the line
// "fFOM = ... R%/fFOM = ...". Returns fFOM (0 when none is formed: the
// trial is then ranked by R%).
float SubstructureTrialFigure();

// Test mode after a pass: the map of the trial's reflections (current
// phases and weights) against the reference map, "CORRELAZIONE = " on the
// listing, then their phase error against the reference phases (label 0,
// flag 1) with the phase-error mode set to 1 for the call.
void CompareTrialMapWithReference();

// One trial's least-squares stage: LsqCycle once per pass, the trial's
// figure (R%), the best trial of the run kept as the current model record.
void DiagonalLsqCycles(int32_t& status, int32_t& passes, float& r, float& figure, int32_t noTable,
                       int32_t& stop);

// With TrialNumber below 1 takes a kept phase set back (RequestedSet: from
// 1000 counted from the end; below 1 the best not yet taken); otherwise
// count receives the trial's reflection count and the weights below their
// median are cleared (LastOption 2: those beyond the first half).
void PickTrialPhaseSet(int32_t& count);

// The reflections of a substructure trial: a third with the reduced-set
// switch (secondCount divided as well).
int32_t ReducedReflectionCount(int32_t count, int32_t reducedSet, int32_t& secondCount);

} // namespace vek
