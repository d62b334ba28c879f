// Structure factors of the current model through the degree tables.
#include "core/reflections/ModelStructureFactors.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/AtomContribution.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Plotting.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vek {

StructureFactorDerivativesBlock StructureFactorDerivatives;

namespace {

using Z = std::size_t;
int gThreads = 0;

struct Sums {
    double fo = 0, fc = 0;
    std::array<double, 5> subFo{}, subFc{};
    std::vector<double> dA, dB;
};

} // namespace

void SetModelStructureFactorThreads(int threads) {
    gThreads = std::max(0, threads);
}

namespace {

// Both entries: with plain set the reflections 1..n are taken as they
// stand (no list, no clearing, no subsets), the coefficients come from the
// Fo backup column and kinds 0 and below -1 leave them alone.
void ModelStructureFactors(bool plain, int32_t derivativeMode, int32_t cycle, int32_t n,
                           float& scale, int32_t& stop, int32_t coefficientKind) {
    auto& R = Riflessi;
    auto& A = Atomi;
    auto& L = LsqCycleState;
    const CrystalDataBlock& cd = CrystalData;
    const int atoms =
        std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int species = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int nlist = std::max(0, std::min<int>(n, static_cast<int>(R.reflList.size())));
    const bool derivatives = derivativeMode >= 2;
    const bool electron = ReflectionCounts.RadiationKind == 2;
    const float m = SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f;
    FillScatteringTable();

    if (!plain)
        for (int j = 1; j <= std::min<int>(nlist, static_cast<int>(R.fCalcWork.size())); ++j) {
            R.fCalcWork(static_cast<Z>(j)) = 0;
            R.aux24(static_cast<Z>(j)) = 0;
        }
    if (cycle == 1 || L.StepCount == 1)
        L.OverallScale = 1.0f;
    const bool subsets = !plain && L.SubstructurePhasing != 0;
    std::array<int, 5> limit{nlist, static_cast<int>(0.75 * nlist), static_cast<int>(0.5 * nlist),
                             static_cast<int>(0.3 * nlist), static_cast<int>(0.2 * nlist)};
    if (subsets) {
        L.SubsetCount = 5;
        L.SubsetLimit = limit;
    }
    const std::vector<int> list = ListedReflections(nlist, plain);
    if (cycle > 1 && stop == 0) {
        stop = GetUserStopCode();
        if (stop == 1)
            return;
    }

    const std::size_t nr = list.size();
    const std::size_t chunks = ReflectionChunkCount(nr);
    std::vector<Sums> part(chunks);
    const float twoPiCentro = 6.2831853f * (SymmetryData.centro != 0 ? 2.0f : 1.0f);
    auto pass = [&](std::size_t first, std::size_t last, Sums& s) {
        if (derivatives) {
            s.dA.assign(static_cast<Z>(3 * atoms), 0.0);
            s.dB.assign(static_cast<Z>(3 * atoms), 0.0);
        }
        ReflectionSymmetryTable table;
        std::vector<float> f(static_cast<Z>(species) + 1);
        for (std::size_t q = first; q < last; ++q) {
            const int r = list[q];
            const Z rz = static_cast<Z>(r);
            FillReflectionSymmetryTable(R.hkl(1, rz), R.hkl(2, rz), R.hkl(3, rz), table);
            const float s2 = R.sinTheta2(rz);
            for (int sp = 1; sp <= species; ++sp)
                f[static_cast<Z>(sp)] = ScatteringTable.Table(static_cast<Z>(sp), rz);
            double sumA = 0, sumB = 0;
            for (int i = 1; i <= atoms; ++i) {
                const Z iz = static_cast<Z>(i);
                const int sa = std::abs(A.AtCode(iz));
                if (sa == 0)
                    continue;
                const float fs = sa <= species ? f[static_cast<Z>(sa)] : 0.0f;
                const float u = m * fs * std::exp(-A.AtBiso(iz) * s2) * A.AtPosition(5, iz);
                const float x[3] = {A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
                float a = 0, b = 0, da[3] = {0, 0, 0}, db[3] = {0, 0, 0};
                AtomContributionAB(table, x, a, b, twoPiCentro * u, derivatives ? 2 : 0, da, db);
                if (derivatives)
                    for (int k = 0; k < 3; ++k) {
                        s.dA[static_cast<Z>(3 * (i - 1) + k)] += da[k];
                        s.dB[static_cast<Z>(3 * (i - 1) + k)] += db[k];
                    }
                sumA += u * a;
                sumB += u * b;
            }
            const double f2 = sumA * sumA + sumB * sumB;
            double fc = std::sqrt(f2);
            const bool zero = electron ? fc <= 1e-6 : f2 <= 1e-6;
            if (zero)
                fc = 0;
            R.fCalc(rz) = static_cast<float>(fc);
            R.fCalcWork(rz) = static_cast<float>(fc);
            R.phaseCurrent(rz) = zero ? 360 : StoredPhase(sumA, sumB);
            const double fo = R.fObs(rz);
            s.fo += fo;
            s.fc += fc;
            if (subsets)
                for (std::size_t k = 0; k < 5; ++k)
                    if (limit[k] >= r) {
                        s.subFo[k] += fo;
                        s.subFc[k] += fc;
                    }
        }
    };
    ForReflectionChunks(nr, gThreads, [&](std::size_t c, std::size_t first, std::size_t last) {
        pass(first, last, part[c]);
    });
    Sums s = std::move(part[0]);
    for (std::size_t c = 1; c < chunks; ++c) {
        s.fo += part[c].fo;
        s.fc += part[c].fc;
        for (std::size_t k = 0; k < 5; ++k)
            s.subFo[k] += part[c].subFo[k], s.subFc[k] += part[c].subFc[k];
        for (std::size_t q = 0; q < s.dA.size(); ++q)
            s.dA[q] += part[c].dA[q], s.dB[q] += part[c].dB[q];
    }
    if (derivatives) {
        auto& D = StructureFactorDerivatives;
        D.dA.assign(s.dA.begin(), s.dA.end());
        D.dB.assign(s.dB.begin(), s.dB.end());
    }
    if (cycle > 1 && stop == 0) {
        stop = GetUserStopCode();
        if (stop == 1)
            return;
    }

    // Scale and R; without a listed observation they stand as they were.
    double k = 0;
    if (s.fo > 0 && s.fc > 0) {
        k = s.fc / s.fo;
        scale = static_cast<float>(k);
        L.OverallScale = static_cast<float>(1.0 / k);
        double num = 0, den = 0;
        std::array<double, 5> q{}, sn{}, sd{};
        for (std::size_t j = 0; j < 5; ++j)
            q[j] = s.subFo[j] > 0 ? s.subFc[j] / s.subFo[j] : 0.0;
        for (int r : list) {
            const double fo = R.fObs(static_cast<Z>(r)), fc = R.fCalc(static_cast<Z>(r));
            num += std::abs(fc - k * fo);
            den += k * fo;
            if (subsets)
                for (std::size_t j = 0; j < 5; ++j)
                    if (limit[j] >= r) {
                        sn[j] += std::abs(fc - q[j] * fo);
                        sd[j] += q[j] * fo;
                    }
        }
        L.RFactor = static_cast<float>(num / den);
        if (subsets)
            for (std::size_t j = 0; j < 5; ++j)
                L.SubsetR[j] = sd[j] > 0 ? static_cast<float>(100.0 * sn[j] / sd[j]) : 0.0f;
    }

    // The Fo backup: the observed amplitudes (their best alternatives are
    // not available in this build).
    if (plain) {
        if (L.AlternativeAmplitudes == 1)
            WriteListing(" Best alternative observed amplitudes: not available in this build; the "
                         "observed ones are used.");
        for (int r : list)
            R.aux21(static_cast<Z>(r)) = R.fObs(static_cast<Z>(r));
    }
    const Array1<float>& fo = plain ? R.aux21 : R.fObs;

    // Map coefficients.
    if (coefficientKind == -1) {
        for (int j = 1; j <= std::min<int>(nlist, static_cast<int>(R.eObs.size())); ++j)
            R.aux24(static_cast<Z>(j)) = R.eObs(static_cast<Z>(j));
    } else if (coefficientKind >= 1) {
        const double kk = k > 0 ? k : 1.0 / std::max(L.OverallScale, 1e-6f);
        for (int r : list) {
            const Z rz = static_cast<Z>(r);
            const double f = fo(rz), fc = R.fCalc(rz);
            double v = 0;
            if (coefficientKind == 1)
                v = kk * f;
            else if (coefficientKind == 2)
                v = 2 * kk * f - fc;
            else if (coefficientKind == 3)
                v = kk * f - fc;
            R.aux24(rz) = static_cast<float>(v);
        }
    }

    // Sim weights and normalised calculated amplitudes.
    if (!plain)
        for (int j = 1; j <= std::min<int>(nlist, static_cast<int>(R.phaseWeight.size())); ++j)
            R.phaseWeight(static_cast<Z>(j)) = 0;
    const float wilsonB = ReflectionCounts.WilsonB;
    for (int r : list) {
        const Z rz = static_cast<Z>(r);
        const double d = ExpectedAmplitude(r, wilsonB);
        const double x = d > 0 ? 0.5 * R.eObs(rz) * R.fCalc(rz) / (0.33 * d * m) : 0.0;
        R.aux26(rz) = static_cast<float>(x);
        R.phaseWeight(rz) = BesselRatio(static_cast<float>(x));
        R.fCalcWork(rz) = d > 0 ? static_cast<float>(R.fCalc(rz) / (d * std::sqrt(m))) : 0.0f;
    }
    PumpGuiEvents();
}

} // namespace

void CalcStructureFactors(int32_t derivativeMode, int32_t cycle, int32_t n, float& scale,
                          int32_t& stop, int32_t coefficientKind) {
    ModelStructureFactors(false, derivativeMode, cycle, n, scale, stop, coefficientKind);
}

void StructureFactorsAndMapCoefficients(int32_t derivativeMode, int32_t mode, int32_t n,
                                        float& scale, int32_t& stop, int32_t coefficientKind) {
    ModelStructureFactors(true, derivativeMode, mode, n, scale, stop, coefficientKind);
}

} // namespace vek
