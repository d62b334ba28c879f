// Inversion of a map into structure factors and the density cut-off pass.
#include "core/maps/MapInversion.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapLevels.h"
#include "core/reflections/AtomContribution.h"
#include "core/reflections/CellContent.h"
#include "core/util/Errors.h"

namespace vek {

MapLevelsBlock MapLevels;

namespace {

bool FitsGrid(const Grid3& g) {
    const auto& d = MapGrids.MapGrid;
    return g.allocated() && g.extent(1) == d[0] && g.extent(2) == d[1] && g.extent(3) == d[2];
}

// Points counted by a cut-off pass, added to MapLevels' counters at its end.
struct CutOffCounts {
    int32_t aboveLevel = 0, zeroed = 0, truncated = 0;
    int32_t envelopeIn = 0, envelopeHalf = 0, envelopeOther = 0;
    void CountEnvelopeClass(float e) {
        if (e == 1.0f)
            ++envelopeIn;
        else if (e == 0.5f)
            ++envelopeHalf;
        else
            ++envelopeOther;
    }
};

// One pass of rule Rule over the map (the rule fixed for the whole pass);
// c > 0 truncates at c.
template <int32_t Rule>
void CutOffPoints(float* m, const float* env, std::size_t n, float c, CutOffCounts& k) {
    const auto& L = MapLevels;
    const float P = L.DensityLevelPos, F = L.DensityLevelFraction, Lneg = L.DensityLevelNeg;
    const float V = CrystalData.volume;
    for (std::size_t p = 0; p < n; ++p) {
        const float rho = m[p];
        const float e = env ? env[p] / 100.0f : 0.0f;
        if (c > 0.0f && rho > c) {
            m[p] = c;
            ++k.truncated;
        }
        bool zero = false;
        bool countClass = false;
        if constexpr (Rule == 1) {
            zero = rho < P || rho <= 0.0f;
            countClass = true;
        } else if constexpr (Rule == 2) {
            zero = rho <= 0.0f;
            countClass = e > 0.0f && e < 2.0f;
        } else if constexpr (Rule == 3) {
            zero = rho < F;
        } else if constexpr (Rule == 4) {
            if (rho < 0.32f * V) {
                m[p] = 0.32f * V;
            } else if (rho > 2.0f * V) {
                m[p] = 2.0f * V;
                ++k.aboveLevel;
            }
            continue;
        } else if constexpr (Rule == 5) {
            const bool inside = env && e == 1.0f;
            zero = inside ? rho < P : rho < F;
            if (!zero) {
                ++k.aboveLevel;
                // Kept points by class, with or without the envelope.
                if (inside)
                    ++k.envelopeIn;
                else
                    ++k.envelopeHalf;
            }
        } else if constexpr (Rule == 7) {
            if (Lneg < rho && rho < P) {
                m[p] = 0.0f;
                continue;
            }
            if (rho < Lneg) ++k.zeroed;
            if (rho > P) ++k.aboveLevel;
            if (env) k.CountEnvelopeClass(e);
            continue;
        } else if constexpr (Rule == 11) {
            zero = std::fabs(rho) < P;
            countClass = true;
        } else {
            ++k.aboveLevel;
            if (env) k.CountEnvelopeClass(e);
            continue;
        }
        if (zero) {
            m[p] = 0.0f;
            ++k.zeroed;
            continue;
        }
        if constexpr (Rule == 5) continue;
        ++k.aboveLevel;
        if (env && countClass) k.CountEnvelopeClass(e);
    }
}

// One pass of rule jflagM over the map; c > 0 truncates at c. The counters
// are those of MapLevels, reset by the callers.
void CutOffPass(Grid3& map, const Grid3& envelope, float c, int32_t jflagM, bool useEnvelope) {
    auto& L = MapLevels;
    float* m = map.data();
    const float* env = useEnvelope ? const_cast<Grid3&>(envelope).data() : nullptr;
    const std::size_t n = map.size();
    CutOffCounts k;
    switch (jflagM) {
    case 1: CutOffPoints<1>(m, env, n, c, k); break;
    case 2: CutOffPoints<2>(m, env, n, c, k); break;
    case 3: CutOffPoints<3>(m, env, n, c, k); break;
    case 4: CutOffPoints<4>(m, env, n, c, k); break;
    case 5: CutOffPoints<5>(m, env, n, c, k); break;
    case 7: CutOffPoints<7>(m, env, n, c, k); break;
    case 11: CutOffPoints<11>(m, env, n, c, k); break;
    default: CutOffPoints<0>(m, env, n, c, k); break;
    }
    L.PointsAboveLevel += k.aboveLevel;
    L.PointsZeroed += k.zeroed;
    L.PointsTruncated += k.truncated;
    L.EnvelopeCountIn += k.envelopeIn;
    L.EnvelopeCountHalf += k.envelopeHalf;
    L.EnvelopeCountOther += k.envelopeOther;
}

void CheckEnvelope(const char* routine, const Grid3& map, const Grid3& envelope, bool useEnvelope) {
    if (!FitsGrid(map) || (useEnvelope && !FitsGrid(envelope))) VEK_PROGRAMMING_ERROR(routine);
}

} // namespace

void MapToStructureFactors(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n, int32_t nx, int32_t ny,
                           int32_t nz, FftPlanPair& plans, Grid3& map) {
    const auto& S = SymmetryData;
    auto& R = Riflessi;
    const auto& g = MapGrids.MapGrid;
    const auto within = [n](const auto& a) { return a.size() >= static_cast<std::size_t>(n); };
    if (nx != g[0] || ny != g[1] || nz != g[2] || !FitsGrid(map) || !Mappa.MapTransform.allocated() ||
        Mappa.MapTransform.extent(1) != nx / 2 + 1 || n < 0 || S.opCount < 1 || !within(phases) ||
        !within(amplitudes) || R.Capacity() < n || !within(R.phaseCode) || !within(R.phaseWeight))
        VEK_PROGRAMMING_ERROR("MapToStructureFactors");
    EnsureMapPlans(map, plans);
    const int32_t nsym = S.opCount;
    const float scale = 1.0f / (static_cast<float>(nx) * static_cast<float>(ny) * static_cast<float>(nz) *
                                static_cast<float>(nsym));
    ExecuteFftPlan(nx, ny, nz, plans.RealToComplex);

    const int32_t hx = nx / 2 + 1;
    const std::complex<float>* box = Mappa.MapTransform.data();
    auto at = [&](int32_t h, int32_t k, int32_t l) {
        if (h >= hx) h %= hx;
        const std::size_t kk = static_cast<std::size_t>(WrapGridIndex(k, ny));
        const std::size_t ll = static_cast<std::size_t>(WrapGridIndex(l, nz));
        return box[static_cast<std::size_t>(h) + static_cast<std::size_t>(hx) * (kk + static_cast<std::size_t>(ny) * ll)];
    };
    const bool weighted = ReflectionStoreSize.ProgramKind == 2 || ReflectionCounts.DerivativeKind != 0 ||
                          MapGridInputs.PattersonRouteFlag != 0;
    const float radToDeg = static_cast<float>(180.0 / M_PI);
    // Each reflection is found on its own: the reflections are shared out
    // in fixed chunks.
    ForReflectionChunks(static_cast<std::size_t>(n), 0, [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t ii = first + 1; ii <= last; ++ii) {
            R.phaseWeight(ii) = 0.0f;
            const Vec3i h{R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)};
            const Vec3f hf{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
            std::complex<float> sum{0.0f, 0.0f};
            for (int j = 1; j <= nsym; ++j) {
                // F(h) = F(hR) exp(+2 pi i h.t): each equivalent brought back onto h.
                const Vec3i e = ImageOfIndex(h, S.rot(j));
                const std::complex<float> shift = CosSin(-ImagePhaseShift(hf, S.trans(j)));
                const bool stored = e(1) >= 1 || (e(1) == 0 && e(3) >= 1) || (e(1) == 0 && e(3) == 0 && e(2) > 0);
                if (stored)
                    sum += std::conj(at(e(1), e(2), e(3))) * shift;
                else
                    sum += at(-e(1), -e(2), -e(3)) * shift;
            }
            sum *= scale;
            const float amplitude = std::abs(sum);
            float phase = amplitude > 1.0e-7f ? std::atan2(sum.imag(), sum.real()) * radToDeg : 0.0f;
            if (R.phaseCode(ii) != 1 && nsym != 1) SnapCentricPhase(R.phaseCode(ii), phase);
            // Whole degrees 0..359, to the nearest degree.
            int32_t whole = static_cast<int32_t>(std::lround(std::fmod(phase + 3600.0f, 360.0f)));
            if (whole >= 360) whole -= 360;
            amplitudes(ii) = amplitude;
            phases(ii) = whole;
            if (weighted) R.phaseWeight(ii) = 1.0f;
        }
    });
}

void MarkEnvelopePoints(Grid3& map, const Grid3& envelope, float level, int32_t jflagM, int32_t envelopeSwitch) {
    const bool useEnvelope = envelopeSwitch >= 1;
    CheckEnvelope("MarkEnvelopePoints", map, envelope, useEnvelope);
    MapLevels.PointsAboveLevel = 0;
    CutOffPass(map, envelope, level, jflagM, useEnvelope);
}

void InvertMapWithEnvelope(Grid3& map, const Grid3& envelope, int32_t jflagM, float cutoff, int32_t envelopeSwitch) {
    const bool useEnvelope = envelopeSwitch > 0;
    CheckEnvelope("InvertMapWithEnvelope", map, envelope, useEnvelope);
    auto& L = MapLevels;
    L.PointsAboveLevel = L.PointsZeroed = L.PointsTruncated = 0;
    L.EnvelopeCountIn = L.EnvelopeCountHalf = L.EnvelopeCountOther = 0;
    const float c = cutoff > 0.0f ? cutoff * L.MapSigma + L.MapMean : 0.0f;
    CutOffPass(map, envelope, c, jflagM, useEnvelope);
    const auto& g = MapGrids.MapGrid;
    const double points = static_cast<double>(g[0]) * g[1] * g[2];
    const double expected = static_cast<double>(EdmControl.ProteinFraction) * points;
    L.FractionAboveLevel = expected > 0.0 ? static_cast<float>(std::min(1.0, L.PointsAboveLevel / expected)) : 1.0f;
    MapToStructureFactors(Riflessi.phaseCurrent, Riflessi.fCalc, ReflectionCounts.nrefl, g[0], g[1], g[2],
                          MapFftPlans.Main, map);
}

} // namespace vek
