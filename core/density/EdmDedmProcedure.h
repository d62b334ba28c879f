// The EDM/DEDM refinement of a phase set that already exists: the phases
// the phasing kept (or the current ones), refined by the EDM/DEDM cycles or
// by the final EDM recycling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/TrialPhases.h"

namespace vek {

// What the procedure needs of the run around it.
struct EdmDedmHooks {
    std::function<void(std::string_view)> WriteRoutineBanner;
    std::function<void(std::string_view, int, int)> ShowStatusProgress;
    // Mode 1: one line of the graphics message panel (text, group).
    std::function<void(std::string_view, int)> AddGraphicsMessage;
    int32_t MrSection = 0; // 1: a molecular-replacement section was read
    // Mode 1: 1 when the data do not reach the resolution limit of the
    // phasing; 0 turns histogram matching off in the final recycling.
    int32_t LowResolutionData = 1;
};

// The records of the kept phase sets the last run fetched, in list order
// (the set fetched last is the current one).
extern std::vector<TrialFigures> EdmDedmKeptRecords;

// mode 0: the dedm section (lines are its directives); 1: the final EDM
// refinement of a solved structure. status: 0 in, -1 when the procedure
// fails (directive errors, no cell or content, no phases).
void EdmDedmProcedure(int32_t mode, int32_t& status, const std::vector<std::string>& lines, const EdmDedmHooks& hooks);

} // namespace vek
