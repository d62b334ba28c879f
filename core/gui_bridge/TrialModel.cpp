// The atomic model of one kept trial: see TrialModel.h.
#include "core/gui_bridge/TrialModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/model/Display2D.h"
#include "core/model/ModelExport.h"
#include "core/model/PdbWriter.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/VldProcedure.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/refine/AtomKinds.h"
#include "core/refine/FinalOutputSection.h"
#include "core/refine/ScatteringLsq.h"
#include "core/util/FileHandle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

TrialModelResultBlock TrialModelResult;

namespace {

using Z = std::size_t;

constexpr int ModelFileUnit = 35;

std::string Collapsed(std::string text) {
    CollapseBlanks(text);
    return std::string(Trimmed(text));
}

int32_t TrialNumberOf(const TrialFigures& f) {
    // Held as a real: the nearest whole number, halves away from zero.
    return static_cast<int32_t>(std::lround(f[0].f()));
}

// The reflections of the map: the working set the kept phases cover.
int32_t MapReflectionCount() {
    const auto& R = Riflessi;
    int32_t n = std::min<int32_t>({ReflectionCounts.nrefl, static_cast<int32_t>(R.phaseCurrent.size()),
                                   static_cast<int32_t>(R.aux24.size())});
    if (FinalPhases.nFinalRefl > 0) n = std::min(n, FinalPhases.nFinalRefl);
    return std::max(n, 0);
}

// The kept set of the trial into Riflessi with its figures; false after
// the "ERROR" box when the list holds no such trial.
bool FetchTrial(int32_t trial, const Array1<int32_t>& slots, int32_t count, TrialFigures& figures, int32_t& number) {
    for (int32_t e = 1; e <= count; ++e) {
        const int32_t slot = slots(Z(e));
        if (slot < 1 || Z(slot) > FinalPhases.finalPhases.size()) continue;
        KeepFinalPhases(2, slot, figures);
        number = TrialNumberOf(figures);
        if (trial == 0 || number == trial) return true;
    }
    ShowMessage("ERROR", Collapsed("No phases available for required trial" + FormatI(trial, 8)), 8);
    return false;
}

// The model as a structure file of the run's output format.
void WriteModelFile(const std::string& name, int32_t trial, int32_t& status) {
    int32_t io = 0;
    if (OpenUnit(ModelFileUnit, name, 0, 1, io) != 0) {
        status = std::max(io, 1);
        WriteListing(" The model file " + name + " cannot be written.");
        return;
    }
    if (PhasingReport.OutputFormat == 1) {
        ExportIdentity id{Padded(PhasingReport.BinName, 80), Padded(DataSectionContext.JobName, 80)};
        WriteShelxIns(ModelFileUnit, id);
    } else {
        auto& in = PdbWriterInputs;
        const auto savedTitles = in.TitleLines;
        const std::string savedJob = in.JobName;
        in.JobName = Padded(DataSectionContext.JobName, 80);
        in.TitleLines = {"REM " + ProgramDisplayName() + " - atomic model of trial " + std::to_string(trial)};
        int32_t unit = ModelFileUnit, u1 = 0, u2 = 0, titles = 1, selection = 0;
        WritePdbFile(unit, u1, u2, titles, selection);
        in.TitleLines = savedTitles;
        in.JobName = savedJob;
    }
    CloseWorkUnit(ModelFileUnit);
}

} // namespace

std::string TrialModelFileName(const std::string& stem, int32_t trial, int32_t format) {
    std::string number = FormatI(trial, 4);
    int n = 0;
    RemoveBlanks(number, n);
    return stem + "_" + number.substr(0, static_cast<Z>(std::max(n, 0))) + (format == 1 ? ".res" : ".pdb");
}

void ComputeTrialModel(int32_t trial, int32_t& status) {
    auto& R = Riflessi;
    auto& A = Atomi;
    auto& Out = TrialModelResult;
    if (!A.Exists()) AllocAtomi(1);
    if (!FinalPhases.allocated) {
        ShowMessage("ERROR", "No phases available to create a structural model", 8);
        status = -1;
        return;
    }
    Array1<float> foms;
    Array1<int32_t> slots;
    int32_t count = 0;
    FetchKeptList(foms, slots, count);
    if (count >= 1 && status == 0) {
        foms.assign(Z(count), 0.0f);
        slots.assign(Z(count), 0);
        FetchKeptList(foms, slots, count);
    }
    if (count < 1 || status != 0) {
        int32_t value = 0;
        SaveModelFigures(1, value);
        return;
    }
    TrialFigures figures{};
    int32_t number = 0;
    if (!FetchTrial(trial, slots, count, figures, number)) {
        status = -1;
        return;
    }
    const float fom = figures[2].f();
    const std::string chosen = "Set up model for best trial #" + FormatI(number, 5) + ". Final FOM = " + FormatF(fom, 9, 3);
    ShowStatus(chosen);
    WriteListing("");
    WriteListing(" " + chosen);
    // The callers run it inside their own run mode (the window's run of the
    // solve), which they leave themselves.
    ShowStatus(Collapsed("Computing Atomic Model for trial #" + FormatI(number, 8)));

    // The map of the kept weights and amplitudes with the trial's phases.
    MapGridInputs.LowResolutionFlag = TrialModelResolutionThreshold > ReflectionCounts.ResolutionLimit ? 0 : 1;
    InitModelDisplay();
    LsqCycleState.StepCount = 0;
    const int32_t n = MapReflectionCount();
    const bool testMode = ReflectionCounts.PhasesPresent > 0;
    if (testMode) {
        SetFreeOriginCount(1);
        if (ReflectionCounts.PhasesPresent == 1) ShiftPhasesToReferenceOrigin(n);
        PhaseErrorVsReference(5455, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), n, 0,
                              R.phaseWeight.data(), 1);
    }
    PrepareModelCycles();
    CompletePeakSearchSetup();
    ChooseFftGrid();
    AllocMappa(1);
    for (int32_t i = 1; i <= n; ++i) R.aux24(Z(i)) = R.phaseWeight(Z(i)) * R.fObs(Z(i));
    FillFftBox(R.aux24, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);

    // Its peaks, as many as the expected atoms of the asymmetric unit.
    auto& F = FourierSetup;
    const auto table = F.PeakCountTable;
    F.PeakCountTable[0] = static_cast<float>(F.ExpectedAtoms);
    F.RequestedPeaks = 0;
    int32_t reflections = n;
    FindFourierPeaks(-1, reflections, status);
    F.PeakCountTable = table;
    if (status < 0) return;
    int32_t atoms = std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(A.Columns()));
    AtomCounts.AtomCount = atoms;

    // The output section on the peaks leaves their positions as they were.
    {
        std::vector<float> saved(Z(atoms) * 5);
        for (int32_t i = 1; i <= atoms; ++i)
            for (Z r = 1; r <= 5; ++r) saved[Z(i - 1) * 5 + r - 1] = A.AtPosition(r, Z(i));
        int32_t mode = 2;
        FinalOutputSection(mode);
        for (int32_t i = 1; i <= atoms; ++i)
            for (Z r = 1; r <= 5; ++r) A.AtPosition(r, Z(i)) = saved[Z(i - 1) * 5 + r - 1];
    }
    ShowStatus(" ");

    // The peaks interpreted into labelled atoms.
    const int32_t first = CrystalData.nSpecies >= 2 && CrystalData.speciesZ(1) == 1 ? 2 : 1;
    for (int32_t i = 1; i <= atoms; ++i) {
        if (A.AtCode(Z(i)) == 0) A.AtCode(Z(i)) = first * 10000;
        A.AtBiso(Z(i)) = ReflectionCounts.WilsonB;
    }
    SetUpAtomSpecies(atoms);
    InterpretModelPeaks();
    atoms = std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(A.Columns()));
    if (atoms < 1) {
        status = -1;
        return;
    }
    if (RunFlags.GuiUp == 0) {
        const int32_t e = CrystalData.nSpecies >= 1 && CrystalData.speciesZ(1) == 1 && ReflectionCounts.RadiationKind == 0 ? 2 : 1;
        for (int32_t i = 1; i <= atoms; ++i) A.AtCode(Z(i)) = e * 10000;
        SetUpAtomSpecies(atoms);
    }

    // Structure factors and R of the model, with plain species numbers.
    std::vector<int32_t> packed(static_cast<Z>(atoms));
    for (int32_t i = 1; i <= atoms; ++i) {
        packed[Z(i - 1)] = A.AtCode(Z(i));
        A.AtCode(Z(i)) = std::abs(A.AtCode(Z(i))) / 10000;
    }
    float scale = 1.0f;
    int32_t stop = 0;
    LsqCycleState.RFactor = 0.0f;
    CalcStructureFactors(0, 1, n, scale, stop, 0);
    // The centre of the atoms that have a species.
    std::array<double, 3> sum{};
    int32_t withSpecies = 0;
    for (int32_t i = 1; i <= atoms; ++i) {
        if (A.AtCode(Z(i)) == 0) continue;
        ++withSpecies;
        for (Z r = 1; r <= 3; ++r) sum[r - 1] += A.AtPosition(r, Z(i));
    }
    for (Z r = 0; r < 3; ++r) Out.ModelCentre[r] = withSpecies > 0 ? static_cast<float>(sum[r] / withSpecies) : 0.0f;
    for (int32_t i = 1; i <= atoms; ++i) A.AtCode(Z(i)) = packed[Z(i - 1)];

    const float r = LsqCycleState.RFactor;
    ShowStatus(" Trial #" + FormatI(number, 6) + " Structure Factor Calculation results: R% =" + FormatF(100.0 * r, 7, 2));
    CurrentModelState.ModelRFactor = r;
    CurrentModelState.ModelTrialNumber = number;
    InitCurrentModel();
    StoreCurrentModel();

    // The model file named after the trial.
    const std::string stem = !PhasingReport.DerivedStem.empty() ? PhasingReport.DerivedStem
                                                                  : ReportFileName(PhasingReport.BinName, "");
    Out.LastModelFile = TrialModelFileName(stem, number, PhasingReport.OutputFormat);
    Out.ModelCentre[3] = static_cast<float>(number);
    Out.TrialNumber = number;
    Out.ModelR = r;
    WriteModelFile(Out.LastModelFile, number, status);
    int32_t value = 0;
    SaveModelFigures(1, value);
}

} // namespace vek
