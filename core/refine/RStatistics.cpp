// The final R statistic of the current model from its structure factors.
#include "core/refine/FinalRStatistics.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ColumnCopies.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/refine/CandidateSpaceGroups.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/reflections/StoredList.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vek {

namespace {
using Z = std::size_t;
} // namespace

void RStatistics(int32_t mode, int32_t /*store*/) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    if (mode == 1) {
        int status = 0;
        LoadReflectionArrays(status, 4);
        if (status != 0) return;
        const int n = static_cast<int>(std::min<int64_t>(C.NStored, R.reflList.allocated() ? static_cast<int64_t>(R.reflList.size()) : 0));
        // The model's species codes become species indices, and every
        // stored reflection is listed, for the structure factors.
        const int atoms = Atomi.Exists() ? static_cast<int>(std::min<int64_t>(AtomCounts.AtomCount, Atomi.Columns())) : 0;
        std::vector<int32_t> codes(static_cast<Z>(atoms));
        for (int i = 1; i <= atoms; ++i) {
            const Z ii = static_cast<Z>(i);
            codes[ii - 1] = Atomi.AtCode(ii);
            Atomi.AtCode(ii) = std::abs(Atomi.AtCode(ii)) / 10000;
        }
        std::vector<int32_t> list(static_cast<Z>(n));
        for (int j = 1; j <= n; ++j) {
            list[static_cast<Z>(j - 1)] = R.reflList(static_cast<Z>(j));
            R.reflList(static_cast<Z>(j)) = j;
        }
        float scale = 0;
        int32_t stop = 0;
        CalcStructureFactors(0, 1, n, scale, stop, 1);
        if (CandidateSpaceGroups.Count == 0 && LsqCoreHooks.PhaseErrorVsReference) {
            float e1 = 0, e2 = 0;
            LsqCoreHooks.PhaseErrorVsReference(7777, static_cast<int>(C.nrefl), 1, e1, e2);
        }
        for (int i = 1; i <= atoms; ++i) Atomi.AtCode(static_cast<Z>(i)) = codes[static_cast<Z>(i - 1)];
        for (int j = 1; j <= n; ++j) R.reflList(static_cast<Z>(j)) = list[static_cast<Z>(j - 1)];
        if (CrystalData.radiationKind == 2) WriteListing(" Residual statistics of electron data: not available in this build.");
        if (LsqCycleState.SubstructurePhasing == 0 && C.SizeClass <= 3) FinalRStatisticTables();
    }
    if (R.phaseWeight.allocated() && R.phaseCurrent.allocated() && R.fCalc.allocated())
        CopyReflectionColumns(3, R.phaseWeight, R.phaseCurrent, R.fCalc);
    if (mode == 1 && CandidateSpaceGroups.Count == 0 && LsqCycleState.SubstructurePhasing == 0 &&
        LsqCoreHooks.CompareWithReferenceStructure)
        LsqCoreHooks.CompareWithReferenceStructure(1, 0);
}

} // namespace vek
