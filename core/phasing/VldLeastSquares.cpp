// The least squares of a VLD or MDM candidate: the peaks of its E-map
// become a model of the expected atoms (species by peak height, heaviest
// first), refined by isotropic diagonal least squares against the
// observed amplitudes; the R of the model judges the candidate.
#include "core/phasing/VldProcedure.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/refine/DiagonalLsq.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The species of the expected non-hydrogen atoms of the asymmetric unit,
// heaviest first, one entry per atom.
std::vector<int32_t> ExpectedSpecies() {
    const auto& X = CrystalData;
    const float m = static_cast<float>(std::max(SymmetryData.generalPositionCount, 1));
    std::vector<std::pair<int32_t, int32_t>> bySize;
    for (int32_t j = 1; j <= X.nSpecies; ++j)
        if (X.speciesZ(U(j)) > 1) bySize.emplace_back(X.speciesZ(U(j)), j);
    std::stable_sort(bySize.begin(), bySize.end(), [](auto a, auto b) { return a.first > b.first; });
    std::vector<int32_t> out;
    for (const auto& [z, j] : bySize) {
        const auto n = static_cast<int32_t>(std::lround(static_cast<float>(X.speciesInCell(U(j))) / m));
        for (int32_t k = 0; k < std::max(n, 0); ++k) out.push_back(j);
    }
    return out;
}

} // namespace

bool CandidateLeastSquares(float& r) {
    auto& C = VldControl;
    r = 0.0f;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    const auto& g = MapGrids.MapGrid;
    const std::vector<int32_t> species = ExpectedSpecies();
    if (n <= 0 || species.empty() || !Mappa.MapCurrent.allocated() || g[0] * g[1] * g[2] <= 0) return false;
    if (!Atomi.AtPosition.allocated() || Atomi.Columns() < static_cast<int64_t>(species.size())) AllocAtomi(1);
    if (!Atomi.AtPosition.allocated()) return false;
    const auto limit = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(species.size()), Atomi.Columns()));
    // The E-map of the candidate's phases and weights.
    WeightedEMap(n);
    // Heights on a scale of 100 for the highest point.
    std::vector<float> scaled(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    const float top = *std::max_element(scaled.begin(), scaled.end());
    if (!(top > 0.0f)) return false;
    for (float& v : scaled) v *= 100.0f / top;
    int32_t count = 0;
    SearchHighestMapPeaks(scaled.data(), g[0], g[1], g[2], 0, limit, 0.8f * 0.8f, count);
    if (count <= 0) return false;
    AtomCounts.AtomCount = count;
    for (int32_t i = 1; i <= count; ++i) {
        Atomi.AtPosition(4, U(i)) = 100.0f;
        Atomi.AtPosition(5, U(i)) = 1.0f;
        Atomi.AtBiso(U(i)) = 3.0f;
        Atomi.AtCode(U(i)) = species[U(i - 1)];
    }
    // The refinement reads the reflections through the list column: all
    // working reflections, in order (the list put back afterwards).
    auto& list = Riflessi.reflList;
    if (!list.allocated() || list.size() < U(n)) return false;
    for (const auto* column : {&Riflessi.aux21, &Riflessi.aux24, &Riflessi.aux26, &Riflessi.fCalcWork})
        if (!column->allocated() || column->size() < U(n)) return false;
    const std::vector<int32_t> savedList(list.data(), list.data() + n);
    for (int32_t i = 1; i <= n; ++i) list(U(i)) = i;
    LsqCycleState.RFactor = 0.0f;
    // Three refinement steps of coordinates and B, seven cycles each.
    int32_t stop = 0;
    float scale = 0.0f;
    for (int32_t step = 1; step <= 3 && stop == 0; ++step) {
        LsqCycleState.StepCount = step;
        int32_t mode = 3;
        IsotropicLsqCycles(mode, step, 7, n, scale, stop);
    }
    std::copy(savedList.begin(), savedList.end(), list.data());
    r = LsqCycleState.RFactor;
    C.LsqR = r;
    if (r <= 0.0f) return false;
    WriteListing(std::string(12, ' ') + "Final R value is " + FormatF(100.0 * r, 7, 2) + " %" + " (" +
                 FormatI(count, 4) + " atoms)");
    return 100.0f * r < C.RLimit;
}

} // namespace vek
