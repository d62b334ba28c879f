#include "core/data/LsqCycleState.h"

#include "core/util/Gateway.h"
#include "core/util/TrialWorkers.h"

namespace vek {

LsqCycleStateBlock LsqCycleState;
LsqCoreHooksBlock LsqCoreHooks;

int32_t GetUserStopCode() {
    if (InTrialWorker())
        return 0;
    const int32_t code = GuiState.RunActionCode;
    return code == 1 || code == 2 ? 1 : 0;
}

} // namespace vek
