// The agreement analysis of the last refinement: how well observed and
// calculated amplitudes agree, with the weights of the refinement, by
// equal-count ranges of Fo and of resolution, by parity class of the
// indices and by zone.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// One reflection of the last refinement's set as its final agreement pass
// left it: the refined quantity, the calculated value on its scale (k Fc),
// sigma, (sin theta / lambda)^2 and the square root of the weight.
struct AgreementReflection {
    int h = 0, k = 0, l = 0;
    float fo = 0, fc = 0, sigma = 0, s2 = 0, sqrtW = 1;
};
struct LsqAgreementSetBlock {
    std::vector<AgreementReflection> Rows;
    void Reset() { *this = LsqAgreementSetBlock{}; }
};
extern LsqAgreementSetBlock LsqAgreementSet;

// Groups of about equal count over n ordered reflections. mode 0 forms the
// groups (groupCount 0: the first count from 8 up whose n / count is at
// most groupSize, below maxGroups, else maxGroups; written back) and fills
// starts (1-based, groupCount + 1 entries: starts[0] = 1, the last n + 1);
// other modes keep the caller's starts. limits receives the values at the
// group boundaries from sortedValues (ascending, position p at p - 1); a
// boundary past n takes the last value.
void EqualCountGroups(int mode, int& groupCount, int maxGroups, int groupSize, int n,
                      const std::vector<float>& sortedValues, std::vector<int>& starts,
                      std::vector<float>& limits);

// The agreement tables of the last refinement's reflections on the
// listing. status 0; -1 with a listing line when no refinement left its
// reflections.
void AgreementVectors(int32_t& status);

// The weight-distribution tables of the last refinement (the agreement
// analysis) on the current listing unit.
void PrintWeightDistribution(int32_t& status);

} // namespace vek
