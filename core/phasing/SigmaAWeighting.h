// The sigmaA weighting of the current phase set through one entry that
// protects the phases, and the normalisation of calculated amplitudes with
// the tabulated mean-intensity curve.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/util/Array.h"

namespace vek {

struct SigmaASettingsBlock {
    int32_t KeepCombinedPhases = 0;
    int32_t IgnoreSigmas = 0;
    int32_t IgnoreSigmasForced = 0;  // "noee"
    int32_t SigmaCutSetting = 0;
    bool MrSubsetActive = false;
    int32_t MrReflectionCount = 0;
    // The initial phases and weights handed to the combination.
    std::vector<int32_t> InitialPhaseColumn;
    std::vector<float> CalcAmplitudeSave;
    // Calculated amplitudes and their normalised values (reflection i at [i - 1]).
    std::vector<float> CalcAmplitude, CalcNormAmplitude, ReflEpsilon;
    // The calculated amplitudes the cycles read (E values in the normalised
    // mode); unset: the calculated-amplitude column of Riflessi. The
    // direct-space refinement points it at its own calculated moduli.
    const Array1<float>* CalcColumn = nullptr;
    // What the cycles leave per reflection: the sigmaA-scaled weight
    // coefficient, the combined figure of merit, the shell sigmaA (line-fit
    // D) and the argument X of the figure-of-merit function.
    Array1<float> SigmaAColumnA, SigmaAColumnB, SigmaAValue, SigmaAColumnC;
    void Reset() { *this = SigmaASettingsBlock{}; }
};
extern SigmaASettingsBlock SigmaASettings;

// Stand-ins for the sigmaA cycles (mode, flag) and the shift of the phases
// to the origin of the reference phases in test mode. Unset cycles: the
// engine of core/density on the store's columns; unset shift: the phases
// stay where they are (the run installs the shift of the reference
// comparison).
struct SigmaAServicesBlock {
    std::function<void(int32_t mode, int32_t flag)> SigmaACycles;
    std::function<void(int32_t n)> ShiftPhasesToReferenceOrigin;
    void Reset() { *this = SigmaAServicesBlock{}; }
};
extern SigmaAServicesBlock SigmaAServices;

// The sigmaA cycles on the current phases; the caller's phases come back
// unless KeepCombinedPhases is set. The shells of the working set are set
// up first when the shared table does not cover the reflections. False,
// with a message and nothing changed, when the shells cannot be had.
bool ComputeSigmaAWeights(int32_t mode, int32_t flag);

// CalcNormAmplitude(first..last) from CalcAmplitude with the mean-intensity
// curve of the normalisation, the scale and the overall B.
void NormaliseWithCurve(int32_t first, int32_t last);

} // namespace vek
