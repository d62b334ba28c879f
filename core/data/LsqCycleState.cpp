#include "core/data/LsqCycleState.h"

#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

namespace vek {

LsqCycleStateBlock LsqCycleState;
LsqCoreHooksBlock LsqCoreHooks;

int32_t GetUserStopCode() {
    if (RunFlags.GraphicsWanted == 0)
        return 0;
    return GuiState.RunActionCode;
}

} // namespace vek
