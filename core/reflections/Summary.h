// The reading summary of a data section: counts and rejections, index and
// resolution ranges, completeness and effective resolution, merging
// agreement, absent reflections, and the tables by resolution shell.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct ResolutionStatisticsBlock {
    std::array<int32_t, 25> observed{}, expected{}, completeness{}, generatedPct{};
    std::array<double, 25> sumF{}, sumFSig{}, over4{};
    std::array<float, 25> meanF{}, meanFSig{}, pctOver4{};
    int32_t totalExpected = 0, totalObserved = 0, totalMissing = 0, totalGenerated = 0;
    int32_t pass1Expected = 0; // expected reflections of pass 1: to the data's own limit
    float pass1Limit = 0;      // that limit (d, A)
    int32_t shellsReported = 0;
    float meanFAll = 0, meanFSigAll = 0, pctOver4All = 0, meanIoverSigI = 0;
    float dMin = 0, dMax = 0, effectiveResolution = 0, completenessFraction = 0;
    int32_t sphere = 0, fullSphere = 0;
    float dLimit = 0;
    void Reset() { *this = ResolutionStatisticsBlock{}; }
};
extern ResolutionStatisticsBlock ResolutionStatistics;

// pass 0 without generated reflections, else 1 then 2.
void ComputeResolutionStatistics(int pass, float dLimitA, float dLimitB);
void PrintReflectionSummary(int pass);
void PrintResolutionDistribution(int pass);

} // namespace vek
