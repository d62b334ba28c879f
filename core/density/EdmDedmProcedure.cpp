#include "core/density/EdmDedmProcedure.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/density/EdmCycles.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/HistogramLibrary.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

void Fail(std::string_view title, std::string_view text, int32_t& status) {
    ShowMessage(title, text, MessageKinds.MsgError);
    status = -1;
}

// The directives and the checks after them: a cell and a cell content must
// be known; a missing space group is only a warning.
void ReadEdmDedmDirectives(int32_t mode, int32_t& status, const std::vector<std::string>& lines) {
    int st = 0;
    ParseEdmDedmLines(mode == 0 ? lines : std::vector<std::string>{}, st);
    if (st != 0) {
        Fail("ERROR", EdmDedmDirectiveMessage(st, EdmDedmInput.badLine), status);
        return;
    }
    const auto& s = EdmDedmInput;
    ReflectionCounts.RadiationKind = s.radiationKind;
    ApplyEdmDedmControl(s);
    // Known from the flags of an earlier section or from the data it left.
    const bool cell = DataStatusFlags(FlagCell) == 1 || CrystalData.cell(1) > 0.0f;
    const bool group = DataStatusFlags(FlagSymmetry) == 1 || LastNonBlank(SymmetryData.symbol) > 0;
    const bool content = DataStatusFlags(FlagSpecies) == 1 || CrystalData.nSpecies > 0;
    if (!cell) Fail("ERROR", " No cell parameters supplied", status);
    if (!group) ShowTimedWarning(" No space group symbol supplied");
    if (status < 0) return;
    if (s.sequenceSwitch != 0 || s.contentMode != 0 || s.hetGroupSwitch != 0 || s.perMoleculeSpecies != 0) {
        // The cell content from these directives is not derived in this
        // build: the content of the data section stays.
        WriteListing(" Cell content from seq/weig/nres/heta/hetg: not available in this build.");
    }
    if (!content) Fail("ERROR", " No cell content supplied", status);
}

// The phases to refine: the current ones when any is set, else the kept
// phase sets (the set fetched last stays current).
void TakeKeptPhases(int32_t& status, int32_t mrSection) {
    auto& R = Riflessi;
    if (!R.hkl.allocated()) AllocRiflessi(1);
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    bool any = false;
    for (int i = 1; i <= n && static_cast<std::size_t>(i) <= R.phaseCurrent.size(); ++i) any = any || R.phaseCurrent(i) != 0;
    if (any) return;
    int32_t count = 0;
    if (DataStatusFlags(FlagKeptFinalPhases) == 1 && FinalPhases.allocated) {
        int st = 0;
        LoadReflectionArrays(st, mrSection != 0 ? 4 : 3);
        if (st >= 0) {
            const std::size_t cap = std::max<std::size_t>(FinalPhases.finalPhases.size(), 1);
            Array1<float> foms(cap);
            Array1<int32_t> slots(cap);
            FetchKeptList(foms, slots, count);
            for (int32_t i = 1; i <= count && static_cast<std::size_t>(i) <= cap; ++i) {
                TrialFigures figures{};
                KeepFinalPhases(2, slots(static_cast<std::size_t>(i)), figures);
            }
        } else {
            count = 0;
        }
    }
    if (count <= 0) Fail("Error", "No phases stored, sorry.", status);
}

// Starting phases and weights of the cycles, F(000), resolution, grid, maps.
void PrepareCycles() {
    auto& R = Riflessi;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    ReflectionStoreSize.nreflDim = std::max(ReflectionStoreSize.nreflDim, n);
    SaveReflectionArrays(1);
    float u = 0;
    int32_t seed = 67543;
    float s2max = 0;
    for (int i = 1; i <= n; ++i) {
        if (R.phaseWeight(i) < 0) R.phaseWeight(i) = 0, R.phaseCurrent(i) = 0;
        RanduStep(seed, seed, u);
        if (R.freeSetFlag.allocated()) R.freeSetFlag(i) = static_cast<float>(static_cast<int>(20 * u) + 1);
        s2max = std::max(s2max, R.sinTheta2(i));
        EdmWork.StartPhases(i) = R.phaseCurrent(i);
        EdmWork.StartWeights(i) = R.phaseWeight(i);
        EdmWork.WorkingAmplitudes(i) = R.fObs(i);
    }
    // The envelope maps of histogram matching take the working amplitudes.
    EnvelopeMapInputs.MapAmplitude = &EdmWork.WorkingAmplitudes;
    EdmControl.FZero = EdmFZeroEstimate(EdmControl.ProteinFraction, static_cast<float>(CrystalData.volume));
    ReflLimits.MaxS2 = s2max;
    float d = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    FitGridToSymmetry(d);
    // Maps of an earlier procedure have the shape of its grid.
    DestroyFftPlans();
    AllocMappa(2);
    AllocMappa(1);
    ReadHistogramLibrary();
}

} // namespace

void EdmDedmProcedure(int32_t mode, int32_t& status, const std::vector<std::string>& lines, const EdmDedmHooks& hooks) {
    status = 0;
    if (hooks.WriteRoutineBanner) hooks.WriteRoutineBanner("EDM / DEDM");
    if (mode == 0 && hooks.ShowStatusProgress) hooks.ShowStatusProgress(" Reading data ", 0, -1);
    if (mode == 1) WriteListing(" Final EDM refinement:");
    ReadEdmDedmDirectives(mode, status, lines);
    if (status < 0) return;
    if (EdmDedmInput.mtzSwitch != 0) {
        const std::string text = "Phases from the MTZ file " + EdmDedmInput.mtzFile + ": not available in this build.";
        WriteListing(" " + text);
        Fail("ERROR", text, status);
        return;
    }
    TakeKeptPhases(status, hooks.MrSection);
    if (status < 0) return;
    if (ReflectionCounts.nrefl <= 0) {
        Fail("ERROR", "No reflections for the EDM / DEDM procedure.", status);
        return;
    }
    PrepareCycles();
    if (EdmDedmInput.edmMode[0] != 0) {
        int32_t m = std::abs(EdmDedmInput.edmMode[0]);
        EdmCycles(m);
    } else {
        int32_t counter = 0;
        FinalEdmRecycling(counter, mode == 1 ? 4 : 0);
    }
}

} // namespace vek
