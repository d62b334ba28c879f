// The kept phase sets of a solve: the best sets by final figure of merit,
// their phases and weights in the final-phase store, and the list sorted
// best first at the end of the blocks.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

inline constexpr int32_t KeptSetCapacity = 10;

struct KeptSetsBlock {
    int32_t MaxKeptSets = 5;
    int32_t KeptSetCount = 0;
    std::array<float, KeptSetCapacity> KeptSetFom{};
    std::array<int32_t, KeptSetCapacity> KeptSetNumber{};
    int32_t SetKept = 0;
    int32_t LastSlot = 0;
    // The values of the trial considered: number, eFom, final figure of
    // merit, phase errors; the method code (0 VLD, 1 Patterson, 2 direct
    // methods, 3 molecular replacement); the VLD route; SAD/MAD mode
    // (only the figures are kept).
    int32_t Trial = 0;
    float TrialEFom = 0, FinalFom = 0, MeanPhaseError = 0, WeightedPhaseError = 0;
    int32_t Method = 2;
    int32_t UseVld = 0;
    int32_t AnomalousMode = 0;
    void Reset() { *this = KeptSetsBlock{}; }
};
extern KeptSetsBlock KeptSets;

// Mode 1 considers the current trial (relax non-zero: its set after RELAX,
// which replaces the last kept set, or is added to an empty list); any
// other mode sorts the list best first and hands it to the kept-list
// store. A maximum above 10 is capped at 10 with a message.
void KeepBestPhaseSets(int32_t mode, float correlation, int32_t relax);

// The kept phase sets of the VLD and MDM procedures. Mode 1 offers the
// current trial's phases (the working columns) with the final figure of
// merit fom among the best sets of the run, ranked by that figure; any
// other mode sorts the kept sets best first. The phase-set store is made
// when the run has none yet.
void StorePhaseSet(int32_t mode, int32_t trial, float fom, float correlation);

} // namespace vek
