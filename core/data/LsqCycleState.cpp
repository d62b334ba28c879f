#include "core/data/LsqCycleState.h"

#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

namespace vek {

LsqCycleStateBlock LsqCycleState;

int32_t GetUserStopCode() {
    if (RunFlags.GraphicsWanted == 0) return 0;
    return GuiState.RunActionCode;
}

} // namespace vek
