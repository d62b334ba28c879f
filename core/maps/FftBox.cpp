// The FFT box of Mappa and the plan pairs of the map module.
#include "core/maps/FftBox.h"

#include <cmath>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/util/Errors.h"

namespace vek {

MapFftPlansBlock MapFftPlans;

void DestroyFftPlanPair(FftPlanPair& plans) {
    if (plans.ComplexToReal != 0) {
        DestroyFftPlan(plans.ComplexToReal);
        DestroyFftPlan(plans.RealToComplex);
    }
    plans = FftPlanPair{};
}

void DestroyFftPlans() {
    // Every handle that holds a plan, whichever of the pair was emptied.
    for (FftPlanPair* p : {&MapFftPlans.Main, &MapFftPlans.Second, &MapFftPlans.Third}) {
        DestroyFftPlan(p->ComplexToReal);
        DestroyFftPlan(p->RealToComplex);
        *p = FftPlanPair{};
    }
}

namespace {

std::array<int32_t, 3> CurrentGrid() { return {MapGrids.MapGrid[0], MapGrids.MapGrid[1], MapGrids.MapGrid[2]}; }

// The map and the box must have the shape of MapGrid: a transform on
// arrays of another size would write outside them.
void CheckShapes(const char* routine, Grid3& map) {
    const auto g = CurrentGrid();
    const ComplexGrid3& box = Mappa.MapTransform;
    if (g[0] < 1 || g[1] < 1 || g[2] < 1 || !map.allocated() || !box.allocated() || map.extent(1) != g[0] ||
        map.extent(2) != g[1] || map.extent(3) != g[2] || box.extent(1) != g[0] / 2 + 1 || box.extent(2) != g[1] ||
        box.extent(3) != g[2])
        VEK_PROGRAMMING_ERROR(routine);
}

} // namespace

void EnsureMapPlans(Grid3& map, FftPlanPair& plans) {
    const auto g = CurrentGrid();
    std::complex<float>* box = Mappa.MapTransform.data();
    if (plans.ComplexToReal != 0 && plans.BoundMap == map.data() && plans.BoundBox == box && plans.BoundGrid == g)
        return;
    // A pair made for arrays since released or for another grid would
    // transform storage that is no longer the map: make it again.
    DestroyFftPlan(plans.ComplexToReal);
    DestroyFftPlan(plans.RealToComplex);
    plans = FftPlanPair{};
    PlanFftComplexToReal3D(plans.ComplexToReal, g[0], g[1], g[2], box, map.data(), FftEstimate);
    PlanFftRealToComplex3D(plans.RealToComplex, g[0], g[1], g[2], map.data(), box, FftEstimate);
    plans.BoundMap = map.data();
    plans.BoundBox = box;
    plans.BoundGrid = g;
    // Reallocating Mappa must discard these plans.
    MapFftPlanHooks.DestroyFftPlans = &DestroyFftPlans;
}

void FillFftBox(const Array1<float>& amplitudes, const Array1<int32_t>& phases, int32_t n, int32_t phaseless,
                Grid3& map, FftPlanPair& plans) {
    CheckShapes("FillFftBox", map);
    const auto& S = SymmetryData;
    const auto& R = Riflessi;
    if (n < 0 || S.opCount < 1 || static_cast<std::size_t>(n) > amplitudes.size() ||
        static_cast<std::size_t>(n) > phases.size() || static_cast<int64_t>(n) > R.Capacity())
        VEK_PROGRAMMING_ERROR("FillFftBox");
    EnsureMapPlans(map, plans);

    const auto g = CurrentGrid();
    const int32_t hx = g[0] / 2 + 1;
    std::complex<float>* box = Mappa.MapTransform.data();
    Mappa.MapTransform.fill({0.0f, 0.0f});
    auto at = [&](int32_t h, int32_t k, int32_t l) -> std::complex<float>& {
        // A first index beyond nx/2 never comes from a grid chosen here.
        if (h >= hx) h %= hx;
        const std::size_t kk = static_cast<std::size_t>(WrapGridIndex(k, g[1]));
        const std::size_t ll = static_cast<std::size_t>(WrapGridIndex(l, g[2]));
        return box[static_cast<std::size_t>(h) + static_cast<std::size_t>(hx) * (kk + static_cast<std::size_t>(g[1]) * ll)];
    };

    const float degToRad = static_cast<float>(M_PI / 180.0);
    for (int32_t i = 1; i <= n; ++i) {
        const float f = amplitudes(static_cast<std::size_t>(i));
        float a = f, b = 0.0f;
        if (phaseless == 0) {
            const float phi = static_cast<float>(phases(static_cast<std::size_t>(i))) * degToRad;
            a = f * std::cos(phi);
            b = f * std::sin(phi);
        }
        const Vec3i h{R.hkl(1, static_cast<std::size_t>(i)), R.hkl(2, static_cast<std::size_t>(i)),
                      R.hkl(3, static_cast<std::size_t>(i))};
        const Vec3f hf{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
        for (int j = 1; j <= S.opCount; ++j) {
            // F(hR) = F(h) exp(-2 pi i h.t) for the operator x' = Rx + t.
            const Vec3i e = ImageOfIndex(h, S.rot(j));
            const float tau = ImagePhaseShift(hf, S.trans(j));
            const float c = std::cos(tau), s = std::sin(tau);
            const float a2 = a * c - b * s, b2 = a * s + b * c;
            if (e(1) >= 0) at(e(1), e(2), e(3)) = {a2, -b2};
            if (-e(1) >= 0) at(-e(1), -e(2), -e(3)) = {a2, b2};
        }
    }
    box[0] = {MapGridInputs.F000, 0.0f};
    ExecuteFftPlan(g[0], g[1], g[2], plans.ComplexToReal);
}

} // namespace vek
