// The final least squares of a resolution-bias correction on sucrose: the
// imported model, its positions moved, refined back by the three runs (two
// for electron data, with the B values held fixed), the final structure
// factors and the best result kept.
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/data/EdmControl.h"
#include "core/density/MapCorrection.h"
#include "core/density/ResolutionBias.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/reflections/DataSettings.h"
#include "core/maps/FourierSetup.h"
#include "core/reflections/StoredList.h"
#include "core/data/Maps.h"
#include "core/data/ColumnCopies.h"
#include "core/util/Listing.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/refine/UserFixes.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/util/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vek::testing {
namespace {

const fs::path kFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";

class ResolutionBiasRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        fs::copy_file(kFixtures / "sucrose.res", dir_ / "sucrose.res");
        CopySucroseFile("sucrose.hkl");
        Weighting.Reset();
        RefinementLists.Reset();
        LsqRun.Reset();
        DataLimits.Reset();
        BiasCorrectionState.Reset();
    }
    void TearDown() override {
        AllocCorrMod(2);
        Weighting.Reset();
        RefinementLists.Reset();
        LsqRun.Reset();
        DataLimits.Reset();
        BiasCorrectionState.Reset();
        ModelRun::TearDown();
    }
    // Sucrose imported and refined by a %lsq section, then the project back
    // in memory with its stored reflections, as a procedure of the run has
    // it.
    bool RefinedSucroseInMemory() {
        WriteText("suc.vek",
                  "%structure suc\n%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24 H 44 O 22\n"
                  "refl sucrose.hkl\nfosq\n%import sucrose.res\n%lsq\n%end\n");
        if (Run({"suc.vek"}, true) != 0) return false;
        const float refined = LsqRun.RFactor;
        SetStatusFlag(FlagCurrentModel);
        int status = 0;
        CloseBatchRunProject(status);
        if (status != 0) return false;
        SaveLoadProject(2, 1, status);
        LsqRun.RFactor = refined;
        return status >= 0;
    }
};

TEST_F(ResolutionBiasRun, FinalLeastSquaresRefineTheMovedModelBack) {
    ASSERT_TRUE(RefinedSucroseInMemory());
    const float refined = LsqRun.RFactor;
    int status = 0;
    // The model made isotropic and refined so: the R the final stage can
    // reach again.
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) Atomi.AtThermalKind(i) = 2;
    RunLsqCycles(status, 2, 6, 1.0f, -1, 0);
    const float isotropic = LsqRun.RFactor;
    ASSERT_LT(isotropic, 8.0f);
    // B fixed: a refinement of the positions leaves the B values alone.
    {
        std::vector<float> b0;
        for (int i = 1; i <= AtomCounts.AtomCount; ++i) b0.push_back(Atomi.AtBiso(i));
        LsqRestraintsSetUp(1, 0);
        RunLsqCycles(status, 2, 2, 0.5f, -1, 0);
        LsqRestraintsSetUp(0, 0);
        for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
            const int species = std::abs(Atomi.AtCode(i)) / 10000;
            if (species >= 1 && CrystalData.speciesZ(static_cast<std::size_t>(species)) > 1)
                EXPECT_EQ(Atomi.AtBiso(i), b0[static_cast<std::size_t>(i - 1)]) << i;
        }
        EXPECT_EQ(RefinementLists.UserFixLines.size(), 0u);
    }
    ASSERT_LT(refined, 4.0f);
    const int n = AtomCounts.AtomCount;
    ASSERT_GT(n, 20);
    struct Case {
        int radiation;
        bool bFixed;
    };
    for (const Case k : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(k.radiation);
        std::vector<float> b(static_cast<std::size_t>(n));
        std::vector<int32_t> codes(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            Atomi.AtPosition(1, i) += i % 2 == 0 ? 0.004f : -0.004f; // about 0.03 A
            b[static_cast<std::size_t>(i - 1)] = Atomi.AtBiso(i);
            codes[static_cast<std::size_t>(i - 1)] = Atomi.AtCode(i);
        }
        // The user's own fix lines come back after the runs.
        const std::string label(Trimmed(Atomi.AtLabel.Get(1)));
        StoreUserFixLines({"fixed  " + label + "  x", "end"});
        status = 0;
        RunLsqCycles(status, 1, 0, 1.0f, -1, 0);
        const float moved = LsqRun.RFactor;
        ASSERT_GT(moved, refined + 3.0f);
        BiasCorrectionState.BestR = 9999.99f;
        BiasCorrectionState.Block = 3;
        ReflectionCounts.RadiationKind = k.radiation; // the kind of the data when the stage starts
        const float r = FinalSfcAndLsq_XyzFirst();
        // Refined back: the final R near that of the refined model, far
        // below that of the moved one.
        EXPECT_GT(r, 0.0f);
        EXPECT_LT(LsqRun.RFactor, isotropic + 0.3f);
        EXPECT_LT(LsqRun.RFactor, moved - 1.0f);
        EXPECT_EQ(BiasCorrectionState.BestR, r);
        EXPECT_EQ(BiasCorrectionState.BestRun[0], 3);
        EXPECT_EQ(BiasCorrectionState.BestAtomCount, n);
        EXPECT_EQ(BiasCorrectionState.FinalStage, 0);
        // B of the non-hydrogen atoms (hydrogens take theirs from the atom
        // they ride on).
        int changed = 0;
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(Atomi.AtCode(i), codes[static_cast<std::size_t>(i - 1)]) << i;
            const int species = std::abs(Atomi.AtCode(i)) / 10000;
            if (species >= 1 && CrystalData.speciesZ(static_cast<std::size_t>(species)) > 1)
                changed += Atomi.AtBiso(i) != b[static_cast<std::size_t>(i - 1)] ? 1 : 0;
        }
        if (k.bFixed) EXPECT_EQ(changed, 0);
        else EXPECT_GT(changed, 0);
        ASSERT_EQ(RefinementLists.UserFixLines.size(), 2u);
        EXPECT_EQ(std::string(Trimmed(RefinementLists.UserFixLines(1))), "fixed  " + label + "  x");
        // The phases of the best result are kept.
        ASSERT_TRUE(CorrMod.ReflectionPairs1.allocated());
        EXPECT_EQ(CorrMod.ReflectionPairs1(2, 1).i(), Riflessi.phaseCurrent(1));
        // A result no better than the best does not replace it.
        BiasCorrectionState.Block = 4;
        BiasCorrectionState.BestR = r - 0.5f;
        FinalSfcAndLsq_XyzFirst();
        EXPECT_EQ(BiasCorrectionState.BestRun[0], 3);
        StoreUserFixLines({});
    }
}

// One block on sucrose with the model's phases: the correction table, the
// corrected map's peaks take the model's species, their structure factors
// agree with the data; the species codes stay as species numbers.
TEST_F(ResolutionBiasRun, OneBlockCorrectsTheMapOfTheModelPhases) {
    ASSERT_TRUE(RefinedSucroseInMemory());
    int status = 0;
    // The model's phases with unit weights in the stored list, as a
    // phasing procedure leaves them.
    LoadReflectionArrays(status, 1);
    ASSERT_EQ(status, 0);
    RunLsqCycles(status, 1, 0, 1.0f, -1, 0);
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) Riflessi.phaseWeight(i) = 1.0f;
    CopyReflectionColumns(1, Riflessi.phaseWeight, Riflessi.phaseCurrent, Riflessi.fCalc);
    // The map grid of the data, as the phasing procedures set it up.
    int32_t control = 0;
    SetUpFourier(control);
    AllocMappa(2);
    AllocMappa(1);
    const int n = AtomCounts.AtomCount;
    std::vector<std::array<float, 3>> heavy;
    for (int i = 1; i <= n; ++i) {
        const int species = std::abs(Atomi.AtCode(i)) / 10000;
        if (species >= 1 && CrystalData.speciesZ(static_cast<std::size_t>(species)) > 1)
            heavy.push_back({Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)});
    }
    // A reflection list of another procedure (the store's reflections in
    // reverse) is set aside for the block and comes back after it.
    std::vector<int32_t> entryList(Riflessi.reflList.size());
    for (std::size_t i = 1; i <= entryList.size(); ++i) {
        entryList[i - 1] = static_cast<int32_t>(entryList.size() + 1 - i);
        Riflessi.reflList(i) = entryList[i - 1];
    }
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    const float r = ResolutionBiasCorrection_OneBlock();
    AttachUnit(6, nullptr);
    EXPECT_EQ(Riflessi.reflList.vec(), entryList);
    std::string out;
    std::rewind(listing);
    for (int ch; (ch = std::fgetc(listing)) != EOF;) out += static_cast<char>(ch);
    std::fclose(listing);
    // The structure factors of the peaks (the hydrogen places taken by
    // weaker peaks) against the data; every C and O atom of the model is a
    // peak of the corrected map.
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 50.0f);
    EXPECT_EQ(AtomCounts.AtomCount, n);
    for (const auto& a : heavy) {
        float best = 1e9f;
        for (int i = 1; i <= n; ++i)
            best = std::min(best, EquivalentDistance({Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)}, a));
        EXPECT_LT(best, 0.2f);
    }
    for (int i = 1; i <= n; ++i) {
        ASSERT_GE(Atomi.AtCode(i), 1) << i;
        ASSERT_LE(Atomi.AtCode(i), 3) << i;
    }
    EXPECT_EQ(RippleCorrection.EntryCount, 1);
    EXPECT_EQ(DataSettings.BiasSwitch, 0);
    EXPECT_TRUE(CorrectionAtoms.atoms.empty());
    EXPECT_EQ(EdmControl.RPercent, r);
    // Peaks were found in the map and in the corrected map.
    EXPECT_NE(out.find("RESOLUTION BIAS CORRECTION PROCEDURE"), std::string::npos);
    EXPECT_NE(out.find("DOPO MAPCORRECTION"), std::string::npos);
    EXPECT_EQ(out.find("No Peaks Found"), std::string::npos);
}

} // namespace
} // namespace vek::testing
