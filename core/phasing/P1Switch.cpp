#include "core/phasing/P1Switch.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/SigmaAShells.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/Listing.h"

namespace vek {

P1StateBlock P1State;

int32_t P1StrongCount(float x) {
    const int32_t b = static_cast<int32_t>(4.5f * x + 100.5f);
    // Beyond 3950 the rule would pass the 4000 strong reflections the
    // phasing tables hold.
    return std::min(b + 50 + std::min(100, 3950 - b) / 2, MaxStrongReflections);
}

void SwitchToP1(int32_t& status) {
    auto& P = P1State;
    auto& C = ReflectionCounts;
    status = 0;
    if (P.P1Working == 1) {
        // A second switch would overwrite the saved true group.
        WriteListing(" The working data are already in P 1: the switch to P 1 is not repeated");
        status = -1;
        return;
    }
    P.SavedSymmetry = std::make_shared<SymmetryDataBlock>(SymmetryData);
    P.SavedMatrices = std::make_shared<SymmetryMatricesBlock>(SymmetryMatrices);
    P.SavedAtomsPerAsymUnit = P.AtomsPerAsymUnit;
    P.SavedExpectedAtomCount = P.ExpectedAtomCount;
    P.SavedCountsBackup = ReflectionCountsBackup;
    AlphaTables.AlphaSq = P.AlphaSqP1;
    float cellAtoms = 0;
    for (int i = 1; i <= CrystalData.nSpecies; ++i) cellAtoms += static_cast<float>(CrystalData.speciesInCell(i));
    const float x = cellAtoms / std::max(SymmetryData.latticeMultiplicity, 1.0f);
    P.P1Working = 1;
    FomInputs.P1Working = 1;
    P.SavedNumbgen = C.numbgen;
    P.SavedWorkingReflectionCount = FomInputs.WorkingReflectionCount;
    P.ExpectedAtomCount = std::max(CrystalData.nSpecies, static_cast<int32_t>(x + 0.5f));
    P.SavedNreflDim = ReflectionStoreSize.nreflDim;
    P.AtomsPerAsymUnit = x;
    P.SavedStored = C.NStored;
    P.SavedNrefl = C.nrefl;
    P.SavedNstr = C.NPhasing;
    C.NPhasing = P1StrongCount(x);
    P.ReloadStrongLimit = C.NPhasing;

    // The P 1 description: the identity alone, no centre, the centring
    // count kept with zero vectors.
    const int32_t ops = SymmetryData.opCount;
    SymmetryData.opCount = 1;
    SymmetryData.centro = 0;
    SymmetryData.crystalSystem = 1;
    SymmetryData.symmetryClass = 1;
    SymmetryData.generalPositionCount = SymmetryMatrices.cenCount;
    for (int i = 1; i <= 4; ++i) {
        SymmetryData.centringVectors(i) = Vec3f{0, 0, 0};
        SymmetryMatrices.cenVectors(i) = Vec3f{0, 0, 0};
    }
    for (int i = 1; i <= kMaxIndependentOps; ++i) SymmetryMatrices.rotMatrices(i) = Mat3f{};
    SymmetryMatrices.rotMatrices(1) = Mat3f::Identity();
    ReflLimits.KeptOperatorCount = ops;
    SetupCellMetric();

    SigmaAShellWeights(2);
    ReflLimits.ExpandToP1 = 1;
    if (FomInputs.VldStrategy == 1) {
        Riflessi.phaseWeight.fill(0.0f);
        Riflessi.phaseCurrent.fill(0);
    }
    const int32_t keepClass = C.SizeClass;
    const int32_t strong = C.NPhasing;
    if (C.NStored > 0) LoadReflectionArrays(status, 3);
    // The reload restores the counts of the data: the P 1 state keeps its own.
    C.NPhasing = strong;
    if (FomInputs.VldStrategy == 1) {
        C.SizeClass = keepClass;
    } else {
        Riflessi.phaseWeight.fill(0.0f);
        Riflessi.phaseCurrent.fill(0);
    }
}

void SelectObservedReflections() {
    auto& P = P1State;
    const auto& C = ReflectionCounts;
    const int32_t n = C.nrefl;
    P.ObservedList.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
    P.ObservedCount = 0;
    const bool noCut = P.SigmaCutSwitch == 0 || C.RadiationKind == 2 || C.DerivativeKind != 0 || P.SigmaCutSetting <= 0;
    if (noCut) {
        for (int32_t i = 1; i <= n; ++i) P.ObservedList[static_cast<std::size_t>(i - 1)] = i;
    } else {
        float t = static_cast<float>(P.SigmaCutSetting) / 10.0f;
        if (FomInputs.VldStrategy == 1 && PhasingDriver.ProcedureSizeClass == 3 && t > 0.6f) t -= 0.5f;
        for (int32_t i = 1; i <= n && static_cast<std::size_t>(i) <= Riflessi.fObs.size(); ++i)
            if (Riflessi.fObs(static_cast<std::size_t>(i)) > t * Riflessi.sigmaF(static_cast<std::size_t>(i)))
                P.ObservedList[static_cast<std::size_t>(P.ObservedCount++)] = i;
    }
}

void P1Switch(int32_t mode, int32_t& status) {
    if (mode == 1) {
        SwitchToP1(status);
        return;
    }
    auto& P = P1State;
    auto& C = ReflectionCounts;
    status = 0;
    if (P.P1Working != 1 || !P.SavedSymmetry) return;
    SigmaAShellWeights(2);
    P.P1Working = 0;
    FomInputs.P1Working = 0;
    DevelopmentState.DsrIterationTotal = AnnouncedDsrIterations(C.SizeClass, 0, FomInputs.ImportKind);
    SymmetryData = *P.SavedSymmetry;
    SymmetryMatrices = *P.SavedMatrices;
    P.AtomsPerAsymUnit = P.SavedAtomsPerAsymUnit;
    P.ExpectedAtomCount = P.SavedExpectedAtomCount;
    P.AlphaSqP1 = AlphaTables.AlphaSq;
    ReflLimits.KeptOperatorCount = 0;
    ReflLimits.ExpandToP1 = 0;
    SetupCellMetric();
    FomInputs.WorkingReflectionCount = P.SavedWorkingReflectionCount;
    C.numbgen = P.SavedNumbgen;
    ReflectionStoreSize.nreflDim = P.SavedNreflDim;
    C.NStored = P.SavedStored;
    C.nrefl = P.SavedNrefl;
    C.NPhasing = P.SavedNstr;
    P.ReloadStrongLimit = C.NPhasing;
    ReflectionCountsBackup = P.SavedCountsBackup;
    AllocRiflessi(1);
    const int32_t keepClass = C.SizeClass;
    const int32_t loadMode = FomInputs.ImportKind == 1 ? 4 : (C.numbgen == 0 ? 3 : 33);
    LoadReflectionArrays(status, loadMode);
    if (FomInputs.VldStrategy == 1) C.SizeClass = keepClass;

    SelectObservedReflections();
    SigmaAShellWeights(1);
}

} // namespace vek
