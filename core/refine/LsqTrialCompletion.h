// Completion of a diagonal least-squares trial: the R% history of its
// cycles, the decision to stop the run, the density at the atoms, the atoms
// carried over from the previous model, the interpretation of the peaks,
// the labels and the output section of the trial.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// caller: the calling procedure (1 the trial-model display; only 1 and 2
// change what is done); count: the reflections whose columns are kept and
// taken back; prepare: 1 when the trial was asked for 0 to 6 cycles.
void CompleteLsqTrial(int32_t caller, int32_t count, int32_t prepare);

// The R% history lines: "R% =" and nine values on the first line, nine per
// continuation line (a substructure keeps at most nine on one line).
std::vector<std::string> LsqHistoryLines(const float* values, int count, bool substructure);

// The atoms of a list (peak heights and species codes) that the
// interpretation takes: those up to the last atom with a species and, after
// it, as many as there are peaks above half its height; all of them when no
// atom has a species.
int InterpretedAtomCount(const std::vector<float>& heights, const std::vector<int32_t>& codes);

// What a short trial keeps of its reflections (amplitude, phase) for the
// completion to take back.
struct LsqTrialSavesBlock {
    std::vector<float> Amplitude;
    std::vector<int32_t> Phase;
    void Reset() { *this = LsqTrialSavesBlock{}; }
};
extern LsqTrialSavesBlock LsqTrialSaves;

} // namespace vek
