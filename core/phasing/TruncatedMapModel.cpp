// The model of the truncated map for the tangent cycles with a model term.
#include <algorithm>
#include <span>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentCycles.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/BinnedFits.h"
#include "core/util/Listing.h"

namespace vek {

bool PrepareTruncatedMapModel(TangentColumns& c) {
    auto& R = Riflessi;
    const auto& g = MapGrids.MapGrid;
    const std::size_t points = static_cast<std::size_t>(std::max(g[0], 0)) * static_cast<std::size_t>(std::max(g[1], 0)) *
                               static_cast<std::size_t>(std::max(g[2], 0));
    const int32_t n = std::min({c.nrefl, static_cast<int32_t>(R.phaseCurrent.size()), static_cast<int32_t>(R.fCalc.size()),
                                static_cast<int32_t>(c.PhaseDeg.size()), static_cast<int32_t>(c.NormAmplitude.size())});
    if (!Mappa.MapCurrent.allocated() || Mappa.MapCurrent.size() != points || points == 0 || n < 1) {
        WriteListing(" Model of the truncated map for the tangent cycles: no map or no reflections");
        return false;
    }
    const bool envelope = Mappa.MapThird.allocated() && Mappa.MapThird.size() == points;
    if (!envelope) {
        Mappa.MapThird.Allocate(g[0], g[1], g[2]);
        std::fill(Mappa.MapThird.data(), Mappa.MapThird.data() + points, 0.0f);
    }
    MapHistogramThresholds(0, Mappa.MapCurrent.data(), Mappa.MapThird.data(), g[0], g[1], g[2],
                           static_cast<int64_t>(0.025 * static_cast<double>(points)), 0);
    // The inversion writes none of its lines here.
    const int32_t known = ReflectionCounts.PhasesPresent;
    ReflectionCounts.PhasesPresent = 0;
    InverseFftRoutine(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f, 1, 1);
    ReflectionCounts.PhasesPresent = known;
    if (!envelope) Mappa.MapThird.Release();
    std::vector<float> w(R.fCalc.data(), R.fCalc.data() + n);
    const auto un = static_cast<std::size_t>(n);
    if (PhasingDriver.ProcedureSizeClass <= 2) {
        EqualCountBinFit(std::span<float>(w.data(), un), std::span<const float>(w.data(), un), n, 150, 25, 4);
    } else {
        const std::vector<float> e(c.NormAmplitude.data(), c.NormAmplitude.data() + n);
        EqualCountBinFit(std::span<float>(w.data(), un), std::span<const float>(e.data(), un), n, 150, 25, 1);
    }
    c.ModelE.assign(static_cast<std::size_t>(c.nrefl), 0.0f);
    c.ModelPhase.assign(static_cast<std::size_t>(c.nrefl), 0);
    for (int32_t i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        R.fCalc(u) = w[u - 1];
        c.ModelE(u) = w[u - 1];
        c.PhaseDeg(u) = R.phaseCurrent(u);
        c.ModelPhase(u) = R.phaseCurrent(u);
    }
    // The model amplitudes and phases of the VLD work set (the partial
    // structure columns), where the VLD arrays are held for the store.
    auto& V = VldArrays;
    if (V.Held && V.Rp.size() >= un && V.PhiP.size() >= un) {
        std::copy(w.begin(), w.end(), V.Rp.begin());
        std::copy(R.phaseCurrent.data(), R.phaseCurrent.data() + n, V.PhiP.begin());
    }
    return true;
}

} // namespace vek
