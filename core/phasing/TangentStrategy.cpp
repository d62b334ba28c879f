#include "core/phasing/TangentStrategy.h"

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"

namespace vek {

StrategySettingsBlock StrategySettings;

void DefaultPhasingStrategy() {
    auto& S = StrategySettings;
    const auto& C = ReflectionCounts;
    const int32_t z = CrystalData.nSpecies >= 1 ? CrystalData.speciesZ(CrystalData.nSpecies) : 0;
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

} // namespace vek
