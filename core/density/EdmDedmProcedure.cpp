#include "core/density/EdmDedmProcedure.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/UnitCell.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/density/EdmCycles.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/density/EdmDedmMtz.h"
#include "core/density/OriginShift.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/HistogramLibrary.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/density/SolventEnvelope.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/util/FortranFormat.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Sequence.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

std::vector<TrialFigures> EdmDedmKeptRecords;

namespace {

void Fail(std::string_view title, std::string_view text, int32_t& status) {
    ShowMessage(title, text, MessageKinds.MsgError);
    status = -1;
}

// The cell content of the directives: the heta pairs (atoms per molecule),
// a sequence file (which starts the content afresh), a molecular weight or
// residue count, and het groups; installed with the content analysis.
// Returns false when no directive names a content (the run's stays).
bool DeriveEdmDedmContent(int32_t mode, const EdmDedmSettings& s, int32_t& status) {
    if (s.sequenceSwitch == 0 && s.contentMode == 0 && s.hetGroupSwitch == 0 && s.perMoleculeSpecies == 0) return false;
    SpeciesTable content;
    std::vector<int> perMolecule;
    if (s.perMoleculeSpecies > 0) {
        int count = 0;
        ReadCellContent(s.perMoleculeContent, content, count);
        if (count <= 0) {
            Fail("ERROR", EdmDedmDirectiveMessage(-10, "heta " + s.perMoleculeContent), status);
            return false;
        }
        perMolecule.assign(content.size(), 1);
    }
    // Residue contents of a macromolecule: no hydrogens.
    ContentContext ctx = CurrentContentContext();
    ctx.RunMode = 2;
    ctx.NMolecules = std::max(1, s.molecules);
    // The residue content (in the cell) beside the heta atoms (per
    // molecule, multiplied out to the cell); a sequence starts afresh.
    SpeciesTable residues;
    std::vector<int> residueFlags;
    if (s.sequenceSwitch != 0) {
        content.clear();
        perMolecule.clear();
        SequenceStore.FileName = Padded(s.sequenceFile, 256);
        int flag = 0, st = 0;
        ReadSequenceFile(ctx, flag, residues, residueFlags, st);
        if (st < 0) {
            status = -1;
            return false;
        }
    } else if (s.contentMode != 0) {
        float size = s.contentValue;
        ContentFromResidues(ctx, size, s.contentMode, residues, residueFlags);
    }
    const int z = static_cast<int>(std::max(1, SymmetryData.generalPositionCount)) * ctx.NMolecules;
    for (std::size_t j = 0; j < content.size() && j < perMolecule.size(); ++j)
        if (perMolecule[j] == 1) content[j].second *= z;
    for (const auto& [symbol, count] : residues) {
        // A name of its own: clang before 16 cannot capture a structured binding.
        const auto& name = symbol;
        auto same = std::find_if(content.begin(), content.end(), [&](const auto& c) { return SameTextNoCase(c.first, name); });
        if (same != content.end()) same->second += count;
        else content.emplace_back(symbol, count);
    }
    if (s.hetGroupSwitch != 0) {
        HetGroupList.Text = Padded(s.hetGroupLine, 256);
        int count = 0, st = 0;
        ParseHetGroupList(count, st);
        if (st >= 0) AddHetGroups(ctx, count, 1, content, st);
        if (st < 0) {
            Fail("ERROR", "Check Het Groups definition: " + s.hetGroupLine, status);
            return false;
        }
    }
    if (content.size() > static_cast<std::size_t>(EdmDedmSettings::kSpeciesFlags)) {
        Fail("ERROR", "More than 18 atomic species in the cell content", status);
        return false;
    }
    CrystalData.radiationKind = ReflectionCounts.RadiationKind;
    if (const std::string why = InstallCellContent(content); !why.empty()) {
        Fail("ERROR", why, status);
        return false;
    }
    DataStatusFlags(FlagSpecies) = 1;
    // Every species needs its scattering constants.
    const auto& X = CrystalData;
    for (int t = 1; t <= X.nSpecies; ++t) {
        bool zero = static_cast<int>(100 * X.speciesC(t)) == 0;
        for (std::size_t j = 0; j < 4; ++j)
            zero = zero && static_cast<int>(100 * X.speciesA(t)[j]) == 0 && static_cast<int>(100 * X.speciesB(t)[j]) == 0;
        if (zero) {
            std::string name(Trimmed(X.speciesName(t)));
            if (name.empty()) name = " ";
            Fail("ERROR", " Scattering factors for " + name + " not available. Use SFAC directive.", status);
            return false;
        }
    }
    // The analysis also gives the atoms per asymmetric unit and the protein
    // fraction the set-up reads (listed in mode 1 as well).
    (void)mode;
    int st = 0;
    AnalyseCellContent(st);
    if (st < 0) status = -1;
    return true;
}

// The directives and the checks after them: a cell and a cell content must
// be known; a missing space group is only a warning.
void ReadEdmDedmDirectives(int32_t mode, int32_t& status, const std::vector<std::string>& lines, const EdmDedmHooks& hooks) {
    int st = 0;
    ParseEdmDedmLines(mode == 0 ? lines : std::vector<std::string>{}, st);
    if (st != 0) {
        Fail("ERROR", EdmDedmDirectiveMessage(st, EdmDedmInput.badLine), status);
        return;
    }
    auto& s = EdmDedmInput;
    // The final refinement of a solved structure matches no histograms
    // unless its data are of low resolution.
    if (mode == 1 && hooks.LowResolutionData == 0) s.dm[1] = 0;
    ReflectionCounts.RadiationKind = s.radiationKind;
    ApplyEdmDedmControl(s);
    // Known from the flags of an earlier section or from the data it left.
    bool cell = DataStatusFlags(FlagCell) == 1 || CrystalData.cell(1) > 0.0f;
    bool group = DataStatusFlags(FlagSymmetry) == 1 || LastNonBlank(SymmetryData.symbol) > 0;
    if (DataSettings.MtzInput != 0) {
        // The file's header supplies the cell and the space group the run
        // does not know yet.
        ReadEdmDedmMtzHeader(cell, group, status);
        if (status < 0) return;
    }
    bool content = DataStatusFlags(FlagSpecies) == 1 || CrystalData.nSpecies > 0;
    if (!cell) Fail("ERROR", " No cell parameters supplied", status);
    else if (mode == 0) PrintCellParameters();
    if (!group) ShowTimedWarning(" No space group symbol supplied");
    else if (mode == 0) PrintSymmetryOperators(UnitNumbers.Output);
    if (status < 0) return;
    if (DeriveEdmDedmContent(mode, s, status)) content = true;
    if (status < 0) return;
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
            // One record per kept set, however many were kept.
            EdmDedmKeptRecords.clear();
            for (int32_t i = 1; i <= count && static_cast<std::size_t>(i) <= cap; ++i) {
                TrialFigures figures{};
                KeepFinalPhases(2, slots(static_cast<std::size_t>(i)), figures);
                EdmDedmKeptRecords.push_back(figures);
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
    auto& E = EdmControl;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    const bool reference = ReflectionCounts.PhasesPresent == 1;
    ReflectionStoreSize.nreflDim = std::max(ReflectionStoreSize.nreflDim, n);
    SaveReflectionArrays(1);
    for (int i = 1; i <= n; ++i) EdmWork.UnitWeights(i) = 1.0f;
    // The starting phases against the reference phases: ERR, WERR and the
    // origin and hand that match them best.
    std::array<float, 4> shiftAndHand{0, 0, 0, 1};
    if (reference) {
        PhaseComparisonSwitches.ReferenceComparison = 1;
        PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &R.phaseCurrent(1), &R.phase2(1), n, 1, 0, &R.phaseWeight(1),
                             E.PhaseErrMean, E.PhaseErrWeighted, E.PhasedCount, shiftAndHand);
        if (shiftAndHand[3] == 0.0f) shiftAndHand[3] = 1.0f;
    }
    if (reference) {
        OriginShiftRecord record{shiftAndHand[0], shiftAndHand[1], shiftAndHand[2], shiftAndHand[3]};
        ApplyOriginShiftToPhases(R.phaseCurrent, record, 0, n);
    }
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
    const float volume = static_cast<float>(CrystalData.volume);
    E.FZero = EdmFZeroEstimate(E.ProteinFraction, volume);
    ReflLimits.MaxS2 = s2max;
    float d = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    if (reference) {
        const auto& hm = ReflectionCounts.HklMax;
        const int64_t pl = 2 * hm[2] + 1, pkl = (2 * hm[1] + 1) * pl;
        WriteListing(ListWrite({"F000=", volume > 0 ? E.FZero / volume : 0.0f}));
        WriteListing(ListWrite({"v_p=", E.ProteinFraction}));
        WriteListing(ListWrite({"Res=", d}));
        WriteListing(ListWrite({"ifatx=", static_cast<int32_t>(hm[0] * pkl + hm[1] * pl + hm[2])}));
    }
    AllocIsr(1);
    FitGridToSymmetry(d);
    WilsonScaleAndB();
    // Maps of an earlier procedure have the shape of its grid.
    DestroyFftPlans();
    AllocMappa(2);
    AllocMappa(1);
    if (reference) {
        AllocMaptest(2);
        AllocMaptest(1);
    }
    ReadHistogramLibrary();
    SetOrthogonalisationMatrices();
    const auto& g = MapGrids.MapGrid;
    EdmWorkSizes.SphereTermWidth = 2;
    EdmWorkSizes.SphereTermCount = 2 * static_cast<int64_t>(CountReflectionsInSphere());
    EdmWorkSizes.FftBoxSize = static_cast<int64_t>(g[0]) * g[1] * (g[2] + 2);
    E.TestMapCC = 0;
    E.CCAmp = 0;
    E.PhaseShiftMean = 0;
    E.RFree = 0;
}

// Test mode: the map of the starting phases (F m) against the map of the
// reference phases (F): "CC =", and the first row of the FOM table.
void ReferenceMapsAndTable() {
    auto& R = Riflessi;
    auto& E = EdmControl;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    Array1<float> amplitude(static_cast<std::size_t>(std::max(n, 1)));
    for (int i = 1; i <= n; ++i) amplitude(i) = R.fObs(i) * R.phaseWeight(i);
    FillFftBox(amplitude, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    for (int i = 1; i <= n; ++i) amplitude(i) = R.fObs(i);
    FillFftBox(amplitude, R.phase2, n, 0, Maptest.MaptestRef, MapFftPlans.Main);
    float cc = 0;
    MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestRef.data(), cc);
    E.TestMapCC = cc;
    WriteListing(ListWrite({"CC =", cc}));
    Maptest.MaptestMap3 = Mappa.MapCurrent;
    WriteListing(std::string(" MA") + " MI" + " FOMs" + "  NPHASED" + "    CC" + "       CCM" + "      CCE" + "     ERR" +
                 "      WERR" + "      Rt" + "     Rfree" + "    RRFREE" + "    DPHI");
    WriteListing(FormatI(0, 3) + FormatI(0, 3) + " FOMs " + FormatI(E.PhasedCount, 6) + " " + FormatF(cc, 8, 3) + " " +
                 FormatF(0.0f, 8, 3) + " " + FormatF(0.0f, 8, 3) + " " + FormatF(E.PhaseErrMean, 8, 3) + " " +
                 FormatF(E.PhaseErrWeighted, 8, 3) + " " + FormatF(E.Rt, 8, 3) + " " + FormatF(E.RFree, 8, 3) + " " +
                 FormatF(0.0f, 8, 3) + " " + FormatF(E.PhaseShiftMean, 8, 3));
}

} // namespace

void EdmDedmProcedure(int32_t mode, int32_t& status, const std::vector<std::string>& lines, const EdmDedmHooks& hooks) {
    status = 0;
    ReflLimits.S2Limit = 1.0e8f;
    if (hooks.WriteRoutineBanner) hooks.WriteRoutineBanner("EDM / DEDM");
    if (mode == 0 && hooks.ShowStatusProgress) hooks.ShowStatusProgress(" Reading data ", 0, -1);
    if (mode == 1) {
        WriteListing(" Final EDM refinement:");
        if (hooks.AddGraphicsMessage) hooks.AddGraphicsMessage("<big><b>Final EDM refinement:</b></big>", 4);
    }
    ReadEdmDedmDirectives(mode, status, lines, hooks);
    if (status < 0) return;
    if (DataSettings.MtzInput != 0) {
        LoadEdmDedmMtz(status);
        if (status < 0) return;
        if (ReflectionCounts.PhasesPresent == 1) SetFreeOriginCount(1);
    } else {
        TakeKeptPhases(status, hooks.MrSection);
        if (status < 0) return;
    }
    if (ReflectionCounts.nrefl <= 0) {
        Fail("ERROR", "No reflections for the EDM / DEDM procedure.", status);
        return;
    }
    DensityInputs.ReferencePhases = ReflectionCounts.PhasesPresent == 1 ? 1 : 0;
    PrepareCycles();
    if (ReflectionCounts.PhasesPresent == 1) ReferenceMapsAndTable();
    DestroyFftPlans();
    if (EdmDedmInput.edmMode[0] != 0) {
        int32_t m = std::abs(EdmDedmInput.edmMode[0]);
        EdmCycles(m);
    } else {
        int32_t counter = 0;
        FinalEdmRecycling(counter, mode == 1 ? 4 : 0);
    }
}

} // namespace vek
