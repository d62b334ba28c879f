// The heavy-atom step of the macromolecular DSR iterations.
#include <algorithm>
#include <string>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/HeavyAtomFourierRefinement.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/Listing.h"

namespace vek {

void DsrHeavyAtomStep(DsrContext& ctx, int32_t count, int32_t& status, int32_t& err) {
    auto& S = ctx.Settings;
    if (S.TestMode != 0) {
        WriteListing("");
        WriteListing("     HAFR  MODULE (Heavy-Atoms reduced real-space Fourier Refinement)");
        WriteListing("");
    }
    // Overall displacement parameter of the peak model.
    float B = ReflectionCounts.WilsonB;
    if (ReflectionCounts.WilsonK < 0) B = 3.0f;
    if (B < 0) B = 0.1f;
    S.ModelB = B;
    const int32_t setting = S.HeavyAtomCount;
    const int32_t peaks = setting == 0 ? 30 : (S.HeavySpecies != 0 ? setting : 2 * setting);
    const int32_t store = DsrStoreCount();
    count = std::clamp(count, 0, store);
    for (int32_t i = count + 1; i <= store; ++i) {
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.0f;
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
    }
    DsrPhaseErrorLine(ctx, 88, count, "");
    const int passes = ((S.CellVolumeRatio > 2.0f && S.HeavySpecies == 0) || S.P1Flag != 0) ? 3 : 1;
    const auto& g = MapGrids.MapGrid;
    const bool haveMap = Mappa.MapCurrent.allocated() && Mappa.MapTransform.allocated() && g[0] >= 1 && g[1] >= 1 &&
                         g[2] >= 1;
    for (int pass = 1; pass <= passes; ++pass) {
        if (!haveMap) {
            // No map box to synthesise into: no peaks.
            WriteListing(" *** ERROR: No Peaks Found ***");
            err = -2;
            return;
        }
        DsrWeightedMap(ctx, count, count);
        int32_t search = 0;
        MapPeaks(peaks, S.SizeClass, search);
        if (search < 0) {
            err = search;
            return;
        }
        int32_t stop = 0;
        ModelStructureFactorCycle(ctx, pass, count, stop);
        if (stop == 1) {
            status = 1;
            return;
        }
        DsrPhaseErrorLine(ctx, 99, count, "");
    }
}

void DsrPattersonVld(DsrContext& ctx, bool& firstCall, int32_t& err) {
    auto& S = ctx.Settings;
    if (S.TestMode == 1) WriteListing("+++++++++++++   PATTVLD INIZIO   ++++++++++++++++++");
    const int32_t method = S.VldMethod, noTrace = S.NoTestTrace;
    S.VldMethod = 1;
    auto finish = [&] {
        if (S.TestMode == 1) WriteListing("+++++++++++++   PATTVLD FINE   ++++++++++++++++++");
        S.VldMethod = method;
        S.NoTestTrace = noTrace;
    };
    const auto& g = MapGrids.MapGrid;
    if (!Mappa.MapCurrent.allocated() || !Mappa.MapTransform.allocated() || g[0] < 1 || g[1] < 1 || g[2] < 1) {
        WriteListing(" PATTVLD: the map of the current phases is not set up");
        err = -1;
        return finish();
    }
    if (firstCall) {
        firstCall = false;
        if (!AllocVldArrays()) {
            err = -1;
            return finish();
        }
        NormalisationFactors();
    }
    const int32_t n = std::min(S.nrefl, DsrStoreCount());
    DsrPhaseErrorLine(ctx, 1, n, "");
    WeightedEMap(n);
    float rPercent = 0;
    DedmProcedure(rPercent);
    CombinePhases_VLD();
    DsrPhaseErrorLine(ctx, 2, n, "");
    DsrPhaseErrorLine(ctx, 2, DsrStoreCount(), "");
    finish();
}

} // namespace vek
