// Taking a project up again: the check and read of the project file, the
// summary of its contents and the report after loading.
#include "core/phasing/PhasingState.h"
#include "core/model/Display2D.h"
#include "core/phasing/TrialChartSnapshot.h"
#include "core/plot/ProgressPlots.h"
#include "core/crystal/CrystalData.h"
#include "core/refine/RefineState.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/Molcom.h"
#include "core/data/ZubiModel.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vek {

namespace {
std::string CountLine(long count, std::string_view text) { return std::string(16, ' ') + run::IntField(count, 6) + std::string(text); }
} // namespace

namespace {
// The model of a resumed project becomes the working model: atom arrays
// sized for it, the expected atoms per asymmetric unit from the cell
// content, the drawing order 1, 2, 3 ..., and the kept model set from it.
void PrepareResumedModel() {
    AllocAtomi(static_cast<float>(AtomCounts.AtomCount) <= ImportState.AtomsPerAsu ? 1 : -1);
    InitModelDisplay();
    int32_t inCell = 0;
    for (int k = 1; k <= std::min(CrystalData.nSpecies, kMaxSpecies); ++k) inCell += CrystalData.speciesInCell(k);
    const float positions = static_cast<float>((SymmetryData.centro + 1) * SymmetryData.opCount) *
                            static_cast<float>(std::max(SymmetryData.latticePointCount, 1));
    if (positions > 0.0f) ImportState.AtomsPerAsu = static_cast<float>(inCell) / positions;
    for (std::size_t i = 1; i <= Molcom.McOrder.size(); ++i) Molcom.McOrder(i) = static_cast<int32_t>(i);
    if (!ZubiModel.RecordsAllocated || ZubiModel.ModelRecords.empty() || !ZubiModel.Record(1).Allocated()) return;
    CurrentModel = 1;
    LoadCurrentModel();
    int32_t withBonds = 1;
    SaveModelFigures(1, withBonds);
    ResetModelDisplay2D(Display2D.CurrentStyle, 0);
}
} // namespace

void ResumeProject(int mode, int& done, int& status) {
    const std::string bin = ProjectFileName(1);
    if (mode == 0) {
        errno = 0;
        std::ifstream in(bin, std::ios::binary);
        char head[8] = {};
        int code = 0;
        if (!in) code = errno ? errno : 2;
        else if (!in.read(head, 8)) code = -1;
        if (code != 0 || std::string(head + 4, 4) != "Head") {
            ShowRunMessage("ERROR", " Open/Read Error " + run::IntField(code, 5) + "  on file " + bin, 8);
            status = -2;
            return;
        }
    }
    done = 1;
    DataStatusFlags.Reset();
    status = 0;
    // The cell metric and origins are recomputed with the next space group
    // interpreted, whether the file is read or the state in memory is kept.
    metricMarker = -1;
    if (mode == 0) {
        int st = 0;
        SaveLoadProject(2, 1, st);
        if (st < 0) {
            status = -2;
            return;
        }
        if (st == 0) {
            JobTitle.JobName = Padded(JobTitle.TitleWords, 80);
            ReaderSettings.NewRun = 1;
            if (RunFlags.GuiUp != 0) SetPlotWindowTitle(JobTitle.JobName);
            if (CrystalData.cell(1) > 0.0f) SetStatusFlag(FlagCell);
            if (LastNonBlank(SymmetryData.symbol) > 0) SetStatusFlag(FlagSymmetry);
            if (CrystalData.nSpecies > 0) SetStatusFlag(FlagSpecies);
            if (ReflectionCounts.NStored > 0) SetStatusFlag(FlagReflections);
        }
    }
    // The old log of the project goes.
    if (const auto p = bin.find(".bin"); p != std::string::npos) std::remove((bin.substr(0, p) + ".log").c_str());
    if (mode != 0 && !(DataStatusFlags(FlagCell) && DataStatusFlags(FlagSymmetry) && DataStatusFlags(FlagSpecies)))
        DataStatusFlags.Reset();
    if (DataStatusFlags(FlagModelAtoms) || DataStatusFlags(FlagCurrentModel)) {
        SetRunDisplayMode(2);
        PrepareResumedModel();
    } else if (DataStatusFlags(FlagKeptFinalPhases) && SolveOptions.KeptSolutionCount > 0) {
        SetRunDisplayMode(1);
        if (RunDriver.SuppressFinalStage == 0)
            ShowRunMessage("Final Stage",
                           run::IntField(SolveOptions.KeptSolutionCount, 3) +
                               " set of phases available. Click on menu item Solve to manage them",
                           1);
    } else if (ReflectionCounts.DerivativeKind == 1 && DataStatusFlags(FlagSubstructure)) {
        ShortText = Padded("Mad data loaded", 128);
        SetRunDisplayMode(1);
        RunDriver.MenuRunState = 2;
        ShowStatus(ShortText);
        RedrawTrialPlots();
    }
}

void WriteProjectContents(int& status) {
    if (DataStatusFlags(FlagCell) == 0) SaveLoadProject(2, 1, status);
    if (DataStatusFlags(FlagCell) > 0) WriteListing(std::string(22, ' ') + " cell parameters ");
    if (DataStatusFlags(FlagSymmetry) > 0) WriteListing(CountLine(SymmetryData.opCount, " symmetry operators "));
    if (DataStatusFlags(FlagSpecies) > 0) WriteListing(CountLine(CrystalData.nSpecies, " atomic species"));
    if (DataStatusFlags(FlagWeighting) > 0) WriteListing(CountLine(Weighting.nWeight, " weighting scheme"));
    if (DataStatusFlags(FlagModelAtoms) > 0) WriteListing(CountLine(AtomCounts.AtomCount, " atoms"));
    if (DataStatusFlags(FlagRefinement) > 0)
        WriteListing(CountLine(std::max(0, RefinementLists.DirectiveCount), " refinement directives"));
    if (DataStatusFlags(FlagReflections) > 0) {
        RestoreReflectionCounts();
        WriteListing(CountLine(ReflectionCounts.nrefl, ReflectionCounts.WilsonK >= 0.0f ? " normalized reflections "
                                                                                          : " not normalized reflections "));
    }
    if (DataStatusFlags(FlagReflectionLimits) > 0) WriteListing(std::string(22, ' ') + " reflections limits ");
    if (DataStatusFlags(FlagCurrentModel) > 0) {
        // The kept model back into the working model first.
        int32_t value = 0;
        if (Atomi.Exists()) SaveModelFigures(2, value);
        WriteListing(CountLine(AtomCounts.AtomCount, " atomic positions"));
    }
    // The trial charts of a substructure project come back; otherwise no
    // trial figure is known.
    if (DataStatusFlags(FlagSubstructure) > 0) {
        SaveTrialChartData(2);
    } else {
        PhasingDriver.ChartBestFom = -9999.9f;
        PhasingDriver.ChartBestFomTrial = -9999.9f;
        PhasingDriver.ChartBestRPercent = 9999.9f;
    }
    std::fflush(nullptr);
}

void ReportProjectLoaded(std::string_view binName, std::string_view listing, int& status) {
    const std::string bin(Trimmed(binName));
    ShowStatus(Padded("Data loaded from " + bin, 80));
    WorkFileNames.Slot(1) = Padded(bin, WorkFileNamesBlock::NameLength);
    const auto dot = bin.find('.');
    RunDriver.RunTitle = Padded(run::TimeText() + "\n" + std::string(ProgramInfo.Name()) + " starts on: \n" +
                                    (dot == std::string::npos ? bin : bin.substr(0, dot)),
                                80);
    const std::string out(Trimmed(listing));
    if (!out.empty() && !OpenListingFile(out)) {
        status = -1;
        WriteListing(" *** error ***  open error, code =" + run::IntField(errno ? errno : 2, 5) + " file is " + out);
        return;
    }
    int done = 0;
    ResumeProject(0, done, status);
    if (status < 0) return;
    WriteListing(" " + run::Row('*', 78));
    WriteListing(" " + std::string(Trimmed(JobTitle.JobName)));
    WriteListing("");
    WriteProcedureBanner();
    WriteListing(std::string(6, ' ') + "Project file actually contains:");
    WriteListing("");
    WriteProjectContents(status);
    if (DataStatusFlags(FlagModelAtoms) == 1 || DataStatusFlags(FlagCurrentModel) == 1) {
        ResetModelDisplay2D(Display2D.CurrentStyle, 1);
        int32_t withBonds = 1;
        SaveModelFigures(1, withBonds);
    }
    MessageText = Padded(run::Collapse("Data loaded from " + bin + ": R% = " +
                                       run::RealField(100.0 * static_cast<double>(CurrentModelState.ModelRFactor), 8, 2) +
                                       "  in trial" + run::IntField(CurrentModelState.ModelTrialNumber, 5)),
                         MessageTextLength);
    ShowStatus(MessageText);
    int32_t pumped = 0;
    DrawCommand(pumped, GuiOpPumpEvents);
}

} // namespace vek
