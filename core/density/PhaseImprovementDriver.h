// The phase improvement of a model that molecular replacement has placed:
// the EDM set-up (completeness, grid, free set, solvent content, scale),
// the density modification with the low-resolution VLD step, then either
// Free Lunch phase extension to the generated reflections and one
// modified-map inversion, or the snapshot of the weights for the later
// histogram matching; finally the map figures of merit of the result.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

struct VldFreeLunchStateBlock {
    // The sigma(Fo) this driver last wrote and the factor it applied, so
    // that a later call scales the sigmas as read, not its own result.
    std::vector<float> scaledSigma;
    float appliedSigmaScale = 1.0f;
    float finalFom = 0;  // the final FOM word
    void Reset() { *this = VldFreeLunchStateBlock{}; }
};
extern VldFreeLunchStateBlock VldFreeLunchState;

// status, status2, status3: set to 0; results: 0 on entry, then (test
// mode) results[1] the mean phase error at the start, [2] after the VLD
// EDM, [3] after Free Lunch (degrees). mode 1 starts the VLD EDM from the
// current phases and weights, other modes from the saved phases and the
// caller-saved weights (EdmWork.SavedPhases, SavedWeights); vldMode is the
// pass count of the VLD EDM. Reads the switches of PhaseImprovementInputs.
void VldFreeLunch(float& status, std::array<float, 10>& results, int32_t& status2, int32_t mode, int32_t vldMode,
                  int32_t& status3);

} // namespace vek
