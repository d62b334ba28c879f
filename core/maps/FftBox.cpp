// The FFT box of Mappa and the plan pairs of the map module.
#include "core/maps/FftBox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/WorkerPool.h"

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

// Plans between box and map on grid g, made again when the pair holds none
// or was made for other arrays or another grid (it would transform storage
// that is no longer the map).
void EnsurePlans(float* map, std::complex<float>* box, const std::array<int32_t, 3>& g, unsigned flags,
                 FftPlanPair& plans) {
    if (plans.ComplexToReal != 0 && plans.BoundMap == map && plans.BoundBox == box && plans.BoundGrid == g) return;
    DestroyFftPlan(plans.ComplexToReal);
    DestroyFftPlan(plans.RealToComplex);
    plans = FftPlanPair{};
    PlanFftComplexToReal3D(plans.ComplexToReal, g[0], g[1], g[2], box, map, flags);
    PlanFftRealToComplex3D(plans.RealToComplex, g[0], g[1], g[2], map, box, flags);
    plans.BoundMap = map;
    plans.BoundBox = box;
    plans.BoundGrid = g;
    // Reallocating Mappa must discard these plans.
    MapFftPlanHooks.DestroyFftPlans = &DestroyFftPlans;
}

// Element (h, k, l) of a box of hx x ny x nz; a first index beyond nx/2
// never reaches here (the callers leave such terms out).
std::complex<float>& BoxAt(std::complex<float>* box, int32_t hx, int32_t ny, int32_t nz, int32_t h, int32_t k,
                           int32_t l) {
    if (h >= hx) h %= hx;
    const std::size_t kk = static_cast<std::size_t>(WrapGridIndex(k, ny));
    const std::size_t ll = static_cast<std::size_t>(WrapGridIndex(l, nz));
    return box[static_cast<std::size_t>(h) + static_cast<std::size_t>(hx) * (kk + static_cast<std::size_t>(ny) * ll)];
}

// Box of Mappa from unique coefficients (A, B) of reflections h, expanded
// by the operators: F(hR) = F(h) exp(-2 pi i h.t) for x' = Rx + t, stored
// as its conjugate at hR and as itself at -hR (both when the first index
// is 0); F000 at the origin; then the complex-to-real transform.
template <class Coefficient>
void ExpandAndTransform(int32_t n, Coefficient coefficient, FftPlanPair& plans) {
    const auto& S = SymmetryData;
    const auto g = CurrentGrid();
    const int32_t hx = g[0] / 2 + 1;
    std::complex<float>* box = Mappa.MapTransform.data();
    // An index beyond half the grid along any axis would land on another
    // index's element: such terms are left out, counted and reported.
    int64_t outside = 0;
    // Translations in 1/24 take their phase shifts from a table of the 24
    // values; any other translation is computed.
    std::array<std::complex<float>, 24> shifts{};
    for (int q = 0; q < 24; ++q) shifts[static_cast<std::size_t>(q)] = CosSin(static_cast<float>(-2.0 * M_PI * q / 24.0));
    // The operators as integer rows, with their translations in 1/24 when
    // they are exact multiples.
    struct Operator {
        std::array<int32_t, 9> r{};  // r[3 (c - 1) + (j - 1)] = rot(c, j)
        Vec3i t24;
        bool exact = true;
        Vec3f t;
    };
    std::vector<Operator> ops(static_cast<std::size_t>(std::max(0, S.opCount)));
    for (int j = 1; j <= S.opCount; ++j) {
        Operator& o = ops[static_cast<std::size_t>(j - 1)];
        for (int c = 1; c <= 3; ++c) {
            for (int k = 1; k <= 3; ++k) o.r[static_cast<std::size_t>(3 * (c - 1) + (k - 1))] = static_cast<int32_t>(std::lround(S.rot(j)(c, k)));
            const double t = static_cast<double>(S.trans(j)(c)) * 24.0;
            o.t24(c) = static_cast<int>(std::lround(t));
            if (std::fabs(t - std::round(t)) > 1e-3) o.exact = false;
        }
        o.t = S.trans(j);
    }
    const int64_t ny = g[1], nz = g[2];
    // The terms of reflections first..last, in order: each goes to
    // put(element index, plane, value).
    auto expand = [&](int32_t first, int32_t last, int64_t& beyond, auto&& put) {
        for (int32_t i = first; i <= last; ++i) {
            Vec3i h;
            float a = 0.0f, b = 0.0f;
            coefficient(i, h, a, b);
            for (const Operator& o : ops) {
                const auto& r = o.r;
                const int32_t e1 = h(1) * r[0] + h(2) * r[3] + h(3) * r[6];
                const int32_t e2 = h(1) * r[1] + h(2) * r[4] + h(3) * r[7];
                const int32_t e3 = h(1) * r[2] + h(2) * r[5] + h(3) * r[8];
                if (2 * std::abs(e1) > g[0] || 2 * std::abs(e2) > g[1] || 2 * std::abs(e3) > g[2]) {
                    ++beyond;
                    continue;
                }
                std::complex<float> shift;
                if (o.exact) {
                    const int q = ((h(1) * o.t24(1) + h(2) * o.t24(2) + h(3) * o.t24(3)) % 24 + 24) % 24;
                    shift = shifts[static_cast<std::size_t>(q)];
                } else {
                    const Vec3f hf{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
                    shift = CosSin(ImagePhaseShift(hf, o.t));
                }
                const float a2 = a * shift.real() - b * shift.imag(), b2 = a * shift.imag() + b * shift.real();
                // Element (h, k, l) of the half box, |k| <= ny/2 and |l| <= nz/2.
                auto at = [&](int32_t hh, int32_t k, int32_t l, std::complex<float> v) {
                    const int64_t kk = k < 0 ? k + ny : k, ll = l < 0 ? l + nz : l;
                    put(static_cast<std::size_t>(hh + hx * (kk + ny * ll)), ll, v);
                };
                if (e1 >= 0) at(e1, e2, e3, {a2, -b2});
                if (e1 <= 0) at(-e1, -e2, -e3, {a2, b2});
            }
        }
    };
    const int64_t terms = static_cast<int64_t>(n) * static_cast<int64_t>(ops.size());
    const int64_t planePoints = static_cast<int64_t>(hx) * ny;
    const int chunks = static_cast<int>(std::min<int64_t>({ThreadsForPoints(terms * 8), PoolThreadCount(), nz}));
    // The filed terms take 16 bytes each (up to two per term): lists
    // beyond kMaxFiledTerms are filled in place.
    constexpr int64_t kMaxFiledTerms = int64_t{1} << 22;
    if (chunks <= 1 || terms > kMaxFiledTerms) {
        Mappa.MapTransform.fill({0.0f, 0.0f});
        expand(1, n, outside, [&](std::size_t e, int64_t, std::complex<float> v) { box[e] = v; });
    } else {
        // Long lists: the reflections are expanded in chunks side by side,
        // each chunk filing its terms by slab of planes; then each slab is
        // cleared and takes its terms chunk after chunk. Every element thus
        // receives its terms in the order of the serial fill, whatever the
        // number of threads.
        struct Term {
            std::size_t element;
            std::complex<float> value;
        };
        const int slabs = chunks;
        std::vector<std::vector<std::vector<Term>>> filed(static_cast<std::size_t>(chunks),
                                                          std::vector<std::vector<Term>>(static_cast<std::size_t>(slabs)));
        std::vector<int64_t> beyond(static_cast<std::size_t>(chunks), 0);
        ParallelFor(chunks, [&](int64_t c) {
            const auto first = static_cast<int32_t>(1 + static_cast<int64_t>(n) * c / chunks);
            const auto last = static_cast<int32_t>(static_cast<int64_t>(n) * (c + 1) / chunks);
            auto& mine = filed[static_cast<std::size_t>(c)];
            expand(first, last, beyond[static_cast<std::size_t>(c)], [&](std::size_t e, int64_t plane, std::complex<float> v) {
                mine[static_cast<std::size_t>(plane * slabs / nz)].push_back({e, v});
            });
        });
        ParallelFor(slabs, [&](int64_t s) {
            const int64_t z0 = (s * nz + slabs - 1) / slabs, z1 = ((s + 1) * nz + slabs - 1) / slabs;
            std::fill(box + z0 * planePoints, box + z1 * planePoints, std::complex<float>{0.0f, 0.0f});
            for (const auto& chunk : filed)
                for (const Term& t : chunk[static_cast<std::size_t>(s)]) box[t.element] = t.value;
        });
        for (int64_t b : beyond) outside += b;
        if (Mappa.MapTransform.size() > static_cast<std::size_t>(nz * planePoints))
            std::fill(box + nz * planePoints, box + Mappa.MapTransform.size(), std::complex<float>{0.0f, 0.0f});
    }
    box[0] = {EdmControl.FZero, 0.0f};
    if (outside > 0)
        WriteListing(" " + std::to_string(outside) + " symmetry equivalents beyond the map grid " + std::to_string(g[0]) + " x " +
                     std::to_string(g[1]) + " x " + std::to_string(g[2]) + " were left out of the map");
    ExecuteFftPlan(g[0], g[1], g[2], plans.ComplexToReal);
}

bool ListFits(const CoefficientList& list) {
    const std::size_t n = list.Count > 0 ? static_cast<std::size_t>(list.Count) : 0;
    return list.Count >= 0 && list.Hkl.rows() >= 3 && list.Hkl.cols() >= n && list.A.size() >= n && list.B.size() >= n;
}

} // namespace

void EnsureMapPlans(Grid3& map, FftPlanPair& plans) {
    EnsurePlans(map.data(), Mappa.MapTransform.data(), CurrentGrid(), FftEstimate, plans);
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
    // Whole-degree phases: cos and sin from a table of the 360 values.
    static const std::array<std::complex<float>, 360> kDegrees = [] {
        std::array<std::complex<float>, 360> t{};
        for (int d = 0; d < 360; ++d) {
            const float phi = static_cast<float>(d) * static_cast<float>(M_PI / 180.0);
            t[static_cast<std::size_t>(d)] = {std::cos(phi), std::sin(phi)};
        }
        return t;
    }();
    ExpandAndTransform(
        n,
        [&](int32_t i, Vec3i& h, float& a, float& b) {
            const std::size_t ii = static_cast<std::size_t>(i);
            const float f = amplitudes(ii);
            a = f;
            b = 0.0f;
            if (phaseless == 0) {
                int32_t d = phases(ii);
                if (d < 0 || d >= 360) d = PositiveModulo(d, 360);
                const std::complex<float> c = kDegrees[static_cast<std::size_t>(d)];
                a = f * c.real();
                b = f * c.imag();
            }
            h = Vec3i{R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)};
        },
        plans);
}

void FillFftBoxFromCoefficients(const CoefficientList& list, Grid3& map, FftPlanPair& plans) {
    CheckShapes("FillFftBoxFromCoefficients", map);
    if (SymmetryData.opCount < 1 || !ListFits(list)) VEK_PROGRAMMING_ERROR("FillFftBoxFromCoefficients");
    EnsureMapPlans(map, plans);
    ExpandAndTransform(
        list.Count,
        [&](int32_t i, Vec3i& h, float& a, float& b) {
            const std::size_t ii = static_cast<std::size_t>(i);
            h = Vec3i{list.Hkl(1, ii), list.Hkl(2, ii), list.Hkl(3, ii)};
            a = list.A(ii);
            b = list.B(ii);
        },
        plans);
}

void FourierFromCoefficients(const CoefficientList& list, Grid3& map, ComplexGrid3& box, FftPlanPair& plans, int32_t nx,
                             int32_t ny, int32_t nz, unsigned flags) {
    if (nx < 1 || ny < 1 || nz < 1 || !map.allocated() || !box.allocated() || map.extent(1) != nx ||
        map.extent(2) != ny || map.extent(3) != nz || box.extent(1) != nx / 2 + 1 || box.extent(2) != ny ||
        box.extent(3) != nz || !ListFits(list))
        VEK_PROGRAMMING_ERROR("FourierFromCoefficients");
    EnsurePlans(map.data(), box.data(), {nx, ny, nz}, flags, plans);
    const int32_t hx = nx / 2 + 1;
    std::complex<float>* c = box.data();
    box.fill({0.0f, 0.0f});
    int64_t outside = 0;
    for (int32_t i = 1; i <= list.Count; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        const float a = list.A(ii), b = list.B(ii);
        if (std::fabs(a) < 1.0e-5f && std::fabs(b) < 1.0e-5f) continue;
        const int32_t h = list.Hkl(1, ii), k = list.Hkl(2, ii), l = list.Hkl(3, ii);
        if (2 * std::abs(h) > nx || 2 * std::abs(k) > ny || 2 * std::abs(l) > nz) {
            ++outside;
            continue;
        }
        if (h >= 0) BoxAt(c, hx, ny, nz, h, k, l) = {a, -b};
        if (-h >= 0) BoxAt(c, hx, ny, nz, -h, -k, -l) = {a, b};
    }
    if (outside > 0)
        WriteListing(" " + std::to_string(outside) + " coefficients beyond the map grid " + std::to_string(nx) + " x " +
                     std::to_string(ny) + " x " + std::to_string(nz) + " were left out of the map");
    c[0] = {EdmControl.FZero, 0.0f};
    ExecuteFftPlan(nx, ny, nz, plans.ComplexToReal);
}

} // namespace vek
