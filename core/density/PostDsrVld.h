// The last refinement step of a trial on the VLD route: only the
// strongest-weighted reflections kept, a fixed schedule of density
// modification and phase refinement cycles by effective resolution and
// size class, the envelope rebuilt and the final map figures of merit.
#pragma once

#include <cstdint>
#include <functional>

namespace vek {

// The trial and refinement state the step reads and sets, held here until
// the blocks of the direct-space refinement carry it.
struct PostDsrStateBlock {
    int32_t postDsrActive = 0;
    int32_t dsrCycle = 0, dsrCycleCount = 0;
    int32_t pattersonMode = 0;
    int32_t phaseCompare = 0, mpeSuppress = 0, thirdMethodSwitch = 0;
    int32_t firstIteration = 0, lastIteration = 0, iterationPeriod = 0, iteration = 0, pass = 0;
    int32_t mapCycle = 0, mapCycleCount = 0, keyMapCycle = 0;
    int32_t dsrTrace = 0, trialNumber = 0;
    float referencePeak = 0.001f, fomNormaliser = 1.0f, vldRealParameter = 2.0f;
    float CCall_cur = 0, CClarge_cur = 0, RAT_cur = 0, CCall_ini = 0, CClarge_ini = 0, RAT_ini = 0, ccLargeGain = 0;
    float percMap = 0, percMapNeg = 0;
    int32_t mapModType = 0, negativeCycles = 0;
    int32_t largeCount = 0, n = 0;           // kept large reflections; reflections of the phase set
    int32_t lowResolutionData = 0;
    int32_t envelopeOn = 0;
    float envelopeRadius = 0, envelopeSwitch = 0;
    float finalFom = 0;                      // F, reported only
    void Reset() { *this = PostDsrStateBlock{}; }
};
extern PostDsrStateBlock PostDsrState;

// The routines of the direct-space refinement the step calls; a cycle
// routine that is not installed makes the step report "not available in
// this build" with status -1.
struct PostDsrServicesBlock {
    std::function<void(int32_t& stopCode, int32_t& status)> RefinementCycle;
    std::function<float(int32_t n)> ReferenceMapCorrelation; // with the reference map
    std::function<void()> FomKernel;                         // the figures of the current phases into PostDsrState
    std::function<float()> FfMapPeakHeight;                  // in standard deviations
    std::function<float()> EnvelopeRadius;                   // A
    std::function<void(int32_t n)> BuildEnvelope;
    std::function<void()> ShowProgressTitle;
    void Reset() { *this = PostDsrServicesBlock{}; }
};
extern PostDsrServicesBlock PostDsrServices;

// cc: the map correlation with the reference map (0 without reference
// phases); stopCode 1 and a negative status end the step at once. The
// iteration limits, the active switch and the size-class-7 counts are put
// back on every way out.
void PostDSR_VLD(float& cc, int32_t& stopCode, int32_t& status);

} // namespace vek
