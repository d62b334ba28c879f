// Density modification in passes with a low-resolution VLD step: pass 1
// runs the final EDM recycling and prepares a reduced envelope and the
// sigmaA terms; pass 2 builds the VLD difference map from those terms,
// combines its phases with the model phases ("Comb P + Q") and runs the
// final EDM again. The figures of merit are matched to the stored
// distribution after each pass.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

struct EdmVldStateBlock {
    float sigPsigN = 0;       // the value the sigmaA weighting read
    float edmS2Max = 0;       // largest s^2 of the reflections
    int32_t passesRun = 0;    // passes of the last call
    int32_t vldStepsRun = 0;  // VLD steps of the last call
    void Reset() { *this = EdmVldStateBlock{}; }
};
extern EdmVldStateBlock EdmVldState;

// passCount: passes requested (at most 2 run; 1 with the molecular-
// replacement stage code 7); startMode 1: the current phases and weights
// are the starting set of the sigmaA combination, otherwise the stored
// starting set (EdmWork.StartPhasesCopy, StartWeightsCopy). Needs the EDM
// work arrays (SaveReflectionArrays), the Mappa maps, EdmWork's working
// amplitudes (the observed amplitudes on the absolute scale) and
// EdmControl.ProteinFraction; restores the protein fraction on exit.
void EdmVldLowRes(int32_t passCount, int32_t startMode);

// The VLD step of pass 2 alone (pass number p, entry envelope E).
void VldLowResStep(int32_t p, Grid3& entryEnvelope);

} // namespace vek
