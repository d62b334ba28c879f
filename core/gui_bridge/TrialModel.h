// The atomic model of one kept trial: the trial's phases back in the
// reflection arrays, the weighted Fourier map, its peaks interpreted into
// atoms, the structure factors and R of that model, and the model written
// to a structure file named after the trial. The end-of-procedure summary
// calls it for the best trial.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// What the last computed model left for the viewer starts and the summary.
struct TrialModelResultBlock {
    // The model file of the trial ("<stem>_<trial>.pdb" or ".res").
    std::string LastModelFile;
    // Mean x, y, z of the atoms that have a species, then the trial number.
    std::array<float, 4> ModelCentre{};
    // The trial the model belongs to and its R (a fraction).
    int32_t TrialNumber = 0;
    float ModelR = 0;
    void Reset() { *this = TrialModelResultBlock{}; }
};
extern TrialModelResultBlock TrialModelResult;

// The resolution (Å) from which a map is computed as a low-resolution one.
inline constexpr float TrialModelResolutionThreshold = 1.25f;

// trial 0 takes the first (best) entry of the kept list, any other value
// the kept trial of that number. status must be 0 for a model to be made;
// -1 with an "ERROR" box when no phases were kept or the trial is not
// among them; a negative status of a called step ends the computation; a
// positive one is the I/O error of the model file (the model stands, its
// file was not written).
void ComputeTrialModel(int32_t trial, int32_t& status);

// The model file name of a trial: the stem, "_" and the trial number, then
// ".pdb" (format 0 or not chosen) or ".res" (format 1).
std::string TrialModelFileName(const std::string& stem, int32_t trial, int32_t format);

} // namespace vek
