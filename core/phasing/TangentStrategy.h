// The phasing strategy the workbench proposes from the data: direct
// methods, the Patterson procedure or the MDM procedure with its trials.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

// The strategy switches and trial settings of the solve options, held
// here until the phasing-directive checker carries them.
struct StrategySettingsBlock {
    int32_t DirectMethodsSwitch = 0;
    int32_t PhasingStrategy = 0;  // 0 direct methods, 1 Patterson
    int32_t VldStrategy = 0;
    int32_t MdmProcedure = 0;
    int32_t LargeStructureFlag = 0;
    float stopFFom = 0;
    float VldStopFom = 0;
    int32_t VldCycleCount = 0;
    int32_t VldTrialCount = 0;
    int32_t TrialEntryCount = 0;
    int32_t TrialsRequested = 0, TrialsStored = 0;  // of the first entry
    int32_t BiasSwitch = -1;                        // "bias" 1, "nobi" -1
    int32_t ModelStageCount = 0;
    // Trial entries: (requested, stored) of each block.
    std::array<std::array<int32_t, 2>, 10> TrialEntries{};
    // The two switches of the Patterson procedure and their inputs.
    std::array<int32_t, 2> PattersonSwitches{};
    int32_t NonAtomicResolution = 0;
    int32_t DsrTrialFlag = 0;
    void Reset() { *this = StrategySettingsBlock{}; }
};
extern StrategySettingsBlock StrategySettings;

// The smallest data set for which the size rules apply.
inline constexpr int32_t SmallestStrategyDataSet = 150;

void DefaultPhasingStrategy();

// A default set-up of the trial entries and the Patterson switches from
// the data (not the one of the phasing-directive check).
void DefaultTrialEntries();

} // namespace vek
