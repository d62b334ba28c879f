#include "core/phasing/RelaxP1Store.h"

#include <algorithm>
#include <cstdlib>

#include "core/crystal/CheshireRegion.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/P1Switch.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace vek {

TranslationSearchInput TranslationInputFromP1Store(int32_t n, int32_t& status) {
    TranslationSearchInput in;
    const auto& P = P1State;
    status = 0;
    if (P.P1Working != 1 || !P.SavedSymmetry || !P.SavedMatrices) {
        status = -1;
        return in;
    }
    auto& W = Riflessi;
    const int32_t stored = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(W.aux20.size()));
    n = std::clamp(n, 0, stored);
    // Whole groups only.
    while (n < stored && std::abs(W.aux20(static_cast<std::size_t>(n + 1))) / 100 != 1) ++n;
    in.Reflections.reserve(static_cast<std::size_t>(n));
    for (int32_t k = 1; k <= n; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        TranslationReflection r;
        r.Hkl = {W.hkl(1, kk), W.hkl(2, kk), W.hkl(3, kk)};
        r.PhaseDeg = static_cast<float>(W.phaseCurrent(kk));
        r.Weight = W.phaseWeight(kk);
        r.F = W.fObs(kk);
        r.OperatorCode = W.aux20(kk);
        in.Reflections.push_back(r);
    }
    const auto& S = *P.SavedSymmetry;
    const int32_t ops = std::max(1, TrueOperatorCount());
    for (int32_t i = 1; i <= ops; ++i) {
        TranslationOperator o;
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c)
                o.R[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = S.rot(i)(r, c);
            o.T[static_cast<std::size_t>(r - 1)] = S.trans(i)(r);
        }
        in.Operators.push_back(o);
    }
    in.Centric = S.centro == 1;
    in.CentringVectors = static_cast<float>(std::max(1, P.SavedMatrices->cenCount));
    const auto& cell = CrystalData.cell;
    in.Cell = TranslationCell{cell(1), cell(2), cell(3), cell(4), cell(5), cell(6)};
    in.Resolution = ReflectionCounts.ResolutionLimit > 0 ? ReflectionCounts.ResolutionLimit : 1.0f;
    in.ReflectionCount = P.SavedNrefl;
    in.CheshireGrid = CheshireData.GridPoints;
    return in;
}

} // namespace vek
