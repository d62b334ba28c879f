#include "core/phasing/TangentStrategy.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/FiguresOfMeritTrials.h"

namespace vek {

StrategySettingsBlock StrategySettings;

void DefaultPhasingStrategy() {
    auto& S = StrategySettings;
    const auto& C = ReflectionCounts;
    const int32_t z = CrystalData.nSpecies >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
    auto directMethods = [&] {
        S.DirectMethodsSwitch = 1;
        S.VldStrategy = 0;
        S.PhasingStrategy = 0;
        S.LargeStructureFlag = 0;
    };
    if (C.RadiationKind != 0 || C.nrefl <= SmallestStrategyDataSet) {
        directMethods();
        return;
    }
    if (C.SizeClass <= 3) {
        const int32_t t = C.SizeClass <= 2 ? 100 : 600;
        S.MdmProcedure = 1;
        S.VldCycleCount = 18;
        S.stopFFom = 0.3f;
        S.VldStopFom = 3.0f;
        S.VldTrialCount = t;
        S.TrialEntryCount = 1;
        S.TrialsRequested = t;
        S.TrialsStored = t;
        if (C.numbgen > 0 || S.BiasSwitch == 1) {
            directMethods();
        } else {
            S.DirectMethodsSwitch = S.VldStrategy = S.PhasingStrategy = S.LargeStructureFlag = 0;
        }
        return;
    }
    if (S.ModelStageCount > 0 || z >= 15) {
        S.VldStrategy = 0;
        S.DirectMethodsSwitch = 0;
        S.PhasingStrategy = 1;
        S.LargeStructureFlag = 1;
    } else {
        S.MdmProcedure = 1;
        S.VldStrategy = S.DirectMethodsSwitch = S.PhasingStrategy = S.LargeStructureFlag = 0;
        S.stopFFom = 0.3f;
        S.VldStopFom = 3.0f;
        S.VldTrialCount = 600;
    }
}

void DefaultTrialEntries() {
    auto& S = StrategySettings;
    const auto& C = ReflectionCounts;
    TrialFilingInputs.MapFomRanking = 0;
    auto entry = [&](int32_t k, int32_t requested, int32_t stored) {
        S.TrialEntries[static_cast<std::size_t>(k - 1)] = {requested, stored};
    };
    if (C.DerivativeKind == 1) {
        S.TrialEntryCount = 1;
        C.SizeClass > 3 ? entry(1, 60, 60) : entry(1, 30, 30);
        return;
    }
    if (C.DerivativeKind == 2) {
        S.TrialEntryCount = 1;
        entry(1, 30, 30);
        return;
    }
    if (C.DerivativeKind != 0) return;
    const int32_t z = CrystalData.nSpecies >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
    const bool triclinic = SymmetryData.crystalSystem == 1;
    entry(1, 1, 1);
    if (C.SizeClass <= 2) {
        S.TrialEntryCount = 2;
        triclinic ? entry(2, 15, 15) : (z < 21 ? entry(2, 40, 10) : entry(2, 10, 10));
    } else if (C.SizeClass == 3) {
        S.TrialEntryCount = 2;
        triclinic ? entry(2, 35, 15) : (z < 21 ? entry(2, 80, 60) : entry(2, 30, 20));
    } else {
        S.TrialEntryCount = 10;
        const int32_t sizes[6] = {5, 9, 15, 20, 25, 25};
        for (int32_t k = 2; k <= 7; ++k) entry(k, sizes[k - 2], sizes[k - 2]);
    }
    auto& P = S.PattersonSwitches;
    if (C.SizeClass < 4) {
        P = {0, 3};
    } else {
        const bool p1Like = SymmetryData.opCount == 1 && SymmetryData.centro == 0;
        const bool atomic = S.NonAtomicResolution == 0;
        const bool dsr = S.DsrTrialFlag != 0;
        if (atomic && !dsr) {
            P = {1, 0};
        } else {
            if (atomic) P = {p1Like ? 1 : 0, 0};
            else if (!dsr) P = {p1Like ? 1 : 0, 0};
            else P = {1, 1};
            if (SymmetryData.crystalSystem > 3) P[0] = 0;
        }
    }
    if (C.RadiationKind != 0) P = {0, 0};
}

} // namespace vek
