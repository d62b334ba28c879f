// The refinement step of the trial least squares.
#include "core/refine/LsqRefinementStep.h"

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
#include "core/reflections/ModelStructureFactors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vek {

LsqStepWorkBlock LsqStepWork;

namespace {

using Z = std::size_t;
float gObsPerParameter = 0;

int AtomCount() {
    return std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns())));
}

std::string Symbol(int species) {
    if (species < 1 || species > CrystalData.nSpecies)
        return "  ";
    std::string s = CrystalData.speciesSymbol(species);
    s.resize(2, ' ');
    return s;
}

float GeneralMultiplicity() {
    const SymmetryDataBlock& g = SymmetryData;
    return static_cast<float>((1 + (g.centro != 0 ? 1 : 0)) * std::max(g.opCount, 1)) *
           (g.latticeMultiplicity > 0 ? g.latticeMultiplicity : 1.0f);
}

bool StructureFactorPath() {
    const auto& L = LsqCycleState;
    return L.StepCount <= 6 && !(SolveOptions.VldRun == 1 && ReflectionCounts.SizeClass == 3);
}

// Substructure runs: the species of the anomalous scatterers share out the
// peaks by their cell counts.
void SubstructureSpecies(int n, float gm) {
    auto& A = Atomi;
    const CrystalDataBlock& cd = CrystalData;
    const auto& L = LsqCycleState;
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    std::vector<int> flag(static_cast<Z>(ns) + 1, 0), room(static_cast<Z>(ns) + 1, 0);
    int first = 0;
    for (int j = 1; j <= ns; ++j)
        for (int a = 0; a < std::min(L.AnomalousSpeciesCount, 4); ++a)
            if (cd.speciesZ(j) == L.AnomalousSpeciesZ[static_cast<Z>(a)])
                flag[static_cast<Z>(j)] = 1;
    for (int j = 1; j <= ns && first == 0; ++j)
        if (flag[static_cast<Z>(j)] != 0)
            first = j;
    int total = 0;
    for (int j = 1; j <= ns; ++j) {
        room[static_cast<Z>(j)] = flag[static_cast<Z>(j)] * cd.speciesInCell(j);
        total += room[static_cast<Z>(j)];
    }
    float limit = 1.3f * static_cast<float>(total);
    const std::vector<int> heaviestFirst = SpeciesHeaviestFirst();
    const float h1 = n >= 1 ? A.AtPosition(4, 1) : 1.0f;
    for (int i = 1; i <= n; ++i)
        A.AtCode(static_cast<Z>(i)) = first * 10000;
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        const int k = static_cast<int>(std::lround(A.AtPosition(5, iz) * gm));
        for (int r = 1; r <= ns; ++r) {
            const int j = heaviestFirst[static_cast<Z>(r)];
            if (flag[static_cast<Z>(j)] == 0 || room[static_cast<Z>(j)] - k < 0)
                continue;
            room[static_cast<Z>(j)] -= k;
            A.AtCode(iz) = j * 10000;
            break;
        }
        total -= k;
        if (total < 0 && h1 != 0)
            A.AtPosition(5, iz) *= A.AtPosition(4, iz) / h1;
        limit -= static_cast<float>(k);
        if (limit < 0 && i > 1)
            A.AtCode(iz) = 0;
    }
}

} // namespace

float LastObservationsPerParameter() {
    return gObsPerParameter;
}

bool PrepareStepModel() {
    auto& A = Atomi;
    auto& L = LsqCycleState;
    auto& W = LsqStepWork;
    const CrystalDataBlock& cd = CrystalData;
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int n = AtomCount();
    const int radiation = ReflectionCounts.RadiationKind;
    const float gm = GeneralMultiplicity();
    const bool early = StructureFactorPath();

    // Atoms the cell content can hold.
    // Hydrogen is not counted for X-ray and neutron data, wherever it
    // stands in the content; the peaks start as the lightest counted species.
    int d = LightestCountedSpecies(radiation);
    if (d == 0)
        d = 1;
    double expected = 0;
    for (int j = 1; j <= ns; ++j)
        if (!(cd.speciesZ(j) == 1 && radiation < 2))
            expected += cd.speciesInCell(j);
    int count = 0;
    double sigma = 0;
    if (L.StepCount >= 1)
        for (int i = 1; i <= n; ++i)
            A.AtCode(static_cast<Z>(i)) = d * 10000 + 1;
    for (int i = 1; i <= n && sigma <= expected; ++i) {
        if (A.AtCode(static_cast<Z>(i)) == 0)
            continue;
        sigma += A.AtPosition(5, static_cast<Z>(i)) * gm;
        if (sigma - expected < 1.0 / 12.0)
            ++count;
    }
    if (count == 0)
        count = std::min(ns, n);
    int ref = n, seen = 0, lastCoded = 0;
    for (int i = 1; i <= n; ++i) {
        if (A.AtCode(static_cast<Z>(i)) == 0)
            continue;
        lastCoded = i;
        if (++seen == count) {
            ref = i;
            break;
        }
    }
    if (seen < count)
        ref = lastCoded > 0 ? lastCoded : n;

    if (L.SubstructurePhasing == 0) {
        int32_t upTo = ref;
        SetUpAtomSpecies(upTo);
    } else {
        SubstructureSpecies(n, gm);
        ref = std::min(count, n);
    }
    RejectCloseAtoms();
    if (L.StepCount >= 7)
        MatchKeptAtoms(0);

    // Mean height of up to three atoms of the reference atom's species.
    float q = 0;
    if (ref >= 1 && ref <= n) {
        int sRef = std::abs(A.AtCode(static_cast<Z>(ref))) / 10000;
        if (A.AtCode(static_cast<Z>(ref)) == 0) {
            sRef = 0;
            for (int i = n; i >= 1 && sRef == 0; --i)
                sRef = std::abs(A.AtCode(static_cast<Z>(i))) / 10000;
        }
        double m = 1, sumH = A.AtPosition(4, static_cast<Z>(ref));
        for (int j = ref - 1; j >= 1 && m <= 2.5; --j)
            if (std::abs(A.AtCode(static_cast<Z>(j))) / 10000 == sRef) {
                m += 1;
                sumH += A.AtPosition(4, static_cast<Z>(j));
            }
        q = sumH != 0 ? static_cast<float>(m / sumH) : 0.0f;
    }
    const float p = L.RFactor <= 1.0f ? L.RFactor : 0.5f;
    const float g = std::cbrt(p);

    W.SavedCode.assign(static_cast<Z>(n), 0);
    W.SavedOccupancy.assign(static_cast<Z>(n), 0.0f);
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        const int32_t c = A.AtCode(iz);
        const float o = A.AtPosition(5, iz);
        W.SavedCode[iz - 1] = c;
        W.SavedOccupancy[iz - 1] = o;
        if (c == 0)
            continue;
        float f = i <= ref ? 1.0f : A.AtPosition(4, iz) * q * g;
        const float before = f;
        int species = std::abs(c) / 10000;
        if (f <= 0.3f && radiation == 0) {
            species = 0;
            f = 0;
        }
        A.AtPosition(5, iz) = o * f;
        A.AtCode(iz) = species;
        if (L.PrintLevel > 1) {
            if (species != 0)
                WriteListing(
                    FortranWrite("(I4,')',2X,A2,2X,4F10.3,F12.8,F6.2,F8.4,3F8.4)",
                                 {i, Symbol(species), A.AtPosition(4, iz), q, 100.0f * L.RFactor,
                                  1.0f / 3.0f, f, o, A.AtPosition(5, iz), before}));
            else
                WriteListing(FortranWrite("(I4,')',6X,4F10.3,F12.8,F6.2,F8.4,3F8.4)",
                                          {i, A.AtPosition(4, iz), q, 100.0f * L.RFactor,
                                           1.0f / 3.0f, f, o, A.AtPosition(5, iz), before}));
        }
    }

    // B values: in the early steps the overall B, growing along each run
    // of equal species for the weaker peaks.
    if (early) {
        const float overallB = ReflectionCounts.WilsonB;
        for (int i = 1; i <= n; ++i)
            A.AtBiso(static_cast<Z>(i)) = overallB;
        int r = 1;
        for (int i = 2; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const int32_t c = A.AtCode(iz);
            if (c == 0) {
                A.AtPosition(5, iz) = 0;
            } else if (c == A.AtCode(static_cast<Z>(r))) {
                const float hi = A.AtPosition(4, iz);
                if (hi > 0)
                    A.AtBiso(iz) = A.AtBiso(static_cast<Z>(r)) +
                                   std::sqrt(A.AtPosition(4, static_cast<Z>(r)) / hi);
            } else {
                r = i;
            }
        }
    } else {
        for (int i = 1; i <= n; ++i)
            if (A.AtCode(static_cast<Z>(i)) == 0)
                A.AtPosition(5, static_cast<Z>(i)) = 0;
    }
    if (L.PrintLevel > 1)
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            const int32_t c = A.AtCode(iz);
            WriteListing(FortranWrite(
                "(2I3,')  ',A2,4F10.5,I8,F8.3)",
                {L.StepCount, i, c < 1 ? std::string("Q ") : Symbol(c), A.AtPosition(1, iz),
                 A.AtPosition(2, iz), A.AtPosition(3, iz), A.AtBiso(iz),
                 static_cast<int>(std::lround(A.AtPosition(4, iz))), A.AtPosition(5, iz)}));
        }
    return early;
}

void LsqRefinementStep(int32_t step, int32_t& reflections, int32_t& stop) {
    auto& A = Atomi;
    auto& R = Riflessi;
    auto& L = LsqCycleState;
    auto& W = LsqStepWork;
    const bool early = PrepareStepModel();
    const bool vld = SolveOptions.VldRun == 1;
    const int size = ReflectionCounts.SizeClass;

    // Reflections of the step.
    const int nw = L.TrialReflections;
    int h = nw / 2;
    int substructureCount = nw;
    if (L.SubstructurePhasing != 0 && L.ReducedSubstructureSet == 1) {
        substructureCount = nw / 3;
        h /= 3;
    }
    if (vld) {
        const int stored =
            std::min<int>(ReflectionCounts.nrefl, static_cast<int>(R.reflList.size()));
        int last = 0;
        bool all = true;
        for (int j = 1; j <= stored; ++j) {
            if (R.reflList(static_cast<Z>(j)) != 0)
                last = j;
            else
                all = false;
        }
        L.SigmaSelectedCount = all ? 0 : last;
        if (L.ReferenceKnown != 0 && L.TraceLevel == 1)
            WriteListing(ListWrite({" mode,numbSigma,numbLSQ,nrefl=", step, L.SigmaSelectedCount,
                                    nw, ReflectionCounts.nrefl}));
    }
    if (early) {
        reflections = h + (h / 6) * L.StepCount;
    } else {
        reflections = nw;
        if (vld && size == 3 && L.SigmaSelectedCount != 0)
            reflections = L.SigmaSelectedCount;
        if (L.SubstructurePhasing != 0)
            reflections = substructureCount;
    }
    reflections = std::max(0, std::min<int>(reflections, static_cast<int>(R.reflList.size())));

    float scale = 0;
    if (early) {
        if (ReflectionCounts.RadiationKind == 2)
            StructureFactorsAndMapCoefficients(0, step, reflections, scale, stop, 2);
        else
            CalcStructureFactors(0, step, reflections, scale, stop, 2);
    } else {
        const Z nr = static_cast<Z>(reflections);
        W.PreviousWeight.assign(nr, 0.0f);
        W.PreviousFc.assign(nr, 0.0f);
        W.PreviousCoefficient.assign(nr, 0.0f);
        W.PreviousPhase.assign(nr, 0);
        for (Z i = 1; i <= nr; ++i) {
            W.PreviousWeight[i - 1] = R.phaseWeight(i);
            W.PreviousFc[i - 1] = R.fCalcWork(i);
            W.PreviousPhase[i - 1] = R.phaseCurrent(i);
            W.PreviousCoefficient[i - 1] = R.aux24(i);
        }
        int32_t mode = 3;
        if (ReflectionCounts.RadiationKind == 2)
            ElectronLsqCycles(mode, step, 7, reflections, scale, stop);
        else
            IsotropicLsqCycles(mode, step, 7, reflections, scale, stop);
    }
    if (std::FILE* out = UnitStream(UnitNumbers.Output))
        std::fflush(out);
    int used = 0;
    for (int j = 1; j <= reflections; ++j)
        if (R.reflList(static_cast<Z>(j)) > 0)
            ++used;
    if (stop == 1)
        return;

    // Codes and occupancies back; the records kept for after the
    // interpretation.
    const int n = AtomCount();
    W.RecordCopy.assign(static_cast<Z>(5 * n), 0.0f);
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        const int species = A.AtCode(iz);
        const int32_t saved = iz <= W.SavedCode.size() ? W.SavedCode[iz - 1] : 0;
        if (species != 0) {
            const int32_t code = std::abs(species) * 10000 + std::abs(saved) % 100;
            A.AtCode(iz) = saved > 0 ? code : -code;
        }
        if (iz <= W.SavedOccupancy.size())
            A.AtPosition(5, iz) = W.SavedOccupancy[iz - 1];
        for (Z r = 1; r <= 5; ++r)
            W.RecordCopy[5 * (iz - 1) + r - 1] = A.AtPosition(r, iz);
    }

    MainclOnCurrentModel(5, 2);
    const int count = AtomCount();
    AssignAtomLabels(1, count);
    int32_t one = 1;
    SaveModelFigures(1, one);

    for (int j = 1; j <= reflections; ++j)
        R.phaseWeight(static_cast<Z>(j)) = BesselRatio(R.aux26(static_cast<Z>(j)));

    gObsPerParameter =
        count > 0 ? static_cast<float>(reflections) / static_cast<float>(4 * count) : 0.0f;
    if (vld && size == 3 && L.SigmaSelectedCount != 0 && count > 0)
        gObsPerParameter = static_cast<float>(L.SigmaSelectedCount) / static_cast<float>(4 * count);

    if (L.HistoryCount < kLsqHistoryLength - 1)
        ++L.HistoryCount;
    const Z hc = static_cast<Z>(L.HistoryCount);
    L.RHistory[hc] = 100.0f * L.RFactor;
    float figure = 100.0f * L.RFactor;
    if (L.SubstructurePhasing != 0) {
        L.SubstructureReflections = nw;
        figure = L.SubsetR[4];
        L.FigureHistory[hc] = figure;
        L.RFactor = figure / 100.0f;
        if (L.HistoryCount > 1)
            L.PreviousR = L.FigureHistory[hc - 1] / 100.0f;
    }
    if (LsqCoreHooks.ShowLsqCycleStatus != nullptr)
        LsqCoreHooks.ShowLsqCycleStatus(0, 0);

    if (L.ReferenceKnown == 1) {
        if (L.PhaseErrorMode == 0) {
            WriteListing(
                FortranWrite("(I5,F10.2,3X,I8,8X,I6,5X,F8.1)",
                             {L.StepCount, 100.0f * L.RFactor, used, count, gObsPerParameter}));
        } else {
            float e1 = 0, e2 = 0;
            if (LsqCoreHooks.PhaseErrorVsReference != nullptr)
                LsqCoreHooks.PhaseErrorVsReference(0, reflections, 0, e1, e2);
            if (L.SubstructurePhasing != 0)
                WriteListing(
                    FortranWrite("(I5,F10.5,3X,I8,8X,I6,5X,F8.1,9X,F9.5,'  (',F9.5,')')",
                                 {L.StepCount, figure, used, count, gObsPerParameter, e1, e2}));
            else
                WriteListing(FortranWrite(
                    "(I5,F10.2,3X,I8,8X,I6,5X,F8.1,9X,F6.2,'  (',F6.2,')')",
                    {L.StepCount, 100.0f * L.RFactor,
                     (L.SigmaSelectedCount != 0 && size >= 3) ? L.SigmaSelectedCount : used, count,
                     gObsPerParameter, e1, e2}));
        }
    }
    if (LsqCoreHooks.CompareWithReferenceStructure != nullptr) {
        if (!vld && L.StepReferenceCheck == 1)
            LsqCoreHooks.CompareWithReferenceStructure(1, reflections);
        else if (vld && L.TraceLevel == 1)
            LsqCoreHooks.CompareWithReferenceStructure(1, ReflectionCounts.nrefl);
    }

    // What the interpretation changed in the records is undone.
    for (int i = 1; i <= std::min(count, n); ++i)
        for (Z r = 1; r <= 5; ++r)
            A.AtPosition(r, static_cast<Z>(i)) = W.RecordCopy[5 * (static_cast<Z>(i) - 1) + r - 1];
    SaveModelFigures(1, one);
}

} // namespace vek
