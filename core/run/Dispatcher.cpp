// The section dispatcher and the section-run loop.
#include "core/data/LsqCycleState.h"
#include "core/gui_bridge/AnnealingEntries.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmDedmProcedure.h"
#include "core/density/MapCorrection.h"
#include "core/fourier/FourierProcedure.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/model/Display2D.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PhaseErrorHooks.h"
#include "core/data/TrialPhases.h"
#include "core/data/CurrentModel.h"
#include "core/data/PlotSets.h"
#include "core/maps/MapGrid.h"
#include "core/gui_bridge/FinalSummary.h"
#include "core/gui_bridge/RunStopControls.h"
#include "core/phasing/FinalHeavyAtoms.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/BestTrialRecovery.h"
#include "core/phasing/CmapSynthesis.h"
#include "core/refine/LigandProcedure.h"
#include "core/refine/FinalOutputSection.h"
#include "core/geometry/GeometryTables.h"
#include "core/refine/LsqCycle.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PostDsr.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/Relax.h"
#include "core/phasing/DataSectionDisplay.h"
#include "core/phasing/FinalHeavyAtoms.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/VldProcedure.h"
#include "core/peaks/SharedPeaks.h"
#include "core/model/FinalModelFiles.h"
#include "core/model/ModelLoading.h"
#include "core/model/PdbWriter.h"
#include "core/reflections/KnownPhases.h"
#include "core/refine/BestTrials.h"
#include "core/data/ModelCounts.h"
#include "core/refine/LsqRun.h"
#include "core/plot/GraphicsArea.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/DirectiveOrigins.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/run/StatusLine.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vek {

namespace {
// True while the solve runs for a dialog: its refinement stage reads no
// directive lines either.
bool& DialogSolveRecords() {
    static bool fromDialog = false;
    return fromDialog;
}

// A section whose procedure this build does not hold: said plainly in the
// listing, and the run ends in error.
void NotAvailable(std::string_view procedure, int& status) {
    const std::string text = "The " + std::string(procedure) + " procedure is not available in this build.";
    WriteListing("");
    WriteListing(" " + text);
    ShowRunMessage("ERROR", text, 8);
    status = -1;
}

// The directive records of the section under the pointer.
std::vector<std::string> CurrentSectionRecords() {
    const auto& P = SectionProgram;
    int first = 0;
    for (int s = 1; s < P.SectionPointer; ++s) first += P.SectionDirectiveCounts(static_cast<std::size_t>(s));
    std::vector<std::string> lines;
    const int n = P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionPointer));
    for (int i = first + 1; i <= first + n && i <= SectionProgramBlock::DirectiveCapacity; ++i)
        lines.emplace_back(P.Record(i));
    return lines;
}

// The stored program for the scan of the probable space groups.
bool CopyStoredProgram(StoredDirectives& program) {
    const auto& P = SectionProgram;
    program = StoredDirectives{};
    program.sectionCapacity = SectionProgramBlock::SectionCapacity;
    program.lineCapacity = SectionProgramBlock::DirectiveCapacity;
    int rec = 0;
    for (int s = 1; s <= P.SectionCount && s <= SectionProgramBlock::SectionCapacity; ++s) {
        const int n = P.SectionDirectiveCounts(static_cast<std::size_t>(s));
        program.codes.push_back(P.SectionCodes(static_cast<std::size_t>(s)));
        program.counts.push_back(n);
        for (int i = 0; i < n && rec < SectionProgramBlock::DirectiveCapacity; ++i)
            program.lines.push_back(P.DirectiveRecords(static_cast<std::size_t>(++rec)));
    }
    return P.SectionCount > 0;
}

// Puts the rewritten program in place and steps the section loop back, so
// that the section under the pointer runs again.
void ReplaceStoredProgram(const StoredDirectives& program) {
    auto& P = SectionProgram;
    const std::size_t sections = std::min<std::size_t>(program.codes.size(), SectionProgramBlock::SectionCapacity);
    const std::size_t lines = std::min<std::size_t>(program.lines.size(), SectionProgramBlock::DirectiveCapacity);
    for (int s = 1; s <= SectionProgramBlock::SectionCapacity; ++s) {
        const auto i = static_cast<std::size_t>(s - 1);
        P.SectionCodes(static_cast<std::size_t>(s)) = i < sections ? program.codes[i] : 0;
        P.SectionDirectiveCounts(static_cast<std::size_t>(s)) = i < sections && i < program.counts.size() ? program.counts[i] : 0;
    }
    for (int r = 1; r <= SectionProgramBlock::DirectiveCapacity; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        P.DirectiveRecords(static_cast<std::size_t>(r)) =
            Padded(i < lines ? std::string_view(program.lines[i]) : std::string_view(), SectionProgramBlock::RecordLength);
    }
    P.SectionCount = static_cast<int32_t>(sections);
    P.DirectivePointer = 0;
    P.SectionPointer = std::max(0, P.SectionPointer - 1);
}

// The data section: the names it builds its files from, the installation's
// extinction-group file, then the procedure.
void DataSectionProcedure(int& status) {
    const std::string bin(Trimmed(WorkFileNames.Slot(1)));
    auto& X = DataSectionContext;
    X.Reset();
    X.ProjectStem = ProjectStemFromBin(bin);
    const auto cut = bin.find(".bin");
    X.BinStem = cut == std::string::npos ? std::string() : bin.substr(0, cut);
    X.JobName = std::string(Trimmed(JobTitle.JobName));
    if (RunFlags.ShelxInput == 0) X.DirectivesFile = std::string(Trimmed(RunDriver.InputName));
    if (const std::string egr = InstallationFiles.Trimmed(InstEgr); !egr.empty()) SetExtinctionGroupFilePath(egr);
    SetStoredProgramAccess({CopyStoredProgram, ReplaceStoredProgram});
    // A SHELX model goes to the outside refinement program as a PDB copy.
    PdbWriterInputs.JobName = Padded(X.JobName, 80);
    SetPdbModelFileWriter(WritePdbModelFile);
    // refm asks for the refinement program's phases only when the run
    // header found it on the PATH.
    DataDirectiveReports.RefinementProgramAvailable = ReaderSettings.OutsidePrograms[0] == 1 ? 1 : 0;
    RunDataSection(CurrentSectionRecords(), status);
}

// The invariants section with the run driver's banner and status line.
void InvariantsSectionProcedure(int& status) {
    InvariantsHooks.WriteRoutineBanner = [](std::string_view name) { WriteRoutineBanner(name); };
    InvariantsHooks.ShowStatusProgress = [](std::string_view text, int current, int total) {
        ShowStatusProgress(text, current, total);
    };
    SolveOptions.MdmLine = ReaderSettings.MdmRequested != 0 ? 1 : 0;
    int loadMode = 2;
    InvariantsSection(status, loadMode, 0, 0, CurrentSectionRecords());
}

// The RELAX of a trial model between the passes of the least squares: the
// trial set from the store, then the translation search.
static void InstallLsqRelaxServices() {
    LsqRelaxServices.KeepTrialPhases = [](int32_t n) { FillRelaxTrialSet(n); };
    LsqRelaxServices.Relax = [](int32_t& st, float& figure, int32_t& ok, int32_t& stop) {
        RelaxState.AnalysisMode = ReaderSettings.AnalysisMode;
        float fom = 0;
        Relax(st, fom, ok, stop);
        figure = PhaseRefinement.FinalFom;
    };
}

// The services of the refinement stage of the ab-initio solve: the DSR of
// the kept trial, the reference comparison of the test mode, the peak
// interpretation of the final model and the status line.
void InstallPhaseRefinementServices() {
    auto& S = PhaseRefinementServices;
    S.Reset();
    S.ImproveDsr = ImproveDsrOfCurrentTrial;
    S.PostDsr = PostDsrOfCurrentTrial;
    S.ShowStatusProgress = [](std::string_view text, int current, int total) { ShowStatusProgress(text, current, total); };
    S.PhaseErrorVsReference = [](int32_t label, int32_t n, float& mpe, float& wmpe) {
        CurrentPhaseErrorVsReference(label, n, 0, mpe, wmpe);
    };
    S.InterpretPeaks = [] { MainclOnCurrentModel(4, 2); };
    // RELAX of a phases-only set, and between the passes of the least squares.
    S.Relax = [](int32_t& st, int32_t& stop) {
        FillRelaxTrialSet(RelaxTrialCapacity);
        RelaxState.AnalysisMode = ReaderSettings.AnalysisMode;
        float fom = 0;
        int32_t improved = 0;
        Relax(st, fom, improved, stop);
    };
    InstallLsqRelaxServices();
    BestTrialRecovery.AppendStoredTrials = [] { StoreBestTrials(10, 0); };
    BestTrialRecovery.RestoreBestTrial = [] { StoreBestTrials(2, 0); };
    S.DiagonalLsqCycles = [](int32_t& st, int32_t mode, float& r, float& fom, int32_t& stop) {
        LsqCycleState.TrialNumber = FomInputs.CurrentTrial;
        LsqCycleState.RelaxEnabled = mode == 2 ? 1 : 0;
        int32_t passes = mode;
        DiagonalLsqCycles(st, passes, r, fom, 0, stop);
    };
    S.FinalOutputSection = [] {
        const int32_t level = LsqCycleState.PrintLevel;
        LsqCycleState.PrintLevel = 2;
        LsqCycleState.StepCount = 3000;
        int32_t mode = 4;
        FinalOutputSection(mode);
        LsqCycleState.PrintLevel = level;
    };
}

// The ab-initio solve with the run driver's banner, status line and the
// invariants section in its quiet form. From a dialog the solve reads no
// directive lines (the section's records belong to the directives file).
void AbInitioProcedure(int& status, int entryMode = SolveFromDirectives) {
    const bool fromDialog = entryMode == SolveFromDialog;
    auto& H = AbInitioHooks;
    H.Reset();
    H.WriteRoutineBanner = [](std::string_view name) { WriteRoutineBanner(name); };
    H.ShowStatusProgress = [](std::string_view text, int current, int total) { ShowStatusProgress(text, current, total); };
    // The run toolbar's Stop and Skip reach the trials at their boundaries.
    // In the window a solve starts without a request left from before it
    // (the End key of a continuous rotation leaves the Skip code behind).
    if (RunFlags.GuiUp > 0) RequestRunStop(0);
    H.UserStopCode = RunStopRequest;
    H.EnableStopButton = EnableStopButton;
    H.ResetStopControls = ResetRunStopControls;
    // The closing summary: the best-trial store or the atom arrays hold the
    // model of the run; a large structure's files are those of its final
    // EDM recycling.
    H.ShowFinalSummary = [](int32_t kind) {
        auto& In = FinalSummaryInputs;
        In.Reset();
        In.ModelAvailable = BestTrials.LastStoredTrial > 0 || AtomCounts.AtomCount > 0 ? 1 : 0;
        In.FinalMtzName = FinalHeavyAtomsResult.MtzFile;
        int32_t result = 0;
        ShowFinalSummary(kind, result);
    };
    // The least squares of an MDM candidate RELAX its model between passes.
    InstallLsqRelaxServices();
    RunDisplayHooks.UpdateTrialProgress = [](int32_t k, int32_t a, int32_t b, int32_t c, int32_t d, std::string_view text) {
        if (RunProgressHooks.UpdateTrialProgress) RunProgressHooks.UpdateTrialProgress(k, a, b, c, d, std::string(text).c_str());
    };
    // The close of a large structure: the final EDM refinement with the run's banner and status line.
    H.PassOverEdmSection = PassOverFollowingEdmSection;
    FinalHeavyAtomsHooks.Reset();
    FinalHeavyAtomsHooks.VersionText = std::string(ProgramInfo.Version());
    FinalHeavyAtomsHooks.FinalEdmRefinement = [](int32_t mode, int32_t& st) {
        EdmDedmHooks hooks;
        hooks.WriteRoutineBanner = [](std::string_view name) { WriteRoutineBanner(name); };
        hooks.ShowStatusProgress = [](std::string_view text, int current, int total) { ShowStatusProgress(text, current, total); };
        DensityInputs.StructureName = WorkFileNames.StructureName;
        EdmDedmProcedure(mode, st, {}, hooks);
    };
    H.NotAvailable = [](std::string_view name, int32_t& st) {
        int s = 0;
        NotAvailable(name, s);
        st = s;
    };
    H.Invariants = [](int32_t& st) {
        SolveOptions.MdmLine = ReaderSettings.MdmRequested != 0 ? 1 : 0;
        int loadMode = 2;
        int s = 0;
        InvariantsSection(s, loadMode, 0, 1, {});
        st = s;
    };
    // The Patterson route reaches the neighbourhood maximum of the C-map
    // routines, and the C-map the Patterson route's map filters.
    PattersonServices.NeighbourhoodMaximum = NeighbourhoodMaximum;
    CmapServices.DampOriginPeaks = DampOriginPeaks;
    CmapServices.SnipMap = SnipMap;
    MapCorrectionServices.ShiftPhasesToReferenceOrigin = ShiftPhasesToReferenceOrigin;
    // The refinement and extension of the block's kept trials.
    PhaseRefinement.Reset();
    DsrProgress.Reset();
    H.RefineAndExtend = [](int32_t& st) {
        if (PhasingDriver.CurrentBlock <= 1)
            ReadRefinementDirectives(DialogSolveRecords() ? std::vector<std::string>{} : CurrentSectionRecords(),
                                     SolvePlan.SizeClass);
        InstallPhaseRefinementServices();
        int32_t stop = 0;
        RefineAndExtendPhases(st, 0, stop);
        // A stop ends the series of blocks; so does a set that reached the
        // final stage, but the phasing then ends as after its last block.
        if (stop == 1) SolveResults.Stopped = 1;
        else if (PhaseRefinement.StopFurtherBlocks == 1) SolveResults.FinalStageReached = 1;
    };
    const std::string bin(Trimmed(WorkFileNames.Slot(1)));
    PhasingReport.BinName = bin;
    PhasingReport.DerivedStem = ProjectStemFromBin(bin);
    PhasingReport.DateLine = "Date: " + run::DateTimeText();
    PhasingReport.StructureLine = "Structure: " + std::string(Trimmed(WorkFileNames.StructureName));
    const auto cut = bin.find(".bin");
    if (cut != std::string::npos) {
        H.ErrorFileName = bin.substr(0, cut) + ".err";
        H.ProjectStem = bin.substr(0, cut);
    }
    int32_t st = 0;
    DialogSolveRecords() = fromDialog;
    AbInitioDriver(st, fromDialog ? std::vector<std::string>{} : CurrentSectionRecords(), entryMode);
    DialogSolveRecords() = false;
    status = st;
}

void ReleaseReflectionArrays() {
    if (Riflessi.hkl.allocated()) AllocRiflessi(2);
}

// Between sections: with reflections in memory the working arrays are
// made large enough for them.
void ReflectionSetUp() {
    if (DataStatusFlags(FlagReflections) != 1 || RunFlags.AnomalousMode != 0) return;
    ChooseFftGrid();
    ReflectionStoreSize.nreflDim = ReflectionCounts.nrefl;
    AllocRiflessi(1);
}

// The graphics section: the final model of the run, its R value and its
// atom-information file.
void FinalModelFilesSection(int& status) {
    FinalModelRun run;
    run.ResName = Padded(WorkFileNames.Trimmed(3), 80);
    run.PltName = Padded(WorkFileNames.Trimmed(4), 80);
    run.KnownModelName = Trimmed(DataSettings.PhaseFileName);
    run.Identity = ModelExportIdentity();
    run.SectionStep = SectionProgram.SectionPointer == 1 ? 1 : 0;
    // The model cycles of the phasing (0 none, -1 automatic): with them the
    // best kept trial becomes the final model.
    run.LsqCycles = PhasingDriver.AtomicModelSwitch;
    run.FastMode = SolvePlan.FastSwitch;
    // The VLD and MDM routes: without an accepted model the kept phases
    // give the final model.
    run.ModelSourceSwitch = SolvePlan.AutomaticRoute == 1 || SolvePlan.AutomaticRoute == 3 ? 1 : 0;
    run.KeptPhaseSets = FinalPhases.nKeptFinal;
    BestTrialReport.CrystalsFileName = Padded(FinalModelFileName(run.ResName, run.KnownModelName), 80);
    BestTrialReport.DisplaySwitch = RunFlags.GraphicsWanted != 0 ? 1 : 0;
    FinalModelServices services;
    services.StoreBestTrials = [](int mode) { StoreBestTrials(mode, 0); };
    services.BestTrialCount = [] { return static_cast<int>(BestTrials.TrialCount); };
    services.WriteRoutineBanner = [](const std::string& name) { WriteRoutineBanner(name); };
    services.InitCurrentModel = [] { InitCurrentModel(); };
    services.FinalModelFromKeptPhases = [] { BuildVldFinalModel(); };
    services.ResetModelDisplay2D = [] { ResetModelDisplay2D(Display2D.CurrentStyle, 0); };
    int32_t st = status < 0 ? status : 0;
    int32_t work = 0;
    WriteFinalModelFiles(st, work, run, services);
    PhasingDriver.AtomicModelSwitch = run.LsqCycles;
    if (st < 0) status = st;
}

void ErrorEnding(int status) {
    ShowStatusProgress(" ERROR !!! Check output and edit .vek file", 0, -1);
    ReleaseReflectionArrays();
    SectionProgram.SectionPointer = SectionProgram.SectionCount;
    if (ReaderSettings.SubstructureRun == 0 && status != -2) ShowRunSteps();
    if (RunFlags.GuiUp) ShowFailureStatus();
}

void RunOneSection(int code, int& stop, int& status, int& importCounter, int previousCode) {
    auto& R = ReaderSettings;
    switch (code) {
    case SecInvariants: InvariantsSectionProcedure(status); return;
    case SecPhase: AbInitioProcedure(status); return;
    case SecEnd: {
        stop = 1;
        const std::string endText = run::DateTimeText() + " " + std::string(ProgramInfo.Name()) + " ends";
        WriteListing("");
        WriteListing(" " + endText);
        // The HTML report of a phasing run is closed here.
        if (PhasingReport.OriginKind == 0) {
            PhasingReport.EndDateLine = endText;
            WritePhasingReportHtml(4);
        }
        return;
    }
    case SecGraphics:
        if (R.ModelBuildingProgram == 0) FinalModelFilesSection(status);
        return;
    case SecZubi: NotAvailable("Molecular Replacement", status); return;
    case SecData:
        if (RunFlags.GuiUp == 1) GraphicsMessages.PanelOn = true;
        DataSectionProcedure(status);
        if (status < 0) {
            R.NewRun = 0;
            return;
        }
        // The model file named with the data (coordinates directive).
        status = 0;
        ModelLoadSettings.ModelFileName = R.CoordinatesFile;
        ModelLoadSettings.KeepHydrogens = R.CoordinatesWithHydrogens;
        LoadStructureFile(status);
        if (status >= 0) status = 99;
        // Molecular replacement and phasing from anomalous or derivative
        // data open the figure-of-merit chart with its trial counters empty.
        if (R.MrMode != 0 || R.PhasingDataKind != 0) {
            if (PlotCurves.PlotPanelCounter.allocated())
                for (int p = 1; p <= 3 && static_cast<std::size_t>(p) <= PlotCurves.PlotPanelCounter.size(); ++p)
                    PlotCurves.PlotPanelCounter(static_cast<std::size_t>(p)) = 0;
            DrawFomStatistics(-1, 0);
        }
        return;
    case SecLsq:
        LeastSquaresSection(CurrentSectionRecords(), status, [](std::string_view name) { WriteRoutineBanner(name); });
        return;
    case SecHydrogen: NotAvailable("Hydrogen", status); return;
    case SecGeometry: {
        // The tables of "cif" go beside the project file.
        GeometryState.ProjectBinaryName = WorkFileNames.Trimmed(1);
        GeometryState.HelpFileName = InstallationFiles.Trimmed(InstHlp);
        // "help" or "?" written in the section asks for the text on purpose.
        GeometryState.HelpSwitch = -1;
        int32_t st = 0;
        GeometrySection(CurrentSectionRecords(), st);
        // An atom-list error has been warned about in the listing; only a
        // CIF file that cannot be opened ends the run in error.
        status = st < 0 ? -1 : 0;
        return;
    }
    case SecDevelop:
        // Development of the best kept set not yet examined.
        DevelopmentServices.Banner = [](std::string_view name) { WriteRoutineBanner(name); };
        DevelopmentServices.PngName = WorkFileNames.Trimmed(9);
        DevelopmentServices.ImproveDsr = ImproveDsrOfCurrentTrial;
        DevelopmentServices.EndDsr = [](float& cc) {
            PhaseRefinement.FinalFom = LsqCycleState.FinalFom;
            EndDSR(cc, 0);
        };
        DevelopmentServices.MapCorrelation = [](int32_t count) {
            float cc = -99.9f;
            Calcola_CC_Mappa(count, cc, 1, 2);
            return cc;
        };
        InitialPhasingAndExtension(0, status);
        return;
    case SecDifference: {
        if (!FourierServices.WriteRoutineBanner) FourierServices.WriteRoutineBanner = WriteRoutineBanner;
        if (!FourierServices.RunTitle) FourierServices.RunTitle = [] { return RunDriver.RunTitle; };
        int st = 0;
        DifferenceFourier(st);
        // No new peak, or none accepted, leaves the model as it was: the
        // run goes on.
        status = st == -1 || st == 1 ? 0 : st;
        return;
    }
    case SecRecover: NotAvailable("Recovery", status); return;
    case SecLigand: {
        LigandProcedureHooks hooks;
        hooks.Banner = [](std::string_view name) { WriteRoutineBanner(name); };
        hooks.StatusProgress = [](std::string_view text, int current, int total) { ShowStatusProgress(text, current, total); };
        hooks.Stem = ProjectStemFromBin(WorkFileNames.Trimmed(1));
        LigandProcedure(CurrentSectionRecords(), hooks, status);
        return;
    }
    case SecDedm: {
        EdmDedmHooks hooks;
        hooks.WriteRoutineBanner = [](std::string_view name) { WriteRoutineBanner(name); };
        hooks.ShowStatusProgress = [](std::string_view text, int current, int total) { ShowStatusProgress(text, current, total); };
        hooks.MrSection = R.MrMode != 0 ? 1 : 0;
        DensityInputs.StructureName = WorkFileNames.StructureName;
        int32_t st = 0;
        EdmDedmProcedure(0, st, CurrentSectionRecords(), hooks);
        status = st;
        return;
    }
    case SecImport: {
        // The file of this section is the one of its place among the
        // program's import sections: the section loop starts again after a
        // data section, and a count kept per call would take the first file
        // again.
        importCounter = 0;
        for (int p = 1; p <= SectionProgram.SectionPointer && p <= SectionProgramBlock::SectionCapacity; ++p)
            importCounter += SectionProgram.SectionCodes(static_cast<std::size_t>(p)) == SecImport ? 1 : 0;
        if (importCounter > ReaderSettingsBlock::ImportCapacity) {
            ShowRunMessage("ERROR", "More than " + std::to_string(ReaderSettingsBlock::ImportCapacity) +
                                        " import sections: the file of this one was not kept.", 8);
            status = -1;
            return;
        }
        InitModelDisplay();
        // Straight after another import section the file is added to the model.
        ImportSectionFile(R.ImportFiles[static_cast<std::size_t>(importCounter - 1)], status,
                          previousCode == SecImport ? -1 : 0);
        return;
    }
    case SecAnalyze: NotAvailable("Model comparison", status); return;
    case SecHelix: NotAvailable("Helices search", status); return;
    case SecSannel:
        if (RunSaSection(CurrentSectionRecords(), "sannel section", CurrentSectionOrigins()) != 0) status = -1;
        return;
    case SecPhantom: NotAvailable("Phantom Derivative", status); return;
    case 2: case SecContinue: case SecJob: case SecCancel: case SecInitialize: case 15: case SecUse:
    case SecReturn: case SecAutomatic: case SecStructure: case SecNowindow: case SecWindow: case SecHidden:
        status = -1;
        return;
    default:
        return;
    }
}
} // namespace

void RunSolveFromDialog(int& status) { AbInitioProcedure(status, SolveFromDialog); }

void WriteRunFinalModelFiles(int& status) { FinalModelFilesSection(status); }

void RunSectionProcedures(int& stop, int& status) {
    auto& P = SectionProgram;
    stop = 0;
    status = 0;
    int importCounter = 0;
    int previousCode = 0;
    // The phasing routines reach the test-mode comparisons of the maps.
    InstallReferenceComparisonServices();
    InstallRunDisplayMode();
    while (stop == 0) {
        ++P.SectionPointer;
        if (P.SectionPointer > P.SectionCount || P.SectionPointer > SectionProgramBlock::SectionCapacity) {
            // A program without an end section stops where it ends.
            P.SectionPointer = P.SectionCount;
            stop = 1;
            break;
        }
        const int code = P.SectionCodes(static_cast<std::size_t>(P.SectionPointer));
        // The model-building program in use names the phase-set columns
        // and receives their file.
        PhaseSetSwitches.AmbProgram = ReaderSettings.ModelBuildingInUse;
        if (ReaderSettings.MrMode == 0 && ReaderSettings.PhasingDataKind == 0 && ReaderSettings.SubstructureRun == 0)
            ShowRunSteps();
        // The procedures of this program draw their charts in the
        // graphics area.
        GraphicsArea.FomChartsInWindow = false;
        if (code != 0) {
            try {
                RunOneSection(code, stop, status, importCounter, previousCode);
            } catch (const ProcedureError& e) {
                WriteListing(std::string(" ") + e.what());
                status = -1;
            }
        }
        previousCode = code;
        if (status < 0) {
            ReaderSettings.NewRun = 0;
            ErrorEnding(status);
            return;
        }
        if (status > 0) return;
    }
    // The program has run to its end: the trial-progress panel of an
    // ordinary run leaves the window.
    const auto& R = ReaderSettings;
    if (RunFlags.GuiUp == 1 && stop == 1 && R.MrMode == 0 && R.PhasingDataKind == 0 && R.SubstructureRun == 0 &&
        RunProgressHooks.UpdateTrialProgress)
        RunProgressHooks.UpdateTrialProgress(-1, 0, 0, 0, 0, " ");
}

void ReportRunError(int status) { ErrorEnding(status); }

void RunDirectivesFile(int mode, int& status, std::string& input) {
    bool read = mode >= 3;
    // The main window starts its runs with mode 2.
    RunDriver.GuiStartedRun = mode == 2 ? 1 : 0;
    RunDriver.OrientationMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Switches of a run's phase-set files: molecular replacement and the
    // phantom derivative set theirs while they run.
    PhaseSetSwitches.Reset();
    SpaceGroupScanRecords.Reset();
    int stop = 0;
    while (status == 0) {
        if (!read) {
            if (RunFlags.ShelxInput == 0) ReadDirectiveSections(input, status);
            WorkFileNames.ProjectStem = Padded(ProjectStemFromBin(WorkFileNames.Slot(1)), 256);
            SectionProgram.DirectivePointer = 0;
            if (status < 0) {
                stop = 1;
                ErrorEnding(status);
                SetRunStatus(-1, " ");
                ReflectionSetUp();
                break;
            }
            read = true;
        }
        ReflectionSetUp();
        RunSectionProcedures(stop, status);
        if (RunFlags.GuiUp == 1 && status < 0) {
            stop = 1;
            SetRunStatus(-1, " ");
        }
        if (stop == 1) {
            input.assign(input.size(), ' ');
            break;
        }
        if (status == 99) {
            status = 0;
            continue;
        }
        break;
    }
}

} // namespace vek
