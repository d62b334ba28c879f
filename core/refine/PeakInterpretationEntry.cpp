// The interpretation of the current peak list for the recycling procedures.
#include "core/refine/ScatteringLsq.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/peaks/SharedPeaks.h"

#include <algorithm>
#include <cstdlib>

namespace vek {

void InterpretModelPeaks() {
    const int n = Atomi.Exists() ? static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, Atomi.Columns())) : 0;
    for (int i = 1; i <= n; ++i) {
        int32_t& code = Atomi.AtCode(static_cast<std::size_t>(i));
        const int32_t a = std::abs(code);
        if (a < 10000) code = a * 10000;
    }
    MainclOnCurrentModel(5, 2);
    CurrentModelState.ModelRFactor = LsqCycleState.RFactor;
    InitCurrentModel();
}

} // namespace vek
