#include "core/fourier/MapOriginShift.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/MapGrid.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/util/Fft.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

MapOriginShiftResultBlock MapOriginShiftResult;

namespace {

constexpr float kSkipped = -99.9f;

int64_t Wrap(int64_t i, int64_t n) { return ((i % n) + n) % n; }

// The grid steps of one origin component along an axis of n points: the
// value's own step, or every step of the axis for a free coordinate.
std::vector<int64_t> AxisSteps(float value, int64_t n) {
    std::vector<int64_t> steps;
    if (value >= 100.0f) {
        for (int64_t i = 0; i < n; ++i) steps.push_back(i);
    } else {
        steps.push_back(Wrap(std::lround(value * static_cast<float>(n)), n));
    }
    return steps;
}

} // namespace

void MapOriginShiftCorrelation(float& cc, int32_t mode) {
    cc = kSkipped;
    auto& R = MapOriginShiftResult;
    R.Reset();
    if (P1State.P1Working != 0 || ReflectionCounts.PhasesPresent == 0 || PhaseComparisonSwitches.Timing == 1) return;
    const Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    const int64_t nx = g[0], ny = g[1], nz = g[2];
    if (!map.allocated() || nx < 1 || ny < 1 || nz < 1 || map.extent(1) != nx || map.extent(2) != ny || map.extent(3) != nz)
        return;
    const std::size_t m = static_cast<std::size_t>(nx * ny * nz);
    std::vector<float> ref(m);
    std::ifstream in(ReferenceMapFile(mode == 1 ? 1 : 2), std::ios::binary);
    if (in) in.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(sizeof(float) * m));
    if (!in) {
        WriteListing("    Map correlation skipped: the reference map cannot be read on this grid");
        return;
    }
    // Means and variances do not change with the shift; the cross sum does.
    double sa = 0, saa = 0, sb = 0, sbb = 0;
    for (int64_t z = 0; z < nz; ++z)
        for (int64_t y = 0; y < ny; ++y)
            for (int64_t x = 0; x < nx; ++x) {
                const double a = ref[static_cast<std::size_t>((z * ny + y) * nx + x)], b = map(x, y, z);
                sa += a;
                saa += a * a;
                sb += b;
                sbb += b * b;
            }
    const double md = static_cast<double>(m);
    const double ma = sa / md, mb = sb / md;
    const double va = saa / md - ma * ma, vb = sbb / md - mb * mb;
    if (!(va > 0) || !(vb > 0)) {
        WriteListing("    Map correlation skipped: a map of no variance");
        return;
    }
    const double norm = std::sqrt(va) * std::sqrt(vb);
    // The cross sums at every grid shift s at once, from the transforms A
    // and B of the two maps: sum a(p) b(p + s) from conj(A) B, and
    // sum a(p) b(s - p) (the other hand) from A B.
    const FftGrid grid{static_cast<int>(nx), static_cast<int>(ny), static_cast<int>(nz)};
    const std::size_t cm = grid.ComplexSize();
    std::vector<float> real(m), cross(m);
    std::vector<std::complex<float>> out(cm), fa(cm), z(cm);
    FftPlanHandle forward = 0, backward = 0;
    PlanFftRealToComplex3D(forward, grid.nx, grid.ny, grid.nz, real.data(), out.data(), FftEstimate);
    PlanFftComplexToReal3D(backward, grid.nx, grid.ny, grid.nz, z.data(), cross.data(), FftEstimate);
    real = ref;
    ExecuteFftPlan(0, 0, 0, forward);
    fa = out;
    for (int64_t k = 0; k < nz; ++k)
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i) real[static_cast<std::size_t>((k * ny + j) * nx + i)] = map(i, j, k);
    ExecuteFftPlan(0, 0, 0, forward);
    std::array<std::vector<float>, 2> sums;
    for (int32_t h = 0; h < 2; ++h) {
        for (std::size_t i = 0; i < cm; ++i) z[i] = (h == 0 ? std::conj(fa[i]) : fa[i]) * out[i];
        ExecuteFftPlan(0, 0, 0, backward);
        sums[static_cast<std::size_t>(h)] = cross;
    }
    DestroyFftPlan(forward);
    DestroyFftPlan(backward);
    // The backward transform carries the factor M once more.
    auto correlation = [&](int32_t hand, int64_t sx, int64_t sy, int64_t sz) {
        const double sab = sums[hand == 1 ? 0 : 1][static_cast<std::size_t>((sz * ny + sy) * nx + sx)] / md;
        return static_cast<float>((sab / md - ma * mb) / norm);
    };
    R.Unshifted = correlation(1, 0, 0, 0);
    R.Best = R.Unshifted;
    const auto& O = SymmetryData.originTranslations;
    const int32_t shifts = O.count > 0 ? std::min<int32_t>(O.count, kMaxOriginTranslations) : 0;
    const int32_t hands = SymmetryData.centro == 1 ? 1 : 2;
    for (int32_t h = 1; h <= hands; ++h) {
        const int32_t hand = h == 1 ? 1 : -1;
        for (int32_t s = 0; s <= shifts; ++s) {
            // Entry 0: the map's own origin.
            const float fx = s == 0 ? 0.0f : O.x(static_cast<std::size_t>(s));
            const float fy = s == 0 ? 0.0f : O.y(static_cast<std::size_t>(s));
            const float fz = s == 0 ? 0.0f : O.z(static_cast<std::size_t>(s));
            for (int64_t sx : AxisSteps(fx, nx))
                for (int64_t sy : AxisSteps(fy, ny))
                    for (int64_t sz : AxisSteps(fz, nz)) {
                        const float c = correlation(hand, sx, sy, sz);
                        if (c > R.Best) {
                            R.Best = c;
                            R.Hand = hand;
                            R.Shift = {static_cast<float>(sx) / static_cast<float>(nx), static_cast<float>(sy) / static_cast<float>(ny),
                                       static_cast<float>(sz) / static_cast<float>(nz)};
                        }
                    }
        }
    }
    if (ReferenceComparisonInputs.TraceLevel >= 1)
        WriteListing("Trasla Origine - Shift" + FormatF(R.Shift[0], 10, 4) + FormatF(R.Shift[1], 10, 4) +
                     FormatF(R.Shift[2], 10, 4));
    WriteListing("    CORRELAZIONE = " + FormatF(R.Unshifted, 7, 3) + FormatF(R.Best, 7, 3));
    cc = R.Best;
}

void InstallMapOriginShiftCorrelation() { FomKernelServices.MapOriginShiftCorrelation = MapOriginShiftCorrelation; }

} // namespace vek
