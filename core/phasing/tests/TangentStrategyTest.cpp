#include <gtest/gtest.h>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/TangentStrategy.h"

namespace vek {
namespace {

TEST(DefaultStrategy, BySizeAndContent) {
    struct Case {
        const char* name;
        int32_t radiation, nrefl, numbgen, sizeClass, bias, stages, z;
        int32_t direct, patterson, mdm, large, trials;
    } cases[] = {
        {"150 reflections: direct methods", 0, 150, 0, 5, -1, 0, 6, 1, 0, 0, 0, 0},
        {"electrons: direct methods", 2, 5000, 0, 5, -1, 0, 6, 1, 0, 0, 0, 0},
        {"151, small: MDM with 100 trials", 0, 151, 0, 2, -1, 0, 6, 0, 0, 1, 0, 100},
        {"size 3: 600 trials", 0, 2000, 0, 3, -1, 0, 6, 0, 0, 1, 0, 600},
        {"small with bias: direct methods, MDM settings kept", 0, 2000, 0, 2, 1, 0, 6, 1, 0, 1, 0, 100},
        {"large with phosphorus: Patterson", 0, 9000, 0, 5, -1, 0, 15, 0, 1, 0, 1, 0},
        {"large with silicon: MDM", 0, 9000, 0, 5, -1, 0, 14, 0, 0, 1, 0, 600},
        {"large with a model stage: Patterson", 0, 9000, 0, 4, -1, 1, 8, 0, 1, 0, 1, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        StrategySettings.Reset();
        ReflectionCounts.Reset();
        CrystalData.Reset();
        ReflectionCounts.RadiationKind = k.radiation;
        ReflectionCounts.nrefl = k.nrefl;
        ReflectionCounts.numbgen = k.numbgen;
        ReflectionCounts.SizeClass = k.sizeClass;
        StrategySettings.BiasSwitch = k.bias;
        StrategySettings.ModelStageCount = k.stages;
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 1;
        CrystalData.speciesZ(2) = k.z;
        DefaultPhasingStrategy();
        EXPECT_EQ(StrategySettings.DirectMethodsSwitch, k.direct);
        EXPECT_EQ(StrategySettings.PhasingStrategy, k.patterson);
        EXPECT_EQ(StrategySettings.MdmProcedure, k.mdm);
        EXPECT_EQ(StrategySettings.LargeStructureFlag, k.large);
        EXPECT_EQ(StrategySettings.VldTrialCount, k.trials);
    }
    ReflectionCounts.Reset();
    CrystalData.Reset();
}

TEST(DefaultTrialEntries, ByDataKindSizeAndContent) {
    struct Case {
        const char* name;
        int32_t kind, sizeClass, system, z;
        int32_t count;
        std::array<int32_t, 2> entry1, entry2;
    } cases[] = {
        {"anomalous, large", 1, 5, 2, 8, 1, {60, 60}, {0, 0}},
        {"anomalous, small", 1, 2, 2, 8, 1, {30, 30}, {0, 0}},
        {"derivative", 2, 5, 2, 8, 1, {30, 30}, {0, 0}},
        {"small triclinic", 0, 2, 1, 8, 2, {1, 1}, {15, 15}},
        {"small, light atoms", 0, 2, 2, 8, 2, {1, 1}, {40, 10}},
        {"small, heavy atom", 0, 1, 2, 26, 2, {1, 1}, {10, 10}},
        {"medium, light atoms", 0, 3, 2, 8, 2, {1, 1}, {80, 60}},
        {"large", 0, 5, 2, 8, 10, {1, 1}, {5, 5}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        StrategySettings.Reset();
        ReflectionCounts.Reset();
        CrystalData.Reset();
        SymmetryData.crystalSystem = k.system;
        ReflectionCounts.DerivativeKind = k.kind;
        ReflectionCounts.SizeClass = k.sizeClass;
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = k.z;
        DefaultTrialEntries();
        EXPECT_EQ(StrategySettings.TrialEntryCount, k.count);
        EXPECT_EQ(StrategySettings.TrialEntries[0], k.entry1);
        EXPECT_EQ(StrategySettings.TrialEntries[1], k.entry2);
    }
    EXPECT_EQ(StrategySettings.TrialEntries[6], (std::array<int32_t, 2>{25, 25}));
    ReflectionCounts.Reset();
    CrystalData.Reset();
    SymmetryData.crystalSystem = 0;
}

} // namespace
} // namespace vek
