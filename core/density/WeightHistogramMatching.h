// The distribution of the phase figures of merit kept from drifting:
// stored once as the reference, later weights mapped onto it by an
// equal-count bin fit.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

struct WeightReferenceBlock {
    std::vector<float> reference;  // the stored figures of merit, one per reflection
    int32_t stored = 0;            // 1 once a reference is stored; callers clear it
    void Reset() { *this = WeightReferenceBlock{}; }
};
extern WeightReferenceBlock WeightReference;

// mode 1: the weights of reflections 1..nrefl become the reference; other
// modes: with a reference stored, the weights above 1e-10 are fitted onto
// it (150 bins, at least 25 per bin) and the means before and after are
// listed ("prima di HM", " dopo di HM"). With reference phases the
// current phases are compared with them (and, with phaseErrorReport > 0,
// their distribution by weight is listed).
void MatchWeightHistogram(int32_t mode, int32_t phaseErrorReport = 0);

} // namespace vek
