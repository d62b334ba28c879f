#include "core/refine/ModelStructureFactorCycle.h"
#include "core/refine/AtomKinds.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/FinalOutputSection.h"
#include "core/reflections/AtomContribution.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Plotting.h"
#include "core/util/Sorting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

std::string Symbol(int species) {
    if (species < 1 || species > CrystalData.nSpecies)
        return "Q ";
    std::string s = CrystalData.speciesSymbol(species);
    s.resize(2, ' ');
    return s;
}

} // namespace

void ModelStructureFactorCycle(int32_t iteration, int32_t nref, int32_t& stopCode) {
    auto& A = Atomi;
    auto& R = Riflessi;
    auto& L = LsqCycleState;
    const CrystalDataBlock& cd = CrystalData;
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int radiation = ReflectionCounts.RadiationKind;
    const int size = ReflectionCounts.SizeClass;
    // The content keeps its written order: the heaviest species is read
    // from the atomic numbers.
    const std::vector<int> order = SpeciesHeaviestFirst();
    const int heavy = ns >= 1 ? order[1] : 0;
    const float ncent =
        SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f;

    int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    AssignAtomLabels(1, n);
    int32_t one = 1;
    SaveModelFigures(1, one);
    if (AtomCounts.AtomCapacity > 0)
        n = std::min<int>(n, AtomCounts.AtomCapacity);
    std::vector<float> storedHeight(static_cast<Z>(n) + 1), savedOcc(static_cast<Z>(n) + 1);
    std::vector<int32_t> savedCode(static_cast<Z>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        storedHeight[static_cast<Z>(i)] = A.AtPosition(4, static_cast<Z>(i));
        savedCode[static_cast<Z>(i)] = A.AtCode(static_cast<Z>(i));
        savedOcc[static_cast<Z>(i)] = A.AtPosition(5, static_cast<Z>(i));
    }

    if (size > 3)
        for (int i = 1; i <= n; ++i)
            A.AtCode(static_cast<Z>(i)) = heavy * 10000;

    const bool ordinary = L.ModelContextCode < 11 || L.HeavyAtomKinds != 0;
    std::vector<float> power(static_cast<Z>(ns) + 1, 0.0f);
    for (int j = 1; j <= ns; ++j)
        power[static_cast<Z>(j)] =
            radiation == 0 ? static_cast<float>(cd.speciesZ(j)) : cd.speciesValue(j);
    if (ordinary && ns >= 1) {
        // Unlabelled atoms take the lightest species (hydrogen passed over
        // for X-rays), which the expected count leaves out as well.
        const bool skipHydrogen = radiation == 0;
        const int light = LightestSpecies(skipHydrogen);
        const int d = light != 0 ? light : 1;
        for (int i = 1; i <= n; ++i)
            if (A.AtCode(static_cast<Z>(i)) == 0)
                A.AtCode(static_cast<Z>(i)) = d * 10000;
        // Expected atoms per cell and the reference peak.
        double expected = 0;
        for (int j = 1; j <= ns; ++j)
            if (!(skipHydrogen && cd.speciesZ(j) == 1))
                expected += cd.speciesInCell(j);
        const float m = static_cast<float>((1 + (SymmetryData.centro != 0 ? 1 : 0)) *
                                           std::max(SymmetryData.opCount, 1)) *
                        ncent;
        double running = 0;
        int counted = 0;
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            savedCode[iz] = A.AtCode(iz);
            savedOcc[iz] = A.AtPosition(5, iz);
            if (A.AtCode(iz) == 0)
                continue;
            running += A.AtPosition(5, iz) * m;
            if (running - expected < 0.0833333)
                ++counted;
        }
        const int nexp = static_cast<int>(std::lround(static_cast<double>(counted)));
        int ref = n, seen = 0, last = 0;
        if (nexp > 0) {
            for (int i = 1; i <= n; ++i) {
                if (A.AtCode(static_cast<Z>(i)) == 0)
                    continue;
                last = i;
                if (++seen == nexp)
                    break;
            }
            ref = last > 0 ? last : n;
        }
        const float href = ref >= 1 ? A.AtPosition(4, static_cast<Z>(ref)) : 0.0f;
        std::vector<float> w(static_cast<Z>(n) + 1, 1.0f);
        for (int i = ref + 1; i <= n; ++i)
            if (A.AtCode(static_cast<Z>(i)) != 0)
                w[static_cast<Z>(i)] =
                    href != 0 ? 0.667f * A.AtPosition(4, static_cast<Z>(i)) / href : 0.0f;

        // Height limit.
        const int sa = n >= 1 ? std::abs(A.AtCode(1) / 10000) : 0;
        int sb = 0;
        for (int i = n; i >= 1 && sb == 0; --i)
            sb = std::abs(A.AtCode(static_cast<Z>(i)) / 10000);
        const float nsa = sa >= 1 && sa <= ns ? power[static_cast<Z>(sa)] : 0.0f;
        float r = (sb >= 1 && sb <= ns && nsa != 0) ? power[static_cast<Z>(sb)] / nsa : 0.0f;
        if (L.SubstructurePhasing != 0) {
            r *= size >= 6 ? 0.667f : 0.667f * 0.15f;
        } else if (size == 1) {
            r *= 0.667f;
        } else if (L.HeavyAtomKinds != 0) {
            r *= (size < 5 || L.LowResolution == 1 || cd.speciesZ(heavy) >= 20) ? 0.667f * 0.15f
                                                                             : 0.667f;
        }
        L.WeakPeakFlag = 0;
        bool limited = false;
        float h0 = 0;
        const float h1 = n >= 1 ? A.AtPosition(4, 1) : 0.0f;
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            if (A.AtCode(iz) == 0)
                continue;
            float f;
            if (!limited) {
                f = h1 != 0 ? A.AtPosition(4, iz) / h1 : 0.0f;
                if (f < r) {
                    L.WeakPeakFlag = 1;
                    f = r;
                    h0 = A.AtPosition(4, iz);
                    limited = true;
                }
            } else {
                f = h0 > 0 ? r * std::sqrt(std::max(0.0f, A.AtPosition(4, iz) / h0)) : r;
            }
            if (size == 1)
                f *= w[iz];
            const int species = std::abs(A.AtCode(iz) / 10000) > 0 ? heavy : 0;
            A.AtPosition(5, iz) *= f;
            if (f * power[static_cast<Z>(heavy)] >= 1.0f || radiation != 0) {
                A.AtCode(iz) = species;
            } else {
                A.AtCode(iz) = 0;
                if (L.PrintLevel > 2)
                    WriteListing(FortranWrite("(' atom ',I3,' rejected',6F10.5)",
                                              {i, savedOcc[iz], A.AtPosition(4, iz), w[iz], f, r,
                                               f * power[static_cast<Z>(heavy)]}));
            }
            if (A.AtCode(iz) == 0)
                A.AtPosition(5, iz) = 0;
        }
        stopCode = 0;
    }
    if (L.ModelContextCode > 10) {
        for (int i = 1; i <= n; ++i)
            A.AtCode(static_cast<Z>(i)) = 0;
        const float perAsu = ncent * (1.0f + (SymmetryData.centro != 0 ? 1.0f : 0.0f)) *
                             static_cast<float>(std::max(SymmetryData.opCount, 1));
        // Heaviest species first, each for as many atoms as the asymmetric
        // unit holds.
        int rank = 1, counter = 0;
        for (int i = 1; i <= n && rank <= ns; ++i) {
            ++counter;
            const int current = order[static_cast<Z>(rank)];
            if (counter >
                static_cast<int>(static_cast<float>(cd.speciesInCell(current)) / perAsu)) {
                ++rank;
                counter = 1;
                if (rank > ns)
                    break;
            }
            A.AtCode(static_cast<Z>(i)) = order[static_cast<Z>(rank)];
        }
    }
    if (L.PrintLevel > 1)
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const int c = A.AtCode(iz);
            WriteListing(FortranWrite("(I3,I8,')  ',A2,3F10.5,I6,F8.3)",
                                      {iteration, i, Symbol(c < 1 ? 0 : c), A.AtPosition(1, iz),
                                       A.AtPosition(2, iz), A.AtPosition(3, iz),
                                       static_cast<int>(std::lround(A.AtPosition(4, iz))),
                                       A.AtPosition(5, iz)}));
        }

    // Structure factors: the heaviest species for every atom of an
    // ordinary model, each atom's own for a content model.
    L.OverallScale = 1.0f;
    FillScatteringTable();
    const std::vector<int> list = ListedReflections(nref);
    if (iteration > 1 && stopCode == 0) {
        stopCode = GetUserStopCode();
        if (stopCode == 1)
            return;
    }
    const bool content = L.ModelContextCode > 10;
    std::vector<std::array<double, 2>> part(ReflectionChunkCount(list.size()));
    ForReflectionChunks(list.size(), 0, [&](std::size_t c, std::size_t first, std::size_t last) {
        ReflectionSymmetryTable table;
        double sumFo = 0, sumFc = 0;
        for (std::size_t q = first; q < last; ++q) {
            const int r = list[q];
            const Z rz = static_cast<Z>(r);
            FillReflectionSymmetryTable(R.hkl(1, rz), R.hkl(2, rz), R.hkl(3, rz), table);
            const float s2 = R.sinTheta2(rz);
            const float heaviest = heavy >= 1 ? ScatteringTable.Table(static_cast<Z>(heavy), rz) : 0.0f;
            double sa = 0, sb = 0;
            for (int i = 1; i <= n; ++i) {
                const Z iz = static_cast<Z>(i);
                const int sp = std::abs(A.AtCode(iz));
                if (sp == 0)
                    continue;
                const float f =
                    content ? (sp <= ns ? ScatteringTable.Table(static_cast<Z>(sp), rz) : 0.0f)
                            : heaviest;
                const float g = f * ncent * std::exp(-A.AtBiso(iz) * s2) * A.AtPosition(5, iz);
                const float x[3] = {A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
                float a = 0, b = 0;
                AtomContributionAB(table, x, a, b, 0.0f, 0, nullptr, nullptr);
                sa += g * a;
                sb += g * b;
            }
            const double f2 = sa * sa + sb * sb;
            const double fc = f2 > 1e-6 ? std::sqrt(f2) : 0.0;
            R.fCalc(rz) = static_cast<float>(fc);
            R.phaseCurrent(rz) = f2 > 1e-6 ? StoredPhase(sa, sb) : 360;
            sumFo += R.fObs(rz);
            sumFc += fc;
        }
        part[c] = {sumFo, sumFc};
    });
    double sumFo = 0, sumFc = 0;
    for (const auto& p : part)
        sumFo += p[0], sumFc += p[1];
    if (iteration > 1 && stopCode == 0) {
        stopCode = GetUserStopCode();
        if (stopCode == 1)
            return;
    }

    // Weights. Without calculated amplitudes (no atom, no reflection) the
    // scale k stays 1.
    const double k = sumFc > 0 ? sumFo / sumFc : 1.0;
    const double cw =
        (heavy >= 1 && cd.speciesZ(heavy) >= 20 && L.LowResolution == 0) ? 1.0 / ncent : 0.5 / ncent;
    const float wilsonB = ReflectionCounts.WilsonB;
    for (int r : list) {
        const Z rz = static_cast<Z>(r);
        const double fcs = k * R.fCalc(rz);
        R.fCalcWork(rz) = static_cast<float>(fcs);
        const double norm = ExpectedAmplitude(r, wilsonB);
        if (r > ReflectionCounts.nrefl && norm > 0)
            R.eObs(rz) = static_cast<float>(fcs / norm);
        const double x = norm > 0 ? cw * R.eObs(rz) * R.fCalc(rz) / (0.33 * norm) : 0.0;
        R.fCalcWork(rz) = static_cast<float>(x);
        R.aux26(rz) = static_cast<float>(x);
        R.phaseWeight(rz) = BesselRatio(static_cast<float>(x));
    }
    if (L.SubstructurePhasing == 0) {
        const int nrefl =
            std::min<int>(ReflectionCounts.nrefl, static_cast<int>(R.phaseWeight.size()));
        if (size < 4) {
            for (int r : list)
                R.fCalc(static_cast<Z>(r)) = R.aux26(static_cast<Z>(r)) =
                    R.phaseWeight(static_cast<Z>(r));
        } else {
            const bool sigmaA = LsqCoreHooks.ComputeSigmaAWeights != nullptr &&
                                LsqCoreHooks.ComputeSigmaAWeights(2, 0);
            if (!sigmaA)
                WriteListing(" SigmaA weights of the model: not available in this build; the Sim "
                             "weights are kept.");
            for (int r : list) {
                const Z rz = static_cast<Z>(r);
                R.fCalc(rz) = R.aux26(rz) = R.phaseWeight(rz);
            }
            for (int r = nref + 1; r <= nrefl; ++r)
                R.fCalc(static_cast<Z>(r)) = R.aux26(static_cast<Z>(r)) =
                    R.phaseWeight(static_cast<Z>(r)) = 0;
        }
        const int trial = std::min<int>(L.TrialReflections, static_cast<int>(R.phaseWeight.size()));
        int keep = nref;
        if (L.FullWeightSet == 0 && L.TrialReflections / 3 <= nref)
            keep = L.TrialReflections / 3;
        if (trial > 0 && keep > 0) {
            std::vector<float> sorted(static_cast<Z>(trial));
            for (int i = 1; i <= trial; ++i)
                sorted[static_cast<Z>(i - 1)] = R.phaseWeight(static_cast<Z>(i));
            SortReals(-1, sorted, trial);
            const float t = sorted[static_cast<Z>(std::min(keep, trial) - 1)];
            for (int i = 1; i <= trial; ++i)
                if (R.phaseWeight(static_cast<Z>(i)) < t)
                    R.phaseWeight(static_cast<Z>(i)) = 0;
        }
        if (L.KeepOuterWeights == 0)
            for (int r = trial + 1; r <= nrefl; ++r)
                R.phaseWeight(static_cast<Z>(r)) = 0;
    }

    PumpGuiEvents();
    if (stopCode == 1)
        return;
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        A.AtPosition(4, iz) = storedHeight[iz];
        A.AtPosition(5, iz) = savedOcc[iz];
        if (A.AtCode(iz) != 0)
            A.AtCode(iz) = savedCode[iz];
    }
    if (L.ModelContextCode >= 11)
        return;
    L.BestTrialRecovered = 0;
    int32_t mode = 2;
    FinalOutputSection(mode);
    AssignAtomLabels(1, n);
    SaveModelFigures(1, one);
    L.KeptIteration = iteration;
    if (LsqCoreHooks.ShowLsqCycleStatus != nullptr)
        LsqCoreHooks.ShowLsqCycleStatus(0, 1);
    if (LsqCoreHooks.ShowDsrProgressTitle != nullptr)
        LsqCoreHooks.ShowDsrProgressTitle();
    if (L.TraceLevel < 1) {
        L.PreviousR = L.RFactor;
        return;
    }
    WriteListing(FortranWrite(
        "(' SFTRA      ',I3,F7.2,5X,4I8,F8.3)",
        {iteration, 100.0f * L.RFactor, ReflectionCounts.nrefl, nref, n, L.PlannedAtomCount}));
    L.PreviousR = L.RFactor;
    if (L.SubstructurePhasing != 1 && L.SecondSpaceGroup == 0 &&
        LsqCoreHooks.CompareWithReferenceStructure != nullptr)
        LsqCoreHooks.CompareWithReferenceStructure(1, nref);
}

} // namespace vek
