// The sigmaA weighting of the current phase set through one entry that
// protects the phases, and the normalisation of calculated amplitudes with
// the tabulated mean-intensity curve.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
    void Reset() { *this = SigmaASettingsBlock{}; }
};
extern SigmaASettingsBlock SigmaASettings;

// The sigmaA cycles (mode, flag) and the shift of the phases to the origin
// of the reference phases in test mode; unset: not available in this build.
struct SigmaAServicesBlock {
    std::function<void(int32_t mode, int32_t flag)> SigmaACycles;
    std::function<void(int32_t n)> ShiftPhasesToReferenceOrigin;
    void Reset() { *this = SigmaAServicesBlock{}; }
};
extern SigmaAServicesBlock SigmaAServices;

// The sigmaA cycles on the current phases; the caller's phases come back
// unless KeepCombinedPhases is set. False when the cycles are not
// available (nothing changed).
bool ComputeSigmaAWeights(int32_t mode, int32_t flag);

// CalcNormAmplitude(first..last) from CalcAmplitude with the mean-intensity
// curve of the normalisation, the scale and the overall B.
void NormaliseWithCurve(int32_t first, int32_t last);

} // namespace vek
