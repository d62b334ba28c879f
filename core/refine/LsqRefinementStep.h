// One refinement step of the trial least squares on the current atom list
// (the interpreted peaks of the latest map): species and occupancies from
// the peak heights, then structure factors only (the first six steps, on a
// growing reflection set) or diagonal least squares of x, y, z and B, the
// codes and occupancies put back, a new interpretation, Sim weights and
// the step's R in the history.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Work columns of the step: the codes and occupancies saved by the model
// preparation, the copy of the coordinate records taken before the
// interpretation, and the previous step's weights, Fc copy, phases and map
// coefficients (rewritten by the least-squares path only).
struct LsqStepWorkBlock {
    std::vector<int32_t> SavedCode;
    std::vector<float> SavedOccupancy;
    std::vector<float> RecordCopy; // 5 per atom
    std::vector<float> PreviousWeight, PreviousFc, PreviousCoefficient;
    std::vector<int32_t> PreviousPhase;
    void Reset() { *this = LsqStepWorkBlock{}; }
};
extern LsqStepWorkBlock LsqStepWork;

// Species, occupancies and, in the early steps, B values of the step
// model; rejections of weak and close peaks. Returns true for the
// structure-factor path (StepCount <= 6 outside a VLD run of size class 3).
bool PrepareStepModel();

// step: the caller's step number (above 1 polls the stop code, 1 resets
// the scale). reflections: out, the number the step used. stop: 1 from
// the poll returns at once, before the codes are put back.
void LsqRefinementStep(int32_t step, int32_t& reflections, int32_t& stop);

// The observations per parameter of the last step.
float LastObservationsPerParameter();

} // namespace vek
