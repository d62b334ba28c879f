#include "core/refine/SubstructureLsqStep.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/peaks/SharedPeaks.h"
#include "core/refine/AtomKinds.h"
#include "core/refine/CloseAtoms.h"
#include "core/refine/DiagonalLsq.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

void SubstructureLsqStep(int32_t cycleNumber, int32_t reflectionCount, int32_t& stopCode) {
    using Z = std::size_t;
    auto& A = Atomi;
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    const CrystalDataBlock& cd = CrystalData;
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int radiation = ReflectionCounts.RadiationKind;
    const float gm =
        static_cast<float>((1 + (SymmetryData.centro != 0 ? 1 : 0)) *
                           std::max(SymmetryData.opCount, 1)) *
        (SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f);
    // The content keeps its written order: the lightest species (hydrogen
    // passed over for X-rays) and the heaviest ones are read from the
    // atomic numbers.
    const bool skipHydrogen = radiation == 0;
    const int lightest = LightestSpecies(skipHydrogen);
    const int light = lightest != 0 ? lightest : 1;
    const std::vector<int> order = SpeciesHeaviestFirst();
    double content = 0;
    for (int j = 1; j <= ns; ++j)
        if (!(skipHydrogen && cd.speciesZ(j) == 1))
            content += cd.speciesInCell(j);

    // Peaks the content can hold.
    if (L.StepCount >= 1)
        for (int i = 1; i <= n; ++i)
            A.AtCode(static_cast<Z>(i)) = light * 10000 + 1;
    double u = 0;
    int count = 0;
    for (int i = 1; i <= n && u <= content; ++i) {
        if (A.AtCode(static_cast<Z>(i)) == 0)
            continue;
        u += A.AtPosition(5, static_cast<Z>(i)) * gm;
        if (u - content < 0.0833333)
            ++count;
    }
    int a = n, seen = 0, lastCoded = 0;
    if (count > 0) {
        for (int i = 1; i <= n; ++i) {
            if (A.AtCode(static_cast<Z>(i)) == 0)
                continue;
            lastCoded = i;
            if (++seen == count)
                break;
        }
        a = lastCoded > 0 ? lastCoded : n;
    }
    int32_t upTo = a;
    SetUpAtomSpecies(upTo);
    if (L.StepCount <= 6) {
        for (int i = 2; i <= std::min(L.HeaviestKindCount, n); ++i)
            A.AtCode(static_cast<Z>(i)) = (ns >= 1 ? order[1] : 0) * 10000;
        if (L.HeavyAtomKinds == 2)
            for (int i = std::max(L.HeaviestKindCount + 1, 2);
                 i <= std::min(L.SubstructureAtomCount, n); ++i)
                A.AtCode(static_cast<Z>(i)) = (ns >= 2 ? order[2] : 0) * 10000;
    }
    RejectCloseAtoms();
    if (L.StepCount != 1)
        MatchKeptAtoms(0);

    // Inverse mean height of up to three atoms of atom a's species.
    float ratio = 0;
    if (n >= 1 && a >= 1) {
        const int sa = std::abs(A.AtCode(static_cast<Z>(a))) / 10000;
        double m = 1, sum = A.AtPosition(4, static_cast<Z>(a));
        for (int j = a - 1; j >= 1 && m <= 2.5; --j)
            if (std::abs(A.AtCode(static_cast<Z>(j))) / 10000 == sa) {
                m += 1;
                sum += A.AtPosition(4, static_cast<Z>(j));
            }
        ratio = sum != 0 ? static_cast<float>(m / sum) : 0.0f;
    }
    const float rho = std::cbrt(std::max(L.RFactor, 0.0f));
    std::vector<int32_t> savedCode(static_cast<Z>(n) + 1);
    std::vector<float> savedOcc(static_cast<Z>(n) + 1);
    int withCode = 0;
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        savedCode[iz] = A.AtCode(iz);
        savedOcc[iz] = A.AtPosition(5, iz);
        if (A.AtCode(iz) == 0)
            continue;
        float mult = 1.0f, q = 1.0f;
        int species = std::abs(A.AtCode(iz)) / 10000;
        if (i > a) {
            q = A.AtPosition(4, iz) * ratio * rho;
            mult = q;
            if (q <= 0.3f && radiation == 0)
                species = 0, mult = 0;
        }
        A.AtPosition(5, iz) *= mult;
        A.AtCode(iz) = species;
        if (L.PrintLevel > 1) {
            std::string sym =
                species >= 1 && species <= ns ? cd.speciesSymbol(species) : std::string("  ");
            sym.resize(2, ' ');
            if (species != 0)
                WriteListing(
                    FortranWrite("(I4,')',2X,A2,2X,F8.1,4F10.3,F11.8,F6.2,F8.4,3F8.4)",
                                 {i, sym, A.AtPosition(4, iz), 1.0f, ratio, 100.0f * L.RFactor,
                                  1.0f / 3.0f, mult, savedOcc[iz], A.AtPosition(5, iz), q}));
            else
                WriteListing(
                    FortranWrite("(I4,')',6X,F8.1,4F10.3,F11.8,F6.2,F8.4,3F8.4)",
                                 {i, A.AtPosition(4, iz), 1.0f, ratio, 100.0f * L.RFactor,
                                  1.0f / 3.0f, mult, savedOcc[iz], A.AtPosition(5, iz), q}));
        }
    }
    for (int i = 1; i <= n; ++i)
        if (A.AtCode(static_cast<Z>(i)) != 0)
            ++withCode;
    stopCode = 0;
    if (L.StepCount <= 6) {
        if (L.StepCount <= 1 && n >= 1) {
            int refSpecies = A.AtCode(1);
            float refB = A.AtBiso(1), refH = A.AtPosition(4, 1);
            for (int i = 2; i <= n; ++i) {
                const Z iz = static_cast<Z>(i);
                const int sp = A.AtCode(iz);
                if (sp == 0)
                    continue;
                if (sp == refSpecies) {
                    const float h = A.AtPosition(4, iz);
                    if (h > 0)
                        A.AtBiso(iz) = refB + 2.0f * std::sqrt(refH / h);
                } else {
                    refSpecies = sp, refB = A.AtBiso(iz), refH = A.AtPosition(4, iz);
                }
            }
        }
        int32_t mode = 1;
        float scale = 0;
        SubstructureBFactorCycles(mode, cycleNumber, 3, reflectionCount, scale, stopCode);
        if (stopCode == 1)
            return;
    }
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        A.AtPosition(5, iz) = savedOcc[iz];
        const int sp = A.AtCode(iz);
        if (sp == 0)
            continue;
        const int32_t code = std::abs(sp) * 10000 + std::abs(savedCode[iz]) % 100;
        A.AtCode(iz) = savedCode[iz] > 0 ? code : -code;
    }
    MainclOnCurrentModel(5, 2);
    const int count2 =
        std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    AssignAtomLabels(1, count2);
    int32_t one = 1;
    SaveModelFigures(1, one);
    L.KeptIteration = cycleNumber;
    if (LsqCoreHooks.ShowLsqCycleStatus != nullptr)
        LsqCoreHooks.ShowLsqCycleStatus(0, 1);
    if (LsqCoreHooks.ShowDsrProgressTitle != nullptr)
        LsqCoreHooks.ShowDsrProgressTitle();
    const int nr =
        std::max(0, std::min<int>(reflectionCount, static_cast<int>(R.phaseWeight.size())));
    for (int r = 1; r <= nr; ++r) {
        const float w = BesselRatio(R.aux26(static_cast<Z>(r)));
        R.phaseWeight(static_cast<Z>(r)) = w >= 0.1f ? w : 0.0f;
    }
    if (L.TraceLevel > 0)
        WriteListing(FortranWrite("(' SFTRLSQH   ',I3,F7.2,5X,4I8,F8.3)",
                                  {L.StepCount, 100.0f * L.RFactor, ReflectionCounts.nrefl,
                                   reflectionCount, count2, withCode}));
    L.PreviousR = L.RFactor;
}

} // namespace vek
