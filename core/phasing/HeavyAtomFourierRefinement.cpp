#include "core/phasing/HeavyAtomFourierRefinement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/reflections/CellContent.h"
#include "core/util/WorkerPool.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

void NatmLine(const DsrStrategyInputs& in) {
    if (in.Verbose != 0) WriteListing(ListWrite({" NATM in DefStrategy", in.NATM}));
}

void NatmNumbLine(const DsrStrategyInputs& in, int32_t numb) {
    if (in.Verbose != 0) WriteListing(ListWrite({" NATM e NUMB in DefStrategy", in.NATM, numb}));
}

} // namespace

void DsrWeightedMap(DsrContext& ctx, int32_t n, int32_t phasingCount) {
    ctx.FitColumns();
    const int32_t top = std::min(phasingCount, DsrStoreCount());
    for (int32_t i = n + 1; i <= top; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.0f;
    for (int32_t i = 1; i <= top; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        ctx.MapCoef(ii) = Riflessi.eObs(ii) * Riflessi.phaseWeight(ii);
    }
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, std::min(n, top), 0, Mappa.MapCurrent, MapFftPlans.Main);
}

// Peaks of the current map, at most limit of them, into Atomi (sorted by
// height); returns their number.
int32_t MapPeaks(int32_t limit, int32_t sizeClass, int32_t& status) {
    const auto& g = MapGrids.MapGrid;
    if (!Mappa.MapCurrent.allocated() || g[0] < 1 || g[1] < 1 || g[2] < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        status = -2;
        AtomCounts.AtomCount = 0;
        return 0;
    }
    if (!Atomi.Exists() || AtomCounts.AtomCapacity < limit + 21) AllocAtomi(1);
    limit = std::min(limit, AtomCounts.AtomCapacity - 21);
    if (!Atomi.Exists() || limit < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        status = -2;
        AtomCounts.AtomCount = 0;
        return 0;
    }
    // The search of the Fourier procedure, asked for limit peaks.
    auto& F = FourierSetup;
    if (!(F.MergeDistance2 > 0) || F.OperatorCount == 0) {
        const int32_t keepSetup = F.KeepSetup;
        F.KeepSetup = 1;
        int32_t control = 0;
        SetUpFourier(control);
        F.KeepSetup = keepSetup;
    }
    const float table = F.PeakCountTable[0];
    const int32_t expected = F.ExpectedAtoms;
    const int32_t savedClass = PeakSearchSettings.StructureSizeClass;
    F.PeakCountTable[0] = static_cast<float>(limit);
    F.ExpectedAtoms = std::max(limit, 1);
    PeakSearchSettings.StructureSizeClass = std::clamp(sizeClass, 1, 7);
    int32_t reflections = 0;
    SearchMapPeaks(1, 0, reflections, status);
    F.PeakCountTable[0] = table;
    F.ExpectedAtoms = expected;
    PeakSearchSettings.StructureSizeClass = savedClass;
    const int32_t count = std::min(AtomCounts.AtomCount, limit);
    int32_t kept = 0;
    while (kept < count && Atomi.AtPosition(4, static_cast<std::size_t>(kept + 1)) > 0.0f) ++kept;
    AtomCounts.AtomCount = kept;
    for (int32_t i = 1; i <= kept; ++i) Atomi.AtCode(static_cast<std::size_t>(i)) = 0;
    if (kept < 1 && status == 0) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        status = -2;
    }
    return kept;
}

void DefStrategy_Small(DsrStrategyTables& t, const DsrStrategyInputs& in) {
    t.Reset();
    NatmLine(in);
    const float N = static_cast<float>(in.NATM), s = static_cast<float>(in.nstr);
    t.Cycles = 6;
    for (int32_t k = 1; k <= 6; ++k) {
        t.P(k) = N;
        t.R(k) = std::max(0.75f * s, static_cast<float>(18 + 2 * k));
    }
}

void DefStrategy_Icode(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t icode) {
    static constexpr float FHigh[6] = {0.6f, 0.65f, 0.7f, 0.6f, 0.65f, 0.7f};
    static constexpr float RHigh[6] = {5.0f, 5.5f, 6.0f, 6.5f, 7.0f, 7.0f};
    static constexpr float FLow[6] = {0.5f, 0.6f, 0.65f, 0.6f, 0.65f, 0.7f};
    static constexpr float RLow[6] = {5.0f, 5.5f, 6.5f, 7.5f, 8.5f, 8.5f};
    t.Reset();
    NatmLine(in);
    const float N = static_cast<float>(in.NATM), s = static_cast<float>(in.nstr);
    const float* f = icode > 1 ? FHigh : FLow;
    const float* r = icode > 1 ? RHigh : RLow;
    t.Cycles = 6;
    const float D = static_cast<float>(in.PhasingReflectionCount - in.nstr) / 6.0f;
    for (int32_t k = 1; k <= 6; ++k) {
        const float fk = f[k - 1], rk = r[k - 1];
        if (in.DsrPlanMode == 1) {
            t.P(k) = 1.3f * (fk * N);
            t.R(k) = s + static_cast<float>(k) * D;
        } else {
            t.P(k) = fk * N;
            t.R(k) = std::max(0.667f * s, rk * (fk * N));
        }
    }
}

void DefStrategy_Scaled(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t code, int32_t numb) {
    static constexpr float F[5] = {0.6f, 0.65f, 0.7f, 0.6f, 0.7f};
    static constexpr float R[5] = {5.0f, 5.0f, 5.0f, 7.0f, 7.0f};
    t.Reset();
    NatmNumbLine(in, numb);
    const float N = static_cast<float>(in.NATM), s = static_cast<float>(in.nstr);
    const float g = code == 1 ? 1.0f : code == 2 ? 1.25f : code == 3 ? 1.5f : code == 4 ? 1.75f : 0.0f;
    t.Cycles = 5;
    for (int32_t k = 1; k <= 5; ++k) {
        const float fk = F[k - 1];
        t.P(k) = fk * N;
        t.R(k) = std::min(0.75f * static_cast<float>(numb), std::max(s, (R[k - 1] * (fk * N)) * g));
    }
}

void DefStrategy_Numb(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t numb) {
    static constexpr float F[10] = {0.6f, 0.65f, 0.7f, 0.6f, 0.7f, 0.8f, 0.9f, 0.9f, 1.0f, 1.1f};
    static constexpr float R[10] = {5.0f, 5.0f, 5.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.5f, 7.5f, 8.0f};
    t.Reset();
    NatmNumbLine(in, numb);
    const float N = static_cast<float>(in.NATM), s = static_cast<float>(in.nstr);
    t.Cycles = 10;
    for (int32_t k = 1; k <= 10; ++k) {
        const float fk = F[k - 1];
        t.P(k) = fk * N;
        t.R(k) = std::min(static_cast<float>(numb), std::max(s, R[k - 1] * (fk * N)));
    }
}

int32_t SCELTAREF(DsrContext& ctx, DsrStrategyTables& t, int32_t k, int32_t n, float perc) {
    (void)perc;  // the substructure selection's share; not used under HAFR
    const auto& S = ctx.Settings;
    n = std::min(n, DsrStoreCount());
    if (n < 1) return 0;
    int32_t ncond = std::min(static_cast<int32_t>(t.R(std::clamp(k, 1, 45))), n);
    if (ncond <= 1) {
        WriteListing(ListWrite({"PROBLEM..., ncond1", ncond}));
        ncond = 1;
    }
    ncond = std::max(ncond, S.nstr);
    if (S.DsrPlanMode == 0 && S.SizeClass <= 3) ncond = n / 4;
    float* w = Riflessi.phaseWeight.data();
    const float threshold = LargestWeightThreshold(w, n, ncond, ctx.Sorted);
    int32_t ntot = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (w[i] < threshold) w[i] = S.SizeClass <= 3 ? 0.0f : 0.1f * w[i];
        else ++ntot;
    }
    if (S.TraceDsr != 0)
        WriteListing("SCELTAREF IN HAFR:  SOG =" + FormatF(std::isfinite(threshold) ? threshold : 0.0f, 8, 5) +
                     " NUMBDYN=" + FormatI(n, 8) + " NCOND =" + FormatI(ncond, 8) + " NTOT =" + FormatI(ntot, 8));
    return ntot;
}

int32_t ModelStructureFactorCycle(DsrContext& ctx, int32_t iteration, int32_t nref, int32_t& stop) {
    const auto& S = ctx.Settings;
    const auto& C = CrystalData;
    const auto& G = SymmetryData;
    stop = 0;
    nref = std::min(nref, DsrStoreCount());
    const int32_t ns = C.nSpecies;
    const int32_t n = Atomi.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns())) : 0;
    if (ns < 1 || n < 1 || nref < 1) return 0;
    auto Z = [&](int32_t j) { return static_cast<float>(C.speciesZ(static_cast<std::size_t>(j))); };
    auto M = [&](int32_t j) { return static_cast<float>(C.speciesInCell(static_cast<std::size_t>(j))); };
    const bool xray = C.radiationKind == 0;
    // Scattering power of the species (atomic number, or the value of the
    // content for neutrons and electrons).
    auto N = [&](int32_t j) { return xray ? Z(j) : C.speciesValue(static_cast<std::size_t>(j)); };
    // The content keeps its written order: hydrogen (left out of the
    // expected count for X-rays) and the heaviest species are read from the
    // atomic numbers.
    const bool skipHydrogen = ns >= 2 && xray;
    const int32_t heavy = HeaviestSpecies();
    const int32_t lightest = LightestSpecies(skipHydrogen);
    const int32_t d = lightest != 0 ? lightest : 1;
    // Expected atoms per cell and the reference peak.
    float expected = 0;
    for (int32_t j = 1; j <= ns; ++j)
        if (!(skipHydrogen && C.speciesZ(static_cast<std::size_t>(j)) == 1)) expected += M(j);
    const float m = static_cast<float>(std::max(G.generalPositionCount, 1));
    auto& T = Atomi.AtPosition;
    auto height = [&](int32_t i) { return T(4, static_cast<std::size_t>(i)); };
    std::vector<float> occ(static_cast<std::size_t>(n));
    float running = 0;
    int32_t counted = 0;
    for (int32_t i = 1; i <= n; ++i) {
        occ[static_cast<std::size_t>(i - 1)] = T(5, static_cast<std::size_t>(i)) > 0 ? T(5, static_cast<std::size_t>(i)) : 1.0f;
        running += occ[static_cast<std::size_t>(i - 1)] * m;
        if (running - expected < 0.0833333f) ++counted;
    }
    const int32_t nexp = counted;
    const int32_t ref = nexp == 0 ? n : std::min(nexp, n);
    const float href = height(ref) > 0 ? height(ref) : 1.0f;
    // Height limit: every peak is taken as the default species first.
    float r = N(d) > 0 ? N(d) / N(d) : 1.0f;
    if (S.SizeClass == 1) r *= 0.667f;
    const float h1 = height(1) > 0 ? height(1) : 1.0f;
    bool limited = false;
    float h0 = 1.0f;
    std::vector<float> scale(static_cast<std::size_t>(n), 0.0f);
    int32_t used = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const float w = i <= ref ? 1.0f : 0.667f * height(i) / href;
        float f = 0;
        if (!limited) {
            f = height(i) / h1;
            if (f < r) {
                limited = true;
                f = r;
                h0 = height(i) > 0 ? height(i) : 1.0f;
            }
        } else {
            f = r * std::sqrt(std::max(height(i), 0.0f) / h0);
        }
        if (S.SizeClass == 1) f *= w;
        const bool keep = f * N(heavy) >= 1.0f || !xray;
        scale[static_cast<std::size_t>(i - 1)] = keep ? f * occ[static_cast<std::size_t>(i - 1)] : 0.0f;
        if (keep) ++used;
        else Atomi.AtCode(static_cast<std::size_t>(i)) = 0;
    }
    if (ctx.Services.UserStopCode && iteration > 1) {
        stop = ctx.Services.UserStopCode();
        if (stop == 1) return used;
    }
    // Structure factors of the heaviest species with the model B over all
    // general positions, reflections in parallel chunks.
    const int32_t ops = std::max(G.generalPositionCount, 1);
    std::vector<float> fc(static_cast<std::size_t>(nref), 0.0f);
    std::vector<int32_t> phase(static_cast<std::size_t>(nref), 360);
    const float B = ctx.Settings.ModelB;
    auto body = [&](int32_t first, int32_t last) {
        for (int32_t p = first; p <= last; ++p) {
            const auto pp = static_cast<std::size_t>(p);
            const int32_t h = Riflessi.hkl(1, pp), k = Riflessi.hkl(2, pp), l = Riflessi.hkl(3, pp);
            const float s2 = Riflessi.sinTheta2(pp);
            const double f = SpeciesScatteringFactor(heavy, s2) * std::exp(-static_cast<double>(B) * s2);
            double A = 0, Bs = 0;
            for (int32_t o = 1; o <= ops; ++o) {
                double hr[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
                double t0 = 0;
                if (G.generalPositionCount >= 1) {
                    const auto& R = G.rot(static_cast<std::size_t>(o));
                    const auto& tr = G.trans(static_cast<std::size_t>(o));
                    for (int j = 1; j <= 3; ++j)
                        hr[j - 1] = h * R(1, j) + k * R(2, j) + l * R(3, j);
                    t0 = h * tr(1) + k * tr(2) + l * tr(3);
                }
                for (int32_t i = 1; i <= n; ++i) {
                    const double g = scale[static_cast<std::size_t>(i - 1)];
                    if (g == 0) continue;
                    const auto ii = static_cast<std::size_t>(i);
                    const double arg = 2.0 * M_PI * (hr[0] * T(1, ii) + hr[1] * T(2, ii) + hr[2] * T(3, ii) + t0);
                    A += g * std::cos(arg);
                    Bs += g * std::sin(arg);
                }
            }
            A *= f;
            Bs *= f;
            const double a2 = A * A + Bs * Bs;
            if (a2 > 1e-6) {
                fc[pp - 1] = static_cast<float>(std::sqrt(a2));
                int32_t ph = static_cast<int32_t>(std::atan2(Bs, A) * 180.0 / M_PI + 360.0 + 0.5) % 360;
                phase[pp - 1] = ph == 0 ? 360 : ph;
            }
        }
    };
    const int32_t chunk = 32;
    const int32_t chunks = (nref + chunk - 1) / chunk;
    ParallelFor(chunks, [&](int64_t c) {
        body(static_cast<int32_t>(c) * chunk + 1, std::min(nref, (static_cast<int32_t>(c) + 1) * chunk));
    });
    // Weights: w = I1/I0(X), X = c E Fc / (0.33 norm).
    const bool centred = G.latticePointCount > 1;
    const float ncent = centred ? static_cast<float>(G.latticePointCount) : 1.0f;
    const float c = (Z(heavy) >= 20 && S.LowResolution == 0 ? 1.0f : 0.5f) / ncent;
    std::vector<float> w(static_cast<std::size_t>(nref), 0.0f);
    // Each reflection's weight is its own: the chunks go to the pool too.
    ParallelFor(chunks, [&](int64_t piece) {
        const int32_t first = static_cast<int32_t>(piece) * chunk + 1;
        for (int32_t p = first; p <= std::min(nref, first + chunk - 1); ++p) {
            const auto pp = static_cast<std::size_t>(p);
            const float s2 = Riflessi.sinTheta2(pp);
            double sum = 0;
            for (int32_t j = 1; j <= ns; ++j) {
                const double fj = SpeciesScatteringFactor(j, s2);
                sum += M(j) * fj * fj;
            }
            const float eps = Riflessi.epsilon.size() >= pp && Riflessi.epsilon(pp) > 0 ? Riflessi.epsilon(pp) : 1.0f;
            const float norm = eps * static_cast<float>(std::sqrt(std::exp(-2.0 * ReflectionCounts.WilsonB * s2) * sum));
            const float X = norm > 0 ? c * Riflessi.eObs(pp) * fc[pp - 1] / (0.33f * norm) : 0.0f;
            w[pp - 1] = BesselRatio(X);
            Riflessi.phaseCurrent(pp) = phase[pp - 1];
        }
    });
    // The strongest third of the weights is kept.
    const int32_t nkeep = std::max(nref / 3, 1);
    std::vector<float> scratch;
    KeepLargestWeights(w.data(), nref, nkeep, scratch);
    for (int32_t p = 1; p <= nref; ++p) Riflessi.phaseWeight(static_cast<std::size_t>(p)) = w[static_cast<std::size_t>(p - 1)];
    // The model's moduli are the trial's calculated moduli until the next inversion.
    ctx.FitColumns();
    for (int32_t p = 1; p <= std::min<int32_t>(nref, static_cast<int32_t>(ctx.Ecalc.size())); ++p)
        ctx.Ecalc(static_cast<std::size_t>(p)) = fc[static_cast<std::size_t>(p - 1)];
    ctx.Pump();
    if (S.TraceDsr > 0)
        WriteListing(" SFTRA      " + FormatI(iteration, 3) + std::string(12, ' ') + FormatI(S.nstr, 8) +
                     FormatI(nref, 8) + FormatI(n, 8) + FormatI(used, 8));
    return used;
}

void HAFR(DsrContext& ctx, int32_t& numb, int32_t& status, int32_t icode, int32_t& stop) {
    const auto& S = ctx.Settings;
    if (S.ReferenceCompare != 0) {
        WriteListing("");
        WriteListing("     HAFR  MODULE (Heavy-Atoms reduced real-space Fourier Refinement)");
        WriteListing("");
    }
    const int32_t store = DsrStoreCount();
    int32_t numbDyn = std::max(std::min(2 * S.nstr, S.nrefl), static_cast<int32_t>(0.75f * static_cast<float>(numb)));
    numbDyn = std::min(numbDyn, store);
    ClearWeightsFrom(numbDyn + 1);
    numb = numbDyn;
    if (S.TraceDsr != 0) WriteListing(ListWrite({"HAFR - icode,nstr,numbDyn ", icode, S.nstr, numbDyn}));
    // Overall thermal factor of the peak model.
    float B = ReflectionCounts.WilsonB;
    if (ReflectionCounts.WilsonK < 0) B = 3.0f;
    if (B < 0) B = 0.1f;
    ctx.Settings.ModelB = B;
    // Strategy tables.
    DsrStrategyTables t;
    DsrStrategyInputs in{S.ExpectedAtoms, S.nstr, S.nActive, S.DsrPlanMode, S.TraceDsr};
    if (S.SizeClass <= 1) DefStrategy_Small(t, in);
    else if (S.GEdmMode >= 2) DefStrategy_Numb(t, in, numbDyn);
    else DefStrategy_Icode(t, in, icode);
    const int32_t ncyc = t.Cycles;
    t.R(ncyc + 1) = t.R(ncyc);
    t.R(1) = std::min(static_cast<float>(numbDyn), t.R(1));
    const int32_t phasingCount = std::min(S.nActive, store);
    // Opening pass.
    SCELTAREF(ctx, t, 1, numbDyn, 1.0f);
    if (S.TraceDsr > 0) DsrPhaseErrorLine(ctx, 0, numbDyn, "");
    DsrWeightedMap(ctx, numbDyn, phasingCount);
    MapPeaks(static_cast<int32_t>(std::lround(t.P(1))), S.SizeClass, status);
    if (AtomCounts.AtomCount < 1 || status < 0) return;
    ModelStructureFactorCycle(ctx, 1, numbDyn, stop);
    if (stop == 1) return;
    const float step = ncyc > 1 ? static_cast<float>(phasingCount - numbDyn) / static_cast<float>(ncyc - 1) : 0.0f;
    for (int32_t k = 1; k <= ncyc; ++k) {
        t.R(k) = std::min(static_cast<float>(numbDyn), t.R(k));
        SCELTAREF(ctx, t, k, numbDyn, 1.0f);
        if (S.TraceDsr > 0) DsrPhaseErrorLine(ctx, k, numbDyn, "");
        DsrWeightedMap(ctx, numbDyn, phasingCount);
        status = 0;
        MapPeaks(static_cast<int32_t>(std::lround(t.P(k))), S.SizeClass, status);
        if (AtomCounts.AtomCount < 1) {
            // The strong reflections take back the phases and weights the
            // refinement started from.
            const int32_t m = std::min<int32_t>(static_cast<int32_t>(ctx.StartPhases.size()), store);
            for (int32_t i = 1; i <= m; ++i) {
                Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = ctx.StartPhases[static_cast<std::size_t>(i - 1)];
                Riflessi.phaseWeight(static_cast<std::size_t>(i)) = ctx.StartWeights[static_cast<std::size_t>(i - 1)];
            }
        } else if (status == 0) {
            if (S.SizeClass <= 3 && k % 2 == 0 && k != ncyc) {
                const int32_t m = std::min(std::max(static_cast<int32_t>(t.P(k) / 3.0f), 1), AtomCounts.AtomCount);
                for (int32_t i = 1; i <= m; ++i) Atomi.AtPosition(4, static_cast<std::size_t>(i)) *= 1.3f;
            }
            ModelStructureFactorCycle(ctx, k, numbDyn, stop);
            if (stop != 1) DsrPhaseErrorLine(ctx, k, numbDyn, "");
        }
        if (S.DsrPlanMode == 0) numbDyn = std::min(static_cast<int32_t>(static_cast<float>(numbDyn) + step), store);
    }
    if (S.ReferenceCompare != 0) DsrPhaseErrorLine(ctx, 333, numbDyn, std::string(21, ' ') + "Mean Phase Error ");
    ClearWeightsFrom(numbDyn + 1);
}

} // namespace vek
